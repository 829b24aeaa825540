// Pictures owed across a restart of the program while the save folder is still full, seen through the windows, with
// a body of each maker: the camera window's status bar counts every picture owed and its strip marks every one it
// shows, whatever the answer to the offer to load the stored session; the tether-only window counts them instead of
// saying "Idle"; and both follow each change of what is owed (a picture gone from the card, a new one the folder
// refused, all of them landing once room is made) without keeping a stale count.
#include <QLabel>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/viewing/thumbnail_strip_controller.h"
#include "app/viewing/thumbnail_view_cell.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/window_test_support.h"
#include "engine/store/object_cache.h"
#include "engine/store/store_test_fixture.h"
#include "guitest/gui_test.h"
#include "platform/ui/collection_view.h"
#include "session/camera_controller.h"
#include "session/card_file_bytes.h"
#include "session/images_wanted_file.h"
#include "platform/foundation/localized_strings.h"
#include "session/owed_pictures_waiting.h"
#include "session/session_file.h"
#include "widgets/jw_alert.h"

namespace {

using namespace window_testing;

// The save folder's drive as a look at it finds it (the drive it was chosen on), and the room on it.
constexpr uint64_t kOwedFolderDrive = 7;
constexpr uint64_t kOwedRoomMade = uint64_t(1) << 40;

class OwedPicturesCountedTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    // The disk is full: a look at the save folder sees no room, and a write into it fails.
    const std::string folder = saveFolder();
    objCacheSetFolderProbe([folder, room = room_](const std::string& looked) {
      ObjCacheFolderLook look;
      look.drive = kOwedFolderDrive;
      look.mount = folder;
      look.freeBytes = looked.rfind(folder, 0) == 0 ? room->load() : kOwedRoomMade;
      return look;
    });
    objCacheSetSaveFolderMount(folder, folder);
    writes_ = failCacheWritesUnder(folder, ENOSPC);
  }
  void TearDown() override {
    GuiTest::TearDown();
    objCacheSetFolderProbe(nullptr);
    objCacheSetSaveFolderMount({}, "");
  }

  const std::string& saveFolder() { return harness().saveFolder(); }
  void makeRoom() {
    writes_->store(0);
    room_->store(kOwedRoomMade);
  }

  // Pictures taken on the body, with the bytes its card holds for each once it is there.
  std::vector<std::vector<uint8_t>> takePictures(int count) {
    auto fuji = rig().cameraAs<devicesim::FujiCamera>();
    if (!fuji) return captureOnCamera(rig(), count);
    const size_t from = fuji->filesTaken().size();
    fuji->shootOnCamera(count);
    std::vector<std::vector<uint8_t>> taken;
    EXPECT_TRUE(waitUntil([&] {
      taken = fujiPicturesOnCard(rig(), from);
      return taken.size() == size_t(count);
    }));
    return taken;
  }

  // The program quits and starts again with the same body and the same card in the device, the owed log and the
  // object cache as the earlier run left them: its windows closed, the session ended and the session controller
  // back to a fresh process's (the rig's end), then `whileAway` done to the body and the card, then the body
  // connected again.
  ::testing::AssertionResult restart(const std::function<void()>& whileAway) {
    harness().closeWindows();
    const std::shared_ptr<devicesim::Camera> camera = rig().camera();
    std::vector<std::pair<std::string, devicesim::SdFile>> files;
    for (const std::string& name : rig().commands().card().names())
      files.emplace_back(name, *rig().commands().card().file(name));
    harness().prepareCamera(camera);
    for (const auto& [name, file] : files)
      if (!rig().commands().card().addFile(name, file.bytes, file.thumbnail, file.orientation))
        return ::testing::AssertionFailure() << name << " not put back on the card";
    whileAway();
    std::string why;
    if (!rig().connect(&why)) return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
  }
  // The body's first picture leaves its card: deleted on the camera, or (Sony, Fujifilm) from the device's card.
  void takeTheFirstPictureOffTheCard() {
    if (auto canon = rig().cameraAs<devicesim::CanonCamera>()) canon->removeObject(canon->captured().front());
    else if (auto nikon = rig().cameraAs<devicesim::NikonCamera>()) nikon->removeObject(nikon->captured().front());
    else if (auto sony = rig().cameraAs<devicesim::SonyCamera>()) rig().commands().card().removeFile(sony->pictures().front());
    else if (auto fuji = rig().cameraAs<devicesim::FujiCamera>()) rig().commands().card().removeFile(fuji->filesTaken().front());
  }

  // The name of the first picture the body took (the one taken off its card).
  std::string firstPictureName() {
    std::string name;
    if (auto canon = rig().cameraAs<devicesim::CanonCamera>()) name = canon->object(canon->captured().front())->name;
    else if (auto nikon = rig().cameraAs<devicesim::NikonCamera>()) name = nikon->object(nikon->captured().front())->name;
    else if (auto sony = rig().cameraAs<devicesim::SonyCamera>()) name = sony->pictures().front();
    else if (auto fuji = rig().cameraAs<devicesim::FujiCamera>()) name = fuji->filesTaken().front();
    return name;
  }
  // The message that a picture waits for its card is kept up (not answered) in `up`; every other is answered as the
  // recorder answers it, or by `other` when given.
  void keepTheWaitMessageUp(JW_Alert** up, std::function<void(JW_Alert&, const session_testing::ShownAlert&)> other) {
    alerts().answer = [up, other](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title == platform::localizedString("OwedPicturesWaitForCardTitle")) {
        *up = &alert;
        return;
      }
      if (other) other(alert, shown);
      else alert.okAction(alert.oOkButton);
    };
  }

  size_t owedInLog() {
    const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
    return owed.handles.size() + owed.fileNames.size();
  }
  bool allInFolder(const std::vector<std::vector<uint8_t>>& pictures) {
    for (const std::vector<uint8_t>& bytes : pictures)
      if (!folderHolds(saveFolder(), bytes)) return false;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<uint64_t>> room_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<std::atomic<int>> writes_;
};

