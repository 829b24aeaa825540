// The first seconds of a session and the last of one: what the card holds is listed when a session opens (before the
// first poll hands anything out) and at a quit while connected, so that what appears on the card in between is known
// by those listings, not by the body's clock, whatever that clock says. Each case for every maker, with the body's
// clock right or hours behind the computer's, a new user's settings and the offer of the stored session answered
// either way.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/link/test_read_timeout.h"
#include "session/card_ledger_file.h"
#include "session/session_data_safety_fixture.h"

// A named namespace: its printer is found by the test framework, and no other file of the program has one of the name.
namespace boundary_listing {

using namespace data_safety;

struct BoundaryCase {
  Maker maker;
  int64_t clockOffset;  // the body's clock minus the computer's, seconds
  Answer answer;
  bool pickUp = false;  // "LoadMissedImages"
};

void PrintTo(const BoundaryCase& c, std::ostream* out) {
  *out << c.maker.name << " clock " << c.clockOffset << " s " << answerName(c.answer) << (c.pickUp ? " pick-up" : "");
}

std::string boundaryCaseName(const ::testing::TestParamInfo<BoundaryCase>& info) {
  const int64_t hours = -info.param.clockOffset / 3600;
  return std::string(info.param.maker.name) + (hours == 0 ? "ClockRight" : "Clock" + std::to_string(hours) + "hBehind") +
         answerName(info.param.answer) + (info.param.pickUp ? "PickUpOn" : "");
}

class BoundaryTest : public DataSafetyBase, public ::testing::WithParamInterface<BoundaryCase> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }

  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
    defaults().setBool(GetParam().pickUp, "LoadMissedImages");
    std::static_pointer_cast<devicesim::GenericCamera>(body.camera)->setClockOffset(GetParam().clockOffset);
  }

  // The card formatted: nothing on it, its numbering begun again.
  void formatCard() {
    if (body.byName)
      card()->erase();
    else
      body.swapCard();
  }

  // `count` pictures taken on the body now, connected or not: their bytes by key. Announced, the body (for a card body
  // the device) keeps each announcement for the next poll; otherwise their announcements were lost on the way, as a
  // flaky link loses them.
  std::map<std::string, std::vector<uint8_t>> shootOnBody(int count, bool announced = true) {
    return shootOnBodyAgo(count, announced, 0);
  }
  // The same, taken `ago` seconds before now by the body's clock: while no program ran, moments the test does not wait
  // through.
  std::map<std::string, std::vector<uint8_t>> shootOnBodyAgo(int count, bool announced, int64_t ago) {
    auto clock = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    clock->setClockOffset(GetParam().clockOffset - ago);
    struct Back {
      std::shared_ptr<devicesim::GenericCamera> clock;
      int64_t offset;
      ~Back() { clock->setClockOffset(offset); }
    } back{clock, GetParam().clockOffset};
    std::map<std::string, std::vector<uint8_t>> taken;
    if (body.byName) {
      const std::string prefix = std::string(GetParam().maker.name) == "Sony" ? "DSC0" : "DSCF";
      for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(9600 + ++shot) + ".JPG";
        EXPECT_TRUE(card()->addJpeg(name, uint32_t(120 + 10 * shot) * 1024, 1, uint32_t(600 + shot), bodyNow()));
        if (announced) body.announce(uint32_t(card()->file(name)->bytes->size()), name);
        taken[name] = *card()->file(name)->bytes;
      }
      return taken;
    }
    if (!announced) {
      auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
      for (int i = 0; i < count; ++i) {
        ++shot;
        const uint32_t h = camera->addJpegObject(uint32_t(120 + 10 * shot) * 1024, 1,
                                                 "IMG_" + std::to_string(9600 + shot) + ".JPG", 0, uint32_t(600 + shot),
                                                 bodyNow());
        taken[std::to_string(h)] = *camera->object(h)->bytes;
      }
      return taken;
    }
    const std::vector<uint32_t> had = body.camera->handles();
    body.shootWhileAway(count);
    for (uint32_t h : body.camera->handles())
      if (std::find(had.begin(), had.end(), h) == had.end()) taken[std::to_string(h)] = *body.camera->object(h)->bytes;
    EXPECT_EQ(taken.size(), size_t(count));
    return taken;
  }

  // Each picture is in the save folder once, byte for byte.
  void expectEachSavedOnce(const std::map<std::string, std::vector<uint8_t>>& pictures) {
    const Files saved = saveFolderFiles();
    for (const auto& [key, bytes] : pictures) {
      size_t n = 0;
      for (const auto& [name, file] : saved) n += file == bytes;
      EXPECT_EQ(n, 1u) << key;
    }
  }

  // `pictures` land, each downloaded once as `log` saw it and saved once, byte for byte, among `total` files.
  void expectLandedOnce(const NotificationLog& log, const std::map<std::string, std::vector<uint8_t>>& pictures,
                        int total) {
    ASSERT_TRUE(waitFor([&] { return downloadsDone >= total; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    settle();
    std::map<std::string, int> once;
    for (const auto& [key, bytes] : pictures) once[key] = 1;
    EXPECT_EQ(tally(log, kDownloadImageInBackgroundNotification), once);
    expectEachSavedOnce(pictures);
    EXPECT_EQ(saveFolderFiles().size(), size_t(total));
  }

  // A session whose first picture landed; a picture taken on the body moments before the user quits while connected,
  // its announcement lost on the way (a flaky link); the program started again. The picture by key, with its bytes.
  std::map<std::string, std::vector<uint8_t>> shootJustBeforeAQuit() {
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
    startWithLandedPictures(first, 1);
    std::map<std::string, std::vector<uint8_t>> before = shootOnBody(1, false);
    CameraController::instance().endTether(true);
    restart();
    return before;
  }

  int shot = 0;
};

// --- the open of a session ---

using FreshCardTest = BoundaryTest;

// A freshly formatted card; the session opens, and the look at the card once the window is up has its listing cut
// (the link drops at it). Two pictures are taken while the program reconnects and one right after it is back, their
// announcements lost on the way: all three land once, whatever the body's clock says of their dates.
TEST_P(FreshCardTest, PicturesTakenAfterTheLookAtAFreshCardWasCutLandOnce) {
  formatCard();
  NotificationLog first({kSessionStartedNotification});
  startSession(first);
  waitForSessionWork();
  // From now on the next listing of the card is cut, and the link with it.
  auto cut = std::make_shared<std::atomic<int>>(0);
  const bool byName = body.byName;
  device.setFaultSource([cut, byName](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    const bool listing = byName ? e.command == 0xF0 : e.ptpOperation == 0x1007;
    if (e.answerBytes != 0 || !listing || cut->load() > 0) return std::nullopt;
    ++*cut;
    return devicesim::Fault::closeMidPacket(0);
  });
  openWindow();
  ASSERT_TRUE(waitFor([&] { return cut->load() == 1 && linkLosses() == 1; })) << "the look's listing was not cut";
  ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  std::map<std::string, std::vector<uint8_t>> taken = shootOnBody(2, false);

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  taken.merge(shootOnBody(1, false));
  openWindow();
  expectLandedOnce(second, taken, 3);
}

std::vector<BoundaryCase> freshCardCases() {
  std::vector<BoundaryCase> cases;
  for (const Maker& m : kMakers)
    for (int64_t offset : {int64_t{0}, int64_t{-3600}, int64_t{-5 * 3600}})
      for (Answer a : {Answer::LoadSession, Answer::Cancel}) cases.push_back({m, offset, a});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEveryClock, FreshCardTest, ::testing::ValuesIn(freshCardCases()), boundaryCaseName);

// --- the first moments ---

using FirstMomentsTest = BoundaryTest;

// The photographer shoots the moment the camera window can show (the session has started): one picture its body
// announces, one whose announcement the link loses; the device slow to answer the session's first setting. Both land
// once, whatever the body's clock says: the card was listed before, and neither was on it.
TEST_P(FirstMomentsTest, PicturesTakenAsTheWindowShowsLandOnce) {
  device.setFaultSource([](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.command != std::optional<uint8_t>(0xB2)) return std::nullopt;
    return devicesim::Fault::delayed(std::chrono::milliseconds(1500));
  });
  std::map<std::string, std::vector<uint8_t>> taken;
  std::mutex takenLock;
  const platform::ObserverToken shooter = platform::NotificationCenter::defaultCenter().addObserverForName(
      kSessionStartedNotification, nullptr, [&](const platform::Notification&) {
        std::lock_guard<std::mutex> lock(takenLock);
        taken.merge(shootOnBody(1));
        taken.merge(shootOnBody(1, false));
      });
  NotificationLog log({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  platform::NotificationCenter::defaultCenter().removeObserver(shooter);
  device.setFaultSource(nullptr);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 2; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, pending "
      << CameraController::instance().pendingObjects().size();
  settle();
  std::lock_guard<std::mutex> lock(takenLock);
  ASSERT_EQ(taken.size(), 2u);
  std::map<std::string, int> once;
  for (const auto& [key, bytes] : taken) once[key] = 1;
  EXPECT_EQ(tally(log, kDownloadImageInBackgroundNotification), once);
  expectEachSavedOnce(taken);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// When the body's announcement of a picture the card held as the tether opened comes, against the look at the card:
// as the look has listed the card and before it judges what it found, once it has judged and before its verdict is in
// the ledger, or once the look is over.
enum class AnnouncedWhile { LookListed, LookJudged, LookOver };

class AnnouncedAtOpeningTest : public BoundaryTest {
 protected:
  // A picture taken as the program connects, on the card when it is listed and announced by the device only once the
  // window is up (its record kept for a poll that comes as the look runs). The announcement is held after it was left
  // to the look and before it reads the picture's mark, while the look goes on as `when` says and its verdict is
  // taken in; then it goes on. The picture lands once: a look that judged it without its announcement took it for one
  // the body kept from before, left to the setting, which a new user has off.
  void announcedAsTheLookRuns(AnnouncedWhile when) {
    if (!body.byName) GTEST_SKIP() << "a camera object is announced as it is taken, never held back until the look";
    if (std::string(GetParam().maker.name) == "Sony" && GetParam().clockOffset != 0)
      GTEST_SKIP() << "a body that tells no clock, its clock hours off: nothing tells a picture taken as the program "
                      "connected from one it kept from long before, and the setting decides";
    const std::map<std::string, std::vector<uint8_t>> taken = shootOnBody(1, false);
    const std::string name = taken.begin()->first;
    NotificationLog log({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    LookHeldAt<&CameraController::announcementBeforeItsReads> announcement(kLimit);
    const auto announce = [&] { body.announce(uint32_t(taken.begin()->second.size()), name); };
    const auto lookOver = [] { return CameraController::instance().cardLookedAtNow(); };
    startSession(log);
    if (when == AnnouncedWhile::LookOver) {
      // Judged by what the look found: nothing to hold it for.
      announcement.letGo();
      openWindow();
      ASSERT_TRUE(waitFor(lookOver)) << "no look at the card";
      waitForSessionWork();
      announce();
    } else {
      std::optional<LookHeldAt<&CameraController::lookAfterListing>> listed;
      std::optional<LookHeldAt<&CameraController::lookBeforeTakenIn>> judged;
      if (when == AnnouncedWhile::LookListed)
        listed.emplace(kLimit);
      else
        judged.emplace(kLimit);
      openWindow();
      ASSERT_TRUE(waitFor([&] { return listed ? listed->holding() : judged->holding(); })) << "no look at the card";
      announce();
      ASSERT_TRUE(waitFor([&] { return announcement.holding(); })) << "the announcement was not left to the look";
      if (listed) listed->letGo();
      if (judged) judged->letGo();
      // The look's verdict in the ledger, the card known, while the announcement still waits.
      ASSERT_TRUE(waitFor(lookOver)) << "the look did not finish";
      EXPECT_TRUE(announcement.holding() && !announcement.gone());
    }
    announcement.letGo();
    ASSERT_TRUE(waitFor([&] { return announcement.gone(); }));
    expectLandedOnce(log, taken, 1);
  }
};

TEST_P(AnnouncedAtOpeningTest, APictureAnnouncedAsTheLookListedTheCardLandsOnce) {
  announcedAsTheLookRuns(AnnouncedWhile::LookListed);
}

TEST_P(AnnouncedAtOpeningTest, APictureAnnouncedAsTheLookJudgedTheCardLandsOnce) {
  announcedAsTheLookRuns(AnnouncedWhile::LookJudged);
}

TEST_P(AnnouncedAtOpeningTest, APictureAnnouncedOnceTheLookIsOverLandsOnce) {
  announcedAsTheLookRuns(AnnouncedWhile::LookOver);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEveryClock, AnnouncedAtOpeningTest, ::testing::ValuesIn(freshCardCases()),
                         boundaryCaseName);

INSTANTIATE_TEST_SUITE_P(EveryBodyEveryClock, FirstMomentsTest, ::testing::ValuesIn(freshCardCases()),
                         boundaryCaseName);

// --- a clean quit ---

using CleanQuitTest = BoundaryTest;

// The user quits while connected (the quit path of the application); the body takes two pictures while no program
// runs, the last moments before the program starts again. At the next start they are fetched only as
// "LoadMissedImages" says; a picture taken once the program is back lands either way.
TEST_P(CleanQuitTest, PicturesTakenWhileNoProgramRanAreLeftToTheSetting) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  CameraController::instance().endTether(true);
  restart();
  const std::map<std::string, std::vector<uint8_t>> away = shootOnBodyAgo(2, true, 60);

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  waitForSessionWork();
  const uint64_t cycles = camEventThreadCycles();
  ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 3; }));  // the kept announcements handed out
  waitForSessionWork();
  const std::map<std::string, std::vector<uint8_t>> now = shootOnBody(1);
  const int expected = 2 + (GetParam().pickUp ? 2 : 0);
  ASSERT_TRUE(waitFor([&] {
    return downloadsDone >= expected && tally(second, kDownloadImageInBackgroundNotification).count(now.begin()->first);
  })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  std::map<std::string, int> fetched;
  for (const auto& [key, bytes] : now) fetched[key] = 1;
  if (GetParam().pickUp)
    for (const auto& [key, bytes] : away) fetched[key] = 1;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), fetched);
  EXPECT_EQ(saveFolderFiles().size(), size_t(expected));
  expectEachSavedOnce(now);
  if (GetParam().pickUp) expectEachSavedOnce(away);
  else
    for (const auto& [key, bytes] : away)
      EXPECT_EQ(tally(second, kNewObjectNotification).count(key), 0u) << key << " shown though taken while closed";
}

// A picture taken on the body moments before the quit, its announcement lost on the way (a flaky link), and one taken
// after the quit, while no program runs, announced or not: the listing at the quit tells them apart. At the next start
// the first lands, whatever the setting; the second only as "LoadMissedImages" says.
TEST_P(CleanQuitTest, APictureTakenJustBeforeTheQuitLandsAndOneTakenAfterIsLeftToTheSetting) {
  const std::map<std::string, std::vector<uint8_t>> before = shootJustBeforeAQuit();
  const std::map<std::string, std::vector<uint8_t>> after = shootOnBodyAgo(1, false, 60);

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  const int expected = 2 + (GetParam().pickUp ? 1 : 0);
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= expected; }))
      << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  std::map<std::string, int> fetched{{before.begin()->first, 1}};
  if (GetParam().pickUp) fetched[after.begin()->first] = 1;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), fetched);
  expectEachSavedOnce(before);
  if (GetParam().pickUp) expectEachSavedOnce(after);
  EXPECT_EQ(saveFolderFiles().size(), size_t(expected));
}

