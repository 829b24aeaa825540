// Every picture a body took while this program was connected to it, in this run, lands once, whatever changed on the
// body meanwhile: a card swapped (its handles or names begun again), formatted, or put in while connected, another
// body connected in between. Which pictures those are is told by what they are (their capture date on the body's own
// clock), never by a handle or a name read once; what a card put in or swapped in already held stays a missed
// picture, fetched only with "LoadMissedImages". Each case with the offer to load the stored session answered either
// way, and a new user's settings otherwise.
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/ptp/property_store.h"
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

enum class Answer { LoadSession, Cancel };

struct SinceCase {
  Maker maker;
  Answer answer;
};


class SinceBeganTest : public DataSafetyBase, public ::testing::WithParamInterface<SinceCase> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  // A card body's card swapped while the link is down, a picture taken under the name of one that joined (its size
  // too where `sameSizes`) and its announcement cut: it lands after the reconnect.
  void pictureUnderAJoinedNameLands(bool sameSizes);

  void SetUp() override {
    DataSafetyBase::SetUp();
    // A new user's settings: no reload without asking, no pick-up of pictures taken while away.
    defaults().setBool(false, "AutoReloadSession");
    defaults().setBool(false, "LoadMissedImages");
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    const bool load = GetParam().answer == Answer::LoadSession;
    presenter.answer = [this, load](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title == "Load Session") {
        ++offers;
        if (!load) {
          alert.cancelAction(alert.oCancelButton);
          return;
        }
      }
      alert.okAction(alert.oOkButton);
    };
  }

  // The next event-poll answer that hands out a new picture is cut, and the link with it: the body has let go of the
  // event and never gives it again.
  void cutTheNextAnnouncement() {
    cut = std::make_shared<std::atomic<int>>(0);
    device.setFaultSource([cut = cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes == 0 || !e.announcesObject || cut->load() > 0) return std::nullopt;
      ++*cut;
      return devicesim::Fault::closeWithin(0.5);
    });
  }
  // Waits for the cut, the link's loss and the event thread's end.
  void awaitTheCut() {
    ASSERT_TRUE(waitFor([&] { return cut->load() == 1; })) << "no announcement was cut";
    const long failures = ++linkFailuresSeen;
    ASSERT_TRUE(waitFor([&] {
      const std::vector<int32_t> s = statuses();
      return std::count(s.begin(), s.end(), kConnectionStatusLinkFailed) >= failures;
    }));
    ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
    device.setFaultSource(nullptr);
  }

  // A picture taken on the body now (its key and bytes): for a card body, one the device stores on its card and
  // announces; for a camera body, a shot.
  std::pair<std::string, std::vector<uint8_t>> takeOne() {
    if (body.byName) {
      // The device stores the body's picture on its card a moment after the press.
      const std::vector<std::string> had = card()->names();
      body.shoot(1);
      std::string added;
      EXPECT_TRUE(waitFor([&] {
        for (const std::string& name : card()->names())
          if (std::find(had.begin(), had.end(), name) == had.end()) added = name;
        return !added.empty();
      }));
      if (added.empty()) return {};
      return {added, *card()->file(added)->bytes};
    }
    const std::vector<uint32_t> had = body.camera->handles();
    body.shoot(1);
    for (uint32_t h : body.camera->handles())
      if (std::find(had.begin(), had.end(), h) == had.end()) return {std::to_string(h), *body.camera->object(h)->bytes};
    ADD_FAILURE() << "no new object";
    return {};
  }

  // A picture taken on the body while the link is down: the body (for a card body, the device) keeps its announcement
  // for the next poll.
  std::pair<std::string, std::vector<uint8_t>> takeOneWhileAway() {
    if (!body.byName) return takeOne();
    const std::string name = (std::string(GetParam().maker.name) == "Sony" ? "DSC0" : "DSCF") +
                             std::to_string(9700 + ++awayTaken) + ".JPG";
    EXPECT_TRUE(card()->addJpeg(name, uint32_t(130 + 10 * awayTaken) * 1024, 1, uint32_t(700 + awayTaken), bodyNow()));
    body.announce(uint32_t(card()->file(name)->bytes->size()), name);
    return {name, *card()->file(name)->bytes};
  }

  // The reconnect as the camera window takes it (a new window: the session check, its offer answered, the gate), and
  // the pictures then downloaded, until `landed` are in all.
  void reconnectAndAwait(NotificationLog& log, size_t round, int landed) {
    reconnect(log, round);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone >= landed; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    waitForSessionWork();
    ASSERT_TRUE(waitFor([&] {
      return CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
             downloadsDone + downloadsFailed == downloadsStarted;
    }));
    waitForSessionWork();
  }

  // Time passes on the body (a card swapped takes more than a moment): its clock moves on by `seconds`.
  void timePasses(int64_t seconds) {
    auto camera = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    ASSERT_TRUE(camera);
    camera->setClockOffset(camera->clockOffset() + seconds);
  }

  // `bytes` is in the save folder exactly once.
  void expectSavedOnce(const std::vector<uint8_t>& bytes, const char* what) {
    size_t n = 0;
    for (const auto& [name, file] : saveFolderFiles()) n += file == bytes;
    EXPECT_EQ(n, 1u) << what;
  }

  std::shared_ptr<std::atomic<int>> cut;
  long linkFailuresSeen = 0;
  int awayTaken = 0;
  std::atomic<int> offers{0};
};

