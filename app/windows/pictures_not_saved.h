#pragma once
// The pictures waiting to be saved (what is owed, CameraController::imagesNotSaved), as the windows show them: their
// count (of every camera), the strip's marks (of the camera connected), and why one of them is not saved. The texts
// read a write failure's cause here and nowhere else in the windows.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "session/camera_controller.h"

namespace pictures_not_saved {

// The status bar's count: "Not saved: 3".
std::string countText(size_t count);
// The tether-only window's line: "1 picture waiting to be saved", "3 pictures waiting to be saved".
std::string waitingText(size_t count);
// What a click on a picture not saved says: the picture, the folder and the reason, and that it will be fetched; for
// one whose cause is not known (an earlier run's), that it will be fetched once its camera and the folder allow.
std::string explanation(const CameraController::ImageNotSaved& picture);
// The title that goes with it.
std::string explanationTitle();
// The picture of the list that is `record` (its handle, or its name for a card file, and a record that agrees), owed
// by the camera connected, or null: another camera's handles and names are other pictures on this one.
const CameraController::ImageNotSaved* find(const std::vector<CameraController::ImageNotSaved>& pictures,
                                            const PtpObjectInfoStruct& record);
// The records of the pictures the camera connected owes: those the strip marks.
std::vector<PtpObjectInfoStruct> ofCameraConnected(const std::vector<CameraController::ImageNotSaved>& pictures);

// Hands the session's list to `changed` on the main thread: at once, and after each change of it, while it lives.
// Made and destroyed on the main thread.
class Watcher {
 public:
  using Changed = std::function<void(const std::vector<CameraController::ImageNotSaved>& pictures)>;
  explicit Watcher(Changed changed);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  // Reads the list again and hands it on.
  void refresh();

 private:
  Changed changed_;
  platform::ObserverToken token_;
};

}  // namespace pictures_not_saved
