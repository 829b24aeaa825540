// "LoadMissedImages" does what it says: pictures the body took while no program was connected to it (the device
// kept their announcements, and hands them out at the first poll) are fetched only with it on; with it off (a new
// user's setting) they stay on the card, untouched. Pictures taken since the session began are fetched either way.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

struct MissedCase {
  Maker maker;
  bool pickUp;  // "LoadMissedImages"
};


class MissedSettingTest : public DataSafetyBase, public ::testing::WithParamInterface<MissedCase> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }

  void SetUp() override {
    DataSafetyBase::SetUp();
    defaults().setBool(false, "AutoReloadSession");
    defaults().setBool(GetParam().pickUp, "LoadMissedImages");
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    // The offer of the stored session, should one come, is left unanswered: nothing may wait for it.
    presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title != "Load Session") alert.okAction(alert.oOkButton);
    };
  }

  // Two pictures taken on the body two minutes before the program connects (the device keeps their announcements):
  // their bytes by key.
  std::map<std::string, std::vector<uint8_t>> takeTwoWhileAway() {
    std::map<std::string, std::vector<uint8_t>> taken;
    auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    const int64_t then = camera->clockNow() - 120;
    if (body.byName) {
      for (int i = 0; i < 2; ++i) {
        const std::string name = (std::string(GetParam().maker.name) == "Sony" ? "DSC0" : "DSCF") +
                                 std::to_string(9300 + i) + ".JPG";
        EXPECT_TRUE(card()->addJpeg(name, uint32_t(120 + 10 * i) * 1024, 1, uint32_t(300 + i), then + i));
        body.announce(uint32_t(card()->file(name)->bytes->size()), name);
        taken[name] = *card()->file(name)->bytes;
      }
      return taken;
    }
    // The body's clock two minutes back for the shots, as if they were taken then.
    const int64_t offset = camera->clockOffset();
    camera->setClockOffset(offset - 120);
    const std::vector<uint32_t> had = camera->handles();
    body.shoot(2);
    camera->setClockOffset(offset);
    for (uint32_t h : camera->handles())
      if (std::find(had.begin(), had.end(), h) == had.end()) taken[std::to_string(h)] = *camera->object(h)->bytes;
    EXPECT_EQ(taken.size(), 2u);
    return taken;
  }
};

// The program starts (a new run) after two pictures were taken on the body: with the setting on both land once,
// byte for byte; with it off nothing of them is announced or downloaded. A picture taken once the session began
// lands either way.
TEST_P(MissedSettingTest, PicturesTakenWhileNoProgramWasConnectedAreFetchedOnlyAsTheSettingSays) {
  const auto away = takeTwoWhileAway();
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  // The first polls hand out the kept announcements.
  const uint64_t cycles = camEventThreadCycles();
  ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 3; }));
  waitForSessionWork();
  const auto now = [&] {
    auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    if (!body.byName) {
      const std::vector<uint32_t> had = camera->handles();
      body.shoot(1);
      for (uint32_t h : camera->handles())
        if (std::find(had.begin(), had.end(), h) == had.end()) return std::to_string(h);
      return std::string();
    }
    const std::string name = std::string(GetParam().maker.name) == "Sony" ? "DSC09399.JPG" : "DSCF9399.JPG";
    EXPECT_TRUE(card()->addJpeg(name, 140 * 1024, 1, 399, camera->clockNow()));
    body.announce(uint32_t(card()->file(name)->bytes->size()), name);
    return name;
  }();
  const int expected = GetParam().pickUp ? 3 : 1;
  ASSERT_TRUE(waitFor([&] { return downloadsDone == expected; })) << downloadsDone << " done, " << downloadsFailed
                                                                  << " failed";
  waitForSessionWork();
  ASSERT_TRUE(waitFor([&] { return downloadsDone + downloadsFailed == downloadsStarted; }));
  std::map<std::string, int> fetched{{now, 1}};
  if (GetParam().pickUp)
    for (const auto& [key, bytes] : away) fetched[key] = 1;
  EXPECT_EQ(tally(log, kDownloadImageInBackgroundNotification), fetched);
  EXPECT_EQ(saveFolderFiles().size(), size_t(expected));
  if (!GetParam().pickUp)
    for (const auto& [key, bytes] : away) EXPECT_EQ(tally(log, kNewObjectNotification).count(key), 0u) << key;
}

std::vector<MissedCase> missedCases() {
  std::vector<MissedCase> cases;
  // A body whose clock the program can read: Sony bodies tell none, and what they announce is fetched.
  for (const Maker& m : kMakers)
    if (std::string(m.name) != "Sony")
      for (bool on : {false, true}) cases.push_back({m, on});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ClockedBodiesEitherSetting, MissedSettingTest, ::testing::ValuesIn(missedCases()),
                         [](const ::testing::TestParamInfo<MissedCase>& info) {
                           return std::string(info.param.maker.name) + (info.param.pickUp ? "On" : "Off");
                         });

}  // namespace
