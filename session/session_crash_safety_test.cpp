// The program ends without a word (a crash, a kill, a power cut, a logout's SIGTERM): what the body took while the
// program still ran tethered to it lands at the next start, however long it had been reconnecting; what the body took
// after the program died is a missed picture, fetched only with "LoadMissedImages". The tether's sign of life on disk
// tells the one from the other within seconds. Minutes pass at once: the computer's clock as the program reads it and
// the stand-in body's move on together.
#include <filesystem>

#include "session/card_ledger_file.h"
#include "session/session_data_safety_fixture.h"
#include "session/tether_liveness.h"

namespace {

using namespace data_safety;

// What the crash tests share: time that passes, the ledger's sign of life, the program's end without a word.
class CrashBase : public DataSafetyBase {
 protected:
  void TearDown() override {
    DataSafetyBase::TearDown();
    tether_liveness::testSkewSeconds() = 0;
  }

  // `seconds` pass, for the program and for the body alike.
  void timePasses(int64_t seconds) {
    tether_liveness::testSkewSeconds() += seconds;
    auto camera = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    ASSERT_TRUE(camera);
    camera->setClockOffset(camera->clockOffset() + seconds);
  }
  // The latest sign of life of any tether the ledger file holds (host seconds; 0 none).
  int64_t lastSignOfLifeOnDisk() const {
    int64_t latest = 0;
    for (const auto& [camera, c] : readCardLedger(cardLedgerPath(sessionFilePath())))
      latest = std::max(latest, c.lastSeenAt);
    return latest;
  }
  int64_t hostNow() const {
    return std::chrono::floor<std::chrono::seconds>(tether_liveness::now().time_since_epoch()).count();
  }
  // The program dies with the link down: nothing more of it is written; the next start opens the cache anew.
  void dieWhileTheLinkIsDown() {
    objCacheReset();
    objCacheOpen(cache, save);
    objCacheSetSaveFolder(save);
    CameraController::resetClassWideState();
  }
  // A picture taken on the body while the link is down (its key and bytes): the body (for a card body, the device)
  // keeps its announcement for the next poll.
  std::pair<std::string, std::vector<uint8_t>> takeOneWhileAway(int n) {
    if (body.byName) {
      const std::string name = (std::string(maker().name) == "Sony" ? "DSC0" : "DSCF") + std::to_string(9800 + n) + ".JPG";
      EXPECT_TRUE(card()->addJpeg(name, uint32_t(130 + 10 * n) * 1024, 1, uint32_t(800 + n), bodyNow()));
      body.announce(uint32_t(card()->file(name)->bytes->size()), name);
      return {name, *card()->file(name)->bytes};
    }
    const std::vector<uint32_t> had = body.camera->handles();
    shootAway(1);
    for (uint32_t h : body.camera->handles())
      if (std::find(had.begin(), had.end(), h) == had.end()) return {std::to_string(h), *body.camera->object(h)->bytes};
    ADD_FAILURE() << "no new object";
    return {};
  }
  // A picture taken on a body that keeps it among its objects until the device copies it onto its card (its name
  // there, and bytes).
  std::pair<std::string, std::vector<uint8_t>> takeOneOnTheBody() {
    auto fuji = std::dynamic_pointer_cast<devicesim::FujiCamera>(device.camera());
    if (!fuji) {
      ADD_FAILURE() << "not a body that keeps its pictures";
      return {};
    }
    const std::vector<uint32_t> had = fuji->handles();
    fuji->shootOnCamera(1);
    for (uint32_t h : fuji->handles())
      if (std::find(had.begin(), had.end(), h) == had.end()) return {fuji->object(h)->name, *fuji->object(h)->bytes};
    ADD_FAILURE() << "no new object";
    return {};
  }
  size_t savedTimes(const std::vector<uint8_t>& bytes) const {
    size_t n = 0;
    for (const auto& [name, file] : saveFolderFiles()) n += file == bytes;
    return n;
  }
};

// --- a picture taken while the program reconnected, long, before it died ---

class DiesWhileReconnectingTest : public CrashBase, public ::testing::WithParamInterface<MakerAnswer> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  void SetUp() override {
    CrashBase::SetUp();
    newUsersSettings(GetParam().answer);
  }
};