// --- Canon: the card swapped, its handles begun again ---

// A body that numbers its objects per card: the card is swapped for one holding an older picture, and the next
// picture taken gets the handle of a picture that joined the session, at or below every handle the camera held when
// the session began. Its announcement is cut. After the reconnect it lands once; the older picture of the new card
// does not (no pick-up asked for).
TEST_P(SinceBeganTest, APictureUnderAJoinedHandleOfASwappedCardLands) {
  if (!body.swapCardHandlesAnew) GTEST_SKIP() << "the body gives each object a handle of its own";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 2);
  timePasses(60);
  body.swapCardHandlesAnew();
  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  const uint32_t older = camera->addJpegObject(77 * 1024, 1, "IMG_7001.JPG", 0, 7001);
  const std::vector<uint8_t> olderBytes = *camera->object(older)->bytes;
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  const std::map<std::string, int> joined = tally(first, kNewObjectNotification);
  EXPECT_TRUE(joined.count(lost.first)) << "the lost picture's handle is one that joined: " << lost.first;

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 3);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  for (const auto& [name, file] : saveFolderFiles()) EXPECT_NE(file, olderBytes) << "an older picture fetched";
  EXPECT_EQ(saveFolderFiles().size(), 3u);
}

// --- Sony, Fujifilm: the card formatted or swapped, its names begun again ---

// The card held a picture when the session began, which joined it; while the link is down the card is formatted (a
// new card in the same body) and the body numbers from the first again, so the next picture, taken once the link is
// back, bears the name the card held when the session began. Its announcement is cut: after the reconnect it lands
// once, and an older picture of the new card does not.
void SinceBeganTest::pictureUnderAJoinedNameLands(bool sameSizes) {
  const std::string older = std::string(GetParam().maker.name) == "Sony" ? "DSC09990.JPG" : "DSCF9990.JPG";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  const std::string joined = records(first, kNewObjectNotification).at(0).fileName;
  const size_t joinedSize = card()->file(joined)->bytes->size();
  dropLink();
  ++linkFailuresSeen;
  sameSizes ? body.swapCardSameSizes() : body.swapCard();
  timePasses(60);
  NotificationLog second({kSessionStartedNotification});
  reconnect(second, 2);
  openWindow();
  waitForSessionWork();
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  EXPECT_EQ(lost.first, joined) << "the numbering begun again";
  if (sameSizes) EXPECT_EQ(lost.second.size(), joinedSize) << "the picture of that name had that size too";
  // The new card holds an older picture too, which stays where it is.
  ASSERT_TRUE(card()->addJpeg(older, 66 * 1024, 1, 66));
  const std::vector<uint8_t> olderBytes = *card()->file(older)->bytes;

  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(third, 3, 2);
  EXPECT_EQ(tally(third, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  for (const auto& [name, file] : saveFolderFiles()) EXPECT_NE(file, olderBytes) << "an older picture fetched";
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

TEST_P(SinceBeganTest, APictureUnderANameTheCardHeldWhenTheSessionBeganLands) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  pictureUnderAJoinedNameLands(false);
}

// The same with pictures of one size on every card (uncompressed and fixed-rate raw files): the new picture bears
// the name and the size of the one that joined, and only what it is tells it apart.
TEST_P(SinceBeganTest, APictureUnderTheNameAndSizeOfOneThatJoinedLands) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  pictureUnderAJoinedNameLands(true);
}

// No card is in the device when the session starts; one is put in while connected, holding older pictures. A
// picture taken onto it has its announcement cut: after the reconnect it lands once, and the older ones do not.
TEST_P(SinceBeganTest, APictureOnACardPutInWhileConnectedLands) {
  if (!body.byName) GTEST_SKIP() << "the device's card holds the pictures of card bodies only";
  card()->setPresent(false);
  NotificationLog first({kSessionStartedNotification});
  startSession(first);
  openWindow();
  waitForSessionWork();
  card()->setPresent(true);
  const std::vector<std::string> older{"DSC09050.JPG", "DSC09051.JPG"};
  for (size_t i = 0; i < older.size(); ++i) ASSERT_TRUE(card()->addJpeg(older[i], uint32_t(110 + 10 * i) * 1024, 1, 50));
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 1);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  EXPECT_EQ(downloadsStarted, 1);
}

