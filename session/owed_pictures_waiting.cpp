#include "session/owed_pictures_waiting.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <memory>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/system_log.h"
#include "session/write_failure_notice.h"
#include "widgets/jw_alert.h"

namespace {

// The messages up, held until answered: the application's end closes them, before it is gone (they are never left
// to static destruction after it).
std::vector<std::shared_ptr<JW_Alert>>& waitMessagesUp() {
  static auto* const up = new std::vector<std::shared_ptr<JW_Alert>>;
  return *up;
}

void closeWaitMessages() {
  std::vector<std::shared_ptr<JW_Alert>> up;
  up.swap(waitMessagesUp());
  for (const auto& alert : up)
    if (alert->isWindowLoaded()) alert->close();
}

void letGoOf(const JW_Alert* alert) {
  std::erase_if(waitMessagesUp(), [alert](const std::shared_ptr<JW_Alert>& a) { return a.get() == alert; });
}

}  // namespace

std::string owedPicturesWaitMessage(const std::vector<std::string>& names) {
  if (names.size() == 1)
    return platform::localizedStringWithValues("OwedPictureWaitsForCard", {"\u201C" + names.front() + "\u201D"});
  return platform::localizedStringWithValues("OwedPicturesWaitForCard", {std::to_string(names.size())}) + " " +
         platform::localizedStringWithValues("PicturesNotSavedFiles", {picturesNamed(names)});
}

void sayOwedPicturesWaitForTheirCard(const std::vector<std::string>& names, std::function<void()> forget) {
  if (names.empty()) return;
  if (!platform::isMainThread()) {
    platform::mainQueue().async([names, forget = std::move(forget)]() mutable {
      sayOwedPicturesWaitForTheirCard(names, std::move(forget));
    });
    return;
  }
  const std::string message = owedPicturesWaitMessage(names);
  platform::systemLog(message, platform::LogLevel::Warning);
  // Not modal: pictures keep coming while it is up. OK, the default, keeps them waiting; forgetting them is a choice
  // of its own (the close box and Escape, which answer a choice of two, are refused here, so that a closed window
  // never forgets a picture).
  static const bool registered = (qAddPostRoutine(closeWaitMessages), true);
  (void)registered;
  std::shared_ptr<JW_Alert> alert = JW_Alert::jwAlertWithStyle(2);
  const JW_Alert* key = alert.get();
  alert->setTitleText(QString::fromStdString(platform::localizedString("OwedPicturesWaitForCardTitle")));
  alert->setInformationText(QString::fromStdString(message));
  alert->setOkButtonText(QStringLiteral("OK"), [key](QObject*) { letGoOf(key); });
  alert->setThirdButtonText(
      QString::fromStdString(platform::localizedString(names.size() == 1 ? "ForgetPicture" : "ForgetPictures")),
      [key, forget = std::move(forget)](QObject*) {
        if (forget) forget();
        letGoOf(key);
      });
  alert->setCancelHidden(true);
  waitMessagesUp().push_back(alert);
  // It leaves the keyboard where it is: the photographer's next press (the shutter's space bar) is not taken by it.
  alert->showNonModal(false);
}
