// Every picture a body took while this program was connected to it, in this run, lands once, whatever changed on the
// body meanwhile: a card swapped (its handles or names begun again), formatted, or put in while connected, another
// body connected in between. Which pictures those are is told by what they are (their capture date on the body's own
// clock), never by a handle or a name read once; what a card put in or swapped in already held stays a missed
// picture, fetched only with "LoadMissedImages". Each case with the offer to load the stored session answered either
// way, and a new user's settings otherwise.
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>

#include "engine/ptp/property_store.h"
#include "engine/timing.h"
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

class SinceBeganTest : public DataSafetyBase, public ::testing::WithParamInterface<MakerAnswer> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  // A card body's card swapped while the link is down, a picture taken under the name of one that joined (its size
  // too where `sameSizes`) and its announcement cut: it lands after the reconnect.
  void pictureUnderAJoinedNameLands(bool sameSizes);
  void missedLandsBeforeTheStoredSessionIsReloaded(bool landingHeld);
  // A picture's announcement cut; another body, its clock `behind` seconds behind, on the device; the first body back.
  void lostBeforeABodyWhoseClockIsBehindLands(bool first, int64_t behind, bool othersOwn);

  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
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
      // The device stores the body's picture on its card a moment after the press; its announcement, when cut, may
      // take the link before the release.
      const std::vector<std::string> had = card()->names();
      const int cutBefore = cut ? cut->load() : 0;
      capture(true, [this, cutBefore] { return cut && cut->load() > cutBefore; });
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

  // The reconnect (the test's `round`-th session) and its downloads, until the save folder holds `files` pictures: the
  // one whose announcement was cut is asked for once and lands once, and the older picture (`older`, its bytes) of the
  // card is not fetched.
  void lostLandsAloneAfterTheReconnect(size_t round, const std::pair<std::string, std::vector<uint8_t>>& lost,
                                       const std::vector<uint8_t>& older, size_t files) {
    NotificationLog log({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnectAndAwait(log, round, int(files));
    EXPECT_EQ(tally(log, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
    expectSavedOnce(lost.second, "the picture whose announcement was cut");
    for (const auto& [name, file] : saveFolderFiles()) EXPECT_NE(file, older) << "an older picture fetched";
    EXPECT_EQ(saveFolderFiles().size(), files);
  }

  // An older picture on the card the body holds now (numbered `number`, drawn from `seed`, of `seed` KiB), dated
  // `takenAt` on the body's clock: its bytes.
  std::vector<uint8_t> putAnOlderPicture(uint32_t number, uint32_t seed, int64_t takenAt) {
    const std::string name = (body.byName ? "DSC0" : "IMG_") + std::to_string(number) + ".JPG";
    if (body.byName) {
      EXPECT_TRUE(card()->addJpeg(name, seed * 1024, 1, seed, takenAt));
      return *card()->file(name)->bytes;
    }
    auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    return *camera->object(camera->addJpegObject(seed * 1024, 1, name, 0, seed, takenAt))->bytes;
  }

  std::shared_ptr<std::atomic<int>> cut;
  long linkFailuresSeen = 0;
  int awayTaken = 0;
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

  lostLandsAloneAfterTheReconnect(2, lost, olderBytes, 3);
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

  lostLandsAloneAfterTheReconnect(3, lost, olderBytes, 2);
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
  // The look at the body's card finds the empty slot ("no card"), and the ledger keeps it: whichever look lists the
  // card put in later, in this connection or the next, takes what was taken onto it since for this run's.
  ASSERT_TRUE(waitFor([&] {
    const auto ledger = readCardLedger(cardLedgerPath(sessionFilePath()));
    return std::any_of(ledger.begin(), ledger.end(), [](const auto& camera) { return camera.second.current != 0; });
  })) << "the look took the empty slot for a failure";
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

// The same with the other body's clock behind the first one's (the card moved into it holds the lost picture, dated by
// the first body's clock after the other's session began by its own): the other body does not take it for one of its
// own, which it then owed and the first body never fetched. `first`: the lost picture is the session's first;
// `othersOwn`: the other body takes a picture of its own, which lands with it.
void SinceBeganTest::lostBeforeABodyWhoseClockIsBehindLands(bool first, int64_t behind, bool othersOwn) {
  NotificationLog opening({kSessionStartedNotification, kNewObjectNotification});
  if (first) {
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    startSession(opening);
    openWindow();
    waitForSessionWork();
  } else {
    startWithLandedPictures(opening, 1);
  }
  const int landedBefore = first ? 0 : 1;
  const std::string serial = body.camera->config().serialNumber;
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  const int64_t firstClock = camera->clockOffset();
  tellSerial(serial + "-B");
  camera->setClockOffset(firstClock - behind);
  NotificationLog other({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(other, 2);
  openWindow();
  settle();
  std::pair<std::string, std::vector<uint8_t>> own;
  if (othersOwn) {
    own = takeOne();
    ASSERT_TRUE(waitFor([&] { return downloadsDone == landedBefore + 1; }))
        << downloadsDone << " done, " << downloadsFailed << " failed";
    settle();
  }
  EXPECT_EQ(tally(other, kDownloadImageInBackgroundNotification),
            othersOwn ? (std::map<std::string, int>{{own.first, 1}}) : (std::map<std::string, int>{}))
      << "the other body asked for the first body's picture";
  dropLink();

  tellSerial(serial);
  const int landed = landedBefore + (othersOwn ? 1 : 0) + 1;
  NotificationLog back({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(back, 3, landed);
  EXPECT_EQ(tally(back, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the first body's picture whose announcement was cut");
  if (othersOwn) expectSavedOnce(own.second, "the other body's picture");
  EXPECT_EQ(saveFolderFiles().size(), size_t(landed));
}

TEST_P(SinceBeganTest, APictureLostBeforeABodyAnHourBehindLandsWhenItsBodyComesBack) {
  lostBeforeABodyWhoseClockIsBehindLands(false, 3600, true);
}
TEST_P(SinceBeganTest, TheSessionsFirstPictureLostBeforeABodyADayBehindLandsWhenItsBodyComesBack) {
  lostBeforeABodyWhoseClockIsBehindLands(true, 86400, false);
}

// --- a known card back with another body's pictures ---

// While the link is down the card goes into a second body (or is copied, and the copy used there), which takes two
// pictures onto it, dated on its clock the day before; the card comes back into the first body. Its pictures from
// this session tell it as the card seen last, and what is new on it was taken while no program was tethered to the
// body that took it: with a new user's settings it stays on the card. A picture taken after the reconnect lands.
TEST_P(SinceBeganTest, AKnownCardBackWithAnotherBodysPicturesLeavesThemToTheSetting) {
  // Only a clock the body tells at the look can say a picture on a card tethered all along is older than the session:
  // one estimated from what the body announced may have been set back since, and a picture would be lost.
  if (std::string(GetParam().maker.name) == "Sony") GTEST_SKIP() << "the body tells no clock";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 2);
  dropLink();
  ++linkFailuresSeen;
  const int64_t dayBefore = bodyNow() - 86400;
  const std::vector<uint8_t> othersFirst = putAnOlderPicture(8200, 82, dayBefore);
  const std::vector<uint8_t> othersSecond = putAnOlderPicture(8201, 83, dayBefore + 60);

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  settle();
  const auto now = takeOne();
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 3; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{now.first, 1}}));
  for (const auto& [name, file] : saveFolderFiles())
    EXPECT_TRUE(file != othersFirst && file != othersSecond) << "the other body's picture fetched as " << name;
  expectSavedOnce(now.second, "the picture taken after the reconnect");
  EXPECT_EQ(saveFolderFiles().size(), 3u);
}

// Its counterpart: the body's own clock set back two hours during the session, on the card the session knows, and a
// picture taken then has its announcement cut. It is dated before the session began by the clock as first read, and
// by the clock the body tells now it was taken since: it lands once.
TEST_P(SinceBeganTest, APictureOnTheKnownCardAfterTheBodysClockWasSetBackLands) {
  if (std::string(GetParam().maker.name) == "Sony") GTEST_SKIP() << "the body tells no clock";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  timePasses(-2 * 3600);
  const std::vector<uint8_t> older = putAnOlderPicture(8300, 84, bodyNow() - 2 * 86400);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  lostLandsAloneAfterTheReconnect(2, lost, older, 2);
}

// --- the body's clock ---

// --- a look cut off before its claims ---

// The first look at the card that has judged something new waits before its claims until it is let go.
using LookHeldBeforeClaims = LookHeldAt<&CameraController::lookBeforeClaims>;

// The link drops with a picture's announcement; at the reconnect the look at the card judges it taken while tethered,
// and the link goes again before the look claims it. The next connection's look judges it again: it lands once.
TEST_P(SinceBeganTest, APictureALookJudgedAndTheLinkTookBeforeItWasClaimedLandsAfterTheNextReconnect) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  {
    LookHeldBeforeClaims held(kLimit);
    NotificationLog second({kSessionStartedNotification});
    reconnect(second, 2);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return held.holding(); }));
    dropLink();
    ++linkFailuresSeen;
    NotificationLog third({kSessionStartedNotification});
    reconnect(third, 3);
    held.letGo();
    ASSERT_TRUE(waitFor([&] { return held.gone(); }));
  }
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// A picture shown whose image was still owed when the link dropped, and another whose announcement the drop cut: after
// the reconnect the owed one, found as itself by its first bytes, is fetched at once, not behind what the look at the
// card finds. Behind it, a link that dropped every few seconds took it each time before the look's pictures were done
// with, and it waited for minutes. Both land once.
TEST_P(SinceBeganTest, AnOwedPictureFoundAsItselfLandsBeforeTheLookClaimsWhatItFound) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  startWithLandedPictures(first, 1);
  downloadImages = false;
  const auto owed = takeOne();
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 2; }));
  waitForSessionWork();
  ASSERT_EQ(CameraController::instance().owedImageCount(), 1u);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  downloadImages = true;
  {
    LookHeldBeforeClaims held(kLimit);
    NotificationLog second({kSessionStartedNotification});
    reconnect(second, 2);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return held.holding(); })) << "the look found nothing new";
    EXPECT_TRUE(waitFor([&] { return downloadsDone == 2; })) << "the owed picture waited for the look";
    held.letGo();
    ASSERT_TRUE(waitFor([&] { return held.gone(); }));
  }
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  expectSavedOnce(owed.second, "the owed picture");
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 3u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
}

