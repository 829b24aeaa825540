// The card browser against the stand-in device, driven by real clicks: the source each vendor opens on, the
// filters, Canon's folders and bad thumbnails, the device-SD failure budget, paging and resuming, delete, download
// (cancelled, cut by a disconnect) and the double click that shows a picture.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
#include <optional>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <cerrno>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "app/windows/app_delegate.h"
#include "app/windows/app_notifications.h"
#include "app/windows/camera_window_controller.h"
#include "app/viewing/thumbnail_view_cell.h"
#include "app/windows/card_contents_loader.h"
#include "app/windows/card_contents_view_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "app/windows/document_window_controller.h"
#include "app/windows/window_test_support.h"
#include "devicesim/canon_camera.h"
#include "devicesim/card_contents.h"
#include "devicesim/nikon_camera.h"
#include "engine/store/store_test_fixture.h"
#include "engine/timing.h"
#include "guitest/gui_test.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/menu.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/images_wanted_file.h"
#include "session/notification_names.h"
#include "session/session_file.h"
#include "session/utilities.h"
#include "session/ptp_object_info_class.h"
#include "widgets/adjustable_font_size_text_field.h"
#include "widgets/color_view.h"
#include "widgets/it_switch.h"
#include "widgets/jw_alert.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

namespace {

using Browser = CardContentsViewController;

using platform::defaults;

std::string nameOf(const Browser::Record& r) {
  const PtpObjectInfoStruct* s = r.objectInfo->origObjectInfo();
  return std::string(s->fileName, strnlen(s->fileName, sizeof(s->fileName)));
}

std::vector<QByteArray> filesIn(const std::string& folder) {
  std::vector<QByteArray> out;
  QDir dir(QString::fromStdString(folder));
  for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(f));
    if (file.open(QIODevice::ReadOnly)) out.push_back(file.readAll());
  }
  return out;
}

QStringList fileNamesIn(const std::string& folder) {
  return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
}

class CardContentsTest : public guitest::GuiTest {
 protected:
  // Connects a body and fills its card (and the device's SD card) before the window opens.
  bool connectWith(const std::string& vendor, devicesim::CardFill fill = {}, devicesim::SdFill sd = {}) {
    if (!connect(vendor)) return false;
    auto camera = rig().cameraAs<devicesim::GenericCamera>();
    if (!camera) return false;
    handles_ = devicesim::fillCameraCard(*camera, fill);
    fill_ = fill;
    sdNames_ = devicesim::fillSdCard(rig().commands().card(), sd);
    return true;
  }
  bool connectCamera(std::shared_ptr<devicesim::GenericCamera> camera, devicesim::CardFill fill) {
    if (!connect(camera)) return false;
    handles_ = devicesim::fillCameraCard(*camera, fill);
    fill_ = fill;
    return true;
  }

  // Opens the card window from the menu, as the user does, and waits for the first page.
  Browser* openFromMenu() {
    AppDelegate& app = harness().appDelegate();
    if (app.oCardcontentsMenuItem) app.oCardcontentsMenuItem->setEnabled(true);
    if (!app.oCardcontentsMenuItem || !app.oCardcontentsMenuItem->performAction()) app.showCardContents();
    CardContentsWindowController* wc = app.cardContentsWindowController();
    if (!wc) return nullptr;
    window_ = wc->window();
    browser_ = wc->cardContentsViewController();
    if (!browser_ || !guitest::showWindow(window_)) return nullptr;
    waitSettled();
    return browser_;
  }

  // The listing and the loader have run (the loader stopped past the bottom or at the end of its list).
  bool waitSettled() {
    return waitForOverlays() && waitUntil([&] { return !browser_->isLoading(); }) && (settle(), true) &&
           waitUntil([&] { return !browser_->isLoading(); });
  }

  std::vector<std::string> shownNames() const {
    std::vector<std::string> names;
    for (const auto& r : browser_->loadedRecords()) names.push_back(nameOf(r));
    return names;
  }

  QWidget* itemView(int index) {
    browser_->oCollectionView->scrollToItemsAtIndexPaths({platform::IndexPath::forItem(index)},
                                                         platform::ScrollPosition::NearestHorizontalEdge);
    settle();
    platform::CollectionViewItem* item = browser_->oCollectionView->itemAtIndexPath(platform::IndexPath::forItem(index));
    return item ? item->view() : nullptr;
  }

  std::set<int> pickedItems() const {
    std::set<int> picked;
    for (const platform::IndexPath& p : browser_->oCollectionView->selectionIndexPaths()) picked.insert(p.item);
    return picked;
  }

  // As a user picks several items: a plain click on the first, a Ctrl-click on each of the others.
  void pickItems(const std::vector<int>& indexes) {
    bool first = true;
    for (int i : indexes) {
      guitest::click(itemView(i), guitest::kCentre, Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
  }

  void clickNamed(const char* name) { guitest::click(window_, name); }

  std::vector<uint32_t> handles_;
  devicesim::CardFill fill_;
  std::vector<std::string> sdNames_;
  platform::Window* window_ = nullptr;
  Browser* browser_ = nullptr;
};

struct SourceCase {
  const char* vendor;
  int source;
  bool switchEnabled;
};
class CardContentsSourceTest : public CardContentsTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(CardContentsSourceTest, EachVendorOpensOnItsSourceWithTheSwitchAsItAllows) {
  const SourceCase& c = GetParam();
  devicesim::CardFill small;
  small.count = 6;
  devicesim::SdFill sd;
  sd.count = 5;
  ASSERT_TRUE(connectWith(c.vendor, small, sd));
  ASSERT_TRUE(openFromMenu());
  EXPECT_EQ(browser_->imageSource(), c.source);
  EXPECT_EQ(browser_->oSourceSwitch->isEnabled(), c.switchEnabled);
  EXPECT_EQ(browser_->oSourceSwitch->checked(), c.source == Browser::kSourceDeviceSd) << "shown in its position";
  if (c.source == Browser::kSourceDeviceSd) EXPECT_EQ(shownNames(), sdNames_) << "the SD card's files in the device's order";
  else EXPECT_EQ(shownNames().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Vendors, CardContentsSourceTest,
                         ::testing::Values(SourceCase{"sony", Browser::kSourceDeviceSd, false},
                                           SourceCase{"fuji", Browser::kSourceDeviceSd, false},
                                           SourceCase{"canon", Browser::kSourceCamera, true},
                                           SourceCase{"nikon", Browser::kSourceCamera, true}),
                         [](const auto& info) { return std::string(info.param.vendor); });

TEST_F(CardContentsTest, TheSwitchTurnsToTheDevicesCardAndBack) {
  devicesim::CardFill small;
  small.count = 4;
  devicesim::SdFill sd;
  sd.count = 3;
  ASSERT_TRUE(connectWith("nikon", small, sd));
  ASSERT_TRUE(openFromMenu());
  ASSERT_EQ(shownNames().size(), 4u);
  guitest::click(browser_->oSourceSwitch);
  ASSERT_TRUE(waitUntil([&] { return browser_->imageSource() == Browser::kSourceDeviceSd; }));
  ASSERT_TRUE(waitSettled());
  ASSERT_TRUE(waitUntil([&] { return shownNames() == sdNames_; }));
  EXPECT_EQ(browser_->loadedRecords()[0].fullImagePath, sdNames_[0]);
  ASSERT_TRUE(waitForOverlays());
  guitest::click(browser_->oSourceSwitch);
  ASSERT_TRUE(waitUntil([&] { return browser_->imageSource() == Browser::kSourceCamera; }));
  ASSERT_TRUE(waitSettled());
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 4u; }));
  EXPECT_EQ(browser_->loadedRecords()[0].fullImagePath, "NA");
}

// The camera/SD switch keeps its track on the dark bar while a message is up over the window (the window no
// longer key, so no focus ring outlines it): in the part of the track the knob leaves free, the outline shows
// lighter than the bar. Before, only the white knob was left to see.
TEST_F(CardContentsTest, TheSourceSwitchShowsItsTrackWhileAMessageIsUp) {
  devicesim::CardFill small;
  small.count = 4;
  ASSERT_TRUE(connectWith("nikon", small));
  ASSERT_TRUE(openFromMenu());
  ITSwitch* sourceSwitch = browser_->oSourceSwitch;
  ASSERT_NE(sourceSwitch, nullptr);
  // Clicked to the device's card and back, as the user does: the switch has the keyboard focus.
  guitest::click(sourceSwitch);
  ASSERT_TRUE(waitUntil([&] { return browser_->imageSource() == Browser::kSourceDeviceSd; }));
  ASSERT_TRUE(waitSettled());
  guitest::click(sourceSwitch);
  ASSERT_TRUE(waitUntil([&] { return browser_->imageSource() == Browser::kSourceCamera; }));
  ASSERT_TRUE(waitSettled());
  ASSERT_FALSE(sourceSwitch->isOn());

  Utilities::showInfoMessageWithoutWaiting("A message over the card browser", "");
  ASSERT_TRUE(waitUntil([&] { return alerts().count() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return !sourceSwitch->hasFocus(); })) << "the message took the keyboard";
  settle();
  const QImage shown = guitest::render(window_);
  const QRect track(sourceSwitch->mapTo(window_, QPoint(0, 0)), sourceSwitch->size());
  const double ratio = double(shown.width()) / window_->width();
  // The knob sits at the left end: the right 30 % of the track is the bar behind it, or the track's outline.
  int outline = 0;
  for (int y = int(track.top() * ratio); y < int((track.bottom() + 1) * ratio); ++y)
    for (int x = int((track.left() + 0.7 * track.width()) * ratio); x < int((track.right() + 1) * ratio); ++x)
      if (qGray(shown.pixel(x, y)) > 110) ++outline;
  EXPECT_GE(outline, track.height() / 2) << "no track drawn beside the knob";
}

