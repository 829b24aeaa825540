#pragma once
// Test probe (header only) for what may be on screen while pictures arrive: a picture taken on the body while
// one of the program's messages or questions is up, and whether it came in with the message still up. The camera
// window fetches each new picture through the main queue (the stand-in window made here does the same): a message
// held in a modal session inside a main-queue block holds that fetch, and with it the picture, until the user
// answers.
//
//   automation_testing::BodyPictureWhileMessageUp watch(alerts(), rig(), "Start Time-Lapse");
//   ... what brings the message up ...
//   ASSERT_TRUE(watch.waitForMessage());
//   EXPECT_TRUE(watch.landedWhileUp());
//
// The message is recognised by its title or the start of its text. A modal one, one that leaves the keyboard
// where it is, or a question that waits for no answer is checked from the presenter's answer (and then answered
// as before); one that takes the keyboard and closes by itself (the bulb's note) is checked from waitForMessage.
// `whileUp` runs while the message is still up, after the picture came in: a test notes there what the panel
// shows meanwhile. The picture has come in once its thumbnail did, or, with landingIn, once the save folder holds
// it byte for byte (the real camera window's fetch brings it there; the stand-in is then let go).
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "devicesim/canon_camera.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"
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

  // The picture counts once `saveFolder` holds its bytes; the camera window up fetches it.
  BodyPictureWhileMessageUp& landingIn(std::string saveFolder) {
    saveFolder_ = std::move(saveFolder);
    window_.reset();
    return *this;
  }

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
  // Up, and one the presenter does not answer: not modal, it took the keyboard, and asks nothing.
  static bool isLeftToTheUser(const session_testing::ShownAlert& shown) {
    return !shown.modal && shown.cancelText.empty() && shown.window && shown.window->isVisible() &&
           !shown.window->testAttribute(Qt::WA_ShowWithoutActivating);
  }

  // One picture on the body, as its own shutter button takes it: its file name, and its bytes once the camera (or,
  // for Sony and Fujifilm, the device's card) holds them (none while it does not yet).
  struct Shot {
    std::string name;
    std::function<std::optional<std::vector<uint8_t>>()> bytes;
  };
  Shot shootOnBody() {
    if (auto canon = rig_.cameraAs<devicesim::CanonCamera>()) {
      canon->shootOnCamera(1);
      auto object = canon->object(canon->captured().back());
      return {object->name, [object] { return std::optional<std::vector<uint8_t>>(*object->bytes); }};
    }
    if (auto nikon = rig_.cameraAs<devicesim::NikonCamera>()) {
      nikon->shootOnCamera(1);
      auto object = nikon->object(nikon->captured().back());
      return {object->name, [object] { return std::optional<std::vector<uint8_t>>(*object->bytes); }};
    }
    if (auto sony = rig_.cameraAs<devicesim::SonyCamera>()) {
      sony->shootOnCamera(1);
      sony->waitForPictures();
      const std::string name = sony->pictures().back();
      return {name, [this, name] { return cardBytes(name); }};
    }
    if (auto fuji = rig_.cameraAs<devicesim::FujiCamera>()) {
      // Its picture reaches the card when the device takes it over, under a name known only then.
      const size_t before = fuji->filesTaken().size();
      fuji->shootOnCamera(1);
      return {"", [this, fuji, before]() -> std::optional<std::vector<uint8_t>> {
                const std::vector<std::string> names = fuji->filesTaken();
                if (names.size() <= before) return std::nullopt;
                return cardBytes(names[before]);
              }};
    }
    return {};
  }
  std::optional<std::vector<uint8_t>> cardBytes(const std::string& name) {
    auto file = rig_.commands().card().file(name);
    if (!file) return std::nullopt;
    return *file->bytes;
  }

  bool thumbnailCame(const session_testing::NotificationLog& log) const {
    for (const platform::Value& v : log.objects(kThumbnailDownloadedNotification)) {
      auto object = v["objectInfo"].object<PtpObjectInfoClass>();
      if (object && object->fileName().value_or("") == name_) return true;
    }
    return false;
  }

  bool savedWhole(const Shot& shot) const {
    const std::optional<std::vector<uint8_t>> bytes = shot.bytes();
    if (!bytes) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(saveFolder_, ec)) {
      if (!entry.is_regular_file(ec) || entry.path().filename().string().rfind('.', 0) == 0) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      if (std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) == *bytes) return true;
    }
    return false;
  }

  void check(const QPointer<platform::Window>& window) {
    if (checked_) return;
    checked_ = true;
    session_testing::NotificationLog log({kThumbnailDownloadedNotification});
    const Shot shot = shootOnBody();
    name_ = shot.name;
    bool came = false;
    if (!saveFolder_.empty())
      came = shot.bytes && guitest::Harness::waitUntil([&] { return savedWhole(shot); });
    else
      came = !name_.empty() && guitest::Harness::waitUntil([&] { return thumbnailCame(log); });
    landedWhileUp_ = came && window && window->isVisible();
    if (whileUp_) whileUp_();
  }

  session_testing::AnsweringPresenter& alerts_;
  guitest::CameraRig& rig_;
  // Fetches each new picture's thumbnail, as the camera window does (none where the window itself is up).
  std::optional<session_testing::CameraWindowStandIn> window_{std::in_place};
  std::string saveFolder_;
  std::string message_;
  std::function<void()> whileUp_;
  std::function<void(JW_Alert&, const session_testing::ShownAlert&)> previous_;
  bool checked_ = false;
  bool landedWhileUp_ = false;
  std::string name_;
};

}  // namespace automation_testing