// --- the camera window ---

class OwedCameraWindowTest : public OwedPicturesCountedTest {
 protected:
  // The window with the program's own strip (and an image area that notes what it is given).
  CameraWindowController* openCameraWindow() {
    CameraWindowController* window = CameraWindowController::createAndShowWindow();
    EXPECT_TRUE(guitest::showWindow(window->window()));
    strip_ = dynamic_cast<MainThumbnailController*>(window->thumbnailStrip());
    EXPECT_NE(strip_, nullptr);
    count_ = window->statusBarViewController()->oPicturesNotSavedTextField;
    EXPECT_NE(count_, nullptr);
    return window;
  }
  // The status bar's count as the user reads it: none (hidden), or its text.
  std::string countShown() const { return count_ && count_->isVisible() ? count_->text().toStdString() : ""; }
  ThumbnailViewCell* item(int i) const {
    return dynamic_cast<ThumbnailViewCell*>(strip_->collectionView()->itemAtIndexPath(platform::IndexPath::forItem(i)));
  }
  // Each item of the strip, marked as not saved or not (as drawn: the mark's view shown on the item).
  std::vector<bool> marks() const {
    std::vector<bool> out;
    for (int i = 0; strip_ && i < strip_->count(); ++i)
      out.push_back(item(i) && item(i)->notSavedMarkView()->isVisibleTo(item(i)->view()));
    return out;
  }
  bool shows(const char* count, const std::vector<bool>& marked) const {
    return countShown() == (count ? count : "") && marks() == marked;
  }
  std::string seen() const {
    std::string out = "count \"" + countShown() + "\", marks";
    for (bool m : marks()) out += m ? " !" : " -";
    return out;
  }

  std::unique_ptr<ScopedCameraWindowPanels> panels_ = [] {
    CameraWindowPanels made;
    made.makeImageArea = [log = std::make_shared<ImageAreaLog>()] { return std::make_unique<TestImageArea>(log); };
    made.makeThumbnailStrip = [](platform::CollectionView* view, ThumbnailControllerDelegate* delegate) {
      return std::make_unique<MainThumbnailController>(view, delegate);
    };
    return std::make_unique<ScopedCameraWindowPanels>(std::move(made));
  }();
  MainThumbnailController* strip_ = nullptr;
  QLabel* count_ = nullptr;
};

// Each case is a maker's body and the answer to the offer to load the stored session at the restart:
// "vendor/load" or "vendor/cancel".
class OwedCameraWindowRestartTest : public OwedCameraWindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string vendor() const {
    const std::string param = GetParam();
    return param.substr(0, param.find('/'));
  }
  bool loadSession() const {
    const std::string param = GetParam();
    return param.substr(param.find('/') + 1) == "load";
  }
};

