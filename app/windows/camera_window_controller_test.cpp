// The camera window against the stand-in device: routing of new objects, thumbnails, selections and deletions (by
// real notifications of a real session), the panels collapsed before the first paint, Save As and the SD-card
// transfer from the menu's keys, a session that restarts under the open window, a window closed mid-download, and
// the whole path per vendor from the connection window: Connect, a picture, the file, back; then tether-only; and
// pictures a full folder refused: owed, said once, marked in the strip and counted, until they land.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/viewing/thumbnail_strip_controller.h"
#include "app/viewing/thumbnail_view_cell.h"
#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/window_test_support.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/movie_objects.h"
#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/standard_operations.h"
#include "engine/store/object_cache.h"
#include "engine/store/store_test_fixture.h"
#include "guitest/gui_test.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/menu.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/save_panel.h"
#include "platform/ui/window.h"
#include "platform/foundation/localized_strings.h"
#include "session/automation_sequence.h"
#include "session/camera_controller.h"
#include "session/images_wanted_file.h"
#include "session/notification_names.h"
#include "session/utilities.h"

namespace {

using namespace window_testing;

using platform::defaults;

class CameraWindowTest : public guitest::GuiTest {
 protected:
  std::vector<session_testing::ShownAlert> shownAlerts() { return window_testing::programAlerts(alerts()); }
  CameraWindowController* openCameraWindow() {
    CameraWindowController* window = CameraWindowController::createAndShowWindow();
    EXPECT_TRUE(guitest::showWindow(window->window()));
    return window;
  }
  const std::string& saveFolder() { return harness().saveFolder(); }
};

TEST_F(CameraWindowTest, EveryNewObjectGetsOneThumbnailAndTheLastIsShown) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  openCameraWindow();
  const size_t thumbnailsAsked = rig().operationCount(0x910A);
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 3);
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_TRUE(waitUntil([&] { return panels.strip->items.size() == 3 && panels.imageArea->setImages == 3; }));
  ASSERT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == 3; }));
  settle();
  EXPECT_EQ(rig().operationCount(0x910A), thumbnailsAsked + 3) << "one thumbnail per new object";
  for (const std::vector<uint8_t>& bytes : taken) EXPECT_TRUE(folderHolds(saveFolder(), bytes));
  EXPECT_EQ(panels.imageArea->shownBytes, taken.back());
  EXPECT_EQ(panels.strip->selections, 3);
  EXPECT_TRUE(shownAlerts().empty()) << shownAlerts().front().message;
}

TEST_F(CameraWindowTest, DownloadedInTheBackgroundAPictureIsFetchedOnceAndWaitsForNoThumbnail) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  defaults().setInteger(3, "AutoViewImages");
  openCameraWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  const size_t imagesAsked = rig().operationCount(0x1009);
  // The first picture's thumbnail is refused: its file still reaches the save folder.
  camera->failOperation(0x910A, std::nullopt, 0x2002);
  const std::vector<std::vector<uint8_t>> first = captureOnCamera(rig(), 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), first[0]); }));
  // Two more with their thumbnails: each picture already in the save folder when its thumbnail reaches the
  // strip, and asked for once, though its thumbnail asks for it too.
  std::vector<bool> savedBeforeThumbnail;
  std::vector<std::vector<uint8_t>> more;
  platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserverForName(
      kThumbnailDownloadedNotification, nullptr, [&](const platform::Notification&) {
        const size_t i = savedBeforeThumbnail.size();
        savedBeforeThumbnail.push_back(i < more.size() && folderHolds(saveFolder(), more[i]));
      });
  more = captureOnCamera(rig(), 2);
  ASSERT_TRUE(waitUntil([&] { return panels.strip->items.size() == 2 && filesIn(saveFolder()).size() == 3; }));
  settle();
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(savedBeforeThumbnail, std::vector<bool>({true, true}));
  for (const std::vector<uint8_t>& bytes : more) EXPECT_TRUE(folderHolds(saveFolder(), bytes));
  EXPECT_EQ(rig().operationCount(0x1009), imagesAsked + 3) << "one download per picture";
  EXPECT_EQ(panels.imageArea->setImages, 0) << "nothing shown in the background mode";
}

