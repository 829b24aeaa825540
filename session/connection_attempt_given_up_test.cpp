// Connection attempts given up (Stop, or a new Connect) while a step of theirs is on its way, against the stand-in
// device: whatever the step brings later reaches no one, and it never touches the link of the attempt after it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

#include "session/command.h"
#include "session/session_pump_test_fixture.h"
#include "session/worker_hold.h"

namespace {

using session_testing::NotificationLog;
using session_testing::WorkerHold;

// One status or session start the windows were told of, with the attempt it answered (0: the session's own).
struct HeardAnswer {
  std::string name;
  int32_t status = -1;
  uint64_t attempt = 0;
  bool operator==(const HeardAnswer&) const = default;
};
void PrintTo(const HeardAnswer& a, std::ostream* out) {
  *out << a.name << " " << a.status << " of attempt " << a.attempt;
}

class GivenUpAttemptTest : public SessionPumpTest {
 protected:
  void SetUp() override {
    SessionPumpTest::SetUp();
    driveConnection = false;  // the test takes the connection window's steps, numbered as the window numbers them
    CommsEnvironment environment = CommsManager::environment();
    environment.dial = [this, dial = environment.dial](const char* host, uint16_t port) {
      const bool held = holdDial.exchange(false);
      if (held) dialHold.pass();
      const int socket = dial(host, port);
      if (held) {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        if (socket >= 0 && ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
          heldDialPort = ntohs(local.sin_port);
        heldDialReturned = true;
      }
      return socket;
    };
    CommsManager::setEnvironment(environment);
    for (const char* name : {kVorlaxentConnectionStatusNotification, kSessionStartedNotification})
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
          name, nullptr, [this, name](const platform::Notification& n) {
            const auto attempt = n.userInfo.find(kConnectionAttemptKey);
            std::lock_guard<std::mutex> lock(heardMutex_);
            heard_.push_back({name, n.object.isNumber() ? static_cast<int32_t>(n.object.toInteger()) : -1,
                              attempt == n.userInfo.end() ? 0 : static_cast<uint64_t>(attempt->second.toInteger())});
          }));
  }

  void TearDown() override {
    // Nothing is left waiting on a hold whatever the test reached (the stand-in joins its server thread).
    dialHold.open();
    exchangeHold.open();
    device.setFaultSource(nullptr);
    for (const platform::ObserverToken& token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    waitFor([] { return Command::batchesUnfinished() == 0; });
    SessionPumpTest::TearDown();
  }

  // The device's answer to the first request of a kind waits until exchangeHold opens.
  void holdExchange(std::function<bool(const devicesim::Exchange&)> which) {
    device.setFaultSource([this, which, held = std::make_shared<std::atomic<bool>>(false)](
                              const devicesim::Exchange& exchange) -> std::optional<devicesim::Fault> {
      if (exchange.answerBytes == 0 && which(exchange) && !held->exchange(true)) exchangeHold.pass();
      return std::nullopt;
    });
  }

  std::vector<HeardAnswer> heard() {
    std::lock_guard<std::mutex> lock(heardMutex_);
    return heard_;
  }
  std::vector<HeardAnswer> heardSince(size_t from) {
    const std::vector<HeardAnswer> all = heard();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  bool heardStatus(int32_t status, uint64_t attempt) {
    const std::vector<HeardAnswer> all = heard();
    return std::count(all.begin(), all.end(), HeardAnswer{kVorlaxentConnectionStatusNotification, status, attempt}) > 0;
  }

  // Every batch run so far has ended and the main queue has run what its return block left.
  void waitForSteps() {
    ASSERT_TRUE(waitFor([] { return Command::batchesUnfinished() == 0; }));
    drainMainQueue();
  }

  // Attempt `attempt` from the device to its session, as the connection window goes: 3 asks for the camera, 5
  // starts the session.
  void connectAttempt(uint64_t attempt, NotificationLog& log) {
    CameraController& controller = CameraController::instance();
    controller.connectToVorlaxent(attempt);
    ASSERT_TRUE(waitFor([&] { return heardStatus(kConnectionStatusDeviceConnected, attempt); }));
    controller.connectToCamera(std::nullopt, attempt);
    ASSERT_TRUE(waitFor([&] { return heardStatus(kConnectionStatusCameraConnected, attempt); }));
    controller.startSession(attempt);
    ASSERT_TRUE(waitFor([&] { return log.count(kSessionStartedNotification) == 1; }));
    ASSERT_TRUE(waitFor([&] { return receivedCount("cmd 0xB2") == 1; }));
    const uint64_t cycles = camEventThreadCycles();
    ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 2; }));
  }

  // Whether the stand-in accepted a connection from `port` that ended without sending anything.
  bool standInSawClosedUnused(uint16_t port) {
    for (const devicesim::Device::Client& c : device.clients())
      if (c.peerPort == port) return c.ended && c.packets == 0;
    return false;
  }

  std::atomic<bool> holdDial{false};
  WorkerHold dialHold, exchangeHold;
  std::atomic<uint16_t> heldDialPort{0};
  std::atomic<bool> heldDialReturned{false};

 private:
  std::mutex heardMutex_;
  std::vector<HeardAnswer> heard_;
  std::vector<platform::ObserverToken> tokens_;
};

