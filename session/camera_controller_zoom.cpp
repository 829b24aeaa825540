// The session controller's live-view gestures: a double tap steps the zoom, a single tap focuses at the point, the
// arrow buttons nudge the zoomed area; and the Canon configuration shot that reads the lens's focal length.
#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/ptp/property_store.h"
#include "engine/ptp/vendor_state.h"
#include "engine/timing.h"
#include "engine/vendors/canon/canon_live_view.h"
#include "engine/vendors/canon/canon_operations.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/nikon/nikon_live_view.h"
#include "engine/vendors/nikon/nikon_operations.h"
#include "engine/vendors/sony/sony_live_view.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/command_answers.h"
#include "session/notification_names.h"
#include "session/utilities.h"

namespace {

using command_answers::kOk;
// A double tap on a Sony body is refused with a message when the camera does not list this
// property.
constexpr uint32_t kSonyZoomProperty = 0xD22C;
constexpr uint32_t kFocusModeProperty = 0x500A;
// When the focus-mode property holds this value, a Sony double tap is refused instead of stepping
// the zoom.
constexpr uint32_t kSonyFocusModeNoZoom = 0x8004;
// Model index at which a Fuji single tap is refused while live view is zoomed.
constexpr uint8_t kFujiModelWithoutZoomedFocus = 36;

using platform::defaults;

using command_answers::showError;

// The key is looked up in the localized strings and shown as an error. The gesture methods return
// its void result so that they stop right there.
void showRefusal(const char* key) { Utilities::showErrorMessage(platform::localizedString(key)); }

// The property's current value is read from the property store, false when the store has no record
// of it. The record found is unlocked as soon as its value is copied.
bool propertyValue(uint32_t code, uint32_t* value) {
  PropertyStruct* record = propFind(code, true);
  if (!record) return false;
  *value = record->value;
  propUnlock(record);
  return true;
}

uint16_t headerWord(const uint8_t* header, size_t offset) {
  // The word is read with memcpy, so the header buffer's alignment does not matter.
  uint16_t word;
  std::memcpy(&word, header + offset, sizeof word);  // the module keeps the header in host order
  return word;
}

// The zoom step after `current` (percent, 0 not zoomed).
uint32_t nextZoomRatio(uint32_t current) {
  // The steps run 0 → 100 → 200 → 0, and 200 is reached only when the setting is on and the camera
  // supports it. With the setting off, a tap at 100 gives 0, so live view zooms out.
  if (current == 0) return 100;
  if (current == 100 && defaults().boolForKey("LiveViewAllow200ZoomRatio") && camSupportsZoom200()) return 200;
  return 0;
}

// After a Sony zoom step the camera takes a moment to show it: its zoom is read until it moves.
void followSonyZoom(uint32_t before) {
  // The zoom is polled off the main queue: at most kSonyZoomPollCount reads, each after a scaled
  // wait, ending at the first read that differs from `before`.
  platform::globalQueue().async([before] {
    for (int i = 0; i < engine_timing::kSonyZoomPollCount; ++i) {
      std::this_thread::sleep_for(engineWait(engine_timing::kSonyZoomPollInterval));
      if (camLiveViewZoomRatio(1) != before) return;
    }
  });
}

}  // namespace

// --- the tapped point ---

platform::Point CameraController::liveViewTapPoint(platform::Point point, uint8_t orientation) {
  // The point is clamped to the unit square, with y counted from the opposite edge. For example,
  // tap (0.2, 0.9) with orientation 6 gives x 0.2, y 0.1, and the result is (0.1, 0.8).
  const double x = std::clamp(point.x, 0.0, 1.0);
  const double y = 1.0 - std::clamp(point.y, 0.0, 1.0);
  // Turned about the picture's centre: by a half turn (3), a quarter turn clockwise (6) or counter-clockwise (8).
  switch (orientation) {
    case 3: return {1.0 - x, 1.0 - y};
    case 6: return {y, 1.0 - x};
    case 8: return {1.0 - y, x};
    default: return {x, y};
  }
}