// A picture downloaded ahead of its thumbnail whose image the camera refuses as busy, the link up: the thumbnail's
// own request for it asks again (it was taken for the one already made), and the picture lands without a reconnect.
TEST_F(CameraWindowTest, APictureWhoseEarlyDownloadWasRefusedAsBusyLandsWithoutAReconnect) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  defaults().setInteger(3, "AutoViewImages");
  openCameraWindow();
  // Every image read is refused until the download has given up (its alert), and answered from then on.
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  rig().device().setFaultSource([refusing](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.ptpOperation != 0x1009 || !refusing->load()) return std::nullopt;
    return devicesim::Fault::busy(0x2019);
  });
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !shownAlerts().empty(); }));
  EXPECT_EQ(shownAlerts()[0].message.rfind("Unable to download ", 0), 0u) << shownAlerts()[0].message;
  refusing->store(false);
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]); }));
  settle();
  rig().device().setFaultSource(nullptr);
  EXPECT_EQ(filesIn(saveFolder()).size(), 1u);
  EXPECT_EQ(panels.strip->items.size(), 1u);
  // (A second refusal, had the picture been asked for again before the reads were let through, is said as well.)
  for (const auto& alert : shownAlerts()) EXPECT_EQ(alert.message.rfind("Unable to download ", 0), 0u) << alert.message;
}

// Every reconnect asks again for each picture whose image is still missing; behind a slow link the queue held the
// same picture many times over. One download per picture is queued at a time, and a picture asked for after its
// download returned (here: failed) is queued again.
TEST_F(CameraWindowTest, APictureAskedForAgainWhileItsDownloadIsQueuedIsQueuedOnce) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  defaults().setInteger(0, "AutoViewImages");  // nothing downloaded by itself
  openCameraWindow();
  session_testing::NotificationLog log({kNewObjectNotification});
  ASSERT_EQ(captureOnCamera(rig(), 1).size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return panels.strip->items.size() == 1; }));
  settle();
  const std::vector<platform::Value> announced = log.objects(kNewObjectNotification);
  ASSERT_EQ(announced.size(), 1u);
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  camera->failOperation(0x1009, std::nullopt, 0x2002, 10);  // each try fails at once, the link up
  const size_t imagesAsked = rig().operationCount(0x1009);
  const auto ask = [&] {
    for (int i = 0; i < 3; ++i)
      platform::NotificationCenter::defaultCenter().postNotificationName(kDownloadImageInBackgroundNotification,
                                                                         announced[0]);
  };
  ask();
  ASSERT_TRUE(waitUntil([&] { return shownAlerts().size() == 1; }));
  settle();
  EXPECT_EQ(rig().operationCount(0x1009), imagesAsked + 1) << "three asks while queued, one transfer";
  ask();
  ASSERT_TRUE(waitUntil([&] { return shownAlerts().size() == 2; }));
  settle();
  EXPECT_EQ(rig().operationCount(0x1009), imagesAsked + 2) << "asked again once it had returned";
  EXPECT_EQ(shownAlerts()[1].message.rfind("Unable to download ", 0), 0u) << shownAlerts()[1].message;
}

TEST_F(CameraWindowTest, AThumbnailTheStripCannotShowIsFetchedOnceMoreAndThePictureShownWithoutIt) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  openCameraWindow();
  session_testing::NotificationLog log({kSelectMainThumbnailNotification});
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  devicesim::SimObject object;
  object.name = "IMG_0900.JPG";
  auto picture = devicesim::jpegImage(devicesim::JpegRecipe{});
  object.bytes = std::make_shared<const std::vector<uint8_t>>(picture->bytes);
  // A JPEG the camera sends like any other, whose frame says it has no pixels: nothing can decode it.
  object.thumbnail = picture->thumbnail;
  for (size_t i = 0; i + 9 < object.thumbnail.size(); ++i) {
    if (object.thumbnail[i] != 0xFF || object.thumbnail[i + 1] != 0xC0) continue;
    std::fill(object.thumbnail.begin() + long(i) + 5, object.thumbnail.begin() + long(i) + 9, 0);
    break;
  }
  ASSERT_TRUE(QImage::fromData(object.thumbnail.data(), int(object.thumbnail.size())).isNull());
  camera->announceOnCamera(object);

  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 1; }));
  // Past several more rounds at the harness's pace: the Part's loop would fetch and select for ever.
  waitUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(log.count(kSelectMainThumbnailNotification), 2u) << "once as usual, once after the forced fetch";
  EXPECT_EQ(panels.strip->refusedThumbnails, 2);
  EXPECT_TRUE(panels.strip->items.empty());
  EXPECT_EQ(panels.imageArea->shownBytes, picture->bytes);
  EXPECT_EQ(panels.imageArea->setImages, 1);
  EXPECT_TRUE(folderHolds(saveFolder(), picture->bytes));
}