// The body's clock runs hours behind the computer's, as a body set to another time zone does: which pictures were
// taken since the session began is read on the body's own clock. A picture whose announcement is cut lands; a picture
// on the card from before the session does not.
TEST_P(SinceBeganTest, ThePicturesOfABodyWhoseClockIsHoursOffAreToldByItsOwnClock) {
  std::static_pointer_cast<devicesim::GenericCamera>(body.camera)->setClockOffset(-5 * 3600);
  // Taken on the body's clock an hour before the session began.
  const std::vector<uint8_t> older = putAnOlderPicture(8000, 88, bodyNow() - 3600);
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  lostLandsAloneAfterTheReconnect(2, lost, older, 2);
}

// The body's clock is set back an hour during the session (to the time zone the photographer travelled to), then its
// card is swapped for another while connected, one that holds an older picture; the next picture, taken onto it, has
// its announcement cut. On a card met while tethered only the body's clock tells what was taken since the session
// began, and by the clock as it was read when the session began, this picture was taken an hour before it: the clock
// is read again. After the reconnect the picture lands once; the older one does not.
TEST_P(SinceBeganTest, APictureOnACardSwappedInAfterTheBodysClockWasSetBackLands) {
  // A body that tells no clock tells it by its pictures only, and the first taken since it was set back is the one
  // whose announcement is cut.
  if (std::string(GetParam().maker.name) == "Sony") GTEST_SKIP() << "the body tells no clock";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  camera->setClockOffset(camera->clockOffset() - 3600);
  // Another card, taken out of the bag: the device's, or the body's own.
  if (body.byName)
    card()->erase();
  else
    body.swapCard();
  const std::vector<uint8_t> older = putAnOlderPicture(8100, 81, bodyNow() - 2 * 86400);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  lostLandsAloneAfterTheReconnect(2, lost, older, 2);
}