ResponseCode CameraController::zoomedPointToFramePoint(platform::Point* point) {
  // The header gives the frame size at 12/14, the shown area's size at 16/18 and its centre at
  // 20/22. Take frame 6000, shown 1000, centre 3000 and point 0.5: (500 + 3000 − 500) / 6000 =
  // 0.5.
  if (camIsNikon()) {
    uint8_t header[kNikonLiveViewHeaderSize] = {};
    if (!nikonLiveViewState(header)) return ERROR_INVALID_INPUT;
    const double frameWidth = headerWord(header, 12), frameHeight = headerWord(header, 14);
    const double shownWidth = headerWord(header, 16), shownHeight = headerWord(header, 18);
    const double centreX = headerWord(header, 20), centreY = headerWord(header, 22);
    // A zero frame size would divide by zero, so it is answered as invalid input.
    if (frameWidth == 0 || frameHeight == 0) return ERROR_INVALID_INPUT;
    point->x = (shownWidth * point->x + centreX - shownWidth / 2) / frameWidth;
    point->y = (shownHeight * point->y + centreY - shownHeight / 2) / frameHeight;
    return PTP_RC_OK;
  }
  if (camIsCanon()) {
    EOS_LiveViewInfoStruct header;
    if (!camLiveViewState(&header)) return 0;
    if (header.frameWidth == 0 || header.frameHeight == 0) return ERROR_INVALID_INPUT;
    const double origin[2] = {double(header.zoomX), double(header.zoomY)};
    const double size[2] = {double(header.record18[0]), double(header.record18[1])};
    const double frame[2] = {double(header.frameWidth), double(header.frameHeight)};
    double* axis[2] = {&point->x, &point->y};
    for (int i = 0; i < 2; ++i) {
      double scale = size[i], offset = 0;
      // For zoom 5 or 6 the zoom origin is added. For 10 or 15 half the size is used, with an
      // offset of origin + 0.75·size. For example, size 1000, origin 2000, frame 6000 and point
      // 0.5 give (250 + 2750) / 6000 = 0.5. Any other zoom value uses the plain size.
      switch (header.zoom) {
        case 5:
        case 6: offset = origin[i]; break;
        case 10:
        case 15:
          scale = 0.5 * size[i];
          offset = origin[i] + 0.75 * size[i];
          break;
        default: break;
      }
      *axis[i] = (*axis[i] * scale + offset) / frame[i];
    }
    return PTP_RC_OK;
  }
  // For other vendors the point is left as given.
  return PTP_RC_OK;
}

// --- zoom ---

void CameraController::liveViewDoubleTap(platform::Point point, uint8_t orientation) {
  // Nothing happens while live view status is 0.
  if (mLiveViewStatus.load() == 0) return;
  if (camIsSony()) {
    uint32_t focusMode = 0;
    if (!propExists(kSonyZoomProperty)) return showRefusal("LiveViewZoomNotSupported");
    if (propertyValue(kFocusModeProperty, &focusMode) && focusMode == kSonyFocusModeNoZoom)
      return showRefusal("SonyZoomFocusMode");
  }
  // Orientation and the current ratio are taken here, before the command runs, so the Sony
  // follow-up compares against the ratio before this step.
  const platform::Point at = liveViewTapPoint(point, orientation);
  const uint32_t current = camLiveViewZoomRatio(1);
  const uint32_t next = nextZoomRatio(current);

  CommandBlockArray commands;
  commands.emplace_back(
      [at, current, next]() -> int32_t {
        Utilities::lockLiveView();  // freed by the return block
        // Only the step to 100 first moves the zoom area to the tapped point. A failed move shows
        // its error and leaves the zoom as it was.
        if (next == 100) {
          const ResponseCode moved = camLiveViewZoomArea(at.x, at.y, 1.0, 1.0);
          if (moved != PTP_RC_OK) {
            showError("LiveViewPositionError", moved);
            return moved;
          }
        }
        const ResponseCode zoomed = camLiveViewZoom(next);
        if (zoomed != PTP_RC_OK)
          showError("ZoomLevelError", zoomed);
        else if (camIsSony())
          followSonyZoom(current);
        return zoomed;
      },
      platform::localizedString("SetZoom"));
  // The result is not looked at here, because the block has already shown any error.
  Command::runCommands(std::move(commands), [](int32_t) { Utilities::unlockLiveView(); });
}

// --- touch focus ---