// A selection posted on another thread (the session's thumbnail queue) and a download asked for on the main thread
// may each be a window's first use of its image queue, at the same moment: both are served on the one queue the
// window was made with. (A queue made on first use was written by both threads at once: ThreadSanitizer reports it,
// in one round or another, when the window makes its queue late.)
TEST_F(CameraWindowTest, ASelectionFromAnotherThreadAndADownloadAtTheSameMomentAreBothServed) {
  TestPanels panels(false);  // no strip: the selection downloads the picture and shows it
  ASSERT_TRUE(connect("canon"));
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  const uint32_t handle = camera->addJpegObject(150000, 1, "IMG_0700.JPG");
  PtpObjectInfoStruct record{};
  ResponseCode read = 0;
  std::thread([&] { read = camGetObjectInfo(handle, &record); }).join();
  ASSERT_EQ(read, PTP_RC_OK);
  auto object = std::make_shared<const PtpObjectInfoClass>(record);
  // The selection as its observer takes it on the posting thread.
  const platform::Notification selection{kSelectMainThumbnailNotification,
                                         platform::Value::object(std::const_pointer_cast<PtpObjectInfoClass>(object)),
                                         {}};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    CameraWindowController* window = openCameraWindow();  // a window that has not used its queue yet
    const int shown = panels.imageArea->setImages;
    // Nothing between the two threads' first steps orders them.
    std::atomic<bool> go{false};
    std::thread selector([&] {
      while (!go.load()) std::this_thread::yield();
      window->selectThumbnailNotification(selection);
    });
    go = true;
    window->downloadImage(object, true);
    selector.join();
    ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == shown + 2 && window->downloadsInFlight() == 0; }))
        << panels.imageArea->setImages - shown << " shown, " << window->downloadsInFlight() << " in flight";
    EXPECT_EQ(panels.imageArea->current->objectId(), handle);
  }
  EXPECT_EQ(filesIn(saveFolder()).count("IMG_0700.JPG"), 1u);
  EXPECT_TRUE(shownAlerts().empty()) << shownAlerts().front().message;
}

TEST_F(CameraWindowTest, ADeletionByTheCameraClearsOnlyItsOwnPictureAndKeepsTheSavedFiles) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  openCameraWindow();
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 2);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 2 && filesIn(saveFolder()).size() == 2; }));
  ASSERT_EQ(panels.imageArea->shownBytes, taken[1]);
  const std::vector<uint32_t> handles = camera->captured();

  camera->deleteOnCamera(handles[0]);  // the first: not the one shown
  ASSERT_TRUE(waitUntil([&] { return panels.strip->items.size() == 1; }));
  settle();
  ASSERT_EQ(panels.imageArea->clears, 0);
  EXPECT_EQ(panels.imageArea->current->objectId(), handles[1]);
  camera->deleteOnCamera(handles[1]);  // the one shown
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->clears == 1; }));
  EXPECT_TRUE(panels.strip->items.empty());
  // The cache entry goes with the object; the pictures in the save folder are the user's and stay.
  settle();
  for (uint32_t handle : handles) {
    PtpObjectInfoStruct record{}, cached{};
    record.objectId = handle;
    EXPECT_FALSE(objCacheCopyObjectInfo(&record, &cached)) << "the cache still knows " << handle;
  }
  EXPECT_EQ(filesIn(saveFolder()).size(), 2u) << "the pictures the user has stay in the save folder";
  for (const std::vector<uint8_t>& bytes : taken) EXPECT_TRUE(folderHolds(saveFolder(), bytes));
}

