/*
 * Turns the names of owed pictures no longer on their card into one message, logs it as a warning
 * and shows it without waiting.
 */
#include "session/owed_pictures_gone.h"

#include "platform/foundation/localized_strings.h"
#include "platform/foundation/system_log.h"
#include "session/utilities.h"
#include "session/write_failure_notice.h"

std::string owedPicturesGoneMessage(const std::vector<std::string>& names) {
  // A single picture is named in curly quotes; two or more give their count, then the names as
  // picturesNamed lists them.
  if (names.size() == 1)
    return platform::localizedStringWithValues("OwedPictureGone", {"\u201C" + names.front() + "\u201D"});
  return platform::localizedStringWithValues("OwedPicturesGone", {std::to_string(names.size())}) + " " +
         platform::localizedStringWithValues("PicturesNotSavedFiles", {picturesNamed(names)});
}

void sayOwedPicturesGone(const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::string message = owedPicturesGoneMessage(names);
  platform::systemLog(message, platform::LogLevel::Warning);
  Utilities::showErrorMessageWithoutWaiting(message);
}