void CameraController::liveViewSingleTap(platform::Point point, uint8_t orientation) {
  if (mLiveViewStatus.load() == 0) return;
  // These checks refuse, each with its own message, before any command is queued: touch focus
  // support, the Sony area, a zoomed Fuji model, and autofocus on Canon or Nikon.
  if (!camTouchFocusPoint()) return showRefusal(camIsSony() ? "SonyTouchFocusNotSupported" : "TouchFocusNotSupport");
  if (camIsSony() && !sonyTouchFocus()) return showRefusal("SonyInvalidTouchFocusArea");
  if (camIsFuji() && camModelIndex() == kFujiModelWithoutZoomedFocus && camLiveViewZoomRatio(0) != 0)
    return Utilities::showWarningMessage("Cannot touch focus while live view is zoomed.");
  if ((camIsCanon() && !camIsAutoFocus()) || (camIsNikon() && !nikonIsAutoFocus(true)))
    return showRefusal("SetAfFocus");

  const platform::Point at = liveViewTapPoint(point, orientation);
  CommandBlockArray commands;
  commands.emplace_back(
      [this, at]() -> int32_t {
        Utilities::lockLiveView();
        const int32_t result = touchFocusAt(at);
        Utilities::unlockLiveView();
        return result;
      },
      platform::localizedString("SetFocus"));
  // On bodies other than Nikon, the tap leaves focus marked as driving, and a scaled delay later
  // stopFocus releases it. Nikon gets no stop.
  Command::runCommands(std::move(commands), [this](int32_t result) {
    // A Canon drive counts as started whatever the camera answered: it is stopped in any case.
    if (result != kOk && !camIsCanon()) return showError("FocusError", result);
    if (!camIsNikon()) {
      mIsFocusing = true;
      platform::dispatchAfter(engineWait(engine_timing::kTouchFocusStopDelay), [this] { stopFocus(); });
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(kFocusChangedNotification);
  });
}

int32_t CameraController::touchFocusAt(platform::Point at) {
  // A drive still on from an earlier tap is released first. If that release fails, the new tap is
  // not sent.
  if (mIsFocusing.load()) {
    const ResponseCode stopped = camLiveViewTapRelease();
    if (stopped != PTP_RC_OK) return stopped;
    mIsFocusing = false;
  }
  // While zoomed, Fuji taps without moving the area, and Nikon and Canon map the zoomed point onto
  // the frame. Other vendors use the point as it is.
  if (camLiveViewZoomRatio(0) != 0) {
    if (camIsFuji()) return camLiveViewTap();
    if (camIsNikon() || camIsCanon()) {
      const ResponseCode mapped = zoomedPointToFramePoint(&at);
      if (mapped != PTP_RC_OK) return mapped;
    }
  }
  // A failed area move is shown here and returned, so the completion block shows FocusError on
  // top, unless the body is Canon.
  const ResponseCode moved = camLiveViewZoomArea(at.x, at.y, 1.0, 1.0);
  if (moved != PTP_RC_OK) {
    showError("LiveViewPositionError", moved);
    return moved;
  }
  return camLiveViewTap();
}

void CameraController::stopFocus() {
  CommandBlockArray commands;
  commands.emplace_back(
      [this]() -> int32_t {
        Utilities::lockLiveView();
        const ResponseCode stopped = camLiveViewTapRelease();
        // The flag is cleared whatever the release answered, so the next tap does not try to
        // release again.
        mIsFocusing = false;
        Utilities::unlockLiveView();
        return stopped;
      },
      std::nullopt);
  Command::runCommands(std::move(commands), [](int32_t result) {
    if (result != kOk) showError("StopFocusError", result);
  });
}

// --- nudging ---

void CameraController::nudgeLiveView(int tag) {
  // The tag is passed through unchanged. Raw is true whenever RotateLiveView is off.
  const bool raw = !defaults().boolForKey("RotateLiveView");
  CommandBlockArray commands;
  commands.emplace_back([tag, raw] { return int32_t{camNudgeLiveView(tag, raw)}; },
                        platform::localizedString("LiveViewPositionAdjust"));
  Command::runCommands(std::move(commands), [](int32_t result) {
    if (result != kOk) showError("LiveViewPositionError", result);
  });
}

// --- the configuration shot ---

void CameraController::takeImageForFocalLength() {
  if (!camIsCanon()) return;
  CommandBlockArray commands;
  commands.emplace_back(
      []() -> int32_t {
        // Focus is switched to manual for the release and back afterwards, and only when it was
        // not manual already, so a manual setting is left as it was.
        const bool manual = camIsManualFocus();
        if (!manual) camSetManualFocus(1, false);
        // The flag is set before the release, so the picture that release produces is taken as
        // this shot.
        setFocalLengthShotFlag(true);
        const ResponseCode released = canonRemoteRelease(true);
        // Without a picture of its own the flag would take the user's next picture for this shot, and that
        // picture would be deleted from the camera.
        if (released != PTP_RC_OK) setFocalLengthShotFlag(false);
        if (!manual) camSetManualFocus(0, false);
        return released;
      },
      std::nullopt);
  Command::runCommands(std::move(commands), [](int32_t result) {
    // The result is cut to 16 bits for the message.
    if (result != kOk) Utilities::showErrorMessage("Failed to take configuration shot", static_cast<uint16_t>(result));
  });
}