// The first run counts as the folder refuses pictures (none, one, more); the program quits with three owed and
// starts again after the first left the card. Whether the stored session is loaded (the owed pictures back in the
// strip) or not (an empty strip), the bar counts the two still owed and the strip marks those it shows; a new
// picture refused adds one, marked too; once room is made all three land and the count and marks go.
TEST_P(OwedCameraWindowRestartTest, EveryPictureOwedAcrossARestartIsCountedAndMarkedUntilItLands) {
  const bool load = loadSession();
  ASSERT_TRUE(connect(vendor()));
  openCameraWindow();
  struct Row {
    int take;
    const char* count;  // none: hidden
    std::vector<bool> marks;
  };
  const Row firstRun[] = {{0, nullptr, {}}, {1, "Not saved: 1", {true}}, {2, "Not saved: 3", {true, true, true}}};
  std::vector<std::vector<uint8_t>> taken;
  for (const Row& row : firstRun) {
    SCOPED_TRACE(row.take);
    const std::vector<std::vector<uint8_t>> more = takePictures(row.take);
    ASSERT_EQ(more.size(), size_t(row.take));
    taken.insert(taken.end(), more.begin(), more.end());
    ASSERT_TRUE(waitUntil([&] { return shows(row.count, row.marks); })) << seen();
  }
  ASSERT_EQ(owedInLog(), 3u);

  bool offered = false;
  JW_Alert* waitMessage = nullptr;
  keepTheWaitMessageUp(&waitMessage, [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Load Session") {
      alert.okAction(alert.oOkButton);
      return;
    }
    offered = true;
    if (load) alert.okAction(alert.oOkButton);
    else alert.cancelAction(alert.oCancelButton);
  });
  const std::string gone = firstPictureName();
  ASSERT_TRUE(restart([this] { takeTheFirstPictureOffTheCard(); }));
  const std::vector<std::vector<uint8_t>> owed(taken.begin() + 1, taken.end());
  openCameraWindow();
  ASSERT_TRUE(waitUntil([&] { return offered; })) << "no offer to load the stored session";
  // Loaded, the two still owed are back in the strip (the one gone from the card is not); declined, none is. The one
  // gone from the card waits for its card (nothing tells that it was deleted rather than its card taken out): counted
  // with them, and said, with the offer to forget it; forgotten, it is counted no more.
  const std::vector<bool> owedShown = load ? std::vector<bool>{true, true} : std::vector<bool>{};
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 3", owedShown) && waitMessage != nullptr; })) << seen();
  EXPECT_TRUE(alerts().sawMessage(owedPicturesWaitMessage({gone})));
  EXPECT_EQ(owedInLog(), 2u);
  ASSERT_TRUE(guitest::click(waitMessage->oThirdButton));
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 2", owedShown); })) << seen();
  if (load) {
    // Why it is not saved is not known of an earlier run's picture: what the click says holds all the same.
    const PtpObjectInfoStruct& record = *strip_->objectAt(0)->origObjectInfo();
    const std::string name(record.fileName, strnlen(record.fileName, sizeof record.fileName));
    const std::string why = "\u201C" + name + "\u201D is not saved yet. It will be fetched once its camera and the "
                            "save folder allow.";
    ASSERT_TRUE(guitest::click(item(0)->view()));
    ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage(why); })) << "not said: " << why;
  }

  // One more picture the folder refuses: counted with them, and marked.
  const std::vector<std::vector<uint8_t>> later = takePictures(1);
  ASSERT_EQ(later.size(), 1u);
  std::vector<bool> allShown = owedShown;
  allShown.push_back(true);
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 3", allShown); })) << seen();

  makeRoom();
  ASSERT_TRUE(waitUntil([&] { return allInFolder(owed) && allInFolder(later); }));
  ASSERT_TRUE(waitUntil([&] { return shows(nullptr, std::vector<bool>(allShown.size(), false)); })) << seen();
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
  alerts().restoreOwnAnswers();
}

INSTANTIATE_TEST_SUITE_P(Vendors, OwedCameraWindowRestartTest,
                         ::testing::Values("canon/load", "canon/cancel", "nikon/load", "nikon/cancel", "sony/load",
                                           "sony/cancel", "fuji/load", "fuji/cancel"),
                         [](const auto& info) {
                           std::string name = info.param;
                           const size_t slash = name.find('/');
                           return name.substr(0, slash) + (name.substr(slash + 1) == "load" ? "LoadSession" : "Cancel");
                         });