TEST_F(CardContentsTest, CanonHidesFoldersAndShowsThePlaceholderForABadThumbnail) {
  devicesim::CardFill fill;
  fill.count = 8;
  fill.undecodableThumbnails = {5};  // shown third from the start (the list runs from the last object)
  ASSERT_TRUE(connectWith("canon", fill));
  ASSERT_TRUE(openFromMenu());
  const std::vector<std::string> shown = shownNames();
  ASSERT_EQ(shown.size(), 8u) << "no DCIM or 100CANON folder items";
  for (const std::string& n : shown) EXPECT_EQ(n.find("CANON"), std::string::npos) << n;
  EXPECT_EQ(shown.front(), devicesim::cardFileName(fill, 7)) << "newest first";
  EXPECT_EQ(shown[2], devicesim::cardFileName(fill, 5));
  EXPECT_EQ(alerts().count(), 0u) << "a Canon thumbnail that does not decode is no failure";
  const QImage placeholder = VorlaxentStyleKit::imageOfUnknownThumbnailWithSize({160, 120}).render();
  EXPECT_EQ(browser_->loadedRecords()[2].image().convertToFormat(QImage::Format_ARGB32),
            placeholder.convertToFormat(QImage::Format_ARGB32));
  // Size, time and rating are not in the listing's entry: they stay 0 until a download completes the record.
  const PtpObjectInfoStruct* first = browser_->loadedRecords()[0].objectInfo->origObjectInfo();
  EXPECT_EQ(first->objectCompressedSize, 0u);
  EXPECT_EQ(first->captureDate, 0u);
  EXPECT_EQ(first->rating, 0u);
  EXPECT_EQ(first->objectId, handles_[7]);
}

// The grid's items are the strip's cells with the names shown. A plain click picks that item alone, Ctrl-click adds
// or removes one, Shift-click picks the run from the last item clicked; the bar's buttons follow.
TEST_F(CardContentsTest, APlainClickPicksOneItemCtrlTogglesAndShiftExtends) {
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto* cell = dynamic_cast<ThumbnailViewCell*>(
      browser_->oCollectionView->itemAtIndexPath(platform::IndexPath::forItem(1)));
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(itemView(1), nullptr);
  EXPECT_TRUE(cell->fileNameLabel()->isVisible());
  EXPECT_EQ(cell->fileNameLabel()->text().toStdString(), devicesim::cardFileName(fill, 4));
  EXPECT_FALSE(browser_->oDeleteBarButton->isEnabled());

  auto clickItem = [&](int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_TRUE(guitest::click(itemView(index), guitest::kCentre, Qt::LeftButton, modifiers));
  };
  const struct Step {
    int item;
    Qt::KeyboardModifiers modifiers;
    std::set<int> picked;
  } steps[] = {
      {1, Qt::NoModifier, {1}},
      {3, Qt::NoModifier, {3}},  // a plain click replaces the selection
      {3, Qt::NoModifier, {3}},  // and does not unpick what it picks
      {1, Qt::ControlModifier, {1, 3}},
      {3, Qt::ControlModifier, {1}},
      {0, Qt::NoModifier, {0}},
      {4, Qt::ShiftModifier, {0, 1, 2, 3, 4}},  // from the last item clicked without Shift (0)
      {2, Qt::ShiftModifier, {0, 1, 2}},        // the run replaces the selection, from the same item
      {5, Qt::ControlModifier, {0, 1, 2, 5}},
      {3, Qt::ShiftModifier | Qt::ControlModifier, {0, 1, 2, 3, 4, 5}},  // with Ctrl the run (5 to 3) is added
      {4, Qt::NoModifier, {4}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "item " << step.item << ", modifiers " << int(step.modifiers));
    clickItem(step.item, step.modifiers);
    EXPECT_EQ(pickedItems(), step.picked);
    EXPECT_TRUE(browser_->oDeleteBarButton->isEnabled());
  }
  EXPECT_FALSE(cell->borderView()->isVisible());
  clickItem(1);
  EXPECT_TRUE(cell->borderView()->isVisible());
  clickItem(1, Qt::ControlModifier);
  EXPECT_TRUE(pickedItems().empty());
  EXPECT_FALSE(cell->borderView()->isVisible());
  EXPECT_FALSE(browser_->oDeleteBarButton->isEnabled()) << "unpicking the last item disables the buttons";
  EXPECT_FALSE(browser_->oShareBarButton->isEnabled());
}

// Looking at pictures one after the other and then deleting deletes the one picked last, not every one clicked.
TEST_F(CardContentsTest, DeleteAfterClickingThroughPicturesDeletesOnlyTheLastOne) {
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith("canon", fill));
  openCameraEventGate();
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  for (int i : {0, 1, 2}) guitest::click(itemView(i));
  ASSERT_EQ(pickedItems(), (std::set<int>{2}));
  const std::string kept0 = shownNames()[0], kept1 = shownNames()[1], deleted = shownNames()[2];
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert&) { alert.okAction(alert.oOkButton); };
  clickNamed("oDeleteBarButton");
  ASSERT_TRUE(waitUntil([&] { return camera->handles().size() == 5u; }));
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 5u; }));
  const std::vector<std::string> shown = shownNames();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), deleted), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kept0), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kept1), 1);
  settle();
  EXPECT_EQ(camera->handles().size(), 5u) << "one picture deleted from the card";
}

// A loader run that starts on the lists of an earlier listing (its stop request cleared by that start) ends before
// its first item once a refresh has begun: it fetches nothing, so it cannot keep the gate from the new listing;
// and it leaves the flag down and the gate free.
TEST_F(CardContentsTest, ARunOnTheListsOfAnEarlierListingEndsAtOnce) {
  devicesim::SdFill sd;
  sd.count = 3;
  sd.distinct = 3;
  ASSERT_TRUE(connectWith("canon", {}, sd));
  ASSERT_EQ(sdNames_.size(), 3u);
  for (const bool refreshBegun : {true, false}) {
    SCOPED_TRACE(refreshBegun ? "a refresh has begun since the listing" : "the listing is the newest");
    CardContentsViewController::Shared shared;
    shared.source = CardContentsViewController::kSourceDeviceSd;
    shared.fileNames.assign(sdNames_.begin(), sdNames_.end());
    shared.listGeneration = 1;
    shared.generation = refreshBegun ? 2 : 1;
    shared.kill = false;  // as a loader start leaves it
    std::atomic<size_t> handed{0};
    std::atomic<bool> done{false};
    std::thread run([&] {  // on a worker, as the loader runs; the main loop goes on meanwhile
      card_contents::downloadThumbnails(shared, [&](CardContentsViewController::Record, uint64_t) { ++handed; });
      done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); });
    run.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(handed.load(), refreshBegun ? 0u : 3u);
    EXPECT_EQ(shared.fileNames.size(), refreshBegun ? 3u : 0u);
    EXPECT_FALSE(shared.downloading);
    EXPECT_TRUE(shared.gate.waitFor(std::chrono::milliseconds(0))) << "the gate is free";
  }
}

// Two quick clicks on the filters list the card twice, side by side: the older listing may end last. It leaves the
// newer one's lists in place, and a run then shows the newer listing's items (the older lists would have been
// dropped item by item as another refresh's, and the grid left empty).
TEST_F(CardContentsTest, AListingThatEndsAfterANewerOnesLeavesTheNewerListsInPlace) {
  devicesim::SdFill sd;
  sd.count = 3;
  ASSERT_TRUE(connectWith("canon", {}, sd));
  ASSERT_EQ(sdNames_.size(), 3u);
  CardContentsViewController::Shared shared;
  shared.source = CardContentsViewController::kSourceDeviceSd;
  shared.generation = 2;  // two refreshes begun: the RAW filter's, then all files'
  // On a worker, as the listings and the loader run; the main loop goes on meanwhile.
  const auto onWorker = [&](const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); });
    worker.join();
    return ended;
  };
  shared.filter = Browser::kFilterAll;
  ASSERT_TRUE(onWorker([&] { card_contents::loadThumbnailHandles(shared, 2); }));
  ASSERT_EQ(shared.fileNames.size(), 3u);
  shared.filter = Browser::kFilterRaw;  // the older listing finds the card's RAW files only
  ASSERT_TRUE(onWorker([&] { card_contents::loadThumbnailHandles(shared, 1); }));
  EXPECT_EQ(shared.listGeneration, 2u);
  EXPECT_EQ(std::vector<std::string>(shared.fileNames.begin(), shared.fileNames.end()), sdNames_);

  shared.filter = Browser::kFilterAll;
  std::vector<std::string> handed;
  ASSERT_TRUE(onWorker([&] {
    card_contents::downloadThumbnails(shared, [&](CardContentsViewController::Record record, uint64_t generation) {
      if (generation == shared.generation) handed.push_back(record.fullImagePath);
    });
  }));
  EXPECT_EQ(handed, sdNames_);
}

class CardContentsNikonOrderTest : public CardContentsTest,
                                   public ::testing::WithParamInterface<std::pair<devicesim::NikonBody, bool>> {};

