#pragma once
// Owed pictures whose card is not in their camera now: when their camera came back, their handle or name was gone
// from its card, or held another picture (the card swapped, formatted, its numbering begun again). Each waits for its
// card, which may come back in any later session; the user is told which (the first ten, and how many more), what to
// do, and may forget them: only then do they leave the owed list.
#include <functional>
#include <string>
#include <vector>

std::string owedPicturesWaitMessage(const std::vector<std::string>& names);
// Shown without waiting, above the windows; `forget` runs on the main thread when the user chose to forget them.
// Nothing for an empty list. Any thread.
void sayOwedPicturesWaitForTheirCard(const std::vector<std::string>& names, std::function<void()> forget);
