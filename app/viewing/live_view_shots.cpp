// The live-view display's states for vorlaxent-window-shots: each vendor's live view from its stand-in body (AF
// frames, the level on Canon and Nikon), and, from frames made here with a session that reports movie mode or
// recording, the marks, the recording light with its time and the audio bars, the nudge arrows of a zoomed view,
// the veil, and a turned picture with its AF frame.
#include <QWidget>
#include <memory>
#include <string>

#include "guitest/shot_registry.h"
#include "app/viewing/live_view_test_frames.h"
#include "app/viewing/live_view_test_host.h"
#include "engine/ptp/session_open.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"

namespace {

using namespace live_view_testing;
using platform::Rect;

// The size of the window's content and of the view filling it, shared by both kinds of window
// below.
constexpr double kLiveViewWidth = 720, kLiveViewHeight = 480;

// The window is kept by the shot so it outlives this call; the view is returned through `host` so
// the caller can poll its frame count.
platform::Window* hostWindow(window_shots::ShotContext& shot, LiveViewTestHost** host) {
  auto* window = shot.keep(std::make_unique<platform::Window>());
  *host = new LiveViewTestHost(Rect(0, 0, kLiveViewWidth, kLiveViewHeight));
  window->setContentView(*host);
  window->setContentSize(platform::Size{kLiveViewWidth, kLiveViewHeight});
  return window;
}

// A stand-in body of the vendor in live view, the level on, frames shown with their AF frame.
QWidget* cameraLiveView(window_shots::ShotContext& shot, const std::string& vendor) {
  // Filled by connect with the reason when it fails, and put into the shot's failure message.
  std::string why;
  if (!shot.harness().connect(standInBody(vendor), &why)) {
    shot.fail("connect: " + why);
    return nullptr;
  }
  // Set before the window shows and live view starts, so the level is drawn from the first frame.
  platform::UserDefaults::standardUserDefaults().setBool(true, "ElectronicLevel");
  LiveViewTestHost* host = nullptr;
  platform::Window* window = hostWindow(shot, &host);
  window->show();
  CameraController::instance().toggleLiveView(true, nullptr);
  // At least five frames and an existing AF overlay layer are needed. On timeout the shot is
  // marked failed, but the window is still returned.
  const bool shown = shot.harness().waitUntil([&] {
    return host->framesShown() >= 5 && host->display()->afOverlayLayer() != nullptr;
  });
  if (!shown) shot.fail("no frames with an AF frame");
  return window;
}

// A session that reports a live-view state, for frames handed over directly.
struct StatusSession : LiveViewSession {
  uint64_t status = 1;
  uint64_t liveViewStatus() override { return status; }
};

// Kept by the shot for the shot's whole life. scoped is declared after session, so it is destroyed
// first and releases the seam before the session goes. The destructor resets the kept zoom to 0
// and removes the defaults the shots below set, so they do not carry into later shots.
struct DirectFrames {
  StatusSession session;
  std::unique_ptr<LiveViewSessionSeam::Scoped> scoped;
  ~DirectFrames() {
    camSetKeptZoom(0);
    platform::UserDefaults& d = platform::UserDefaults::standardUserDefaults();
    for (const char* key : {"Highlights", "Shadows", "FocusPeaking", "RotateLiveView"}) d.removeObjectForKey(key);
  }
};

// A window with a display fed directly; `feed` hands it frames and may change the display afterwards.
QWidget* directLiveView(window_shots::ShotContext& shot, uint64_t status,
                        const std::function<void(LiveViewImageView&, DirectFrames&)>& feed) {
  // status is set before the seam is made, so the session already reports the shot's state when it
  // is installed.
  auto* frames = shot.keep(std::make_unique<DirectFrames>());
  frames->session.status = status;
  frames->scoped = std::make_unique<LiveViewSessionSeam::Scoped>(frames->session);
  auto* window = shot.keep(std::make_unique<platform::Window>());
  auto* display = new LiveViewImageView(Rect(0, 0, kLiveViewWidth, kLiveViewHeight));
  window->setContentView(display);
  window->setContentSize(platform::Size{kLiveViewWidth, kLiveViewHeight});
  window->show();
  // The wait after feed needs no frame still being prepared and at least one frame shown. A feed
  // that ends with setDisabled therefore still needs its frame shown first.
  feed(*display, *frames);
  if (!shot.harness().waitUntil([&] { return !display->isPreparingFrame() && display->framesShown() > 0; }))
    shot.fail("the frame was not shown");
  return window;
}

// Waiting after each frame keeps the next call from arriving while this frame is still being
// prepared. The two-frame recording shot relies on this.
void showLiveViewFrame(LiveViewImageView& display, const Bytes& frame, uint8_t vendor) {
  display.setLiveViewImage(frame, {}, vendor);
  guitest::Harness::waitUntil([&] { return !display.isPreparingFrame(); });
}

// Three AF frames, four audio values and a movie time of 1000 s and 0 ms. Shots change copies of
// it as needed.
CanonFrameContent canonContent() {
  CanonFrameContent content;
  content.frames = {{0x11, 2900, 1750, 600, 400}, {0x12, 900, 1100, 500, 330}, {0, 4300, 2500, 500, 330}};
  content.audio = {-14, -22, -4, -9};
  content.movieSeconds = 1000, content.movieMilliseconds = 0;
  return content;
}

// The array exists only so each registerShot call runs during static initialisation.
const bool liveViewShotsRegistered[] = {
    window_shots::registerShot({"live-view-canon", "", "Canon live view: three AF frames by state, the level",
                                [](window_shots::ShotContext& s) { return cameraLiveView(s, "canon"); }}),
    window_shots::registerShot({"live-view-nikon", "", "Nikon live view: the AF frame, the level",
                                [](window_shots::ShotContext& s) { return cameraLiveView(s, "nikon"); }}),
    window_shots::registerShot({"live-view-sony", "", "Sony live view: the focus frame",
                                [](window_shots::ShotContext& s) { return cameraLiveView(s, "sony"); }}),
    window_shots::registerShot({"live-view-fuji", "", "Fujifilm live view: the AF area the device reports",
                                [](window_shots::ShotContext& s) { return cameraLiveView(s, "fuji"); }}),
    window_shots::registerShot(
        {"live-view-marks", "", "highlights red, shadows blue, focus peaking red",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 1, [](LiveViewImageView& display, DirectFrames&) {
             platform::UserDefaults& d = platform::UserDefaults::standardUserDefaults();
             for (const char* key : {"Highlights", "Shadows", "FocusPeaking"}) d.setBool(true, key);
             CanonFrameContent content = canonContent();
             // With no AF frames, the marks are the only thing drawn over the picture.
             content.frames.clear();
             showLiveViewFrame(display, canonFrame(content, bitmapFile(samplePicture())), kLiveViewVendorCanon);
           });
         }}),
    window_shots::registerShot(
        {"live-view-recording", "", "Canon recording: the light, 2:05 and the audio bars, with AF frames",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 3, [](LiveViewImageView& display, DirectFrames&) {
             CanonFrameContent content = canonContent();
             const Bytes picture = bitmapFile(samplePicture());
             showLiveViewFrame(display, canonFrame(content, picture), kLiveViewVendorCanon);
             // The two frames' times are 125 s apart (1000, then 1125), the 2:05 named in the
             // description.
             content.movieSeconds += 125;
             showLiveViewFrame(display, canonFrame(content, picture), kLiveViewVendorCanon);
           });
         }}),
    window_shots::registerShot(
        {"live-view-movie-mode-nikon", "", "Nikon movie mode: the light at 0:00, the bars, an AF frame chosen by hand",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 2, [](LiveViewImageView& display, DirectFrames&) {
             NikonFrameContent content;
             // One AF frame is selected, placed at the centre given in the next line.
             content.afSelected = 1;
             content.afCentreX = 2400, content.afCentreY = 1500;
             content.levelLeft = 9, content.levelRight = 6, content.peakLeft = 12, content.peakRight = 13;
             showLiveViewFrame(display, nikonFrame(content, bitmapFile(samplePicture())), kLiveViewVendorNikon);
           });
         }}),
    window_shots::registerShot(
        {"live-view-nudges", "", "zoomed: the four nudge arrows",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 1, [](LiveViewImageView& display, DirectFrames&) {
             // A nonzero kept zoom makes the display zoomed; the DirectFrames destructor sets it
             // back to 0.
             camSetKeptZoom(100);
             showLiveViewFrame(display, nikonFrame({}, bitmapFile(samplePicture())), kLiveViewVendorNikon);
           });
         }}),
    window_shots::registerShot(
        {"live-view-veil", "", "live view off: the grey veil over the last picture",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 1, [](LiveViewImageView& display, DirectFrames&) {
             showLiveViewFrame(display, nikonFrame({}, bitmapFile(samplePicture())), kLiveViewVendorNikon);
             // Called after the frame is shown, so the last picture stays under the veil.
             display.setDisabled();
           });
         }}),
    window_shots::registerShot(
        {"live-view-turned", "", "turned a quarter (the r key): the picture and its Canon AF frames",
         [](window_shots::ShotContext& s) {
           return directLiveView(s, 1, [](LiveViewImageView& display, DirectFrames&) {
             // Set before the frame arrives so that frame is already shown turned. It is the same
             // value 6 that renderLiveViewPicture turns by 90 degrees.
             display.setForcedOrientation(6);
             CanonFrameContent content = canonContent();
             showLiveViewFrame(display, canonFrame(content, bitmapFile(samplePicture())), kLiveViewVendorCanon);
           });
         }}),
};

}  // namespace