// Another body (another serial number, its card numbered from the start again) after a run that left two pictures
// owed by the first: the bar counts them, as a quit would, but the strip marks none of this body's pictures, though
// its first picture has the handle of the first body's first owed one; this body's own picture refused is counted
// and marked, and once it lands the first body's two are still counted.
TEST_F(OwedCameraWindowTest, AnotherCamerasPicturesAreCountedButMarkNoneOfThisOnes) {
  ASSERT_TRUE(connect("canon"));
  openCameraWindow();
  ASSERT_EQ(takePictures(2).size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 2", {true, true}); })) << seen();
  ASSERT_TRUE(restart([this] {
    auto canon = rig().cameraAs<devicesim::CanonCamera>();
    devicesim::GenericCameraConfig config = canon->config();
    config.serialNumber += "-B";
    canon->setConfig(config);
    canon->swapCard(true);
  }));
  openCameraWindow();
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 2", {}); })) << seen();

  const std::vector<std::vector<uint8_t>> refused = takePictures(1);
  ASSERT_EQ(refused.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 3", {true}); })) << seen();
  makeRoom();
  ASSERT_TRUE(waitUntil([&] { return allInFolder(refused); }));
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 2", {false}); })) << seen();
  EXPECT_EQ(owedInLog(), 2u) << "the first body's, waiting for it";
  EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
}

// Another camera owes a picture under the handle (a camera's card) or the name (the device's card) of the picture
// this camera's strip shows, named by the owed log alone, as an earlier version wrote it: with nothing to tell the
// two apart but the camera that owes it. The bar counts it, as a quit would; the strip does not mark this camera's
// picture for it, and a click on that picture does not say it is not saved.
class OwedByAnotherCameraTest : public OwedCameraWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OwedByAnotherCameraTest, ItsPictureUnderTheHandleOrNameOfThisOnesMarksNothing) {
  makeRoom();
  ASSERT_TRUE(connect(GetParam()));
  openCameraWindow();
  const std::vector<std::vector<uint8_t>> taken = takePictures(1);
  ASSERT_EQ(taken.size(), 1u);
  // Landed, and owed no more: its file is in the folder a moment before its download has returned and the picture
  // left what is owed, and the restart's closing of the window asks the quit question of whatever is owed then.
  ASSERT_TRUE(waitUntil([&] {
    return allInFolder(taken) && CameraController::instance().owedImageCount() == 0 && shows(nullptr, {false});
  })) << seen();
  const PtpObjectInfoStruct shown = *strip_->objectAt(0)->origObjectInfo();
  const std::string name(shown.fileName, strnlen(shown.fileName, sizeof shown.fileName));

  bool offered = false;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& message) {
    offered = offered || message.title == "Load Session";
    alert.okAction(alert.oOkButton);
  };
  ASSERT_TRUE(restart([&] {
    ImagesWantedLog log(imagesWantedPath(sessionFilePath()));
    const std::string otherCamera = "ANOTHER-BODY-0042";
    ASSERT_TRUE(shown.objectId == kObjectIdByName ? log.add(name, otherCamera) : log.add(shown.objectId, otherCamera));
  }));
  CameraWindowController* window = openCameraWindow();
  ASSERT_TRUE(waitUntil([&] { return offered; })) << "no offer to load the stored session";
  ASSERT_TRUE(waitUntil([&] { return countShown() == "Not saved: 1" && strip_->count() == 1; })) << seen();
  settle();
  EXPECT_TRUE(shows("Not saved: 1", {false})) << seen();
  ASSERT_EQ(strip_->objectAt(0)->objectId(), shown.objectId);
  ASSERT_STREQ(strip_->objectAt(0)->origObjectInfo()->fileName, shown.fileName);

  ASSERT_TRUE(guitest::click(item(0)->view()));
  ASSERT_TRUE(waitUntil([&] { return window->downloadsInFlight() == 0; }));
  settle();
  for (const session_testing::ShownAlert& a : alerts().shown())
    EXPECT_EQ(a.message.find("is not saved yet"), std::string::npos) << a.message;
  EXPECT_TRUE(shows("Not saved: 1", {false})) << seen();
  alerts().restoreOwnAnswers();
}

INSTANTIATE_TEST_SUITE_P(Cards, OwedByAnotherCameraTest, ::testing::Values("canon", "sony"),
                         [](const auto& info) { return std::string(info.param); });