class CardDeletionTest : public CameraWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CardDeletionTest, ADeletedCardFileRefreshesTheCardSpaceAndACameraObjectDoesNot) {
  const bool card = std::string(GetParam()) == "sony";
  TestPanels panels;
  ASSERT_TRUE(connect(GetParam()));
  openCameraWindow();
  captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 1; }));
  waitUntil([] { return false; }, std::chrono::milliseconds(300));  // the card notices of the picture settle
  const size_t queries = rig().commandCount(0xF5);
  const PtpObjectInfoStruct record = *panels.imageArea->current->origObjectInfo();
  ASSERT_EQ(record.objectId == kObjectIdByName, card);
  std::thread([record] { Utilities::deleteObject(&record, false); }).join();
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->clears == 1; }));
  waitUntil([] { return false; }, std::chrono::milliseconds(400));  // past the card refresh's delay
  EXPECT_EQ(rig().commandCount(0xF5), queries + (card ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(CardAndCamera, CardDeletionTest, ::testing::Values("sony", "canon"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CameraWindowTest, HiddenPanelsAreCollapsedBeforeTheFirstPaintAndComeBack) {
  defaults().setBool(false, "ControlsVisibility");
  defaults().setBool(false, "ThumbnailStripVisibility");
  ASSERT_TRUE(connect("nikon"));
  auto* camera = new CameraWindowController();
  camera->window();  // loaded, not yet shown
  EXPECT_EQ(camera->oCameraControlsParentView->width(), 0);
  EXPECT_TRUE(camera->oCameraControlsParentView->isHidden());
  EXPECT_EQ(camera->oThumbnailsParentView->height(), 0);
  camera->showAndAdopt();
  ASSERT_TRUE(guitest::showWindow(camera->window()));
  EXPECT_EQ(camera->oStillImageParentView->width(), camera->window()->width())
      << "the image area takes the panel's room";

  defaults().setBool(true, "ControlsVisibility");
  defaults().setBool(true, "ThumbnailStripVisibility");
  settle();
  EXPECT_EQ(camera->oCameraControlsParentView->width(), 220);
  EXPECT_FALSE(camera->oCameraControlsParentView->isHidden());
  EXPECT_EQ(camera->oThumbnailsParentView->height(), 136);
  EXPECT_EQ(camera->oStillImageParentView->width() + 220, camera->window()->width());
}

// Answers the save panel with a path, noting what it was asked.
class AnsweringSavePanel : public platform::SavePanel {
 public:
  std::string answer;
  std::vector<platform::SavePanelOptions> asked;
  std::optional<std::string> runSavePanel(const platform::SavePanelOptions& options) override {
    asked.push_back(options);
    return answer;
  }
};

TEST_F(CameraWindowTest, SaveAsReplacesTheChosenFileWithTheCopyOfTheTypeItIs) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* window = openCameraWindow();
  AnsweringSavePanel panel;
  platform::ScopedSavePanel saving(panel);
  QTemporaryDir elsewhere;
  // Nothing shown yet: said so.
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier) || true);
  window->saveCurrentImageNotification();
  ASSERT_FALSE(shownAlerts().empty());
  EXPECT_EQ(shownAlerts().back().message, "Please select/view an image before attempting to save.");

  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 1; }));
  window->window()->makeKeyAndOrderFront();  // the menu follows the window in front
  settle();
  panel.answer = elsewhere.filePath("kept.jpg").toStdString();
  std::ofstream(panel.answer) << "an older picture the user chose to replace";
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_TRUE(waitUntil([&] { return filesIn(elsewhere.path().toStdString())["kept.jpg"] == taken[0]; }));
  ASSERT_EQ(panel.asked.size(), 1u);
  EXPECT_EQ(panel.asked[0].title, "Save Current Image");
  EXPECT_EQ(panel.asked[0].proposedName, "IMG_0001.JPG");
  EXPECT_EQ(panel.asked[0].allowedFileTypes, std::vector<std::string>{"jpg"});
  EXPECT_EQ(defaults().stringForKey("SaveAsDirectory"), elsewhere.path().toStdString());

  // A raw picture: offered as itself, or in quick-raw mode as the JPEG it carries, never as a raw named ".jpg".
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  devicesim::CanonSimProperty format = *camera->property(0xD120);
  format.format = {{6, 0, 4}};
  camera->setProperty(format);
  captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 2; }));
  for (bool quickRaw : {false, true}) {
    SCOPED_TRACE(quickRaw ? "quick raw" : "raw");
    defaults().setBool(quickRaw, "QuickRawMode");
    panel.answer = elsewhere.filePath(quickRaw ? "raw.jpg" : "raw.cr3").toStdString();
    window->saveCurrentImageNotification();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(panel.answer); }));
    const std::vector<uint8_t> saved = filesIn(elsewhere.path().toStdString())[quickRaw ? "raw.jpg" : "raw.cr3"];
    const platform::SavePanelOptions& options = panel.asked.back();
    if (quickRaw) {
      EXPECT_EQ(options.allowedFileTypes, std::vector<std::string>{"jpg"});
      EXPECT_EQ(options.proposedName, "IMG_0002.jpg");
      ASSERT_GE(saved.size(), 2u);
      EXPECT_EQ(saved[0], 0xFF) << "a JPEG";
      EXPECT_EQ(saved[1], 0xD8);
    } else {
      EXPECT_EQ(options.allowedFileTypes, std::vector<std::string>{"cr3"});
      EXPECT_EQ(options.proposedName, "IMG_0002.CR3");
      EXPECT_EQ(saved, *camera->object(camera->captured().back())->bytes);
    }
  }
}