std::vector<BoundaryCase> cleanQuitCases() {
  std::vector<BoundaryCase> cases;
  for (const Maker& m : kMakers)
    for (int64_t offset : {int64_t{0}, int64_t{-3600}, int64_t{-5 * 3600}}) {
      cases.push_back({m, offset, Answer::Cancel, false});
      cases.push_back({m, offset, Answer::LoadSession, false});
      cases.push_back({m, offset, Answer::LoadSession, true});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEveryClock, CleanQuitTest, ::testing::ValuesIn(cleanQuitCases()), boundaryCaseName);

// --- a look that its link leaves ---

// Every maker, the body's clock right, the offer answered either way, "LoadMissedImages" off.
std::vector<BoundaryCase> everyBodyNoPickUpCases() {
  std::vector<BoundaryCase> cases;
  for (const Maker& m : kMakers)
    for (Answer a : {Answer::Cancel, Answer::LoadSession}) cases.push_back({m, 0, a, false});
  return cases;
}

using LookLinkLostTest = BoundaryTest;

// A picture taken on the body moments before a quit, its announcement lost on the way; before the next start the
// body's clock is set an hour forward (another time zone), so that its date falls before the new session. The next
// start's look judges it taken while tethered by the listing at the quit, and the link goes before that judgement is
// taken into the ledger: the look after the reconnect judges the card by the same listings, and the picture lands.
TEST_P(LookLinkLostTest, APictureTakenJustBeforeTheQuitLandsWhenTheNextStartsLookLosesItsLink) {
  const std::map<std::string, std::vector<uint8_t>> before = shootJustBeforeAQuit();
  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  camera->setClockOffset(camera->clockOffset() + 3600);
  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  {
    LookHeldAt<&CameraController::lookBeforeTakenIn> held(kLimit);
    NotificationLog second({kSessionStartedNotification});
    reconnect(second, 2);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return held.holding(); })) << "no look at the card";
    dropLink();
    held.letGo();
    ASSERT_TRUE(waitFor([&] { return held.gone(); }));
  }
  reconnect(third, 3);
  openWindow();
  expectLandedOnce(third, before, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryBody, LookLinkLostTest, ::testing::ValuesIn(everyBodyNoPickUpCases()), boundaryCaseName);

