// The tether-only window against the stand-in device: every picture downloaded into the save folder and added to
// the session once it is there, movies left alone, one download error at a time, "Idle" only after the last
// download, pictures missed while away fetched on opening, a picture announced before the window opened and asked
// for again, a download refused as busy owed until it lands, a window closed while its downloads run, and the
// count of pictures waiting to be saved.
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/window_test_support.h"
#include "devicesim/canon_camera.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/movie_objects.h"
#include "engine/store/store_test_fixture.h"
#include "guitest/gui_test.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/color_controls.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/card_file_bytes.h"
#include "session/images_wanted_file.h"
#include "session/notification_names.h"
#include "session/session_file.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"
#include "widgets/yrk_spinning_progress_indicator.h"

namespace {

using namespace window_testing;

using platform::defaults;

class TetherWindowTest : public guitest::GuiTest {
 protected:
  TetherViewController* openTetherWindow() {
    window_ = TetherWindowController::createAndShowWindow();
    EXPECT_TRUE(guitest::showWindow(window_->window()));
    return window_->tetherViewController();
  }
  // The program's messages, but for the quit's question: the tether window is the harness's last window, and closing
  // it with downloads still owed asks whether to quit.
  std::vector<session_testing::ShownAlert> errors() {
    std::vector<session_testing::ShownAlert> out;
    for (const session_testing::ShownAlert& a : window_testing::programAlerts(alerts()))
      if (a.okText != "Quit") out.push_back(a);
    return out;
  }
  // No download runs: the label says "Idle", or how many pictures wait to be saved.
  bool idle(TetherViewController* view) {
    const QString label = view->oTransferingLabel->text();
    return view->downloadsRunning() == 0 && (label == "Idle" || label.endsWith(" waiting to be saved")) &&
           view->oProgressIndicator->isHidden();
  }
  const std::string& saveFolder() { return harness().saveFolder(); }
  TetherWindowController* window_ = nullptr;
};

TEST_F(TetherWindowTest, APictureIsSavedAndAddedToTheSessionAndAMovieChangesNothing) {
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  session_testing::NotificationLog log({kNewObjectNotification});

  const uint32_t movie = camera->announceOnCamera(devicesim::movieObject(300000, "MVI_0001.MOV"));
  ASSERT_TRUE(waitForPosts(log, kNewObjectNotification, 1));
  settle();
  EXPECT_TRUE(idle(view));
  EXPECT_EQ(rig().operationCount(0x1009), 0u) << "the movie is not downloaded";
  PtpObjectInfoStruct movieRecord{};
  movieRecord.objectId = movie;
  EXPECT_FALSE(CameraController::instance().doesSessionContainObject(&movieRecord));

  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]); }));
  ASSERT_TRUE(waitUntil([&] { return idle(view); }));
  PtpObjectInfoStruct picture{};
  picture.objectId = camera->captured().back();
  EXPECT_TRUE(CameraController::instance().doesSessionContainObject(&picture));
  EXPECT_TRUE(errors().empty());
}

TEST_F(TetherWindowTest, FailedDownloadsShowOneAlertAtATimeAndStayOutOfTheSession) {
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  camera->failOperation(0x1009, std::nullopt, 0x2002, 2);
  captureOnCamera(rig(), 2);
  ASSERT_TRUE(waitUntil([&] { return rig().operationCount(0x1009) >= 2 && idle(view); }));
  settle();
  ASSERT_EQ(errors().size(), 1u) << "two failures, one alert";
  EXPECT_EQ(errors()[0].title, "Error");
  EXPECT_EQ(errors()[0].message.rfind("Failed to download image: IMG_000", 0), 0u) << errors()[0].message;
  for (uint32_t handle : camera->captured()) {
    PtpObjectInfoStruct record{};
    record.objectId = handle;
    EXPECT_FALSE(CameraController::instance().doesSessionContainObject(&record))
        << "a failed picture is left for the next \"load missed images\"";
  }

  // OK: the next failure is shown again.
  auto* alert = qobject_cast<JW_Alert*>(errors()[0].window->windowController());
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(guitest::click(alert->oOkButton));
  camera->failOperation(0x1009, std::nullopt, 0x2002, 1);
  captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return errors().size() == 2; }));
  EXPECT_EQ(errors()[1].message, "Failed to download image: IMG_0003.JPG");
}