// --- another body in between ---

// The first body's picture has its announcement cut; another body (another serial number) is connected next, in the
// same run, and takes a picture of its own; then the first body comes back. Its lost picture lands once, and the
// other body's picture is not fetched a second time.
TEST_P(SinceBeganTest, APictureLostBeforeAnotherBodysSessionLandsWhenItsBodyComesBack) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  const std::string serial = body.camera->config().serialNumber;
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  tellSerial(serial + "-B");
  NotificationLog other({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(other, 2);
  openWindow();
  waitForSessionWork();
  const auto othersOwn = takeOne();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  dropLink();

  tellSerial(serial);
  NotificationLog back({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(back, 3, 3);
  EXPECT_EQ(tally(back, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the first body's picture whose announcement was cut");
  expectSavedOnce(othersOwn.second, "the other body's picture");
  EXPECT_EQ(saveFolderFiles().size(), 3u);
}

// --- the body's clock ---

// The body's clock runs hours behind the computer's, as a body set to another time zone does: which pictures were
// taken since the session began is read on the body's own clock. A picture whose announcement is cut lands; a picture
// on the card from before the session does not.
TEST_P(SinceBeganTest, ThePicturesOfABodyWhoseClockIsHoursOffAreToldByItsOwnClock) {
  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  camera->setClockOffset(-5 * 3600);
  const std::string older = body.byName ? "DSC08000.JPG" : "IMG_8000.JPG";
  std::vector<uint8_t> olderBytes;
  // Taken on the body's clock an hour before the session began.
  const int64_t anHourBefore = camera->clockNow() - 3600;
  if (body.byName) {
    ASSERT_TRUE(card()->addJpeg(older, 88 * 1024, 1, 88, anHourBefore));
    olderBytes = *card()->file(older)->bytes;
  } else {
    const uint32_t h = camera->addJpegObject(88 * 1024, 1, older, 0, 88, anHourBefore);
    olderBytes = *camera->object(h)->bytes;
  }
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 2);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  for (const auto& [name, file] : saveFolderFiles()) EXPECT_NE(file, olderBytes) << "the older picture fetched";
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// --- which path finds it ---

// The reconnect's look at the camera (or the device's card) is refused once with the link up (a busy answer): it is
// tried again while the link stays up, and the picture whose announcement was cut lands in this connection.
TEST_P(SinceBeganTest, APictureWhoseLookWasRefusedOnceIsFoundByTheNextTry) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  // The first listing after the reconnect's gate opened is the look's: nothing is pending, and the reload's waits for
  // it. A camera's list refused busy is asked once more by the transaction itself: both are refused.
  auto refused = std::make_shared<std::atomic<int>>(0);
  auto gateOpen = std::make_shared<std::atomic<bool>>(false);
  const bool byName = body.byName;
  const int refusals = byName ? 1 : 2;
  device.setFaultSource([refused, gateOpen, byName, refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || !gateOpen->load() || refused->load() >= refusals) return std::nullopt;
    if (byName ? e.command != 0xF0 : e.ptpOperation != 0x1007) return std::nullopt;
    ++*refused;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  gateOpen->store(true);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_EQ(refused->load(), refusals);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  const std::vector<int32_t> seen = statuses();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kConnectionStatusLinkFailed), 1) << "the link was dropped again";
}

// The program starts again (a new run) within the time the stored session carries on: the session of this run with
// the body begins all the same, and a picture whose announcement is cut in it lands after the reconnect, as in a run
// that began anew.
TEST_P(SinceBeganTest, APictureLostInARunThatCarriedTheStoredSessionOnLands) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  restart();
  ++linkFailuresSeen;
  NotificationLog again({kSessionStartedNotification});
  reconnect(again, 2);
  openWindow();
  waitForSessionWork();
  EXPECT_EQ(offers.load(), 1) << "the stored session was offered";
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(third, 3, 2);
  EXPECT_EQ(tally(third, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// A reconnect lands what it found missing first: the stored session's pictures are reloaded (their thumbnails shown
// again) only once the picture whose announcement was cut has landed.
TEST_P(SinceBeganTest, AReconnectLandsWhatWasMissedBeforeReloadingTheStoredSession) {
  if (GetParam().answer != Answer::LoadSession) GTEST_SKIP() << "declined, nothing is reloaded";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 3);
  std::set<std::string> stored;
  for (const PtpObjectInfoStruct& r : records(first, kNewObjectNotification)) stored.insert(keyOf(r));
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  // At each stored picture the reload shows again: whether the lost one is in the save folder by then.
  auto shownBeforeLanding = std::make_shared<std::atomic<int>>(0);
  auto shownAfterLanding = std::make_shared<std::atomic<int>>(0);
  const std::string folder = save;
  const auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      kThumbnailDownloadedNotification, nullptr, [&, folder](const platform::Notification& n) {
        auto object = n.object["objectInfo"].object<PtpObjectInfoClass>();
        if (!object || !stored.count(keyOf(*object->origObjectInfo()))) return;
        bool landed = false;
        for (const auto& e : std::filesystem::directory_iterator(folder)) landed |= readFile(e.path()) == lost.second;
        ++*(landed ? shownAfterLanding : shownBeforeLanding);
      });
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 4);
  ASSERT_TRUE(waitFor([&] { return shownBeforeLanding->load() + shownAfterLanding->load() == 3; }));
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(shownBeforeLanding->load(), 0) << "stored pictures reloaded before the missed one landed";
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
}

// --- a link that drops with every announcement ---

// Every event-poll answer that hands out a new picture is cut, and the link with it, as on a link that drops every few
// seconds while the photographer keeps shooting. The first picture's announcement is cut; a second is taken while the
// link is down (the body keeps its announcement for the next poll). The reconnect lands both before its polls hand
// out that announcement, whose cut drops the link once more: by then both are in the save folder. A Canon body's
// session opens by reading its event list, which would hand it out before anything landed: the reconnect's window
// has the body's properties all the same.
TEST_P(SinceBeganTest, AReconnectLandsWhatWasMissedBeforeItsPollsHandOutWhatTheBodyKept) {
  // The properties the store holds as each session is said to have started (what its window shows).
  auto shownAtStart = std::make_shared<std::vector<std::set<uint32_t>>>();
  auto startsMutex = std::make_shared<std::mutex>();
  const auto started = platform::NotificationCenter::defaultCenter().addObserverForName(
      kSessionStartedNotification, nullptr, [shownAtStart, startsMutex](const platform::Notification&) {
        std::set<uint32_t> codes;
        for (size_t i = 0; i < propCount(); ++i)
          if (const PropertyStruct* record = propAt(i)) codes.insert(record->code.load());
        std::lock_guard<std::mutex> lock(*startsMutex);
        shownAtStart->push_back(std::move(codes));
      });
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  auto cuts = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([cuts](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes == 0 || !e.announcesObject) return std::nullopt;
    ++*cuts;
    return devicesim::Fault::closeWithin(0.5);
  });
  // What had landed each time the link was lost.
  auto landedAtLoss = std::make_shared<std::vector<int>>();
  auto lossesMutex = std::make_shared<std::mutex>();
  const auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      kVorlaxentConnectionStatusNotification, nullptr, [&, landedAtLoss, lossesMutex](const platform::Notification& n) {
        if (n.object.toInteger() != kConnectionStatusLinkFailed) return;
        std::lock_guard<std::mutex> lock(*lossesMutex);
        landedAtLoss->push_back(downloadsDone.load());
      });
  const auto lossesSeen = [landedAtLoss, lossesMutex] {
    std::lock_guard<std::mutex> lock(*lossesMutex);
    return landedAtLoss->size();
  };
  const auto lost = takeOne();
  ASSERT_TRUE(waitFor([&] { return cuts->load() == 1; }));
  // The loss taken in before the reconnect: one still on its way let the new link go.
  ASSERT_TRUE(waitFor([&] { return lossesSeen() == 1; }));
  ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
  const auto kept = takeOneWhileAway();

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return cuts->load() == 2; })) << "the kept announcement was never handed out";
  ASSERT_TRUE(waitFor([&] { return lossesSeen() == 2; }));
  ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
  device.setFaultSource(nullptr);
  waitForSessionWork();
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  platform::NotificationCenter::defaultCenter().removeObserver(started);
  {
    std::lock_guard<std::mutex> lock(*lossesMutex);
    ASSERT_EQ(landedAtLoss->size(), 2u);
    EXPECT_EQ(landedAtLoss->at(1), 3) << "the link dropped again before what the reconnect missed had landed";
  }
  {
    std::lock_guard<std::mutex> lock(*startsMutex);
    ASSERT_EQ(shownAtStart->size(), 2u);
    EXPECT_FALSE(shownAtStart->at(0).empty());
    EXPECT_EQ(shownAtStart->at(1), shownAtStart->at(0)) << "the reconnect's window lacks properties the first had";
  }
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  expectSavedOnce(kept.second, "the picture taken while the link was down");
}