// D850 is not one of the eight bodies the engine's table names; Z 6 is.
TEST_P(CardContentsNikonOrderTest, RawFilterKeepsTheCameraOrderOnUnlistedModelsOnly) {
  const auto [body, cameraOrder] = GetParam();
  devicesim::CardFill fill;
  fill.count = 12;
  fill.rawEvery = 2;  // the even-numbered files are NEF
  ASSERT_TRUE(connectCamera(devicesim::makeNikonCamera(body), fill));
  ASSERT_TRUE(openFromMenu());
  clickNamed("oFilterRawButton");
  ASSERT_TRUE(waitUntil([&] { return defaults().integerForKey("CardContentsFormatFiltering") == Browser::kFilterRaw; }));
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 6u; }));
  ASSERT_TRUE(waitForOverlays());
  std::vector<std::string> expected;
  for (int i = 0; i < fill.count; ++i)
    if ((i + 1) % 2 == 0) expected.push_back(devicesim::cardFileName(fill, i));
  if (!cameraOrder) std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(shownNames(), expected);
  EXPECT_EQ(browser_->oFilterRawButton->state(), 1);
  EXPECT_EQ(browser_->oFilterAllButton->state(), 0);
  // Any other filter lists in reverse on every model.
  clickNamed("oFilterAllButton");
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 12u; }));
  EXPECT_EQ(shownNames().front(), devicesim::cardFileName(fill, 11));
}

INSTANTIATE_TEST_SUITE_P(Models, CardContentsNikonOrderTest,
                         ::testing::Values(std::make_pair(devicesim::NikonBody::D850, true),
                                           std::make_pair(devicesim::NikonBody::Z6, false)),
                         [](const auto& info) { return std::string(info.param.second ? "Unlisted" : "Listed"); });

TEST_F(CardContentsTest, SdMovieFilterListsMovAndMp4AndCountsRefusedNamesOnce) {
  devicesim::SdFill sd;
  sd.count = 10;
  sd.overlong = 3;
  ASSERT_TRUE(connectWith("sony", {}, sd));
  defaults().setInteger(Browser::kFilterMovie, "CardContentsFormatFiltering");
  ASSERT_TRUE(openFromMenu());
  std::vector<std::string> expected;
  for (int i = 0; i < sd.count; ++i)
    if (i % 5 == 3 || i % 5 == 4) expected.push_back(devicesim::sdFileName(i));
  ASSERT_TRUE(waitUntil([&] { return shownNames() == expected; })) << shownNames().size();
  EXPECT_EQ(browser_->oFilterMovButton->state(), 1);
  int refusedMessages = 0;
  for (const auto& a : alerts().shown())
    if (a.message.find("3 files on the SD card") != std::string::npos) ++refusedMessages;
  EXPECT_EQ(refusedMessages, 1) << "one message counts the over-long names";
}

class CardContentsSdFailureTest : public CardContentsTest, public ::testing::WithParamInterface<int> {};

TEST_P(CardContentsSdFailureTest, TwentySdFailuresPassTheTwentyFirstStopsTheRun) {
  const int failures = GetParam();
  const bool stops = failures > Browser::kSdFailuresPerRun;
  devicesim::SdFill sd;
  sd.count = 34;
  ASSERT_TRUE(connectWith("fuji", {}, sd));
  // Spread over the run: from the third thumbnail on, three of every four fail until the budget is used.
  auto seen = std::make_shared<std::atomic<int>>(0);
  auto failed = std::make_shared<std::atomic<int>>(0);
  rig().device().setFaultSource([seen, failed, failures](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.command != std::optional<uint8_t>(0xF2) || e.answerBytes != 0) return std::nullopt;
    const int n = (*seen)++;
    if (n < 2 || n % 4 == 0 || *failed >= failures) return std::nullopt;
    ++*failed;
    return devicesim::Fault::busy(0x2002);
  });
  ASSERT_TRUE(openFromMenu());
  settle();
  size_t failMessages = 0;
  for (const auto& a : alerts().shown())
    if (a.message.rfind("The thumbnail could not be downloaded.", 0) == 0) ++failMessages;
  EXPECT_EQ(failMessages, stops ? 1u : 0u);
  if (stops) EXPECT_LT(shownNames().size(), size_t(sd.count - failures));
  else EXPECT_EQ(shownNames().size(), size_t(sd.count - failures));
  rig().device().setFaultSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Budget, CardContentsSdFailureTest, ::testing::Values(20, 21));

// The camera card's thumbnail faults, as the loader meets them from the newest object on.
struct ThumbnailFaultCase {
  const char* name;
  int missing;        // object index without a thumbnail (-1: none)
  int undecodable;    // object index whose thumbnail does not decode (-1: none)
  int failingThumb;   // GetThumb fails for the n-th request (-1: none)
  size_t shown;
  const char* message;  // the message that stops the run; empty: none
};
class CardContentsThumbnailFaultTest : public CardContentsTest, public ::testing::WithParamInterface<ThumbnailFaultCase> {};

TEST_P(CardContentsThumbnailFaultTest, MissingThumbnailsAreSkippedOtherFaultsStopTheRun) {
  const ThumbnailFaultCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 6;
  if (c.missing >= 0) fill.missingThumbnails = {c.missing};
  if (c.undecodable >= 0) fill.undecodableThumbnails = {c.undecodable};
  ASSERT_TRUE(connectWith("nikon", fill));
  if (c.failingThumb >= 0) rig().device().setFaultSource(devicesim::failPtpOperation(0x100A, 0x2002, 1, c.failingThumb));
  ASSERT_TRUE(openFromMenu());
  settle();
  EXPECT_EQ(shownNames().size(), c.shown);
  std::vector<std::string> messages;
  for (const auto& a : alerts().shown()) messages.push_back(a.message);
  if (*c.message) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
  } else {
    EXPECT_TRUE(messages.empty()) << messages.front();
  }
  rig().device().setFaultSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CardContentsThumbnailFaultTest,
    ::testing::Values(ThumbnailFaultCase{"Missing", 4, -1, -1, 5, ""},
                      ThumbnailFaultCase{"Undecodable", -1, 3, -1, 2, "The thumbnail could not be shown."},
                      ThumbnailFaultCase{"Failing", -1, -1, 2, 2, "The thumbnail could not be downloaded."}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal the browser meets before or while it loads: the camera's listing (Canon) or an object's record (other
// makers). The message names the failure and the code's text; what came before it stays, nothing after it loads.
struct LoadFaultCase {
  const char* name;
  const char* vendor;
  uint16_t operation;
  uint16_t code;
  int skip;  // requests that pass first
  size_t shown;
  const char* message;
  const char* codeText;
};
class CardContentsLoadFaultTest : public CardContentsTest, public ::testing::WithParamInterface<LoadFaultCase> {};

TEST_P(CardContentsLoadFaultTest, TheRefusalIsSaidAndTheRunEnds) {
  const LoadFaultCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith(c.vendor, fill));
  rig().device().setFaultSource(devicesim::failPtpOperation(c.operation, c.code, 1, c.skip));
  ASSERT_TRUE(openFromMenu());
  settle();
  rig().device().setFaultSource(nullptr);
  std::vector<std::string> expected;
  for (size_t i = 0; i < c.shown; ++i) expected.push_back(devicesim::cardFileName(fill, fill.count - 1 - int(i)));
  EXPECT_EQ(shownNames(), expected);
  std::vector<std::string> messages;
  for (const auto& a : alerts().shown()) messages.push_back(a.message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find(c.codeText), std::string::npos) << messages[0];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CardContentsLoadFaultTest,
    ::testing::Values(LoadFaultCase{"CanonStorages", "canon", 0x9101, 0x2002, 0, 0,
                                    "The list of images could not be read from the camera.",
                                    "The camera reported a general error."},
                      LoadFaultCase{"ObjectRecord", "nikon", 0x1008, 0x2009, 2, 2,
                                    "The thumbnail could not be downloaded.", "The image is no longer on the camera."}),
    [](const auto& info) { return std::string(info.param.name); });

// The camera refuses a deletion: the first refusal ends it with a message naming the code, the objects it refused
// (and those after it) stay on the card and in the grid.
struct RefusedDeleteCase {
  const char* vendor;
  uint16_t code;
  int skip;  // deletions that pass first
  const char* codeText;
};
class CardContentsRefusedDeleteTest : public CardContentsTest, public ::testing::WithParamInterface<RefusedDeleteCase> {};

TEST_P(CardContentsRefusedDeleteTest, TheRefusalIsSaidAndTheItemsStay) {
  const RefusedDeleteCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith(c.vendor, fill));
  openCameraEventGate();  // the camera's removal events reach the browser
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  ASSERT_EQ(shownNames().size(), 6u);
  pickItems({0, 1, 2});
  rig().device().setFaultSource(devicesim::failPtpOperation(0x100B, c.code, 1, c.skip));
  clickNamed("oDeleteBarButton");
  const auto deleteError = [&]() -> std::string {
    for (const auto& a : alerts().shown())
      if (a.message.rfind("The images could not be deleted.", 0) == 0) return a.message;
    return {};
  };
  ASSERT_TRUE(waitUntil([&] { return !deleteError().empty(); }));
  rig().device().setFaultSource(nullptr);
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 6u - size_t(c.skip); }));
  settle();
  EXPECT_EQ(camera->handles().size(), 6u - size_t(c.skip));
  EXPECT_EQ(shownNames().size(), 6u - size_t(c.skip));
  EXPECT_NE(deleteError().find(c.codeText), std::string::npos) << deleteError();
  // The refused item is still shown.
  const std::vector<std::string> shown = shownNames();
  EXPECT_NE(std::find(shown.begin(), shown.end(), devicesim::cardFileName(fill, 5 - c.skip)), shown.end());
}