// Notes, as it happens, each time a widget is hidden: the hide event comes from hide() itself, on the main thread,
// before the main loop runs anything else.
class HideWatch : public QObject {
 public:
  HideWatch(QWidget* widget, std::function<void()> hidden) : hidden_(std::move(hidden)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) hidden_();
    return false;
  }

 private:
  std::function<void()> hidden_;
};

TEST_F(TetherWindowTest, IdleOnlyOnceTheLastDownloadHasEnded) {
  ASSERT_TRUE(connect("canon"));
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  // Two pictures waiting behind the closed event gate, so that the window's opening starts both downloads at once:
  // a large one, announced first and read in slow ranges, and a small one that ends well before it.
  devicesim::SimObject large;
  large.name = "IMG_0500.JPG";
  large.bytes = devicesim::movieBytes(6 * 1024 * 1024, 7);
  large.thumbnail = devicesim::jpegImage(devicesim::JpegRecipe{})->thumbnail;
  camera->announceOnCamera(large);
  const std::vector<uint8_t> small = captureOnCamera(rig(), 1).at(0);
  rig().device().setCommandDelay(0x41, std::chrono::milliseconds(150));

  window_ = TetherWindowController::createAndShowWindow();
  TetherViewController* view = window_->tetherViewController();
  // Each time the window goes idle (the spinner goes with "Idle"), whether each picture is in the save folder: a
  // download has ended once its file is there. Watched from before the main loop first runs, so no change is missed.
  struct IdleSeen {
    QString label;
    bool largeSaved, smallSaved;
  };
  std::vector<IdleSeen> idles;
  HideWatch watch(view->oProgressIndicator, [&] {
    idles.push_back({view->oTransferingLabel->text(), folderHolds(saveFolder(), *large.bytes),
                     folderHolds(saveFolder(), small)});
  });
  ASSERT_TRUE(guitest::showWindow(window_->window()));
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 2 && idle(view); }));
  EXPECT_GE(rig().commandCount(0x41), 3u) << "the large picture came in ranges";
  EXPECT_EQ(filesIn(saveFolder())["IMG_0500.JPG"], *large.bytes);
  ASSERT_FALSE(idles.empty());
  // The large picture's announcement came first: the window knew of it before any download could end, and was
  // idle only once it had landed. The small one may have ended before or after.
  for (const IdleSeen& seen : idles) {
    EXPECT_EQ(seen.label, "Idle");
    EXPECT_TRUE(seen.largeSaved) << "\"Idle\" while the large picture was still read (the small one "
                                 << (seen.smallSaved ? "had landed)" : "had not landed either)");
  }
  EXPECT_TRUE(idles.back().largeSaved && idles.back().smallSaved);
}

TEST_F(TetherWindowTest, ABurstOfLargePicturesLandsEachWholeInAFileOfItsOwn) {
  // Pictures large enough that their downloads reuse each other's memory, all started at once by the window's
  // opening: a buffer handed to two downloads at a time would leave one picture's bytes in another's file.
  constexpr int kBurst = 8;
  devicesim::CanonCameraOptions options;
  options.jpegSize = 3 * 1024 * 1024 / 2;
  ASSERT_TRUE(connect(std::make_shared<devicesim::CanonCamera>(options)));
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), kBurst);
  ASSERT_EQ(taken.size(), size_t(kBurst));
  TetherViewController* view = openTetherWindow();
  ASSERT_TRUE(waitUntil([&] { return fileCount(saveFolder()) >= size_t(kBurst) && idle(view); }));
  const std::map<std::string, std::vector<uint8_t>> files = filesIn(saveFolder());
  EXPECT_EQ(files.size(), size_t(kBurst));
  for (int i = 0; i < kBurst; ++i) {
    const auto held = std::find_if(files.begin(), files.end(), [&](const auto& file) { return file.second == taken[i]; });
    EXPECT_NE(held, files.end()) << "picture " << i << " is not in the save folder whole";
  }
  for (uint32_t handle : rig().cameraAs<devicesim::CanonCamera>()->captured()) {
    PtpObjectInfoStruct picture{};
    picture.objectId = handle;
    EXPECT_TRUE(CameraController::instance().doesSessionContainObject(&picture)) << handle;
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(TetherWindowTest, APictureReachesTheSaveFolderWhileTheMainThreadIsHeld) {
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  // The picture is taken and awaited on another thread while the main thread waits for it: a download that
  // needed a turn of the main loop to start would never come.
  std::vector<uint8_t> taken;
  bool saved = false;
  std::thread shooter([&] {
    taken = captureOnCamera(rig(), 1).at(0);
    const auto deadline = std::chrono::steady_clock::now() + guitest::kWaitLimit / 2;
    while (!(saved = folderHolds(saveFolder(), taken)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a file has no event to wait for
  });
  shooter.join();
  EXPECT_TRUE(saved);
  // The label and the count catch up once the main loop runs: the count, raised by the block queued before the
  // download began, comes down after the picture has joined the session.
  settle();
  PtpObjectInfoStruct picture{};
  picture.objectId = camera->captured().back();
  EXPECT_TRUE(waitUntil([&] { return idle(view) && CameraController::instance().doesSessionContainObject(&picture); }));
  EXPECT_TRUE(errors().empty());
}

TEST_F(TetherWindowTest, PicturesTakenWhileAwayAreFetchedWhenTheWindowOpens) {
  ASSERT_TRUE(connect("canon"));
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  openTetherWindow();
  captureOnCamera(rig(), 1);  // the session's mark
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 1; }));
  window_->close();
  settle();
  // Taken on the body while no window listened: the camera keeps their announcements for the next window, and what
  // the body took in this run's session is fetched whatever "LoadMissedImages" says.
  const std::vector<uint32_t> before = camera->handles();
  camera->shootOnCamera(2);
  std::vector<std::string> names;
  for (uint32_t h : camera->handles())
    if (std::find(before.begin(), before.end(), h) == before.end()) names.push_back(camera->object(h)->name);
  ASSERT_EQ(names.size(), 2u);

  // The window comes back as the connection window brings it: the camera's session started again, then the window.
  ASSERT_TRUE(rig().startSessionAgain());
  openTetherWindow();
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 3; }));
  for (const std::string& name : names) EXPECT_EQ(filesIn(saveFolder()).count(name), 1u) << name;
}

