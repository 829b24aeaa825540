#pragma once
// For the automation panels' tests (header only): a picture taken on the body while one of their messages or
// questions is on screen, and whether its thumbnail came in with the message still up. The camera window fetches
// each new picture through the main queue (the stand-in window made here does the same): a message held in a modal
// session inside a main-queue block holds that fetch, and with it the picture, until the user answers.
//
//   automation_testing::BodyPictureWhileMessageUp watch(alerts(), rig(), "Start Time-Lapse");
//   ... what brings the message up ...
//   ASSERT_TRUE(watch.waitForMessage());
//   EXPECT_TRUE(watch.landedWhileUp());
//
// The message is recognised by its title or the start of its text. A modal one, or one that leaves the keyboard
// where it is, is checked from the presenter's answer (and then answered as before); one that takes the keyboard
// and closes by itself (the bulb's note) is checked from waitForMessage. `whileUp` runs while the message is still up, after the
// picture came in: a test notes there what the panel shows meanwhile.
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "devicesim/canon_camera.h"
#include "devicesim/nikon_camera.h"
#include "guitest/camera_rig.h"
#include "guitest/harness.h"
#include "session/notification_names.h"
#include "session/ptp_object_info_class.h"
#include "session/session_harness.h"

namespace automation_testing {

class BodyPictureWhileMessageUp {
 public:
  BodyPictureWhileMessageUp(session_testing::AnsweringPresenter& alerts, guitest::CameraRig& rig, std::string message,
                            std::function<void()> whileUp = nullptr)
      : alerts_(alerts), rig_(rig), message_(std::move(message)), whileUp_(std::move(whileUp)) {
    previous_ = alerts_.answer;
    alerts_.answer = [this](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (matches(shown)) check(shown.window);
      if (previous_) previous_(alert, shown);
      else alert.okAction(alert.oOkButton);
    };
  }
  ~BodyPictureWhileMessageUp() { alerts_.answer = previous_; }
  BodyPictureWhileMessageUp(const BodyPictureWhileMessageUp&) = delete;
  BodyPictureWhileMessageUp& operator=(const BodyPictureWhileMessageUp&) = delete;

  // Waits until the message has come up and the picture has been taken; a message that the presenter does not
  // answer (it takes the keyboard) is checked here, while it is up.
  bool waitForMessage() {
    QPointer<platform::Window> unanswered;
    guitest::Harness::waitUntil([&] {
      for (const session_testing::ShownAlert& shown : alerts_.shown())
        if (matches(shown) && isLeftToTheUser(shown)) unanswered = shown.window;
      return checked_ || unanswered;
    });
    if (!checked_ && unanswered) check(unanswered);
    return checked_;
  }
  bool landedWhileUp() const { return landedWhileUp_; }
  const std::string& pictureName() const { return name_; }

 private:
  bool matches(const session_testing::ShownAlert& shown) const {
    return shown.title == message_ || shown.message.rfind(message_, 0) == 0;
  }
  // Up, and one the presenter does not answer: not modal, and it took the keyboard.
  static bool isLeftToTheUser(const session_testing::ShownAlert& shown) {
    return !shown.modal && shown.window && shown.window->isVisible() &&
           !shown.window->testAttribute(Qt::WA_ShowWithoutActivating);
  }

  // One picture on the body, as its own shutter button takes it; its file name.
  std::string shootOnBody() {
    if (auto canon = rig_.cameraAs<devicesim::CanonCamera>()) {
      canon->shootOnCamera(1);
      return canon->object(canon->captured().back())->name;
    }
    if (auto nikon = rig_.cameraAs<devicesim::NikonCamera>()) {
      nikon->shootOnCamera(1);
      return nikon->object(nikon->captured().back())->name;
    }
    return {};
  }

  bool thumbnailCame(const session_testing::NotificationLog& log) const {
    for (const platform::Value& v : log.objects(kThumbnailDownloadedNotification)) {
      auto object = v["objectInfo"].object<PtpObjectInfoClass>();
      if (object && object->fileName().value_or("") == name_) return true;
    }
    return false;
  }

  void check(const QPointer<platform::Window>& window) {
    if (checked_) return;
    checked_ = true;
    session_testing::NotificationLog log({kThumbnailDownloadedNotification});
    name_ = shootOnBody();
    const bool came = !name_.empty() && guitest::Harness::waitUntil([&] { return thumbnailCame(log); });
    landedWhileUp_ = came && window && window->isVisible();
    if (whileUp_) whileUp_();
  }

  session_testing::AnsweringPresenter& alerts_;
  guitest::CameraRig& rig_;
  session_testing::CameraWindowStandIn window_;  // fetches each new picture's thumbnail, as the camera window does
  std::string message_;
  std::function<void()> whileUp_;
  std::function<void(JW_Alert&, const session_testing::ShownAlert&)> previous_;
  bool checked_ = false;
  bool landedWhileUp_ = false;
  std::string name_;
};

}  // namespace automation_testing