// --- what the cache knew of it ---

// A picture announced (its record in the cache) whose thumbnail was not shown yet when the link dropped, and the
// program quits while it reconnects: nothing but the next start's look at the card knows of it. Its record in the
// cache is no picture in the save folder: it lands once.
TEST_P(SinceBeganTest, APictureTheCacheKnewWithoutItsImageLandsAfterAQuitWhileReconnecting) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  fetchThumbnails = false;
  const auto lost = takeOne();
  ASSERT_TRUE(waitFor([&] { return first.count(kNewObjectNotification) == 2; }));
  waitForSessionWork();
  const PtpObjectInfoStruct announced = records(first, kNewObjectNotification).back();
  ASSERT_EQ(keyOf(announced), lost.first);
  PtpObjectInfoStruct known{};
  ASSERT_TRUE(objCacheCopyObjectInfo(&announced, &known));
  ASSERT_TRUE(objCacheGetImagePath(&known).empty());
  restart();
  ++linkFailuresSeen;
  fetchThumbnails = true;

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 2);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose thumbnail was not shown");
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
// again) only once the picture whose announcement was cut has landed. With `landingHeld`, the missed picture's
// download waits a while after its thumbnail is shown (the window's downloads queued behind others): shown is not
// landed, and the reload waits on.
void SinceBeganTest::missedLandsBeforeTheStoredSessionIsReloaded(bool landingHeld) {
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
  if (landingHeld) {
    downloadImages = false;
    reconnect(second, 2);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return second.count(kDownloadImageInBackgroundNotification) >= 1; }));
    const PtpObjectInfoStruct asked = records(second, kDownloadImageInBackgroundNotification).front();
    EXPECT_EQ(keyOf(asked), lost.first);
    // Held for as long as the reload takes to show a few pictures many times over, and well within the most it waits
    // (a minute, scaled): a stored picture shown meanwhile was reloaded before the missed one landed.
    platform::runMainUntil([&] { return shownBeforeLanding->load() > 0; }, engineWait(std::chrono::seconds(10)));
    ASSERT_TRUE(downloadOnWorker(asked).has_value());
    downloadImages = true;
  } else {
    reconnectAndAwait(second, 2, 4);
  }
  ASSERT_TRUE(waitFor([&] { return shownBeforeLanding->load() + shownAfterLanding->load() == 3; }));
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(shownBeforeLanding->load(), 0) << "stored pictures reloaded before the missed one landed";
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
}