TEST_F(CameraWindowTest, TheProposedNameHasNoFolderPartsAndTheSavedType) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"IMG_0001.JPG", "jpg", "IMG_0001.JPG"},
      {"IMG_0001.CR3", "jpg", "IMG_0001.jpg"},
      {"../../etc/IMG_0001.JPG", "jpg", "IMG_0001.JPG"},
      {"DCIM\\100CANON\\IMG_7.CR2", "cr2", "IMG_7.CR2"},
      {"..", "jpg", "image.jpg"},
      {"folder/", "jpg", "image.jpg"},
      {"NOEXT", "jpg", "NOEXT.jpg"},
  };
  for (const auto& [name, type, proposed] : cases)
    EXPECT_EQ(CameraWindowController::proposedSaveName(name, type), proposed) << name;
}

class CameraWindowVendorTest : public CameraWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CameraWindowVendorTest, TheSdTransferReachesTheDeviceForCanonAndNikonOnly) {
  const std::string vendor = GetParam();
  const bool copies = vendor == "canon" || vendor == "nikon";
  TestPanels panels;
  ASSERT_TRUE(connect(vendor));
  CameraWindowController* window = openCameraWindow();
  captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 1; }));
  window->window()->makeKeyAndOrderFront();
  settle();
  EXPECT_EQ(harness().appDelegate().oSdTransferMenuItem->isEnabled(), copies);
  const size_t alertsBefore = shownAlerts().size();
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
  window->sdTransferCurrentImageNotification();  // and as the notification itself, whatever the menu says
  if (copies) {
    ASSERT_TRUE(waitUntil([&] { return rig().commandCount(0xFD) >= 1; }));
  } else {
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(rig().commandCount(0xFD), 0u);
    EXPECT_EQ(shownAlerts().size(), alertsBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVendor, CameraWindowVendorTest, ::testing::Values("canon", "nikon", "sony", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CameraWindowTest, ClosingTheWindowMidDownloadLeavesTheDownloadToFinishAlone) {
  TestPanels panels;
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* window = openCameraWindow();
  // The picture's bytes wait on the device until the window has closed, however slowly the test runs.
  PictureBytesHold hold(rig());
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return hold.reached(); }));
  window->close();
  settle();
  EXPECT_TRUE(panels.imageArea->panelGone);
  hold.letGo();
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]); }));
  settle();
  EXPECT_EQ(panels.imageArea->setImages, 0) << "nothing of the closed window is touched";
}

std::vector<platform::WindowController*> sessionWindows(AppDelegate& delegate) {
  std::vector<platform::WindowController*> out;
  for (platform::WindowController* c : delegate.adoptedWindowControllers())
    if (c->isWindowLoaded() && c->window()->isVisible()) out.push_back(c);
  return out;
}

// The connection window shown, ready for its Connect button.
platform::Window* showConnectionWindow(guitest::Harness& harness) {
  harness.appDelegate().loadMainWindow();
  harness.appDelegate().connectionWindowController()->showWindow();
  platform::Window* main = harness.appDelegate().window();
  EXPECT_TRUE(guitest::showWindow(main));
  return main;
}

TEST_F(CameraWindowTest, ASessionThatRestartsUnderTheOpenWindowKeepsItWithoutASecondReload) {
  TestPanels panels;
  harness().prepareCamera("canon");
  platform::Window* main = showConnectionWindow(harness());
  session_testing::NotificationLog log({kSessionStartedNotification});
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(harness().appDelegate()).size() == 1; }));
  platform::WindowController* first = sessionWindows(harness().appDelegate()).front();
  captureOnCamera(rig(), 1);  // a session worth reloading
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 1; }));

  rig().device().failCommand(0x82, 0x2002);  // one poll fails; the camera is still there
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  settle();
  EXPECT_EQ(sessionWindows(harness().appDelegate()), std::vector<platform::WindowController*>{first});
  for (const session_testing::ShownAlert& a : shownAlerts()) EXPECT_NE(a.title, "Load Session");
  // The gate is open again: the camera's next picture arrives in the same window.
  const std::vector<std::vector<uint8_t>> next = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return panels.imageArea->setImages == 2; }));
  EXPECT_EQ(panels.imageArea->shownBytes, next[0]);
}