// --- a session whose card was not listed as it opened ---

using UnlistedOpenTest = BoundaryTest;

// The card's listing as the session opens is refused (a busy device): only the look once the window is up tells what
// the card held. A picture taken while that look runs, after its listing, dated before the session began (the body's
// clock set an hour back since), waits for the look's verdict: not on the card the look listed, it was taken since,
// and lands.
TEST_P(UnlistedOpenTest, APictureTakenWhileTheLookRunsLandsThoughDatedBeforeTheSession) {
  if (std::string(GetParam().maker.name) == "Sony") GTEST_SKIP() << "the body tells no clock: its pictures are shown at once";
  const bool byName = body.byName;
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  device.setFaultSource([refusing, byName](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    const bool listing = byName ? e.command == 0xF0 : e.ptpOperation == 0x1007;
    if (e.answerBytes != 0 || !listing || !refusing->load()) return std::nullopt;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  waitForSessionWork();
  refusing->store(false);
  device.setFaultSource(nullptr);
  auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
  camera->setClockOffset(camera->clockOffset() - 3600);
  std::map<std::string, std::vector<uint8_t>> taken;
  {
    LookHeldAt<&CameraController::lookAfterListing> held(kLimit);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return held.holding(); })) << "no look at the card";
    taken = shootOnBody(1);
    const uint64_t cycles = camEventThreadCycles();
    ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 3; }));  // its announcement handed out
    held.letGo();
    ASSERT_TRUE(waitFor([&] { return held.gone(); }));
  }
  expectLandedOnce(log, taken, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryBody, UnlistedOpenTest, ::testing::ValuesIn(everyBodyNoPickUpCases()), boundaryCaseName);

