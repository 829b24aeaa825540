// A reload raced against the event gate announces each picture once.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- a claim held between its two looks ---

// The first claim of a chosen object that reaches the claim's seam (after its look at the cache and the device,
// before its look at what was shown meanwhile) waits there until it is let go; every other claim passes.
class ClaimHeldBetweenLooks {
 public:
  ClaimHeldBetweenLooks(std::function<bool(const PtpObjectInfoStruct&)> chosen, std::chrono::milliseconds limit)
      : chosen_(std::move(chosen)), limit_(limit), released_(release_.get_future().share()) {
    seam().current.store(this);
    CameraController::claimBetweenLooks.store(&pause);
  }
  // Let go, and gone once no claim is inside the seam any more.
  ~ClaimHeldBetweenLooks() {
    letGo();
    CameraController::claimBetweenLooks.store(nullptr);
    seam().current.store(nullptr);
    platform::runMainUntil([] { return seam().inside.load() == 0; }, limit_);
  }
  bool holding() const { return holding_.load(); }
  PtpObjectInfoStruct record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
  }
  void letGo() {
    if (!letGo_.exchange(true)) release_.set_value();
  }

 private:
  // Counted in before the holder is read: a holder is never gone while a claim uses it.
  struct Seam {
    std::atomic<ClaimHeldBetweenLooks*> current{nullptr};
    std::atomic<int> inside{0};
  };
  static Seam& seam() {
    static Seam shared;
    return shared;
  }
  static void pause(const PtpObjectInfoStruct& record) {
    ++seam().inside;
    ClaimHeldBetweenLooks* self = seam().current.load();
    if (self != nullptr && self->chosen_(record) && !self->taken_.exchange(true)) {
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->record_ = record;
      }
      self->holding_ = true;
      // Bounded: a test that fails before it lets go ends all the same.
      self->released_.wait_for(self->limit_);
    }
    --seam().inside;
  }

  const std::function<bool(const PtpObjectInfoStruct&)> chosen_;
  const std::chrono::milliseconds limit_;
  std::promise<void> release_;
  std::shared_future<void> released_;
  std::atomic<bool> letGo_{false}, taken_{false}, holding_{false};
  mutable std::mutex mutex_;
  PtpObjectInfoStruct record_{};
};

// --- a reload raced against the gate ---

// The last: the gate opens first, and the pump's claim of a picture is held between its looks while the reload
// shows that picture.
enum class Gate { BeforeTheReload, DuringTheReload, AfterTheReload, BeforeTheReloadWithAClaimHeld };

class ReloadRaceTest : public DataSafetyBase, public ::testing::WithParamInterface<std::tuple<Maker, Gate>> {
 protected:
  const Maker& maker() const override { return std::get<0>(GetParam()); }