// A body that keeps its pictures on the device's card: those it took while no window listened are found there.
TEST_F(TetherWindowTest, PicturesLeftOnTheDevicesCardAreFetchedWhenTheWindowOpens) {
  defaults().setBool(true, "LoadMissedImages");
  ASSERT_TRUE(connect("sony"));
  TetherViewController* view = openTetherWindow();
  captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 1 && idle(view); }));
  window_->close();
  settle();
  ASSERT_TRUE(rig().commands().card().addJpeg("DSC00100.JPG", 150000));
  ASSERT_TRUE(rig().commands().card().addJpeg("DSC00101.JPG", 150000, 1, 2));

  openTetherWindow();
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 3; }));
  EXPECT_EQ(filesIn(saveFolder()).count("DSC00100.JPG"), 1u);
  EXPECT_EQ(filesIn(saveFolder()).count("DSC00101.JPG"), 1u);
  ASSERT_TRUE(waitUntil([&] { return CameraController::instance().sessionFileNames().value_or(std::vector<std::string>{}).size() == 3; }));
  settle();
  EXPECT_EQ(filesIn(saveFolder()).size(), 3u);
  EXPECT_TRUE(errors().empty());
}

// The window's own start keeps the session: its pictures join it and its file, and once the link is back (the
// connection window reconnecting by itself) the pictures taken while it was away are fetched.
TEST_F(TetherWindowTest, ASessionOfItsOwnCarriesPicturesTakenWhileTheLinkWasAway) {
  defaults().setBool(true, "JWSetting_TetherOnlyMode");
  guitest::CameraRig& rig = harness().prepareCamera("canon");
  ASSERT_EQ(rig.error(), "");
  auto camera = rig.cameraAs<devicesim::CanonCamera>();
  AppDelegate& delegate = harness().appDelegate();
  delegate.loadMainWindow();
  platform::Window* main = delegate.window();
  delegate.connectionWindowController()->showWindow();
  ASSERT_TRUE(guitest::showWindow(main));
  const auto tetherView = [&]() -> TetherViewController* {
    for (platform::WindowController* c : delegate.adoptedWindowControllers())
      if (auto* t = qobject_cast<TetherWindowController*>(c); t && t->window()->isVisible()) return t->tetherViewController();
    return nullptr;
  };
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return tetherView() != nullptr; }));
  captureOnCamera(rig, 1);
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 1 && idle(tetherView()); }));
  const uint32_t first = camera->captured().back();
  EXPECT_EQ(readSessionFile(sessionFilePath()).contents.handles, std::vector<uint32_t>{first});
  // Turned on only now: the session had to be kept all the same.
  defaults().setBool(true, "LoadMissedImages");

  // The link goes: the window closes with it; two pictures are taken before the device is called again.
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  rig.device().restart(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitUntil([&] { return tetherView() == nullptr; }));
  camera->addJpegObject(150000, 1, "IMG_0100.JPG");
  camera->addJpegObject(150000, 1, "IMG_0101.JPG");
  ASSERT_TRUE(waitUntil([&] { return tetherView() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 3; }));
  EXPECT_EQ(filesIn(saveFolder()).count("IMG_0100.JPG"), 1u);
  EXPECT_EQ(filesIn(saveFolder()).count("IMG_0101.JPG"), 1u);
  EXPECT_TRUE(waitUntil([&] { return readSessionFile(sessionFilePath()).contents.handles.size() == 3; }));
}