// Attempt 1 dials slowly and is given up; attempt 2 connects and its session runs; then attempt 1's dial completes.
// Its socket is closed, never the link: the session goes on over attempt 2's link (a picture taken afterwards lands),
// the stand-in sees attempt 1's connection end unused, and no one hears of attempt 1 again.
TEST_F(GivenUpAttemptTest, ADialGivenUpThatCompletesAfterTheNextSessionStartedLeavesThatSessionAlone) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  CameraController& controller = CameraController::instance();
  holdDial = true;
  controller.connectToVorlaxent(1);
  ASSERT_TRUE(waitFor([&] { return dialHold.reached(); }));
  controller.dropConnectionAttempts(1);  // Stop
  const size_t heardAtStop = heard().size();

  NotificationLog log({kSessionStartedNotification});
  ASSERT_NO_FATAL_FAILURE(connectAttempt(2, log));
  platform::mainQueue().sync([] {
    CameraController::instance().checkSession();
    startCameraEventDispatch();
  });
  ASSERT_TRUE(device.clientConnected());
  const size_t clientsBefore = device.clients().size();

  dialHold.open();
  ASSERT_TRUE(waitFor([&] { return heldDialReturned.load(); }));
  ASSERT_NO_FATAL_FAILURE(waitForSteps());
  ASSERT_NE(heldDialPort.load(), 0) << "attempt 1's dial reached the stand-in";
  EXPECT_EQ(heardSince(heardAtStop),
            (std::vector<HeardAnswer>{{kVorlaxentConnectionStatusNotification, kConnectionStatusDeviceConnected, 2},
                                      {kVorlaxentConnectionStatusNotification, kConnectionStatusCameraConnected, 2},
                                      {kSessionStartedNotification, -1, 2}}))
      << "nothing of attempt 1 after it was given up";
  EXPECT_TRUE(linkIsConnected());
  EXPECT_TRUE(camEventThreadRunning());

  // The session still works on attempt 2's connection, which the stand-in still serves.
  NotificationLog announced({kNewObjectNotification});
  canon->shootOnCamera(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsFailed << " failed";
  waitForSessionWork();
  const std::vector<PtpObjectInfoStruct> shots = records(announced, kNewObjectNotification);
  ASSERT_EQ(shots.size(), 1u);
  const std::string landed = objCacheGetImagePath(&shots.front());
  ASSERT_FALSE(landed.empty());
  EXPECT_EQ(readFile(landed), *canon->object(shots.front().objectId)->bytes);
  EXPECT_EQ(device.clients().size(), clientsBefore) << "no other connection was served meanwhile";
  EXPECT_EQ(heardSince(heardAtStop).size(), 3u);

  // Attempt 1's connection waited behind attempt 2's, closed: once that one ends, the stand-in finds it unused.
  camStopEventThread(true);
  linkDisconnect();
  EXPECT_TRUE(waitFor([&] { return standInSawClosedUnused(heldDialPort); }));
}

// The event poll fails while the session runs (the device answers it with an error, the link still up): the link is
// checked by asking for the camera again, and the check is the session's attempt's. Its answer is heard as that
// attempt's; given up before the answer came (Connect pressed meanwhile), nothing of it is heard and its link goes.
class LostPollCheckTest : public GivenUpAttemptTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LostPollCheckTest, TheCheckAfterAFailedPollAnswersForTheSessionsAttempt) {
  const bool givenUp = GetParam();
  const uint64_t attempt = 1;
  NotificationLog log({kSessionStartedNotification});
  ASSERT_NO_FATAL_FAILURE(connectAttempt(attempt, log));
  device.setFaultSource([this, failed = std::make_shared<std::atomic<bool>>(false),
                         held = std::make_shared<std::atomic<bool>>(false)](
                            const devicesim::Exchange& exchange) -> std::optional<devicesim::Fault> {
    if (exchange.answerBytes != 0) return std::nullopt;
    if (exchange.command == kCmdPollEvents && !failed->exchange(true)) return devicesim::Fault::busy(0x2002);
    if (exchange.command == kCmdCameraAttached && *failed && !held->exchange(true)) exchangeHold.pass();
    return std::nullopt;
  });
  ASSERT_TRUE(waitFor([&] { return exchangeHold.reached(); }));
  EXPECT_FALSE(camEventThreadRunning());
  const size_t heardAtCheck = heard().size();
  if (givenUp) CameraController::instance().dropConnectionAttempts(attempt);
  exchangeHold.open();
  ASSERT_NO_FATAL_FAILURE(waitForSteps());