INSTANTIATE_TEST_SUITE_P(Refusals, CardContentsRefusedDeleteTest,
                         ::testing::Values(RefusedDeleteCase{"nikon", 0x200D, 0, "The image is protected."},
                                           RefusedDeleteCase{"canon", 0x200F, 1, "The camera denied access."}),
                         [](const auto& info) { return std::string(info.param.vendor); });

// Removals reported by the camera: the grid keeps its page while 30 or more items remain, and with 29 the loader
// runs again and fills it up past the bottom.
TEST_F(CardContentsTest, RemovalsRestartTheLoaderOnlyOnceAtMost29ItemsRemain) {
  devicesim::CardFill fill;
  fill.count = 400;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  const size_t firstPage = shownNames().size();
  ASSERT_GT(firstPage, 31u);
  const auto removeLast = [&] {
    PtpObjectInfoStruct record = *browser_->loadedRecords().back().objectInfo->origObjectInfo();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kObjectDeletedNotification, platform::Value::object(std::make_shared<PtpObjectInfoClass>(record)));
  };
  while (shownNames().size() > 30u) removeLast();
  ASSERT_TRUE(waitSettled());
  settle();
  EXPECT_EQ(shownNames().size(), 30u) << "no loading with 30 left";
  removeLast();
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() > 29u; })) << "the loader runs again with 29 left";
  ASSERT_TRUE(waitSettled());
  EXPECT_GE(shownNames().size(), firstPage - 4) << "filled up to the bottom again";
  // In the card's order still: the removed ones' places are taken by the next objects on the card.
  const std::vector<std::string> shown = shownNames();
  EXPECT_EQ(shown[29], devicesim::cardFileName(fill, fill.count - 1 - int(firstPage)));
}

TEST_F(CardContentsTest, TheLoaderStopsPastTheBottomAndScrollingResumesInOrder) {
  devicesim::CardFill fill;  // 5,000 objects
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  platform::CollectionView* grid = browser_->oCollectionView;
  const double row = grid->collectionViewLayout().itemSize.height + grid->collectionViewLayout().minimumLineSpacing;
  auto below = [&] {
    const platform::Rect v = grid->visibleRect();
    return grid->collectionViewContentSize().height - (v.origin.y + v.size.height);
  };
  const size_t firstPage = shownNames().size();
  ASSERT_GT(firstPage, 0u);
  ASSERT_LT(firstPage, 200u) << "only what shows and a margin";
  EXPECT_GT(below(), Browser::kLoadAheadPoints);
  EXPECT_LE(below(), Browser::kLoadAheadPoints + row) << "at most one row past the margin";

  // Another scroll view's scrolling does not wake the loader.
  platform::ScrollView other;
  platform::NotificationCenter::defaultCenter().postNotificationName(platform::ScrollViewDidLiveScrollNotification,
                                                                     platform::Value::reference(&other));
  settle();
  EXPECT_FALSE(browser_->isLoading());
  EXPECT_EQ(shownNames().size(), firstPage);

  // The user scrolls the grid down: the next thumbnails follow in the same order.
  QWidget* scroller = browser_->oScrollView;
  const QPoint at = scroller->rect().center();
  QWheelEvent wheel(at, scroller->mapToGlobal(at), QPoint(), QPoint(0, -120 * 8), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(scroller, &wheel);
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() > firstPage && !browser_->isLoading(); }));
  const std::vector<std::string> shown = shownNames();
  for (size_t i = 0; i < shown.size(); ++i)
    ASSERT_EQ(shown[i], devicesim::cardFileName(fill, fill.count - 1 - int(i))) << "item " << i;
  EXPECT_LE(below(), Browser::kLoadAheadPoints + row);
}

// A full card (5,000 pictures on the camera's card, or on the device's): after a click on a picture, the keys select
// as the user moves and bring what they select into view. End selects the last picture loaded and scrolls to it, and
// the loader goes on as it does when the user scrolls there; Home goes back to the top; Page Down and the arrows move
// on and keep the selection in sight.
class CardContentsKeysTest : public CardContentsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Whole in the part of the grid that shows, and its item made there.
  bool inView(int index) {
    platform::CollectionView* grid = browser_->oCollectionView;
    const platform::Rect frame = grid->frameForItemAtIndexPath(platform::IndexPath::forItem(index));
    const platform::Rect shown = grid->visibleRect();
    platform::CollectionViewItem* item = grid->itemAtIndexPath(platform::IndexPath::forItem(index));
    if (!item || !item->view() || !item->view()->isVisible()) return false;
    const QRect onScreen(item->view()->mapTo(browser_->oScrollView, QPoint(0, 0)), item->view()->size());
    return frame.minY() >= shown.minY() && frame.maxY() <= shown.maxY() &&
           browser_->oScrollView->rect().contains(onScreen);
  }
  int loaded() const { return int(browser_->loadedRecords().size()); }
};

TEST_P(CardContentsKeysTest, EndSelectsTheLastPictureAndScrollsToItHomeGoesBackToTheTop) {
  ASSERT_TRUE(connectWith(GetParam(), devicesim::CardFill{}, devicesim::SdFill{}));
  ASSERT_TRUE(openFromMenu());
  platform::CollectionView* grid = browser_->oCollectionView;
  const int firstPage = loaded();
  ASSERT_GT(firstPage, 0);
  ASSERT_FALSE(inView(firstPage - 1)) << "the last picture loaded lies below what shows";
  ASSERT_TRUE(guitest::click(itemView(0)));
  ASSERT_EQ(pickedItems(), std::set<int>{0});
  ASSERT_TRUE(grid->hasFocus()) << "the click gives the grid the keyboard";

  // End: the last picture loaded, selected and shown; the loader goes on from there.
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_End));
  EXPECT_EQ(pickedItems(), std::set<int>{firstPage - 1});
  EXPECT_TRUE(inView(firstPage - 1));
  EXPECT_TRUE(browser_->oDeleteBarButton->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return loaded() > firstPage; })) << "scrolled to by the key, the next pictures load";
  ASSERT_TRUE(waitSettled());
  const int last = loaded() - 1;
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_End));
  EXPECT_EQ(pickedItems(), std::set<int>{last});
  EXPECT_TRUE(inView(last));

  // Home: the first, the grid back at the top.
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_Home));
  EXPECT_EQ(pickedItems(), std::set<int>{0});
  EXPECT_EQ(grid->visibleRect().minY(), 0);
  EXPECT_TRUE(inView(0));

  // Page Down, then an arrow: on by a page of lines, then by a line; each in sight.
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_PageDown));
  ASSERT_EQ(pickedItems().size(), 1u);
  const int paged = *pickedItems().begin();
  EXPECT_GT(paged, 0);
  EXPECT_TRUE(inView(paged));
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_PageDown));
  const int pagedTwice = *pickedItems().begin();
  EXPECT_EQ(pagedTwice, 2 * paged);
  EXPECT_TRUE(inView(pagedTwice));
  EXPECT_GT(grid->visibleRect().minY(), 0) << "the second page scrolled";
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_Down));
  EXPECT_TRUE(inView(*pickedItems().begin()));
  EXPECT_GT(*pickedItems().begin(), pagedTwice);
  // A Shift-click extends from where the keys went.
  const int at = *pickedItems().begin();
  ASSERT_TRUE(guitest::click(itemView(at + 2), guitest::kCentre, Qt::LeftButton, Qt::ShiftModifier));
  EXPECT_EQ(pickedItems(), (std::set<int>{at, at + 1, at + 2}));
}

INSTANTIATE_TEST_SUITE_P(CameraCardAndDeviceCard, CardContentsKeysTest, ::testing::Values("nikon", "sony"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CardContentsTest, ACancelledDeleteChangesNothingAConfirmedOneWaitsForTheCamerasEvent) {
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith("canon", fill));
  openCameraEventGate();  // as the camera window does: the camera's events reach the windows
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  // A copy in the save folder first: deleting on the card must leave it.
  pickItems({0});
  std::string answerTitle;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title == "Downloading Images...") return;  // the loop closes it
    if (shown.title == "Delete?" && answerTitle == "cancel") alert.cancelAction(alert.oCancelButton);
    else alert.okAction(alert.oOkButton);
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  ASSERT_EQ(filesIn(harness().saveFolder()).size(), 1u);

  pickItems({0, 1});
  answerTitle = "cancel";
  clickNamed("oDeleteBarButton");
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage("Do you want to delete the selected images from the camera's memory card?"); }));
  ASSERT_TRUE(waitForOverlays());
  EXPECT_EQ(camera->handles().size(), 6u);
  EXPECT_EQ(shownNames().size(), 6u);
  const size_t alertsAfterCancel = alerts().count();
  settle();
  EXPECT_EQ(alerts().count(), alertsAfterCancel) << "no message after a cancel";

  answerTitle = "ok";
  clickNamed("oDeleteBarButton");
  ASSERT_TRUE(waitUntil([&] { return camera->handles().size() == 4u; }));
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 4u; })) << "removed as the camera reports it";
  const std::vector<std::string> shown = shownNames();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), devicesim::cardFileName(fill, 5)), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), devicesim::cardFileName(fill, 4)), 0);
  EXPECT_EQ(filesIn(harness().saveFolder()).size(), 1u) << "the user's downloaded copy stays";
}