// The link drops; the program reconnects for eleven minutes, and the body takes a picture meanwhile; the program then
// dies. At the next start (a new user's settings: no missed pictures) the picture lands, once: it was taken while the
// program was tethered to the body.
TEST_P(DiesWhileReconnectingTest, APictureTakenLongIntoAReconnectLandsAtTheNextStart) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  dropLink();
  timePasses(11 * 60);
  const auto taken = takeOneWhileAway(1);
  // The tether's sign of life reaches the disk while the program reconnects.
  const int64_t tookAt = hostNow();
  EXPECT_TRUE(waitFor([&] { return lastSignOfLifeOnDisk() >= tookAt; }))
      << "last sign of life " << lastSignOfLifeOnDisk() << ", taken at " << tookAt;
  dieWhileTheLinkIsDown();
  timePasses(60);

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnectAndAwait(second, 2, 2);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{taken.first, 1}}));
  EXPECT_EQ(savedTimes(taken.second), 1u);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, DiesWhileReconnectingTest, ::testing::ValuesIn(everyMakerEitherAnswer()),
                         makerAnswerName);

// --- a picture shown: news of the body on disk ---

class ShownPictureTest : public CrashBase, public ::testing::WithParamInterface<Maker> {
 protected:
  const Maker& maker() const override { return GetParam(); }
};

// A picture shown is the tether's sign of life on disk at once, whenever the beat comes (late on a loaded computer, or
// not before a kill): after a kill, what the body took up to the last picture shown is known as taken while tethered.
TEST_P(ShownPictureTest, APictureShownIsTheTethersSignOfLifeOnDiskWhateverTheBeat) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  tetherHeartbeat().stop();
  waitForSessionWork();
  timePasses(30);
  const int64_t shownAt = hostNow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " " << downloadsFailed;
  waitForSessionWork();
  EXPECT_GE(lastSignOfLifeOnDisk(), shownAt);
}

INSTANTIATE_TEST_SUITE_P(EveryBody, ShownPictureTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

// --- a picture taken after the program died ---

struct AfterDeathCase {
  Maker maker;
  bool pickUp;  // "LoadMissedImages"
  // From the program's death to the picture, and from the picture to the start (seconds).
  int64_t takenAfter = 120;
  int64_t startedAfter = 60;
  // How late the body's last picture before the death was announced (seconds; card bodies only). A body that tells no
  // clock is known by its announced pictures alone, and a late announcement (a loaded computer) puts its clock
  // behind by as much: the picture taken while no program ran then looks, by its date alone, as if it were taken in
  // the session that began moments after it.
  int64_t announcedLate = 0;
  const char* name = "";
  // Taken on a body that keeps it among its objects until the device copies it onto its card (at the program's next
  // poll or listing after the start), not on the card itself.
  bool keptInTheBody = false;
  // Nothing tells the picture from one taken as the session began (its date within how far the clock as estimated
  // lags): fetched whatever the setting, a second copy rather than a lost picture.
  bool fetchedAnyway = false;
};

class TakenAfterDeathTest : public CrashBase, public ::testing::WithParamInterface<AfterDeathCase> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  void SetUp() override {
    CrashBase::SetUp();
    defaults().setBool(false, "AutoReloadSession");
    defaults().setBool(GetParam().pickUp, "LoadMissedImages");
    // The offer of the stored session, should one come, is left unanswered: nothing may wait for it.
    presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title != "Load Session") alert.okAction(alert.oOkButton);
    };
  }
};

