#pragma once
// Owed pictures whose card no longer holds them: when their camera came back, their handle or name was gone from
// its card, or held another picture (the card swapped, formatted, its numbering begun again). Their entries leave
// the owed list, as nothing can fetch them any more; the user is told which, once, in one message that names them
// (the first ten, and how many more), without waiting. Any thread.
#include <string>
#include <vector>

std::string owedPicturesGoneMessage(const std::vector<std::string>& names);
// Nothing for an empty list.
void sayOwedPicturesGone(const std::vector<std::string>& names);