TEST_F(CardContentsTest, DeletingOnTheDevicesCardRemovesTheItemsByName) {
  devicesim::SdFill sd;
  sd.count = 5;
  ASSERT_TRUE(connectWith("sony", {}, sd));
  ASSERT_TRUE(openFromMenu());
  ASSERT_EQ(shownNames(), sdNames_);
  pickItems({1, 3});
  clickNamed("oDeleteBarButton");
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 3u; }));
  EXPECT_TRUE(alerts().sawMessage("Do you want to delete the selected images from the Vorlaxent's SD card?"));
  EXPECT_FALSE(rig().commands().card().hasFile(sdNames_[1]));
  EXPECT_FALSE(rig().commands().card().hasFile(sdNames_[3]));
  EXPECT_EQ(shownNames(), (std::vector<std::string>{sdNames_[0], sdNames_[2], sdNames_[4]}));
}

// The loader is in the middle of a thumbnail the camera holds back: the RAW filter's wait for it happens off the
// main thread, so the window goes on answering; the new list follows once the thumbnail came.
TEST_F(CardContentsTest, AFilterChangeWaitsForTheLoaderWithoutFreezingTheWindow) {
  devicesim::CardFill fill;
  fill.count = 10;
  fill.rawEvery = 2;
  ASSERT_TRUE(connectWith("nikon", fill));
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  camera->holdNext(0x100A);
  harness().appDelegate().showCardContents();
  CardContentsWindowController* wc = harness().appDelegate().cardContentsWindowController();
  window_ = wc->window();
  browser_ = wc->cardContentsViewController();
  ASSERT_TRUE(guitest::showWindow(window_));
  ASSERT_TRUE(waitUntil([&] { return camera->holding(); }));
  ASSERT_TRUE(waitForOverlays());
  clickNamed("oFilterRawButton");
  // The main loop runs while the loader is held: a click on the bar is answered.
  EXPECT_TRUE(waitUntil([&] { return browser_->oFilterRawButton->state() == 1; }, std::chrono::milliseconds(2000)));
  EXPECT_TRUE(camera->holding()) << "the held thumbnail is still out";
  camera->releaseHeld();
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<std::string> shown = shownNames();
    return shown.size() == 5u && shown.front() == devicesim::cardFileName(fill, 1);
  })) << "the RAW files, in the camera's order on this body";
}

TEST_F(CardContentsTest, ThreeDownloadsCancelledDuringTheFirstShowOneOfThree) {
  devicesim::CardFill fill;
  fill.count = 5;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  pickItems({0, 1, 2});
  camera->holdNext(0x1009);
  std::shared_ptr<JW_Alert> downloadAlert;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") return alert.okAction(alert.oOkButton);
    downloadAlert = std::static_pointer_cast<JW_Alert>(alert.shared_from_this());
    EXPECT_EQ(alert.oInformationTextField->text(), "0 / 3");
    if (!waitUntil([&] { return camera->holding(); })) return;
    guitest::click(alert.oOkButton);  // "Cancel"
    camera->releaseHeld();
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  settle();
  ASSERT_TRUE(downloadAlert);
  EXPECT_EQ(downloadAlert->oInformationTextField->text(), "1 / 3");
  EXPECT_EQ(filesIn(harness().saveFolder()).size(), 1u) << "stops once the first is complete";
}

// Each download's alert is made ahead of it: the next one must start afresh, its count and its Cancel its own.
TEST_F(CardContentsTest, EachDownloadShowsAFreshAlertWhoseCancelStopsIt) {
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  std::vector<std::shared_ptr<JW_Alert>> shownAlerts;
  std::vector<QString> firstTexts;
  std::vector<int> firstMaxima;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") return alert.okAction(alert.oOkButton);
    shownAlerts.push_back(std::static_pointer_cast<JW_Alert>(alert.shared_from_this()));
    firstTexts.push_back(alert.oInformationTextField->text());
    firstMaxima.push_back(alert.oProgressIndicator->maximum());
    if (shownAlerts.size() < 2) return;  // the first runs to its end
    if (!waitUntil([&] { return camera->holding(); })) return;
    guitest::click(alert.oOkButton);  // "Cancel"
    camera->releaseHeld();
  };
  pickItems({0, 1});
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  settle();
  pickItems({2, 3, 4});
  camera->holdNext(0x1009);
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  settle();
  ASSERT_EQ(shownAlerts.size(), 2u);
  EXPECT_NE(shownAlerts[0], shownAlerts[1]);
  EXPECT_EQ(firstTexts, (std::vector<QString>{"0 / 2", "0 / 3"}));
  EXPECT_EQ(firstMaxima, (std::vector<int>{0, 0})) << "each opens with the running indicator, not the last count";
  EXPECT_EQ(shownAlerts[0]->oInformationTextField->text(), "2 / 2");
  EXPECT_EQ(shownAlerts[1]->oInformationTextField->text(), "1 / 3");
  EXPECT_EQ(filesIn(harness().saveFolder()).size(), 3u) << "two, then one before the Cancel";
}

TEST_F(CardContentsTest, DownloadedFilesEqualTheCardsBytes) {
  devicesim::CardFill fill;
  fill.count = 6;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  pickItems({0, 2, 3});
  std::shared_ptr<JW_Alert> downloadAlert;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") return alert.okAction(alert.oOkButton);
    downloadAlert = std::static_pointer_cast<JW_Alert>(alert.shared_from_this());
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  settle();
  ASSERT_TRUE(downloadAlert);
  EXPECT_EQ(downloadAlert->oInformationTextField->text(), "3 / 3") << "the last count reaches the alert";
  std::set<QByteArray> expected;
  for (int shownIndex : {0, 2, 3}) {
    auto o = camera->object(handles_[size_t(fill.count - 1 - shownIndex)]);
    ASSERT_TRUE(o);
    expected.insert(QByteArray(reinterpret_cast<const char*>(o->bytes->data()), qsizetype(o->bytes->size())));
  }
  const std::vector<QByteArray> files = filesIn(harness().saveFolder());
  EXPECT_EQ(std::set<QByteArray>(files.begin(), files.end()), expected);
}

// A download of pictures of which some, or all, are in the save folder already (an earlier download of the
// browser's put them there): those are not asked of the camera again, the others land as before, and one message at
// the batch's end says which were saved already; when it was all of them, that message is the whole answer.
struct SavedAlreadyCase {
  const char* name;
  std::vector<int> savedFirst;  // items downloaded before
  std::vector<int> asked;       // then these, in one download
  const char* message;          // "%names" stands for the names of the items saved before, in the grid's order
  friend void PrintTo(const SavedAlreadyCase& c, std::ostream* os) { *os << c.name; }
};

class CardContentsSavedAlreadyTest : public CardContentsTest, public ::testing::WithParamInterface<SavedAlreadyCase> {
 protected:
  // Downloads the items through the bar's button, as the user does, and waits for the download's end.
  void downloadItems(const std::vector<int>& items) {
    pickItems(items);
    clickNamed("oShareBarButton");
    ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
    settle();
  }
};