// A picture announced while no tether-only window listened (the camera window was told of it, and the camera
// refused its thumbnail) is still owed when the user closes that window and connects again, transfer only: the new
// session asks for it again, without a second announcement, and the tether-only window downloads it.
TEST_F(TetherWindowTest, APictureAnnouncedBeforeTheWindowOpenedLandsWhenTheNewSessionAsksForItAgain) {
  TestPanels panels;
  guitest::CameraRig& rig = harness().prepareCamera("canon");
  ASSERT_EQ(rig.error(), "");
  AppDelegate& delegate = harness().appDelegate();
  delegate.loadMainWindow();
  platform::Window* main = delegate.window();
  delegate.connectionWindowController()->showWindow();
  ASSERT_TRUE(guitest::showWindow(main));
  const auto sessionWindow = [&]() -> platform::WindowController* {
    for (platform::WindowController* c : delegate.adoptedWindowControllers())
      if (c->isWindowLoaded() && c->window()->isVisible()) return c;
    return nullptr;
  };
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  CameraWindowController* cameraWindow = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (cameraWindow = qobject_cast<CameraWindowController*>(sessionWindow())); }));

  // Every thumbnail read refused (the standard one, the maker's own), until the user has switched windows.
  struct Refusals {
    std::atomic<bool> on{true};
    std::atomic<int> count{0};
  };
  const auto refusals = std::make_shared<Refusals>();
  rig.device().setFaultSource([refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if ((e.ptpOperation != 0x100A && e.ptpOperation != 0x910A) || e.answerBytes != 0 || !refusals->on)
      return std::nullopt;
    ++refusals->count;
    return devicesim::Fault::busy(0x2002);
  });
  session_testing::NotificationLog log({kNewObjectNotification, kObjectAskedAgainNotification});
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig, 1);
  PtpObjectInfoStruct picture{};
  picture.objectId = rig.cameraAs<devicesim::CanonCamera>()->captured().back();
  ASSERT_TRUE(waitForPosts(log, kNewObjectNotification, 1));
  ASSERT_TRUE(waitUntil([&] {
    return refusals->count > 0 && CameraController::instance().thumbnailDownloadsInFlight() == 0;
  }));
  EXPECT_FALSE(folderHolds(saveFolder(), taken[0]));

  // The user closes the camera window (its message about the thumbnail may still be up) and connects again,
  // transfer only.
  cameraWindow->close();
  ASSERT_TRUE(waitUntil([&] { return main->isVisible() && sessionWindow() == nullptr; }));
  refusals->on = false;
  ASSERT_TRUE(guitest::click(main, "oTransferOnlyCheckButton"));
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  TetherWindowController* tether = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tether = qobject_cast<TetherWindowController*>(sessionWindow())) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && idle(tether->tetherViewController()); }));
  EXPECT_TRUE(waitUntil([&] { return CameraController::instance().doesSessionContainObject(&picture); }));
  EXPECT_EQ(log.count(kNewObjectNotification), 1u) << "announced once";
  EXPECT_EQ(log.count(kObjectAskedAgainNotification), 1u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(filesIn(saveFolder()).size(), 1u);
}