TEST_F(CameraWindowTest, ACameraPulledOffTheDeviceClosesTheWindowAndStopsPollingButKeepsTheLink) {
  harness().prepareCamera("canon");
  rig().tripod().setAttached(false);
  platform::Window* main = showConnectionWindow(harness());
  session_testing::NotificationLog log({kSessionStartedNotification});
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(harness().appDelegate()).size() == 1; }));

  std::shared_ptr<devicesim::Camera> camera = rig().camera();
  rig().device().setCamera(nullptr);
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(harness().appDelegate()).empty() && main->isVisible(); }));
  EXPECT_TRUE(waitUntil([] { return !camEventThreadRunning(); }));
  EXPECT_TRUE(linkIsConnected());
  // Looked for once more, then reported; with "AutoReconnect" the device is called again and the camera, back on
  // its port, gets a new session and a new window.
  ASSERT_TRUE(waitUntil([&] { return !shownAlerts().empty(); }));
  EXPECT_EQ(shownAlerts().front().message, "Camera not connected.");
  rig().device().setCamera(camera);
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(harness().appDelegate()).size() == 1; }));
  EXPECT_EQ(rig().statuses(), (std::vector<int32_t>{3, 5, 3, 3, 3, 5}));
}

class EndToEndTest : public CameraWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndToEndTest, ConnectAPictureTheFileAndBackThenTetherOnly) {
  guitest::CameraRig& rig = harness().prepareCamera(GetParam());
  const bool fuji = std::string(GetParam()) == "fuji";
  platform::Window* main = showConnectionWindow(harness());
  AppDelegate& delegate = harness().appDelegate();
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(delegate).size() == 1; }));
  auto* camera = qobject_cast<CameraWindowController*>(sessionWindows(delegate).front());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->window()->windowTitle().toStdString(), "Vorlaxent 2: 127.0.0.1");
  StatusBarViewController* bar = camera->statusBarViewController();
  ASSERT_TRUE(waitUntil([&] {
    return !bar->oCameraNameTextField->text().isEmpty() && !bar->oVorlaxentBatteryTextField->text().isEmpty() &&
           !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty() && bar->shownCameraBattery() >= 0;
  }));

  const auto pictureArrives = [&](size_t fujiFrom) {
    const size_t files = filesIn(saveFolder()).size();
    std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig, 1);
    if (fuji) {
      ASSERT_TRUE(waitUntil([&] { return !fujiPicturesOnCard(rig, fujiFrom).empty(); }));
      taken = fujiPicturesOnCard(rig, fujiFrom);
    }
    ASSERT_EQ(taken.size(), 1u);
    // A new file (a body may take the same picture twice), and one with the camera's bytes.
    EXPECT_TRUE(waitUntil([&] { return filesIn(saveFolder()).size() == files + 1; }));
    EXPECT_TRUE(folderHolds(saveFolder(), taken[0])) << "the file, byte for byte";
  };
  pictureArrives(0);
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_W, Qt::ControlModifier));
  ASSERT_TRUE(waitUntil([&] { return main->isVisible() && sessionWindows(delegate).empty(); }));

  // Again, transfer only.
  ASSERT_TRUE(guitest::click(main, "oTransferOnlyCheckButton"));
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return sessionWindows(delegate).size() == 1; }));
  auto* tether = qobject_cast<TetherWindowController*>(sessionWindows(delegate).front());
  ASSERT_NE(tether, nullptr);
  EXPECT_TRUE(defaults().boolForKey("JWSetting_TetherOnlyMode"));
  const size_t before = filesIn(saveFolder()).size();
  pictureArrives(1);
  EXPECT_EQ(filesIn(saveFolder()).size(), before + 1);
  ASSERT_TRUE(waitUntil([&] { return tether->tetherViewController()->oTransferingLabel->text() == "Idle"; }));
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_W, Qt::ControlModifier));
  ASSERT_TRUE(waitUntil([&] { return main->isVisible(); }));
  EXPECT_EQ(harness().exitStatus(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(EveryVendor, EndToEndTest, ::testing::Values("canon", "nikon", "sony", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

// The end of a time-lapse only informs: a picture taken on the body while it is on screen lands in the save folder
// while it is still up (before, the window's fetch of it waited behind the message, and an unattended time-lapse left
// its last frame on the camera); the message stands over the camera window.
class TimeLapseEndTest : public CameraWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TimeLapseEndTest, APictureTakenOnTheBodyLandsWhileTheEndIsUp) {
  TestPanels panels;
  ASSERT_TRUE(connect(GetParam()));
  CameraWindowController* window = openCameraWindow();
  rig().automation().setPaced(true);
  const std::string end = platform::localizedString("SuccessfullyCompleted") + " intervalometer.";
  bool answered = false, landedWhileUp = false, overTheWindow = false;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    // The end may also say that the run's last picture is still on its way.
    if (shown.message.rfind(end, 0) == 0 && !answered) {
      answered = true;
      overTheWindow = shown.window && shown.window->windowHandle() &&
                      shown.window->windowHandle()->transientParent() == window->window()->windowHandle();
      const size_t files = filesIn(saveFolder()).size();
      const size_t fujiFrom = rig().cameraAs<devicesim::FujiCamera>() ? fujiPicturesOnCard(rig(), 0).size() : 0;
      std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
      const bool landed = waitUntil([&] {
        if (rig().cameraAs<devicesim::FujiCamera>()) taken = fujiPicturesOnCard(rig(), fujiFrom);
        return taken.size() == 1 && filesIn(saveFolder()).size() == files + 1 && folderHolds(saveFolder(), taken[0]);
      });
      landedWhileUp = landed && shown.window && shown.window->isVisible();
    }
    alert.okAction(alert.oOkButton);
  };
  AutomationSequence timeLapse;
  timeLapse.timeLapseShots = 3;
  timeLapse.interval = 3;
  CameraController::instance().startAutomationSequence(timeLapse);
  ASSERT_TRUE(waitUntil([&] { return rig().automation().requests().size() == 1; }));
  rig().automation().releaseShots(3);
  ASSERT_TRUE(waitUntil([&] { return answered; })) << "no \"" << end << "\"";
  alerts().restoreOwnAnswers();
  EXPECT_TRUE(landedWhileUp) << "the picture waited in the camera for the message to be closed";
  EXPECT_TRUE(overTheWindow) << "the message belongs to the camera window";
}

INSTANTIATE_TEST_SUITE_P(Vendors, TimeLapseEndTest, ::testing::Values("canon", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

// A save folder that takes no files (a full disk, its drive pulled): the pictures taken meanwhile reach the strip but
// not the folder; each is owed (remembered, and in the owed-images log), nothing stays under its name, the cause is
// said once however often they are tried again, and once the folder takes files they land, byte for byte, without a
// reconnect; the folder is never made again meanwhile.
struct UnsavedCase {
  const char* vendor;
  bool pulled;         // the drive is pulled and put back, else the disk is full until room is made
  const char* reason;  // as the user reads it
};

class CameraWindowUnsavedTest : public CameraWindowTest, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(CameraWindowUnsavedTest, PicturesTheFolderDidNotTakeStayOwedAreSaidOnceAndLandOnceItTakesFiles) {
  const UnsavedCase& c = GetParam();
  TestPanels panels;
  ASSERT_TRUE(connect(c.vendor));
  defaults().setInteger(3, "AutoViewImages");
  openCameraWindow();
  const std::string away = saveFolder() + ".away";
  std::shared_ptr<std::atomic<int>> failing;
  if (c.pulled)
    std::filesystem::rename(saveFolder(), away);
  else
    failing = failCacheWritesUnder(saveFolder(), ENOSPC);
  session_testing::NotificationLog asked({kDownloadImageInBackgroundNotification});
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 2);
  ASSERT_EQ(taken.size(), 2u);
  const std::string message = "Pictures could not be saved in \u201C" + saveFolder() + "\u201D: " + c.reason +
                              ". The pictures not saved will be fetched once the folder takes files again.";
  // In the strip, said, and asked for: the thumbnails' own requests; then a try of the unsaved ones for a full disk
  // the look at the folder cannot see (the write hook), none while the folder is gone.
  const size_t asks = c.pulled ? 2 : 4;
  ASSERT_TRUE(waitUntil([&] {
    return panels.strip->items.size() == 2 && alerts().sawMessage(message) && asked.count(kDownloadImageInBackgroundNotification) >= asks;
  })) << asked.count(kDownloadImageInBackgroundNotification);
  if (c.pulled) {
    EXPECT_FALSE(std::filesystem::exists(saveFolder())) << "the folder is not made again";
  } else {
    EXPECT_EQ(fileCount(saveFolder()), 0u) << "nothing under their names";
  }
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 2u);
  const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
  EXPECT_EQ(owed.handles.size() + owed.fileNames.size(), 2u);

  if (failing) failing->store(0);
  if (c.pulled) std::filesystem::rename(away, saveFolder());
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && folderHolds(saveFolder(), taken[1]); }));
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().pendingObjects().empty(); }));
  settle();
  EXPECT_EQ(filesIn(saveFolder()).size(), 2u);
  const std::vector<session_testing::ShownAlert> said = shownAlerts();
  EXPECT_EQ(std::count_if(said.begin(), said.end(), [&](const auto& a) { return a.message == message; }), 1);
  EXPECT_EQ(said.size(), 1u) << said.back().message;
  EXPECT_EQ(readImagesWanted(imagesWantedPath(sessionFilePath())), SessionFileContents{});
}