TEST_P(CardContentsSavedAlreadyTest, TheSavedOnesAreNotFetchedAgainAndTheUserIsToldWhichTheyWere) {
  const SavedAlreadyCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 4;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  const std::string save = harness().saveFolder();
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  // The grid shows the newest object first.
  const auto bytesOfItem = [&](int item) {
    auto o = camera->object(handles_[size_t(fill.count - 1 - item)]);
    return o ? QByteArray(reinterpret_cast<const char*>(o->bytes->data()), qsizetype(o->bytes->size())) : QByteArray();
  };
  downloadItems(c.savedFirst);
  ASSERT_EQ(filesIn(save).size(), c.savedFirst.size());
  const size_t messagesBefore = alerts().shown().size();
  const size_t fetchedBefore = rig().operationCount(0x1009);

  downloadItems(c.asked);
  std::string names;
  for (int i : c.savedFirst) names += (names.empty() ? "" : ", ") + devicesim::cardFileName(fill, fill.count - 1 - i);
  std::string expected = c.message;
  expected.replace(expected.find("%names"), 6, names);
  const auto saidSince = [&] {
    std::vector<std::string> said;
    const std::vector<session_testing::ShownAlert> shown = alerts().shown();
    for (size_t k = messagesBefore; k < shown.size(); ++k)
      if (shown[k].title != "Downloading Images...") said.push_back(shown[k].message);
    return said;
  };
  ASSERT_TRUE(waitUntil([&] { return !saidSince().empty(); })) << "nothing said";
  settle();
  EXPECT_EQ(saidSince(), std::vector<std::string>{expected}) << "one message for the batch, and nothing else";
  EXPECT_EQ(rig().operationCount(0x1009) - fetchedBefore, c.asked.size() - c.savedFirst.size())
      << "a picture saved already was fetched again";
  std::set<QByteArray> expectedFiles;
  for (int i : c.asked) expectedFiles.insert(bytesOfItem(i));
  const std::vector<QByteArray> files = filesIn(save);
  EXPECT_EQ(files.size(), c.asked.size()) << "a picture saved already was saved twice";
  EXPECT_EQ(std::set<QByteArray>(files.begin(), files.end()), expectedFiles);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Selections, CardContentsSavedAlreadyTest,
    ::testing::Values(
        SavedAlreadyCase{"TheOnePictureAsked", {2}, {2},
                         "The picture is in the save folder already: nothing was downloaded. Saved already: %names."},
        SavedAlreadyCase{"EveryPictureAsked", {0, 1, 3}, {0, 1, 3},
                         "The 3 pictures are in the save folder already: nothing was downloaded. Saved already: "
                         "%names."},
        SavedAlreadyCase{"OneOfThree", {1}, {0, 1, 2},
                         "1 of the 3 pictures is in the save folder already and was not downloaded again. Saved "
                         "already: %names."},
        SavedAlreadyCase{"TwoOfFour", {1, 3}, {0, 1, 2, 3},
                         "2 of the 4 pictures are in the save folder already and were not downloaded again. Saved "
                         "already: %names."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardContentsTest, ADoubleClickShowsThePicture) {
  devicesim::CardFill fill;
  fill.count = 3;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  session_testing::NotificationLog log({kImageDataNotification});
  guitest::doubleClick(itemView(1));
  ASSERT_TRUE(waitForPosts(log, kImageDataNotification));
  const platform::Value info = log.objects(kImageDataNotification)[0];
  auto object = info["ObjectInfo"].object<PtpObjectInfoClass>();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->objectId(), handles_[1]);
  auto o = rig().cameraAs<devicesim::GenericCamera>()->object(handles_[1]);
  EXPECT_EQ(info["ImageData"].toData(), *o->bytes);
}

TEST_F(CardContentsTest, SelectAllSelectsWhatIsLoadedAndEnablesTheBar) {
  devicesim::CardFill fill;
  fill.count = 5;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  EXPECT_FALSE(browser_->oDeleteBarButton->isEnabled());
  EXPECT_FALSE(browser_->oShareBarButton->isEnabled());
  clickNamed("oSelectBarButton");
  ASSERT_TRUE(waitUntil([&] { return browser_->getSelectedImageObjects().size() == 5u; }));
  EXPECT_TRUE(browser_->oDeleteBarButton->isEnabled());
  EXPECT_TRUE(browser_->oShareBarButton->isEnabled());
  clickNamed("oSelectBarButton");
  ASSERT_TRUE(waitUntil([&] { return browser_->getSelectedImageObjects().empty(); }));
  EXPECT_FALSE(browser_->oShareBarButton->isEnabled());
}

// --- a picture under a handle or a name given again ---

QByteArray bytesOf(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QImage thumbnailImage(const std::vector<uint8_t>& bytes) {
  return QImage::fromData(bytes.data(), int(bytes.size())).convertToFormat(QImage::Format_ARGB32);
}

class CardContentsReusedTest : public CardContentsTest {
 protected:
  // Downloads the grid's item of a name through the bar's button, as the user does.
  void download(const std::string& name) {
    ASSERT_TRUE(waitForOverlays());
    alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
    };
    const std::vector<std::string> shown = shownNames();
    const auto at = std::find(shown.begin(), shown.end(), name);
    ASSERT_NE(at, shown.end()) << name;
    pickItems({int(at - shown.begin())});
    clickNamed("oShareBarButton");
    ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
    settle();
  }
  // The grid listed again, as the user makes it: another filter, and back to all.
  void listAgain(size_t count) {
    for (const auto& [button, filter] : {std::pair{"oFilterRawButton", Browser::kFilterRaw},
                                         std::pair{"oFilterAllButton", Browser::kFilterAll}}) {
      ASSERT_TRUE(waitForOverlays());
      clickNamed(button);
      ASSERT_TRUE(waitUntil([&, filter = filter] {
        return defaults().integerForKey("CardContentsFormatFiltering") == filter;
      }));
      ASSERT_TRUE(waitSettled());
    }
    ASSERT_TRUE(waitUntil([&] { return shownNames().size() == count && !browser_->isLoading(); }));
  }
  // The item of the name is the new picture: its record's size, its thumbnail, and a download that lands its bytes
  // under a free name beside the older picture's file, which stays.
  void expectTheNewPicture(const std::string& name, uint32_t size, const std::vector<uint8_t>& thumbnail,
                           const QByteArray& newBytes, const QByteArray& oldBytes) {
    const auto itemOf = [&](const std::vector<Browser::Record>& records) {
      return std::find_if(records.begin(), records.end(), [&](const Browser::Record& r) { return nameOf(r) == name; });
    };
    // A click on a filter lists the card after the loader has stopped, on a worker: on a loaded machine the grid
    // may still hold the earlier listing when the clicks are done and the flag says nothing is loading yet. The
    // new picture's record and thumbnail tell the new listing apart (at the same size, the thumbnail alone); a
    // browser that keeps the older ones never gets there.
    const QImage newThumbnail = thumbnailImage(thumbnail);
    const bool listed = waitUntil([&] {
      const std::vector<Browser::Record>& now = browser_->loadedRecords();
      const auto it = itemOf(now);
      return it != now.end() && it->objectInfo->origObjectInfo()->objectCompressedSize == size &&
             it->image().convertToFormat(QImage::Format_ARGB32) == newThumbnail;
    });
    ASSERT_TRUE(waitSettled());
    const std::vector<Browser::Record> records = browser_->loadedRecords();
    const auto item = itemOf(records);
    ASSERT_NE(item, records.end()) << name;
    EXPECT_TRUE(listed) << "the new picture's record never replaced the older one's";
    EXPECT_EQ(item->objectInfo->origObjectInfo()->objectCompressedSize, size);
    EXPECT_EQ(item->image().convertToFormat(QImage::Format_ARGB32), newThumbnail)
        << "the new picture's thumbnail, not the older one's";
    download(name);
    const std::vector<QByteArray> files = filesIn(harness().saveFolder());
    EXPECT_EQ(std::set<QByteArray>(files.begin(), files.end()), (std::set<QByteArray>{oldBytes, newBytes}));
    EXPECT_EQ(files.size(), 2u);
  }
};

// A camera card swapped or formatted gives its handles again: the browser asks the camera for each listed handle's
// record, so the new picture under an old handle is shown, downloaded and deleted as itself, not as the picture
// the cache knew under that handle.
TEST_F(CardContentsReusedTest, APictureUnderAHandleGivenAgainIsShownAndDownloadedAsItself) {
  devicesim::CardFill fill;
  fill.count = 3;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  const uint32_t handle = handles_[size_t(fill.count - 1)];  // the first item: the newest object
  const std::optional<devicesim::SimObject> old = camera->object(handle);
  ASSERT_TRUE(old);
  download(old->name);
  ASSERT_EQ(filesIn(harness().saveFolder()), std::vector<QByteArray>{bytesOf(*old->bytes)});

  // Another picture under that handle and name, taken later, of another size.
  const uint32_t made = camera->addJpegObject(uint32_t(old->bytes->size()) + 8192, 1, old->name);
  devicesim::SimObject fresh = *camera->object(made);
  camera->removeObject(made);
  camera->removeObject(handle);
  fresh.handle = handle;
  fresh.captureDate = fresh.modificationDate = "20250301T080910";
  camera->addObject(fresh);
  ASSERT_NE(fresh.thumbnail, old->thumbnail);

  listAgain(3);
  expectTheNewPicture(old->name, uint32_t(fresh.bytes->size()), fresh.thumbnail, bytesOf(*fresh.bytes),
                      bytesOf(*old->bytes));
}

// A file of the device's card replaced by another under its name (at another size, or at the same size with other
// first bytes): shown with its own thumbnail, and downloaded as itself under a free name.
class CardContentsReusedSdTest : public CardContentsReusedTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CardContentsReusedSdTest, ANewFileUnderADeviceCardNameIsShownAndDownloadedAsItself) {
  const bool sameSize = GetParam();
  devicesim::SdFill sd;
  sd.count = 3;
  ASSERT_TRUE(connectWith("sony", {}, sd));
  ASSERT_TRUE(openFromMenu());
  devicesim::SdCard& card = rig().commands().card();
  const std::string name = sdNames_[0];
  const std::optional<devicesim::SdFile> old = card.file(name);
  ASSERT_TRUE(old);
  download(name);
  ASSERT_EQ(filesIn(harness().saveFolder()), std::vector<QByteArray>{bytesOf(*old->bytes)});

  ASSERT_TRUE(card.removeFile(name));
  ASSERT_TRUE(card.addJpeg(name, uint32_t(old->bytes->size()) + (sameSize ? 0 : 4096), 1, 77));
  const std::optional<devicesim::SdFile> fresh = card.file(name);
  ASSERT_TRUE(fresh);
  ASSERT_NE(*fresh->bytes, *old->bytes);
  ASSERT_NE(fresh->thumbnail, old->thumbnail);

  listAgain(3);
  expectTheNewPicture(name, uint32_t(fresh->bytes->size()), fresh->thumbnail, bytesOf(*fresh->bytes),
                      bytesOf(*old->bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CardContentsReusedSdTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "SameSize" : "OtherSize"); });