// A quit while the device has stopped answering (its listing of the card never comes): the quit waits a read time-out
// for it at most, and the tether ends all the same.
TEST_P(DataSafetyTest, AQuitWaitsForTheCardsListingAReadTimeOutAtMost) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  const bool byName = body.byName;
  // A read time-out short on the clock, so that the test waits for it a moment; the listing's answer would come long
  // after it.
  constexpr std::chrono::milliseconds readTimeOut{2000};
  linkSetReadTimeout(linkNominalWaitFor(readTimeOut));
  device.setFaultSource([byName, readTimeOut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    const bool listing = byName ? e.command == 0xF0 : e.ptpOperation == 0x1007;
    if (e.answerBytes != 0 || !listing) return std::nullopt;
    return devicesim::Fault::delayed(readTimeOut * 4);
  });
  const auto began = std::chrono::steady_clock::now();
  CameraController::instance().endTether(true);
  const auto took = std::chrono::steady_clock::now() - began;
  // A poll under way may hold the link for a read time-out before the listing's own.
  EXPECT_LT(took, readTimeOut * 3);
  // On disk, as the next run reads it: the tether ended cleanly, with no listing taken for the card's.
  const auto cameras = readCardLedger(cardLedgerPath(sessionFilePath()));
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_FALSE(cameras.begin()->second.open);
  EXPECT_EQ(cameras.begin()->second.gap, CardLedger::TetherEnd::Clean);
  EXPECT_FALSE(cameras.begin()->second.heldAtEnd) << "a listing that never came taken for the card's";
  device.setFaultSource(nullptr);
  linkUseTestReadTimeout();
}

}  // namespace boundary_listing
