// A reload raced against the event gate announces each picture once.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- a reload raced against the gate ---

enum class Gate { BeforeTheReload, DuringTheReload, AfterTheReload };

class ReloadRaceTest : public DataSafetyBase, public ::testing::WithParamInterface<std::tuple<Maker, Gate>> {
 protected:
  const Maker& maker() const override { return std::get<0>(GetParam()); }

  // Pictures taken while the link was down arrive twice over: their object-added events wait behind the gate, and
  // the reload finds them missing from the session. The link drops after the session's first picture, two are taken
  // (away, or once the link is back and before any window is ready), and the gate opens before, during or after the
  // reload; `log` sees the second session from its start.
  void raceTheReloadAgainstTheGate(NotificationLog& log) {
    const Gate gate = std::get<1>(GetParam());
    dropLink();
    shootAway(2);
    reconnect(log);
    if (!body.shootWhileAway) {
      // Taken now, before any window is ready: announced only once the gate opens.
      body.shoot(2);
      ASSERT_TRUE(waitFor([&] { return card()->names().size() == 3; }));
    }
    {
      // The event thread has looked at the camera since the pictures were taken (away or now), and holds what it
      // found behind the gate: a listing held open below would otherwise hold its look up, and the pump would find
      // nothing to take while the listing waits.
      const uint64_t cycles = camEventThreadCycles();
      ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 2; }));
    }
    switch (gate) {
      case Gate::BeforeTheReload:
        // The window's thumbnails of what the gate lets through arrive only after the reload.
        fetchThumbnails = false;
        platform::mainQueue().sync([] { startCameraEventDispatch(); });
        ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) == 2; }));
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        waitForSessionWork();
        for (const PtpObjectInfoStruct& r : records(log, kNewObjectNotification))
          platform::mainQueue().sync([r] { CameraController::instance().downloadThumbnail(r, false); });
        break;
      case Gate::DuringTheReload: {
        body.camera->holdNext(0x1007);  // the reload's listing of the camera's objects
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        ASSERT_TRUE(waitFor([&] { return body.camera->holding(); }));
        std::atomic<bool> opened{false};
        platform::globalQueue().async([&opened] {
          startCameraEventDispatch();
          opened = true;
        });
        // The pump takes the first (a Nikon body's is then asked for its orientation, which waits for the device);
        // the reload and the pump then race for the other.
        const bool claimed = waitFor([] { return !CameraController::instance().pendingObjects().empty(); });
        body.camera->releaseHeld();
        ASSERT_TRUE(claimed);
        ASSERT_TRUE(waitFor([&] { return opened.load(); }));
        break;
      }
      case Gate::AfterTheReload:
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        waitForSessionWork();
        platform::mainQueue().sync([] { startCameraEventDispatch(); });
        break;
    }
  }

  // What the race set going has ended: the session's work, the event thread's look at what the gate let through,
  // and the thumbnails asked for.
  void awaitTheRaceSettled() {
    waitForSessionWork();
    const uint64_t cycles = camEventThreadCycles();
    ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 2; }));
    ASSERT_TRUE(waitFor([] { return CameraController::instance().thumbnailDownloadsInFlight() == 0; }));
    drainMainQueue();
  }
};

// Whichever comes first announces each picture; nothing shows, or downloads, one twice, whenever the gate opens.
TEST_P(ReloadRaceTest, AReloadRacedAgainstTheGateAnnouncesEachObjectOnce) {
  if (std::get<1>(GetParam()) == Gate::DuringTheReload && body.byName)
    GTEST_SKIP() << "the card's listing cannot be held open";
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }));
  const PtpObjectInfoStruct stored = records(first, kNewObjectNotification).at(0);

  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                       kDownloadImageInBackgroundNotification});
  ASSERT_NO_FATAL_FAILURE(raceTheReloadAgainstTheGate(log));
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; })) << downloadsDone << " " << downloadsFailed;
  ASSERT_NO_FATAL_FAILURE(awaitTheRaceSettled());

  const std::map<std::string, int> shown = tally(log, kThumbnailDownloadedNotification);
  const std::map<std::string, int> downloads = tally(log, kDownloadImageInBackgroundNotification);
  EXPECT_EQ(shown.size(), 3u);
  for (const auto& [key, n] : shown) EXPECT_EQ(n, 1) << key;
  EXPECT_EQ(downloads.size(), 2u);
  for (const auto& [key, n] : downloads) EXPECT_EQ(n, 1) << key;
  EXPECT_EQ(downloads.count(keyOf(stored)), 0u);
  for (const auto& [key, n] : tally(log, kNewObjectNotification)) EXPECT_EQ(n, 1) << key;
  EXPECT_EQ(saveFolderFiles().size(), 3u);
  EXPECT_EQ(downloadsDone, 3);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// The same without images wanted: a picture the reload showed is in the session, never downloaded, and the record
// the cache keeps of it has to tell it from another picture under its handle or name. Its announcement, let
// through by the gate after the reload, found a record without the first bytes' mark its claim had read: taken
// for another picture, it was shown a second time.
TEST_P(ReloadRaceTest, PicturesShownWithoutTheirImagesAreShownOnce) {
  if (std::get<1>(GetParam()) == Gate::DuringTheReload && body.byName)
    GTEST_SKIP() << "the card's listing cannot be held open";
  defaults().setInteger(0, "AutoViewImages");
  NotificationLog first({kSessionStartedNotification, kThumbnailDownloadedNotification});
  startSession(first);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  waitForSessionWork();

  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                       kDownloadImageInBackgroundNotification});
  ASSERT_NO_FATAL_FAILURE(raceTheReloadAgainstTheGate(log));
  ASSERT_TRUE(waitFor([&] { return log.count(kThumbnailDownloadedNotification) >= 3; }));
  ASSERT_NO_FATAL_FAILURE(awaitTheRaceSettled());

  const std::map<std::string, int> shown = tally(log, kThumbnailDownloadedNotification);
  EXPECT_EQ(shown.size(), 3u);
  for (const auto& [key, n] : shown) EXPECT_EQ(n, 1) << key;
  for (const auto& [key, n] : tally(log, kNewObjectNotification)) EXPECT_EQ(n, 1) << key;
  EXPECT_EQ(log.count(kDownloadImageInBackgroundNotification), 0u);
  EXPECT_TRUE(saveFolderFiles().empty());
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

std::string raceName(const ::testing::TestParamInfo<std::tuple<Maker, Gate>>& info) {
  const char* gate = "GateAfterTheReload";
  if (std::get<1>(info.param) == Gate::BeforeTheReload) gate = "GateBeforeTheReload";
  if (std::get<1>(info.param) == Gate::DuringTheReload) gate = "GateDuringTheReload";
  return std::string(std::get<0>(info.param).name) + "_" + gate;
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, ReloadRaceTest,
                         ::testing::Combine(::testing::ValuesIn(kMakers),
                                            ::testing::Values(Gate::BeforeTheReload, Gate::DuringTheReload,
                                                              Gate::AfterTheReload)),
                         raceName);


}  // namespace