// The device answers a card file's size with 0: no byte comes, and the download is a failed one, said as such, with
// nothing in the save folder for it (it counted as done before). Asked again once the device answers, it lands
// whole.
TEST_F(CardContentsReusedTest, ADeviceCardFileAnsweredWithoutItsBytesIsAFailedDownload) {
  devicesim::SdFill sd;
  sd.count = 2;
  ASSERT_TRUE(connectWith("sony", {}, sd));
  ASSERT_TRUE(openFromMenu());
  devicesim::SdCard& card = rig().commands().card();
  const std::string name = sdNames_[0];
  card.answerSizesWithZero(1);
  download(name);
  EXPECT_EQ(card.zeroSizeAnswersLeft(), 0) << "the download never asked for the size";
  EXPECT_TRUE(filesIn(harness().saveFolder()).empty());
  EXPECT_TRUE(alerts().sawMessage("Failed to download image: " + name));
  download(name);
  EXPECT_EQ(filesIn(harness().saveFolder()), std::vector<QByteArray>{bytesOf(*card.file(name)->bytes)});
}

// The device's card is shown: the camera's removal of an object of its own is no removal of the card file of the
// same name; the device's removal of that file is.
TEST_F(CardContentsTest, ACameraObjectsRemovalLeavesTheDeviceCardFileOfItsName) {
  devicesim::CardFill fill;
  fill.count = 2;
  devicesim::SdFill sd;
  sd.count = 3;
  ASSERT_TRUE(connectWith("nikon", fill, sd));
  ASSERT_TRUE(openFromMenu());
  guitest::click(browser_->oSourceSwitch);
  ASSERT_TRUE(waitUntil([&] { return browser_->imageSource() == Browser::kSourceDeviceSd; }));
  ASSERT_TRUE(waitSettled());
  ASSERT_TRUE(waitUntil([&] { return shownNames() == sdNames_; }));
  const auto removal = [](uint32_t handle, const std::string& name) {
    PtpObjectInfoStruct record{};
    record.objectId = handle;
    std::memcpy(record.fileName, name.data(), std::min(name.size(), sizeof record.fileName - 1));
    record.fileNameLength = uint16_t(name.size() + 1);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kObjectDeletedNotification, platform::Value::object(std::make_shared<PtpObjectInfoClass>(record)));
  };
  // Delivered on this thread as it is posted: the grid is looked at before any listing again could mend it.
  removal(handles_[0], sdNames_[1]);
  EXPECT_EQ(shownNames(), sdNames_) << "a camera object of that name went, not the card file";
  settle();
  EXPECT_EQ(shownNames(), sdNames_);
  ASSERT_TRUE(rig().commands().card().removeFile(sdNames_[1]));
  removal(kObjectIdByName, sdNames_[1]);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{sdNames_[0], sdNames_[2]}));
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 2u; }));
  EXPECT_EQ(shownNames(), (std::vector<std::string>{sdNames_[0], sdNames_[2]}));
}

// From the menu to a download cut by a disconnect: the window closes, earlier files stay whole, the cut file is
// not left under its name, and the message names it.
class CardContentsEndToEndTest : public CardContentsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CardContentsEndToEndTest, ADisconnectDuringADownloadClosesTheWindowAndKeepsEarlierFiles) {
  devicesim::CardFill fill;
  fill.count = 4;
  fill.jpegSize = 400 * 1024;
  ASSERT_TRUE(connectWith(GetParam(), fill));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  pickItems({0, 1, 2});
  rig().device().setFaultSource(devicesim::disconnectDuringObject(2));
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); })) << "the window closes as the connection ends";
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  const std::string failedName = devicesim::cardFileName(fill, fill.count - 2);
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage("Failed to download image: " + failedName); }));
  const QStringList names = fileNamesIn(harness().saveFolder());
  ASSERT_EQ(names.size(), 1) << names.join(",").toStdString();
  auto first = camera->object(handles_[size_t(fill.count - 1)]);
  const std::vector<QByteArray> files = filesIn(harness().saveFolder());
  EXPECT_EQ(files[0], QByteArray(reinterpret_cast<const char*>(first->bytes->data()), qsizetype(first->bytes->size())));
}

INSTANTIATE_TEST_SUITE_P(CameraCards, CardContentsEndToEndTest, ::testing::Values("canon", "nikon"),
                         [](const auto& info) { return std::string(info.param); });

// The save folder takes no files while the browser downloads: the message names the files not saved (those after
// the first not fetched for nothing), each is owed, and nothing is under their names; once the folder takes files
// they land, byte for byte, through the camera window's downloads of what is owed, without a reconnect.
TEST_F(CardContentsTest, FilesTheFolderDidNotTakeAreNamedOwedAndLandOnceItTakesFiles) {
  devicesim::CardFill fill;
  fill.count = 4;
  ASSERT_TRUE(connectWith("nikon", fill));
  window_testing::TestPanels panels;
  CameraWindowController* cameraWindow = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(cameraWindow->window()));
  ASSERT_TRUE(openFromMenu());
  auto camera = rig().cameraAs<devicesim::GenericCamera>();
  const std::string save = harness().saveFolder();
  auto failing = failCacheWritesUnder(save, ENOSPC);
  pickItems({0, 1, 2});
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  const std::string said = "Pictures could not be saved in \u201C" + save +
                           "\u201D: the disk is full. The pictures not saved will be fetched once the folder takes "
                           "files again.";
  std::vector<std::string> names;
  std::set<QByteArray> expected;
  for (int shownIndex : {0, 1, 2}) {
    names.push_back(devicesim::cardFileName(fill, fill.count - 1 - shownIndex));
    auto o = camera->object(handles_[size_t(fill.count - 1 - shownIndex)]);
    ASSERT_TRUE(o);
    expected.insert(QByteArray(reinterpret_cast<const char*>(o->bytes->data()), qsizetype(o->bytes->size())));
  }
  const auto namesAll = [&](const std::string& message) {
    return message.rfind(said + " Not saved: ", 0) == 0 &&
           std::all_of(names.begin(), names.end(), [&](const std::string& n) { return message.find(n) != std::string::npos; });
  };
  const auto saidWithNames = [&] {
    for (const session_testing::ShownAlert& a : alerts().shown())
      if (namesAll(a.message)) return true;
    return false;
  };
  ASSERT_TRUE(waitUntil(saidWithNames));
  EXPECT_TRUE(filesIn(save).empty()) << "nothing under their names";
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 3u);
  const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
  EXPECT_EQ(owed.handles.size(), 3u);

  failing->store(0);
  ASSERT_TRUE(waitUntil([&] { return filesIn(save).size() == 3; }));
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().pendingObjects().empty(); }));
  settle();
  const std::vector<QByteArray> files = filesIn(save);
  EXPECT_EQ(std::set<QByteArray>(files.begin(), files.end()), expected);
  EXPECT_EQ(readImagesWanted(imagesWantedPath(sessionFilePath())), SessionFileContents{});
  size_t withNames = 0;
  for (const session_testing::ShownAlert& a : alerts().shown()) withNames += namesAll(a.message);
  EXPECT_EQ(withNames, 1u);
}

// After the first file the save folder did not take, a picture already saved there is neither named among those not
// saved nor owed again: only the pictures without a file are.
TEST_F(CardContentsTest, APictureAlreadySavedIsNotNamedNotSavedAfterAFailedWrite) {
  devicesim::CardFill fill;
  fill.count = 3;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  const std::string save = harness().saveFolder();
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  pickItems({1});
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning() && filesIn(save).size() == 1; }));
  settle();

  auto failing = failCacheWritesUnder(save, ENOSPC);
  pickItems({0, 1, 2});
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  std::string names[3];
  for (int shownIndex : {0, 1, 2}) names[shownIndex] = devicesim::cardFileName(fill, fill.count - 1 - shownIndex);
  const auto notSavedMessage = [&]() -> std::optional<std::string> {
    for (const session_testing::ShownAlert& a : alerts().shown())
      if (a.message.find("Not saved") != std::string::npos) return a.message;
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return notSavedMessage().has_value(); }));
  const std::string message = *notSavedMessage();
  EXPECT_NE(message.find(names[0]), std::string::npos) << message;
  EXPECT_NE(message.find(names[2]), std::string::npos) << message;
  EXPECT_EQ(message.find(names[1]), std::string::npos) << "already saved: " << message;
  settle();
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 2u) << "owed: the two without a file";
  EXPECT_EQ(filesIn(save).size(), 1u);
}

// Twelve files the full folder did not take: the message counts them with the first ten names, and its window shows
// every line of it (the last line was cut off by the window's height, and read only once the user enlarged it).
TEST_F(CardContentsTest, AListOfFilesNotSavedIsReadWholeInItsWindow) {
  devicesim::CardFill fill;
  fill.count = 12;
  ASSERT_TRUE(connectWith("nikon", fill));
  window_testing::TestPanels panels;
  CameraWindowController* cameraWindow = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(cameraWindow->window()));
  ASSERT_TRUE(openFromMenu());
  const std::string save = harness().saveFolder();
  auto failing = failCacheWritesUnder(save, ENOSPC);
  pickItems({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  std::optional<bool> wholeInItsWindow;
  std::string message;
  alerts().answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title == "Downloading Images...") return;
    if (shown.message.find(" Not saved: ") != std::string::npos && !wholeInItsWindow) {
      message = shown.message;
      QLabel* label = alert.oInformationTextField;
      const QRect inWindow(label->mapTo(alert.window(), QPoint(0, 0)), label->size());
      wholeInItsWindow = label->height() >= label->heightForWidth(label->width()) &&
                         alert.window()->rect().contains(inWindow) &&
                         alert.window()->height() <= alert.window()->screen()->availableGeometry().height();
    }
    alert.okAction(alert.oOkButton);
  };
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  ASSERT_TRUE(waitUntil([&] { return wholeInItsWindow.has_value(); }));
  EXPECT_TRUE(*wholeInItsWindow) << "a line of the message is cut off: " << message;
  EXPECT_NE(message.find(" and 2 more."), std::string::npos) << message;
  size_t named = 0;
  for (int i = 0; i < fill.count; ++i) named += message.find(devicesim::cardFileName(fill, i)) != std::string::npos;
  EXPECT_EQ(named, 10u) << message;
  failing->store(0);
  ASSERT_TRUE(waitUntil([&] { return filesIn(save).size() == 12; }));
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().pendingObjects().empty(); }));
  settle();
}

