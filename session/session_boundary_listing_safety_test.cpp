// The first seconds of a session and the last of one: what the card holds is listed when a session opens (before the
// first poll hands anything out) and at a quit while connected, so that what appears on the card in between is known
// by those listings, not by the body's clock, whatever that clock says. Each case for every maker, with the body's
// clock right or hours behind the computer's, a new user's settings and the offer of the stored session answered
// either way.
#include <mutex>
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
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 3; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, pending "
      << CameraController::instance().pendingObjects().size();
  settle();
  std::map<std::string, int> once;
  for (const auto& [key, bytes] : taken) once[key] = 1;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), once);
  expectEachSavedOnce(taken);
  EXPECT_EQ(saveFolderFiles().size(), 3u);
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
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  const std::map<std::string, std::vector<uint8_t>> before = shootOnBody(1, false);
  CameraController::instance().endTether(true);
  restart();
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