TEST_P(SinceBeganTest, AReconnectLandsWhatWasMissedBeforeReloadingTheStoredSession) {
  missedLandsBeforeTheStoredSessionIsReloaded(false);
}

// The same with the missed picture shown and its download not yet begun: the reload waits for its file, not for its
// thumbnail.
TEST_P(SinceBeganTest, AReconnectReloadsTheStoredSessionOnlyOnceTheMissedPictureIsInTheSaveFolder) {
  missedLandsBeforeTheStoredSessionIsReloaded(true);
}

// --- a link that drops with every announcement ---

// Every event-poll answer that hands out a new picture is cut, and the link with it, as on a link that drops every few
// seconds while the photographer keeps shooting. The first picture's announcement is cut; a second is taken while the
// link is down (the body keeps its announcement for the next poll). The reconnect's look at the card finds both; its
// polls wait for that look only (a poll or two), then hand out the kept announcement, whose cut drops the link once
// more. Whatever had landed by then, each lands once by the next connection. A Canon body's session opens by reading
// its event list, which would hand the kept announcement out before the look: the reconnect's window has the body's
// properties all the same.
TEST_P(SinceBeganTest, ThroughALinkThatDropsWithEveryAnnouncementEveryPictureLandsOnce) {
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
  // Counted where `takeOne` looks, so a release the cut's link took is known for what it is.
  cut = std::make_shared<std::atomic<int>>(0);
  auto cuts = cut;
  device.setFaultSource([cuts](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes == 0 || !e.announcesObject) return std::nullopt;
    ++*cuts;
    return devicesim::Fault::closeWithin(0.5);
  });
  const auto lossesSeen = [this] {
    const std::vector<int32_t> s = statuses();
    return std::count(s.begin(), s.end(), kConnectionStatusLinkFailed);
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

  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(third, 3, 3);
  platform::NotificationCenter::defaultCenter().removeObserver(started);
  {
    std::lock_guard<std::mutex> lock(*startsMutex);
    ASSERT_EQ(shownAtStart->size(), 3u);
    EXPECT_FALSE(shownAtStart->at(0).empty());
    EXPECT_EQ(shownAtStart->at(1), shownAtStart->at(0)) << "the reconnect's window lacks properties the first had";
  }
  expectSavedOnce(lost.second, "the picture whose announcement was cut");
  expectSavedOnce(kept.second, "the picture taken while the link was down");
  EXPECT_EQ(saveFolderFiles().size(), 3u);
}

// --- Nikon: a poll answer cut after its first event ---