// A download the camera refused as busy, the link up, is asked for again in the same connection. The camera
// refuses more often than the engine asks on its own (five tries, each a request and its one repeat: ten
// requests), so the download fails: the picture is then owed (remembered, and in the owed-images log) and the
// window asks again, until the camera takes the request and the picture lands.
TEST_F(TetherWindowTest, ADownloadRefusedAsBusyIsOwedAndLandsWithoutAReconnect) {
  constexpr int kEngineAsks = 10;
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  struct Refusals {
    std::atomic<bool> on{true};
    std::atomic<int> count{0};
  };
  const auto refusals = std::make_shared<Refusals>();
  // A picture that one read holds is read whole for its first bytes and its download takes that read: the image's
  // own read is that of a larger picture, which the camera serves.
  cardFileBytesKeepNothing();
  rig().device().setFaultSource([refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.ptpOperation != 0x1009 || e.answerBytes != 0 || !refusals->on) return std::nullopt;
    ++refusals->count;
    return devicesim::Fault::busy(0x2019);
  });
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  PtpObjectInfoStruct picture{};
  picture.objectId = camera->captured().back();
  const auto owed = [&] {
    const std::vector<PtpObjectInfoStruct> pending = CameraController::instance().pendingObjects();
    const std::vector<uint32_t> logged = readImagesWanted(imagesWantedPath(sessionFilePath())).handles;
    return std::any_of(pending.begin(), pending.end(), [&](const auto& r) { return r.objectId == picture.objectId; }) &&
           std::find(logged.begin(), logged.end(), picture.objectId) != logged.end();
  };
  // Past the engine's own requests: the window has asked again, and the picture is owed meanwhile.
  ASSERT_TRUE(waitUntil([&] { return refusals->count > kEngineAsks; })) << refusals->count << " requests refused";
  EXPECT_TRUE(owed()) << "a refused picture is remembered and logged as owed";
  EXPECT_FALSE(CameraController::instance().doesSessionContainObject(&picture));
  EXPECT_FALSE(folderHolds(saveFolder(), taken[0]));

  refusals->on = false;
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && idle(view); }));
  EXPECT_TRUE(waitUntil([&] { return CameraController::instance().doesSessionContainObject(&picture); }));
  EXPECT_TRUE(waitUntil([&] { return !owed(); }));
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(readImagesWanted(imagesWantedPath(sessionFilePath())), SessionFileContents{});
}

TEST_F(TetherWindowTest, AWindowClosedWhileItsDownloadsRunIsLeftAlone) {
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  // The pictures come once the window's look at the card is over: one announced before it has its date read on the
  // camera, a read that waits behind the first download, whose bytes are held until the window has closed.
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().cardLookedAtNow(); }));
  // Both downloads are under way, the first one's bytes held on the device, when the window closes.
  PictureBytesHold hold(rig());
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 2);
  ASSERT_TRUE(waitUntil([&] { return hold.reached() && view->downloadsRunning() == 2; }));
  window_->close();
  settle();
  hold.letGo();
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && folderHolds(saveFolder(), taken[1]); }));
  // Each download ends as it would with the window open: its picture joins the session and is owed no more.
  for (uint32_t handle : rig().cameraAs<devicesim::CanonCamera>()->captured()) {
    PtpObjectInfoStruct picture{};
    picture.objectId = handle;
    EXPECT_TRUE(waitUntil([&] { return CameraController::instance().doesSessionContainObject(&picture); })) << handle;
  }
  EXPECT_TRUE(waitUntil([] { return CameraController::instance().pendingObjects().empty(); }));
  settle();
  EXPECT_TRUE(errors().empty());
}

TEST_F(TetherWindowTest, TheSpinnerDrawsAtFullBrightness) {
  ASSERT_TRUE(connect("nikon"));
  TetherViewController* view = openTetherWindow();
  auto* effect = dynamic_cast<platform::ColorControlsEffect*>(view->oProgressIndicator->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->controls().brightness, 1);
  EXPECT_EQ(effect->controls().saturation, 1);
  EXPECT_EQ(effect->controls().contrast, 1);
  EXPECT_EQ(window_->window()->windowTitle().toStdString(), "Vorlaxent 2: 127.0.0.1");
}

// A save folder that takes no files (a full disk, its drive pulled): the pictures stay out of the session, owed, with
// the cause said once (no download error beside it); once the folder takes files they land, byte for byte, and join
// the session, without a reconnect.
struct TetherUnsavedCase {
  const char* vendor;
  bool pulled;
  const char* reason;
};

class TetherWindowUnsavedTest : public TetherWindowTest, public ::testing::WithParamInterface<TetherUnsavedCase> {};