// --- Nikon: a poll answer cut after its first event ---

// The session's first picture is taken at once, while a look at the camera's objects that the start may make is still
// on its way (held on the camera here): the event poll's answer that hands out its handle is cut after its first
// event (the new handle's; a property's change follows it). Three pictures are taken while the link is down, which the
// body keeps for the next poll. After the reconnect the first poll announces the three, and the lost one, below them,
// lands as well: each once. (A look at the camera that ended after the picture was taken had it for one older than
// the session, and it was never fetched.)
TEST_P(SinceBeganTest, APictureWhosePollAnswerWasCutAfterItsFirstEventLandsBesideThoseTakenMeanwhile) {
  auto nikon = std::dynamic_pointer_cast<devicesim::NikonCamera>(body.camera);
  if (!nikon) GTEST_SKIP() << "a Nikon body's event list";
  NotificationLog first({kSessionStartedNotification});
  startSession(first);
  nikon->holdNext(0x1007);
  openWindow();
  cut = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([cut = cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes == 0 || !e.announcesObject || cut->load() > 0) return std::nullopt;
    ++*cut;
    // The answer ends with its events, six bytes each: all but the first one's are cut off.
    return devicesim::Fault::closeMidPacket(e.answerBytes - 6);
  });
  const std::vector<uint32_t> had = nikon->handles();
  nikon->shootOnCamera(1);
  nikon->queueNikonEvent(0x4006, 0x5007);
  uint32_t lost = 0;
  for (uint32_t h : nikon->handles())
    if (std::find(had.begin(), had.end(), h) == had.end()) lost = h;
  awaitTheCut();
  nikon->releaseHeld();
  waitForSessionWork();
  const std::vector<uint32_t> before = nikon->handles();
  nikon->shootOnCamera(3);
  std::vector<std::string> meanwhile;
  for (uint32_t h : nikon->handles())
    if (std::find(before.begin(), before.end(), h) == before.end()) meanwhile.push_back(std::to_string(h));
  ASSERT_EQ(meanwhile.size(), 3u);

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 4);
  std::map<std::string, int> expected{{std::to_string(lost), 1}};
  for (const std::string& key : meanwhile) expected[key] = 1;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), expected);
  expectSavedOnce(*nikon->object(lost)->bytes, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 4u);
}

std::vector<SinceCase> sinceCases() {
  std::vector<SinceCase> cases;
  for (const Maker& m : kMakers)
    for (Answer a : {Answer::LoadSession, Answer::Cancel}) cases.push_back({m, a});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, SinceBeganTest, ::testing::ValuesIn(sinceCases()),
                         [](const ::testing::TestParamInfo<SinceCase>& info) {
                           return std::string(info.param.maker.name) +
                                  (info.param.answer == Answer::LoadSession ? "LoadSession" : "Cancel");
                         });

}  // namespace