// A batch whose first file the save folder refused. A cause about the folder (full, not writable) holds for every
// file after it: those are not fetched for nothing but owed with it. A cause about the first file's name holds for
// no other: the next files are tried, and saved. Either way the user reads one message, naming the files not saved.
struct BatchFailureCase {
  const char* name;
  int error;
  bool folderWide;  // the folder refuses every file; else only the first file's name
};

class CardContentsBatchFailureTest : public CardContentsTest, public ::testing::WithParamInterface<BatchFailureCase> {};

TEST_P(CardContentsBatchFailureTest, AFolderCauseOwesTheRestUntriedANameCauseLetsTheNextFilesBeSaved) {
  const BatchFailureCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 3;
  ASSERT_TRUE(connectWith("nikon", fill));
  ASSERT_TRUE(openFromMenu());
  const std::string save = harness().saveFolder();
  std::vector<std::string> names;
  for (int shownIndex : {0, 1, 2}) names.push_back(devicesim::cardFileName(fill, fill.count - 1 - shownIndex));
  // The file names the cache was asked to write into the save folder, and the refusal as the case has it.
  struct Tried {
    std::mutex mutex;
    std::set<std::string> names;
  };
  auto tried = std::make_shared<Tried>();
  objCacheSetWriteHook([inside = save + "/", tried, c, refused = names[0]](const std::string& path) {
    if (path.compare(0, inside.size(), inside) != 0) return 0;
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    std::lock_guard<std::mutex> lock(tried->mutex);
    tried->names.insert(name);
    return c.folderWide || name == refused ? c.error : 0;
  });
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  pickItems({0, 1, 2});
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  std::set<std::string> triedInBatch;
  {
    std::lock_guard<std::mutex> lock(tried->mutex);
    triedInBatch = tried->names;
  }
  const auto notSavedMessages = [&] {
    std::vector<std::string> out;
    for (const session_testing::ShownAlert& a : alerts().shown())
      if (a.message.rfind("Pictures could not be saved", 0) == 0) out.push_back(a.message);
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return !notSavedMessages().empty(); }));
  settle();
  const std::vector<std::string> said = notSavedMessages();
  ASSERT_EQ(said.size(), 1u) << "one failure, one message: " << ::testing::PrintToString(said);
  const std::string& message = said[0];
  EXPECT_NE(message.find(" Not saved: "), std::string::npos) << message;
  const std::vector<std::string> notSaved =
      c.folderWide ? names : std::vector<std::string>{names[0]};
  for (const std::string& n : names)
    EXPECT_EQ(message.find(n) != std::string::npos, std::count(notSaved.begin(), notSaved.end(), n) == 1)
        << n << " in " << message;
  if (c.folderWide) {
    EXPECT_EQ(triedInBatch.size(), 1u) << "the files after the first were fetched for nothing";
    EXPECT_TRUE(fileNamesIn(save).empty());
  } else {
    EXPECT_EQ(triedInBatch, std::set<std::string>(names.begin(), names.end()));
    QStringList saved;
    for (size_t k : {1u, 2u}) saved << QString::fromStdString(names[k]);
    saved.sort();
    EXPECT_EQ(fileNamesIn(save), saved);
  }
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), notSaved.size()) << "owed: the files not saved";
}

INSTANTIATE_TEST_SUITE_P(Causes, CardContentsBatchFailureTest,
                         ::testing::Values(BatchFailureCase{"DiskFull", ENOSPC, true},
                                           BatchFailureCase{"FolderNotWritable", EROFS, true},
                                           BatchFailureCase{"NameTooLong", ENAMETOOLONG, false},
                                           BatchFailureCase{"UnsafeName", EINVAL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The HDR panel open in the camera window stays with that window: the card browser, brought forward, is not
// covered by it. The panel's window is kept above the camera window alone (its transient), not above every window.
TEST_F(CardContentsTest, AnOpenHdrPanelStaysWithItsCameraWindowBelowTheCardBrowser) {
  ASSERT_TRUE(connectWith("canon"));
  CameraWindowController* cameraWindow = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(cameraWindow->window()));
  QWidget* hdrButton = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    hdrButton = cameraWindow->window()->findChild<QWidget*>(QStringLiteral("oHdrButton"));
    return hdrButton && hdrButton->isVisible() && hdrButton->isEnabled();
  }));
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(guitest::click(hdrButton));
  SFBPopoverWindow* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<SFBPopoverWindow*>(w); p && p->isVisible()) panel = p;
    return panel != nullptr;
  }));
  ASSERT_TRUE(openFromMenu());
  window_->makeKeyAndOrderFront();
  settle();
  ASSERT_TRUE(panel->isVisible()) << "the panel stays open in its window";
  EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "kept above every window";
  ASSERT_NE(panel->windowHandle(), nullptr);
  EXPECT_EQ(panel->windowHandle()->transientParent(), cameraWindow->window()->windowHandle());
  const std::vector<QWidget*> order = platform::Window::orderedWindows();
  const auto at = [&](QWidget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_LT(at(window_), at(panel)) << "the card browser in front of the panel";
  EXPECT_LT(at(panel), at(cameraWindow->window())) << "the panel in front of its own window";
}

// Files of the card browser's download that a full save folder did not take, on every vendor's body, from the
// camera's card and from the device's: the look at the folder sees that it is full, so nothing is fetched for
// nothing meanwhile, and the files land once it sees room. A Canon card's files are listed without their size: the
// look took them for files needing no room, passed the full folder, and left them to the slow turns kept for causes
// a look cannot see (they landed 2 to 24 s after room was made).
struct OwedLandingCase {
  const char* vendor;
  bool deviceCard;
};

class CardContentsOwedLandingTest : public CardContentsTest, public ::testing::WithParamInterface<OwedLandingCase> {};

TEST_P(CardContentsOwedLandingTest, TheLookSeesTheFullFolderAndTheFilesLandOnceItHasRoom) {
  const OwedLandingCase& c = GetParam();
  devicesim::CardFill fill;
  fill.count = 3;
  devicesim::SdFill sd;
  sd.count = 3;
  ASSERT_TRUE(connectWith(c.vendor, fill, sd));
  window_testing::TestPanels panels;
  CameraWindowController* cameraWindow = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(cameraWindow->window()));
  ASSERT_TRUE(openFromMenu());
  if (c.deviceCard != (browser_->imageSource() == Browser::kSourceDeviceSd)) {
    ASSERT_TRUE(waitForOverlays());
    guitest::click(browser_->oSourceSwitch);
    ASSERT_TRUE(waitUntil([&] { return (browser_->imageSource() == Browser::kSourceDeviceSd) == c.deviceCard; }));
    ASSERT_TRUE(waitSettled());
  }
  ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 3u; }));
  const std::string save = harness().saveFolder();
  // Full as a disk is: writes fail, and a look at the folder finds no room. Both counted.
  struct Folder {
    std::atomic<bool> full{true};
    std::atomic<int> writes{0};
    std::atomic<int> looks{0};
  };
  auto folder = std::make_shared<Folder>();
  objCacheSetWriteHook([inside = save + "/", folder](const std::string& path) {
    if (path.compare(0, inside.size(), inside) != 0) return 0;
    ++folder->writes;
    return folder->full ? ENOSPC : 0;
  });
  objCacheSetFolderProbe([folder](const std::string& path) {
    ++folder->looks;
    ObjCacheFolderLook look;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      look.error = errno;
      return look;
    }
    look.drive = static_cast<uint64_t>(st.st_dev);
    look.freeBytes = folder->full ? 0 : uint64_t(1) << 40;
    return look;
  });
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Downloading Images...") alert.okAction(alert.oOkButton);
  };
  pickItems({0, 1, 2});
  clickNamed("oShareBarButton");
  ASSERT_TRUE(waitUntil([&] { return !browser_->isDownloadRunning(); }));
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().imagesNotSaved().size() == 3; }));

  // Five looks at the full folder: a try of what is owed after the third, had a look passed it.
  const int writes = folder->writes;
  const int looks = folder->looks;
  ASSERT_TRUE(waitUntil([&] { return folder->looks >= looks + 5; }));
  EXPECT_EQ(folder->writes, writes) << "fetched for nothing while the folder was full";

  folder->full = false;
  ASSERT_TRUE(waitUntil([&] { return fileNamesIn(save).size() == 3; }));
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().pendingObjects().empty(); }));
  settle();
}

INSTANTIATE_TEST_SUITE_P(Vendors, CardContentsOwedLandingTest,
                         ::testing::Values(OwedLandingCase{"canon", false}, OwedLandingCase{"canon", true},
                                           OwedLandingCase{"nikon", false}, OwedLandingCase{"nikon", true},
                                           OwedLandingCase{"sony", true}, OwedLandingCase{"fuji", true}),
                         [](const auto& info) {
                           return std::string(info.param.vendor) + (info.param.deviceCard ? "DeviceCard" : "CameraCard");
                         });

}  // namespace