// The program dies while connected (a kill: no word on disk but its tether's last sign of life); two minutes later
// the body takes a picture, and the program starts again a minute after that. The picture was taken while no program
// ran: it is fetched only with "LoadMissedImages". A picture taken once the program is back lands either way. So too
// when the picture is taken seconds after the death and the program starts seconds after it, on a body whose clock is
// only known from a picture announced late, as long as its date on that clock, behind by how late the announcement
// came, is still before the session began; within that lag nothing tells it from a picture taken as the start ran,
// and it is fetched.
TEST_P(TakenAfterDeathTest, APictureTakenAfterTheProgramDiedIsLeftToTheSetting) {
  const AfterDeathCase& param = GetParam();
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  int landedBefore = 1;
  if (param.announcedLate != 0) {
    // A picture whose announcement comes late: the body's clock, as its pictures tell it, falls behind by as much.
    const std::string name = std::string(maker().name) == "Sony" ? "DSC09700.JPG" : "DSCF9700.JPG";
    ASSERT_TRUE(card()->addJpeg(name, 150 * 1024, 1, 700, bodyNow()));
    timePasses(param.announcedLate);
    body.announce(uint32_t(card()->file(name)->bytes->size()), name);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " " << downloadsFailed;
    waitForSessionWork();
    landedBefore = 2;
  }
  dropLink();
  dieWhileTheLinkIsDown();
  timePasses(param.takenAfter);
  const auto away = param.keptInTheBody ? takeOneOnTheBody() : takeOneWhileAway(1);
  timePasses(param.startedAfter);

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnect(second, 2);
  openWindow();
  const uint64_t cycles = camEventThreadCycles();
  ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 3; }));
  waitForSessionWork();
  body.shoot(1);
  const bool wanted = param.pickUp || param.fetchedAnyway;
  const int expected = landedBefore + (wanted ? 2 : 1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == expected; })) << downloadsDone << " done, " << downloadsFailed
                                                                  << " failed";
  waitForSessionWork();
  ASSERT_TRUE(waitFor([&] { return downloadsDone + downloadsFailed == downloadsStarted; }));
  waitForSessionWork();
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification).count(away.first), wanted ? 1u : 0u);
  EXPECT_EQ(savedTimes(away.second), wanted ? 1u : 0u);
  EXPECT_EQ(saveFolderFiles().size(), size_t(expected));
  if (!wanted) EXPECT_EQ(tally(second, kNewObjectNotification).count(away.first), 0u);
}

std::vector<AfterDeathCase> afterDeathCases() {
  std::vector<AfterDeathCase> cases;
  for (bool on : {false, true}) {
    for (const Maker& m : kMakers) cases.push_back({m, on});
    // Killed mid-shoot on a loaded computer: the last picture's announcement 3 s late, a picture taken 10 s after
    // the death (past the tether's last sign of life and its period), the session begun 7 s after it (the program
    // started 4 s after it, its start on a loaded machine): more than the lag and the clock's grain of seconds.
    for (const Maker& m : kCardMakers) cases.push_back({m, on, 10, 7, 3, "LateAnnouncementStartMomentsAfter"});
    // The session begun a second after it: within the lag, which nothing tells from a picture taken as it began.
    AfterDeathCase withinTheLag{kCardMakers[0], on, 10, 1, 3, "LateAnnouncementStartWithinTheLag"};
    withinTheLag.fetchedAnyway = true;
    cases.push_back(withinTheLag);
    // Kept in the body until the device copies it, once the program is back: the card did not list it as the tether
    // opened, and the body's pictures awaiting their copy tell it was there.
    cases.push_back({kCardMakers[1], on, 10, 4, 0, "KeptInTheBody", true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherSetting, TakenAfterDeathTest, ::testing::ValuesIn(afterDeathCases()),
                         [](const ::testing::TestParamInfo<AfterDeathCase>& info) {
                           return std::string(info.param.maker.name) + info.param.name +
                                  (info.param.pickUp ? "On" : "Off");
                         });

}  // namespace
