#include "app/windows/quit_question.h"

#include <QString>
#include <algorithm>
#include <memory>

#include "platform/foundation/localized_strings.h"
#include "widgets/jw_alert.h"

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }
std::string localized(const char* key, size_t count) {
  return platform::localizedStringWithValues(key, {std::to_string(count)});
}

// One sentence of a picture or of several: "1 of them ..." / "3 of them ...".
std::string ofThem(size_t count, const char* one, const char* some) { return count == 1 ? localized(one) : localized(some, count); }

}  // namespace

std::string quitQuestionText(const CameraController::OwedImages& owed) {
  const size_t total = owed.total;
  if (total == 0) return {};
  const size_t notNoted = std::min(owed.notNoted, total);
  const size_t nameRefused = std::min(owed.nameRefused, total - notNoted);
  const size_t fetched = total - notNoted - nameRefused;
  // All of one kind: one sentence for them all.
  if (fetched == total) return ofThem(total, "QuitWithOnePictureOwed", "QuitWithPicturesOwed");
  if (notNoted == total) return ofThem(total, "QuitWithOnePictureNotNoted", "QuitWithPicturesNotNoted");
  if (nameRefused == total) return ofThem(total, "QuitWithOnePictureNameRefused", "QuitWithPicturesNameRefused");
  // A mix, of two pictures at least: how many, then each kind.
  std::string text = localized("QuitPicturesNotSaved", total);
  if (fetched > 0) text += " " + ofThem(fetched, "QuitOneOfThemFetched", "QuitSomeOfThemFetched");
  if (notNoted > 0) text += " " + ofThem(notNoted, "QuitOneOfThemNotNoted", "QuitSomeOfThemNotNoted");
  if (nameRefused > 0) text += " " + ofThem(nameRefused, "QuitOneOfThemNameRefused", "QuitSomeOfThemNameRefused");
  return text;
}

void askQuitQuestion(const std::string& text, std::function<void(bool quit)> answered) {
  std::shared_ptr<JW_Alert> alert = JW_Alert::jwAlertWithStyle(0);
  alert->setTitleText(QStringLiteral("Warning"));
  alert->setInformationText(QString::fromStdString(text));
  auto quit = std::make_shared<bool>(false);
  alert->setOkButtonText(QString::fromStdString(localized("Quit")), [quit](QObject*) { *quit = true; });
  alert->setCancelButtonText(QString::fromStdString(localized("Cancel")), {});
  // Answered once its session is over: quitting from inside it would leave the session's loop to the end of the run.
  alert->showOutsideQueueBlocks([quit, answered = std::move(answered)] {
    if (answered) answered(*quit);
  });
}