// The same full folder seen in the program's own strip: the thumbnail of each picture not saved is marked and the
// status bar counts them; a click on one says why it is not saved and that it will be fetched (without waiting for
// an answer), a click on a saved one says nothing; once room is made the marks go and the count with them.
TEST_F(CameraWindowTest, PicturesNotSavedAreMarkedCountedAndSayWhyUntilTheyLand) {
  auto imageArea = std::make_shared<ImageAreaLog>();
  CameraWindowPanels made;
  made.makeImageArea = [imageArea] { return std::make_unique<TestImageArea>(imageArea); };
  made.makeThumbnailStrip = [](platform::CollectionView* view, ThumbnailControllerDelegate* delegate) {
    return std::make_unique<MainThumbnailController>(view, delegate);
  };
  ScopedCameraWindowPanels scope(std::move(made));
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* window = openCameraWindow();
  auto* strip = dynamic_cast<MainThumbnailController*>(window->thumbnailStrip());
  ASSERT_NE(strip, nullptr);
  QLabel* count = window->statusBarViewController()->oPicturesNotSavedTextField;
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(count->isVisible()) << "nothing waits yet";
  auto item = [&](int i) {
    return dynamic_cast<ThumbnailViewCell*>(
        strip->collectionView()->itemAtIndexPath(platform::IndexPath::forItem(i)));
  };
  auto marks = [&] {
    std::vector<bool> out;
    for (int i = 0; i < strip->count(); ++i)
      out.push_back(item(i) && item(i)->notSavedMarkView()->isVisibleTo(item(i)->view()));
    return out;
  };

  // A picture saved first, then two the full disk refuses.
  const std::vector<std::vector<uint8_t>> saved = captureOnCamera(rig(), 1);
  ASSERT_TRUE(waitUntil([&] { return strip->count() == 1 && folderHolds(saveFolder(), saved[0]); }));
  std::shared_ptr<std::atomic<int>> failing = failCacheWritesUnder(saveFolder(), ENOSPC);
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 2);
  ASSERT_EQ(taken.size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return marks() == std::vector<bool>{false, true, true} && count->isVisible(); }))
      << strip->count() << " items";
  EXPECT_EQ(count->text().toStdString(), "Not saved: 2");

  auto name = [&](int i) {
    const PtpObjectInfoStruct& r = *strip->objectAt(i)->origObjectInfo();
    return std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  };
  const std::string why = "\u201C" + name(2) + "\u201D is not saved yet. It could not be written into \u201C" +
                          saveFolder() + "\u201D: the disk is full. It will be fetched once the folder takes files again.";
  const size_t before = alerts().shown().size();
  // The window selects each new picture by itself, on a loaded machine at times before its write failed; a click on
  // the item already selected changes nothing. The selection is cleared first, so the click is a selection.
  strip->clearSelection();
  ASSERT_TRUE(guitest::click(item(2)->view()));
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage(why); }));
  const std::vector<session_testing::ShownAlert> said = alerts().shown();
  const auto it = std::find_if(said.begin(), said.end(), [&](const auto& a) { return a.message == why; });
  EXPECT_FALSE(it->modal) << "the reason holds nothing back";
  EXPECT_EQ(it->title, "Not Saved");

  const int shown = imageArea->setImages;
  ASSERT_TRUE(guitest::click(item(0)->view()));
  ASSERT_TRUE(waitUntil([&] { return window->downloadsInFlight() == 0 && imageArea->setImages == shown + 1; }));
  settle();
  for (size_t i = before; i < alerts().shown().size(); ++i)
    EXPECT_TRUE(alerts().shown()[i].message == why) << "a saved picture says: " << alerts().shown()[i].message;

  failing->store(0);
  ASSERT_TRUE(waitUntil([&] { return folderHolds(saveFolder(), taken[0]) && folderHolds(saveFolder(), taken[1]); }));
  ASSERT_TRUE(waitUntil([&] { return marks() == std::vector<bool>{false, false, false} && !count->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Causes, CameraWindowUnsavedTest,
                         ::testing::Values(UnsavedCase{"canon", false, "the disk is full"},
                                           UnsavedCase{"sony", true, "the folder is no longer there"},
                                           UnsavedCase{"nikon", true, "the folder is no longer there"}),
                         [](const auto& info) {
                           return std::string(info.param.vendor) + (info.param.pulled ? "Pulled" : "Full");
                         });

}  // namespace
