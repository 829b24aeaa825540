// The image area's states for vorlaxent-window-shots: empty; a picture fitted, zoomed to 200 % and turned by its
// orientation; a raw file's whole picture after its preview; the histogram popover open over a picture; live view
// from a Canon stand-in body, and its last frame under the veil once live view is off; and the composition grid
// over a picture.
#include <QWidget>
#include <cstring>
#include <memory>

#include "guitest/shot_registry.h"
#include "app/viewing/grid_view.h"
#include "app/viewing/histogram_view.h"
#include "app/viewing/still_image_test_pictures.h"
#include "app/viewing/still_image_view_controller.h"
#include "guitest/user_actions.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/ptp_object_info_class.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

namespace {

using devicesim::RawKind;
using devicesim::Vendor;

// The content size of the image-area window for every shot built with makeArea; the grid shot
// sizes its own window to 600 x 400 instead.
constexpr double kStillWidth = 900, kStillHeight = 640;

using still_testing::objectOf;

// The image area in a window of its own, as the camera window holds it.
struct Area {
  // Both pointers come from shot.keep in makeArea. Area only refers to them and deletes neither.
  StillImageViewController* controller = nullptr;
  platform::Window* window = nullptr;
};

// Each shot gets a fresh controller and window. The controller's view goes in as the content
// before any picture, which is the state the empty shot captures. The window is not shown here:
// the histogram and live-view shots call guitest::showWindow themselves.
Area makeArea(window_shots::ShotContext& shot) {
  Area area;
  area.controller = shot.keep(std::make_unique<StillImageViewController>());
  area.window = shot.keep(std::make_unique<platform::Window>());
  area.window->setWindowTitle(QStringLiteral("Image area"));
  area.window->setContentView(area.controller->view());
  area.window->setContentSize(platform::Size{kStillWidth, kStillHeight});
  return area;
}

// Shows a picture and waits until everything decoded for it is on show.
bool showStill(window_shots::ShotContext& shot, Area& area, const std::vector<uint8_t>& bytes,
          std::shared_ptr<const PtpObjectInfoClass> object) {
  // The wait polls workInFlight until every decode job has come back to the main thread. For a raw
  // file, the full decode is counted in the same main-thread callback that uncounts the preview,
  // so the count never reaches zero between them. A null imageRef afterwards means the decode
  // produced nothing and the area stayed empty.
  area.controller->setImage(bytes, std::move(object));
  if (!shot.harness().waitUntil([&] { return area.controller->workInFlight() == 0; }) ||
      area.controller->imageRef().isNull()) {
    shot.fail("the picture did not show");
    return false;
  }
  return true;
}

// An 1800 x 1200 device JPEG with orientation 1, used by every shot that needs a plain picture.
std::vector<uint8_t> landscape() { return still_testing::deviceJpeg(1800, 1200, 1, 3, Vendor::Canon); }

// An immediately invoked lambda registers all shots while this file's statics are initialised. The
// bool exists only to force that call. Each builder returns the widget to capture, or nullptr
// after shot.fail has recorded why.
[[maybe_unused]] const bool stillImageShotsRegistered = [] {
  // No setImage is called, so the buttons stay as viewDidLoad leaves them: the zoom, rotate and
  // histogram buttons are disabled.
  window_shots::registerShot({"still-image-empty", "", "the image area before any picture: buttons disabled",
                              [](window_shots::ShotContext& shot) -> QWidget* { return makeArea(shot).window; }});

  window_shots::registerShot({"still-image-fit", "", "a picture fitted, with its name and EXIF line",
                              [](window_shots::ShotContext& shot) -> QWidget* {
                                Area area = makeArea(shot);
                                // On failure showStill has already called shot.fail, so nullptr is
                                // all that is left to return.
                                return showStill(shot, area, landscape(), objectOf(0x3801, "IMG_0101.JPG")) ? area.window
                                                                                                        : nullptr;
                              }});

  window_shots::registerShot(
      {"still-image-zoomed", "", "the same picture at 200 % about its middle, the 200 % button selected",
       [](window_shots::ShotContext& shot) -> QWidget* {
         Area area = makeArea(shot);
         if (!showStill(shot, area, landscape(), objectOf(0x3801, "IMG_0101.JPG"))) return nullptr;
         // The button is found by its object name. Calling zoomButtonSelected takes the same path
         // as a click: Fit is deselected, then zoomToFactor(2.0) zooms about the fitted picture's
         // middle. This has to come after showStill, because with no picture rect the factor would
         // only be stored.
         auto* button = area.controller->view()->findChild<SYFlatButton*>("oZoom2Button");
         area.controller->zoomButtonSelected(button);
         return area.window;
       }});

  window_shots::registerShot(
      {"still-image-turned", "", "a picture stored on its side with orientation 6, shown upright",
       [](window_shots::ShotContext& shot) -> QWidget* {
         Area area = makeArea(shot);
         // The picture is stored with orientation 6, and the controller's decode turns it by that
         // orientation before it is shown.
         return showStill(shot, area, still_testing::deviceJpeg(1800, 1200, 6, 5, Vendor::Nikon),
                     objectOf(0x3801, "DSC_0102.JPG"))
                    ? area.window
                    : nullptr;
       }});

  window_shots::registerShot(
      {"still-image-raw", "", "a CR2 file's whole 64 x 48 sensor picture from the raw converter after its preview",
       [](window_shots::ShotContext& shot) -> QWidget* {
         Area area = makeArea(shot);
         // showStill's wait covers the preview's decode and the full raw decode that follows it,
         // so the capture shows the converter's picture and not the preview.
         return showStill(shot, area, still_testing::deviceRaw(RawKind::Cr2, Vendor::Canon), objectOf(0xB103, "IMG_0103.CR2"))
                    ? area.window
                    : nullptr;
       }});

  window_shots::registerShot(
      {"still-image-histogram", "", "the histogram popover open over a picture (the popover's own window)",
       [](window_shots::ShotContext& shot) -> QWidget* {
         Area area = makeArea(shot);
         // The popover is displayed in the view's window at the button's middle in window
         // coordinates, so the window is shown before the histogram is toggled.
         if (!guitest::showWindow(area.window)) return nullptr;
         if (!showStill(shot, area, landscape(), objectOf(0x3801, "IMG_0101.JPG"))) return nullptr;
         area.controller->toggleHistogram();
         // The wait covers a histogram that is not yet drawn when toggleHistogram returns.
         if (!shot.harness().waitUntil([&] { return area.controller->histogramView()->showsHistogram(); })) {
           shot.fail("no histogram drawn");
           return nullptr;
         }
         // The captured widget is the popover's own window, not the image area.
         return area.controller->histogramPopover()->popoverWindow();
       }});

  // Shared by both live-view shots. With thenOff set, it also switches live view off and waits for
  // the veil.
  const auto liveView = [](window_shots::ShotContext& shot, bool thenOff) -> QWidget* {
    Area area = makeArea(shot);
    if (!guitest::showWindow(area.window)) return nullptr;
    if (!showStill(shot, area, landscape(), objectOf(0x3801, "IMG_0101.JPG"))) return nullptr;
    CameraController::instance().toggleLiveView(true, nullptr);
    // setLiveViewImage creates the live-view view on the first frame, so the wait needs the view
    // to exist and then to have shown at least 3 frames.
    if (!shot.harness().waitUntil([&] {
          return area.controller->liveViewImageView() && area.controller->liveViewImageView()->framesShown() >= 3;
        })) {
      shot.fail("no live-view frames");
      return nullptr;
    }
    // True once every progress HUD under the window is hidden.
    const auto overlaysGone = [&] {
      for (MBProgressHUD* hud : area.window->findChildren<MBProgressHUD*>())
        if (hud->isVisible()) return false;
      return true;
    };
    if (thenOff) {
      CameraController::instance().toggleLiveView(false, nullptr);
      // The off toggle makes the controller call setDisabled on the live-view view. After that,
      // frames still arriving are ignored, so the last one stays under the veil.
      if (!shot.harness().waitUntil([&] {
            return area.controller->liveViewImageView() && area.controller->liveViewImageView()->isDisabled();
          })) {
        shot.fail("no veil");
        return nullptr;
      }
    }
    // The command runner's overlay fades out after the switch.
    if (!shot.harness().waitUntil(overlaysGone)) shot.fail("an overlay stayed");
    return area.window;
  };
  // Both builders copy liveView by value and differ only in thenOff.
  window_shots::registerShot({"still-image-live-view", "canon", "live view of a Canon stand-in body in the image area",
                              [liveView](window_shots::ShotContext& shot) { return liveView(shot, false); }});
  window_shots::registerShot({"still-image-live-view-veiled", "canon",
                              "the last live-view frame under the grey veil after live view went off",
                              [liveView](window_shots::ShotContext& shot) { return liveView(shot, true); }});

  window_shots::registerShot(
      {"grid-view", "", "the 3 x 3 composition grid in white over a picture",
       [](window_shots::ShotContext& shot) -> QWidget* {
         auto* window = shot.keep(std::make_unique<platform::Window>());
         // A bare image view in its own window, without the controller.
         auto* picture = new platform::ImageView;
         picture->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
         // The JPEG bytes are copied into a QByteArray for QImage::fromData. The picture is 600 x
         // 400, the same as the content size, so proportional scaling leaves it at full size.
         picture->setImage(platform::Image::fromBitmap(QImage::fromData(
             [] {
               const std::vector<uint8_t> bytes = still_testing::deviceJpeg(600, 400, 1, 9, Vendor::Sony);
               return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
             }())));
         window->setContentView(picture);
         window->setContentSize(platform::Size{600, 400});
         // The grid is a child of the picture and is framed to the picture's whole 600 x 400 area.
         auto* grid = new GridView(picture);
         platform::setFrame(grid, {0, 0, 600, 400});
         grid->setHorizontalLines(3, 3);
         grid->setGridColor(1);
         return window;
       }});
  return true;
}();

}  // namespace