  // Pictures taken while the link was down arrive twice over: their object-added events wait behind the gate, and
  // the reload finds them missing from the session. The link drops after the session's first picture, two are taken
  // (away, or once the link is back and before any window is ready), and the gate opens before, during or after the
  // reload, or before it with the pump's claim of a picture held between its two looks while the reload shows that
  // picture; `log` sees the second session from its start.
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
        // The reload is under way (a reconnect's waits for the look at the card, which the gate's opening starts)
        // when the gate opens: the pump, the look and the reload then race for each picture.
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        ASSERT_TRUE(waitFor([] { return CameraController::sessionWorkInFlight() > 0; }));
        std::atomic<bool> opened{false};
        platform::globalQueue().async([&opened] {
          startCameraEventDispatch();
          opened = true;
        });
        ASSERT_TRUE(waitFor([] { return !CameraController::instance().pendingObjects().empty(); }));
        ASSERT_TRUE(waitFor([&] { return opened.load(); }));
        break;
      }
      case Gate::AfterTheReload:
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        waitForSessionWork();
        platform::mainQueue().sync([] { startCameraEventDispatch(); });
        break;
      case Gate::BeforeTheReloadWithAClaimHeld: {
        // The pump claims a picture taken away; its claim stops after reading the cache and the device, while the
        // reload finds the picture missing from the session, claims it, shows it, and (images wanted) fetches it.
        // Let go, the claim finds it shown in this connection and yields: it is no new picture to announce, and
        // the cache, read before the reload stored it, knew nothing of it. The claim held is the first of a picture
        // the cache does not know yet.
        ClaimHeldBetweenLooks held(
            [](const PtpObjectInfoStruct& r) {
              PtpObjectInfoStruct known{};
              return !objCacheCopyObjectInfo(&r, &known);
            },
            kLimit);
        // The gate's opening lets the pump take what waited behind it on the thread that opens it: a worker here,
        // as the main thread starts the reload meanwhile.
        auto opened = std::make_shared<std::atomic<bool>>(false);
        platform::globalQueue().async([opened] {
          startCameraEventDispatch();
          *opened = true;
        });
        ASSERT_TRUE(waitFor([&] { return held.holding(); }));
        const std::string key = keyOf(held.record());
        platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
        const bool shownByTheReload = waitFor([&] {
          const std::vector<PtpObjectInfoStruct> pending = CameraController::instance().pendingObjects();
          return tally(log, kThumbnailDownloadedNotification).count(key) != 0 &&
                 std::none_of(pending.begin(), pending.end(),
                              [&](const PtpObjectInfoStruct& r) { return keyOf(r) == key; });
        });
        const bool stillHeld = held.holding();
        held.letGo();
        ASSERT_TRUE(shownByTheReload) << key;
        ASSERT_TRUE(stillHeld);
        ASSERT_TRUE(waitFor([&] { return opened->load(); }));
        break;
      }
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
  // At least: a picture fetched twice fails below, at once.
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 3; })) << downloadsDone << " " << downloadsFailed;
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
  if (std::get<1>(info.param) == Gate::BeforeTheReloadWithAClaimHeld) gate = "GateBeforeTheReloadWithAClaimHeld";
  return std::string(std::get<0>(info.param).name) + "_" + gate;
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, ReloadRaceTest,
                         ::testing::Combine(::testing::ValuesIn(kMakers),
                                            ::testing::Values(Gate::BeforeTheReload, Gate::DuringTheReload,
                                                              Gate::AfterTheReload,
                                                              Gate::BeforeTheReloadWithAClaimHeld)),
                         raceName);

// --- a picture announced and not shown yet ---

// A session's picture is stored; its card is swapped while the program is closed, for one whose numbering begins
// again. At the next start the gate opens first, and the body's new picture, under the stored one's handle or name, is
// announced; its thumbnail has not come yet when the stored session is reloaded. The reload leaves it to its
// announcement: the window shows it once.
TEST_P(DataSafetyTest, APictureAnnouncedUnderAStoredOnesKeyAndNotShownYetIsShownOnceByAReload) {
  const std::function<void()> swap = body.byName ? body.swapCard : body.swapCardHandlesAnew;
  if (!swap) GTEST_SKIP() << "the body gives each object a handle of its own: no new picture bears a stored one's";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 1);
  const PtpObjectInfoStruct stored = records(first, kNewObjectNotification).at(0);
  restart();
  swap();
  fetchThumbnails = false;
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(second, 2);
  platform::mainQueue().sync([] { startCameraEventDispatch(); });
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return second.count(kNewObjectNotification) == 1; }));
  const PtpObjectInfoStruct fresh = records(second, kNewObjectNotification).at(0);
  ASSERT_EQ(keyOf(fresh), keyOf(stored)) << "the numbering did not begin again";
  platform::mainQueue().sync([] { CameraController::instance().checkSession(); });
  waitForSessionWork();
  // The window shows it now.
  fetchThumbnails = true;
  platform::mainQueue().sync([fresh] { CameraController::instance().downloadThumbnail(fresh, false); });
  settle();
  EXPECT_EQ(tally(second, kThumbnailDownloadedNotification), (std::map<std::string, int>{{keyOf(fresh), 1}}));
}


}  // namespace