// With room in the folder: a picture whose download is on its way is neither counted nor marked (its bytes held on
// the device meanwhile); one whose download the camera refused as busy is, until it lands without a reconnect.
TEST_F(OwedCameraWindowTest, APictureIsCountedOnlyOnceADownloadOfItEndedWithoutItsFile) {
  makeRoom();
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* window = openCameraWindow();
  {
    PictureBytesHold hold(rig());
    const std::vector<std::vector<uint8_t>> taken = takePictures(1);
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return hold.reached() && strip_->count() == 1; }));
    settle();
    EXPECT_TRUE(shows(nullptr, {false})) << seen();
    hold.letGo();
    ASSERT_TRUE(waitUntil([&] { return allInFolder(taken) && window->downloadsInFlight() == 0; }));
    settle();
    EXPECT_TRUE(shows(nullptr, {false})) << seen();
  }

  // A picture that one read holds is read whole for its first bytes and its download takes that read: the image's
  // own read is that of a larger picture, which the camera serves.
  cardFileBytesKeepNothing();
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  rig().device().setFaultSource([refusing](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.ptpOperation != 0x1009 || !refusing->load()) return std::nullopt;
    return devicesim::Fault::busy(0x2019);
  });
  const std::vector<std::vector<uint8_t>> refused = takePictures(1);
  ASSERT_EQ(refused.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return shows("Not saved: 1", {false, true}); })) << seen();
  refusing->store(false);
  ASSERT_TRUE(waitUntil([&] { return allInFolder(refused); }));
  ASSERT_TRUE(waitUntil([&] { return shows(nullptr, {false, false}); })) << seen();
  rig().device().setFaultSource(nullptr);
}

// --- the tether-only window ---

class OwedTetherWindowTest : public OwedPicturesCountedTest, public ::testing::WithParamInterface<const char*> {
 protected:
  TetherViewController* openTetherWindow() {
    TetherWindowController* window = TetherWindowController::createAndShowWindow();
    EXPECT_TRUE(guitest::showWindow(window->window()));
    return window->tetherViewController();
  }
  static bool says(TetherViewController* view, const char* line) {
    return view->downloadsRunning() == 0 && view->oTransferingLabel->text().toStdString() == line;
  }
};

// The same restart in the window that only downloads: it says how many pictures wait to be saved (not "Idle"),
// counts a new one the folder refused with them, and says "Idle" once room is made and all have landed.
TEST_P(OwedTetherWindowTest, EveryPictureOwedAcrossARestartIsCountedUntilItLands) {
  ASSERT_TRUE(connect(GetParam()));
  TetherViewController* view = openTetherWindow();
  const std::vector<std::vector<uint8_t>> taken = takePictures(3);
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_TRUE(waitUntil([&] { return says(view, "3 pictures waiting to be saved"); }))
      << view->oTransferingLabel->text().toStdString();
  ASSERT_EQ(owedInLog(), 3u);

  JW_Alert* waitMessage = nullptr;
  keepTheWaitMessageUp(&waitMessage, nullptr);
  const std::string gone = firstPictureName();
  ASSERT_TRUE(restart([this] { takeTheFirstPictureOffTheCard(); }));
  const std::vector<std::vector<uint8_t>> owed(taken.begin() + 1, taken.end());
  view = openTetherWindow();
  // The one gone from the card waits for its card, counted, until the user forgets it.
  ASSERT_TRUE(waitUntil([&] { return says(view, "3 pictures waiting to be saved") && waitMessage != nullptr; }))
      << view->oTransferingLabel->text().toStdString();
  EXPECT_TRUE(alerts().sawMessage(owedPicturesWaitMessage({gone})));
  EXPECT_EQ(owedInLog(), 2u);
  ASSERT_TRUE(guitest::click(waitMessage->oThirdButton));
  ASSERT_TRUE(waitUntil([&] { return says(view, "2 pictures waiting to be saved"); }))
      << view->oTransferingLabel->text().toStdString();

  const std::vector<std::vector<uint8_t>> later = takePictures(1);
  ASSERT_EQ(later.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return says(view, "3 pictures waiting to be saved"); }))
      << view->oTransferingLabel->text().toStdString();

  makeRoom();
  ASSERT_TRUE(waitUntil([&] { return allInFolder(owed) && allInFolder(later); }));
  ASSERT_TRUE(waitUntil([&] { return says(view, "Idle"); })) << view->oTransferingLabel->text().toStdString();
  EXPECT_EQ(owedInLog(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Vendors, OwedTetherWindowTest, ::testing::Values("canon", "nikon", "sony", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