// The session's first picture is taken at once, as the window opens and the look at the card lists it: the event
// poll's answer that hands out its handle is cut after its first event (the new handle's; a property's change follows
// it). Three pictures are taken while the link is down, which the body keeps for the next poll. After the reconnect
// the first poll announces the three, and the lost one, below them, lands as well: each once, whether or not the
// first look's listing held it (a picture dated since the session began is this run's, whatever the card held).
TEST_P(SinceBeganTest, APictureWhosePollAnswerWasCutAfterItsFirstEventLandsBesideThoseTakenMeanwhile) {
  auto nikon = std::dynamic_pointer_cast<devicesim::NikonCamera>(body.camera);
  if (!nikon) GTEST_SKIP() << "a Nikon body's event list";
  NotificationLog first({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  startSession(first);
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
  waitForSessionWork();
  const std::vector<uint32_t> before = nikon->handles();
  nikon->shootOnCamera(3);
  std::vector<std::string> meanwhile;
  for (uint32_t h : nikon->handles())
    if (std::find(before.begin(), before.end(), h) == before.end()) meanwhile.push_back(std::to_string(h));
  ASSERT_EQ(meanwhile.size(), 3u);

  // Each asked for once, in the first connection (the look at the card found the lost one before the cut) or after
  // the reconnect.
  std::map<std::string, int> asked = tally(first, kDownloadImageInBackgroundNotification);
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 4);
  std::map<std::string, int> expected{{std::to_string(lost), 1}};
  for (const std::string& key : meanwhile) expected[key] = 1;
  for (const auto& [key, n] : tally(second, kDownloadImageInBackgroundNotification)) asked[key] += n;
  EXPECT_EQ(asked, expected);
  expectSavedOnce(*nikon->object(lost)->bytes, "the picture whose announcement was cut");
  EXPECT_EQ(saveFolderFiles().size(), 4u);
}

// --- the tether across a quit ---

// The link drops with a picture's announcement, and the user quits while the program reconnects; the program is
// started again. The picture, taken while the program was tethered to the body, lands once; a picture the card held
// before the session does not (a new user's settings).
TEST_P(SinceBeganTest, APictureTakenBeforeAQuitWhileReconnectingLandsAfterTheNextStart) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();
  // Quit while reconnecting: the tether ends without the body connected. The program starts again.
  CameraController::instance().endTether(true);
  objCacheReset();
  objCacheOpen(cache, save);
  objCacheSetSaveFolder(save);
  CameraController::resetClassWideState();
  timePasses(120);  // the program starts again two minutes later

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 2);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  expectSavedOnce(lost.second, "the picture whose announcement was cut before the quit");
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// Its twin: the user quits while connected, and the body takes a picture while the program is closed (the body, or
// for a card body the device, keeps its announcement for the next session's first poll). With a new user's settings
// it stays on the card: the tether ended with the quit. A picture taken once the program is back lands.
TEST_P(SinceBeganTest, APictureTakenAfterAQuitWhileConnectedIsLeftToTheSetting) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  CameraController::instance().endTether(true);
  restart();
  // Taken a minute before the program starts again.
  timePasses(-60);
  const auto away = takeOneWhileAway();
  timePasses(60);

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  waitForSessionWork();
  const uint64_t cycles = camEventThreadCycles();
  ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 3; }));  // the kept announcement handed out
  waitForSessionWork();
  const auto now = takeOne();
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  ASSERT_TRUE(waitFor([&] { return downloadsDone + downloadsFailed == downloadsStarted; }));
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{now.first, 1}}));
  EXPECT_EQ(tally(second, kNewObjectNotification).count(away.first), 0u) << "the picture taken while closed shown";
  expectSavedOnce(now.second, "the picture taken once the program was back");
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// A file on the device's card from before the session that tells no date (no EXIF: a sidecar, a picture of a kind the
// date reader does not read): the reconnect's look does not take it for a picture of this run, and a picture whose
// announcement was cut lands.
TEST_P(SinceBeganTest, AnUndatedFileTheCardHeldIsNotTakenForOneOfThisRun) {
  if (!body.byName) GTEST_SKIP() << "the stand-in dates every camera object";
  const std::string undated = std::string(GetParam().maker.name) == "Sony" ? "DSC09501.JPG" : "DSCF9501.JPG";
  ASSERT_TRUE(card()->addNamedFiles({undated}));
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  cutTheNextAnnouncement();
  const auto lost = takeOne();
  awaitTheCut();

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 2);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{lost.first, 1}}));
  EXPECT_EQ(tally(second, kNewObjectNotification).count(undated), 0u);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, SinceBeganTest, ::testing::ValuesIn(everyMakerEitherAnswer()),
                         makerAnswerName);

}  // namespace