TEST_P(TetherWindowUnsavedTest, PicturesTheFolderDidNotTakeStayOutOfTheSessionAndLandOnceItTakesFiles) {
  const TetherUnsavedCase& c = GetParam();
  ASSERT_TRUE(connect(c.vendor));
  TetherViewController* view = openTetherWindow();
  const std::string away = saveFolder() + ".away";
  std::shared_ptr<std::atomic<int>> failing;
  if (c.pulled)
    std::filesystem::rename(saveFolder(), away);
  else
    failing = failCacheWritesUnder(saveFolder(), EROFS);
  session_testing::NotificationLog log({kNewObjectNotification, kDownloadImageInBackgroundNotification});
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 2);
  ASSERT_EQ(taken.size(), 2u);
  const std::string message = "Pictures could not be saved in \u201C" + saveFolder() + "\u201D: " + c.reason +
                              ". The pictures not saved will be fetched once the folder takes files again.";
  // Said. A folder that cannot be written although the look at it finds it there with room (the write hook) is
  // tried again (and failed again) once at least; a folder that is gone is not asked for while it is.
  const size_t tries = c.pulled ? 0 : 2;
  ASSERT_TRUE(waitUntil([&] {
    return alerts().sawMessage(message) && log.count(kNewObjectNotification) == 2 &&
           log.count(kDownloadImageInBackgroundNotification) >= tries && idle(view);
  })) << log.count(kDownloadImageInBackgroundNotification);
  if (c.pulled) {
    EXPECT_EQ(log.count(kDownloadImageInBackgroundNotification), 0u) << "downloaded for nothing";
  }
  const std::vector<PtpObjectInfoStruct> shots = [&] {
    std::vector<PtpObjectInfoStruct> out;
    for (const platform::Value& v : log.objects(kNewObjectNotification))
      if (auto o = v.object<PtpObjectInfoClass>()) out.push_back(*o->origObjectInfo());
    return out;
  }();
  ASSERT_EQ(shots.size(), 2u);
  for (const PtpObjectInfoStruct& r : shots)
    EXPECT_FALSE(CameraController::instance().doesSessionContainObject(&r)) << r.fileName;
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 2u);
  if (c.pulled) {
    EXPECT_FALSE(std::filesystem::exists(saveFolder())) << "the folder is not made again";
  } else {
    EXPECT_EQ(fileCount(saveFolder()), 0u) << "nothing under their names";
  }

  if (failing) failing->store(0);
  if (c.pulled) std::filesystem::rename(away, saveFolder());
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && folderHolds(saveFolder(), taken[1]); }));
  ASSERT_TRUE(waitUntil([&] {
    return idle(view) && CameraController::instance().doesSessionContainObject(&shots[0]) &&
           CameraController::instance().doesSessionContainObject(&shots[1]);
  }));
  settle();
  EXPECT_EQ(filesIn(saveFolder()).size(), 2u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  ASSERT_EQ(errors().size(), 1u) << "said once, and no download error: " << errors().back().message;
  EXPECT_EQ(errors()[0].message, message);
}

// The window that only downloads says how many pictures wait to be saved while any do (not "Idle"), in its own
// line and not twice in its status bar, and "Idle" again once they have landed.
TEST_F(TetherWindowTest, ThePicturesWaitingToBeSavedAreCountedUntilTheyLand) {
  ASSERT_TRUE(connect("canon"));
  TetherViewController* view = openTetherWindow();
  QLabel* label = view->oTransferingLabel;
  std::shared_ptr<std::atomic<int>> failing = failCacheWritesUnder(saveFolder(), ENOSPC);
  std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return view->downloadsRunning() == 0 && label->text() == "1 picture waiting to be saved"; }))
      << label->text().toStdString();
  const std::vector<std::vector<uint8_t>> more = captureOnCamera(rig(), 2);
  taken.insert(taken.end(), more.begin(), more.end());
  ASSERT_TRUE(waitUntil([&] { return view->downloadsRunning() == 0 && label->text() == "3 pictures waiting to be saved"; }))
      << label->text().toStdString();
  EXPECT_FALSE(view->statusBarViewController()->oPicturesNotSavedTextField->isVisible());

  failing->store(0);
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(taken.begin(), taken.end(), [&](const auto& bytes) { return folderHolds(saveFolder(), bytes); });
  }));
  ASSERT_TRUE(waitUntil([&] { return view->downloadsRunning() == 0 && label->text() == "Idle"; }))
      << label->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Causes, TetherWindowUnsavedTest,
                         ::testing::Values(TetherUnsavedCase{"canon", false, "the folder cannot be written"},
                                           TetherUnsavedCase{"sony", true, "the folder is no longer there"}),
                         [](const auto& info) {
                           return std::string(info.param.vendor) + (info.param.pulled ? "Pulled" : "ReadOnly");
                         });

}  // namespace