  if (givenUp) {
    EXPECT_EQ(heardSince(heardAtCheck), std::vector<HeardAnswer>{}) << "the given-up attempt's check was heard of";
    EXPECT_FALSE(linkIsConnected()) << "the given-up attempt's link stayed open";
  } else {
    EXPECT_EQ(heardSince(heardAtCheck),
              (std::vector<HeardAnswer>{{kVorlaxentConnectionStatusNotification, kConnectionStatusCameraConnected, attempt}}));
  }
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

INSTANTIATE_TEST_SUITE_P(GivenUpOrNot, LostPollCheckTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "GivenUp" : "Kept"); });

// A step of a given-up attempt that returns when no newer attempt has come: it reports nothing (no status, no
// session, no message), and the link it opened goes. Each case holds the step at the device (the dial, or the
// device's answer to one request) until the attempt was given up.
struct LateStep {
  const char* name;
  // The step held: 0 the dial, else the device command or PTP operation whose answer waits.
  uint8_t command;
  uint16_t operation;
  int32_t reachedBefore;  // the status the attempt had reached when its held step was asked (-1: none)
};
void PrintTo(const LateStep& step, std::ostream* out) { *out << step.name; }

class GivenUpAttemptLateStepTest : public GivenUpAttemptTest, public ::testing::WithParamInterface<LateStep> {};

TEST_P(GivenUpAttemptLateStepTest, ReportsNothingAndLetsItsLinkGo) {
  const LateStep& step = GetParam();
  CameraController& controller = CameraController::instance();
  const uint64_t attempt = 1;
  if (step.reachedBefore >= kConnectionStatusDeviceConnected) {
    controller.connectToVorlaxent(attempt);
    ASSERT_TRUE(waitFor([&] { return heardStatus(kConnectionStatusDeviceConnected, attempt); }));
  }
  if (step.reachedBefore == kConnectionStatusCameraConnected) {
    controller.connectToCamera(std::nullopt, attempt);
    ASSERT_TRUE(waitFor([&] { return heardStatus(kConnectionStatusCameraConnected, attempt); }));
  }
  WorkerHold& hold = step.command == 0 && step.operation == 0 ? dialHold : exchangeHold;
  if (&hold == &dialHold) {
    holdDial = true;
  } else {
    holdExchange([step](const devicesim::Exchange& exchange) {
      return step.command != 0 ? exchange.command == step.command : exchange.ptpOperation == step.operation;
    });
  }
  switch (step.reachedBefore) {
    case -1: controller.connectToVorlaxent(attempt); break;
    case kConnectionStatusDeviceConnected: controller.connectToCamera(std::nullopt, attempt); break;
    default: controller.startSession(attempt); break;
  }
  ASSERT_TRUE(waitFor([&] { return hold.reached(); }));
  const size_t heardAtStop = heard().size();
  controller.dropConnectionAttempts(attempt);  // Stop
  hold.open();
  ASSERT_NO_FATAL_FAILURE(waitForSteps());

  EXPECT_EQ(heardSince(heardAtStop), std::vector<HeardAnswer>{}) << "the given-up attempt was heard of";
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
  EXPECT_FALSE(camEventThreadRunning()) << "a given-up session was taken up";
  EXPECT_FALSE(linkIsConnected()) << "the given-up attempt's link stayed open";
  if (&hold == &dialHold) {
    EXPECT_TRUE(waitFor([&] { return standInSawClosedUnused(heldDialPort); }));
  } else {
    EXPECT_TRUE(waitFor([&] { return !device.clientConnected(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, GivenUpAttemptLateStepTest,
    ::testing::Values(LateStep{"TheDial", 0, 0, -1},
                      LateStep{"TheAskForTheCamera", 0x10, 0, kConnectionStatusDeviceConnected},
                      LateStep{"TheSharingCheckOfTheStart", 0xD1, 0, kConnectionStatusCameraConnected},
                      LateStep{"TheCamerasSessionOpening", 0, 0x1001, kConnectionStatusCameraConnected}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
