// A session start through a flaky link, per vendor, against the stand-in device. A read of the start that fails while
// the link stays up (the camera busy for a while, an answer malformed, an answer late that the link resyncs past) is
// made again and the start goes on, to the properties a clean start shows; a start whose link is cut, or whose camera
// is unplugged, fails as before, and the reconnect after it starts. The start given up at its first failed read
// (some ten to forty of them, per vendor) seldom got through a link that fails one exchange in fifteen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"
#include "engine/link/exchange_retry.h"
#include "engine/link/test_read_timeout.h"
#include "engine/ptp/property_store.h"
#include "session/command.h"
#include "session/session_pump_test_fixture.h"

// A namespace of its own: a program's test files are compiled together, several into one unit.
namespace start_faults {

using devicesim::Fault;
using session_testing::NotificationLog;

// One request of the start, as the device names it ("cmd 0x82", "ptp 0x1014"), the first or a later one of its kind.
struct StartRead {
  const char* request;
  int occurrence;  // 1: the first of its kind in the start
  const char* what;
};

struct StartVendor {
  const char* name;
  std::function<std::shared_ptr<devicesim::Camera>(devicesim::DeviceCommandSet&)> make;
  std::vector<StartRead> reads;  // across the start: the DeviceInfo, descriptors, the vendor's own, the device's
  std::vector<StartRead> gone;   // camera reads inside the vendor's open, before anything of the session began
};

std::vector<StartVendor> startVendors() {
  return {
      {"Canon",
       [](devicesim::DeviceCommandSet&) { return std::make_shared<devicesim::CanonCamera>(); },
       {{"ptp 0x1001", 1, "the DeviceInfo"},
        {"ptp 0x9115", 1, "the event mode, whose list fills the properties"},
        {"cmd 0x82", 1, "the event list"},
        {"cmd 0x30", 1, "the device's firmware version"}},
       {{"ptp 0x9115", 1, "the event mode"}, {"cmd 0x82", 1, "the opening's poll, which the opening does not judge"}}},
      {"Nikon",
       [](devicesim::DeviceCommandSet&) { return devicesim::makeNikonCamera(devicesim::NikonBody::D850); },
       {{"ptp 0x1001", 2, "the vendor's DeviceInfo"},
        {"cmd 0xEB", 1, "the device's property snapshot"},
        {"ptp 0x1014", 1, "a property description"},
        {"ptp 0x1015", 1, "the body's clock"}},
       {{"ptp 0x1001", 2, "the vendor's DeviceInfo"}}},
      {"Sony",
       [](devicesim::DeviceCommandSet& commands) {
         devicesim::SonyCameraOptions options;
         options.card = commands.cardPointer();
         return std::make_shared<devicesim::SonyCamera>(options);
       },
       {{"ptp 0x1001", 1, "the DeviceInfo"},
        {"ptp 0x9209", 1, "every property at once"},
        {"cmd 0x30", 1, "the device's firmware version"}},
       {{"ptp 0x9209", 1, "every property at once"}}},
      {"Fujifilm",
       [](devicesim::DeviceCommandSet& commands) {
         auto fuji = devicesim::makeFujiCamera(devicesim::FujiBody::XT3);
         fuji->useCard(commands.cardPointer());
         return fuji;
       },
       {{"ptp 0x1001", 1, "the DeviceInfo"},
        {"ptp 0x1014", 1, "the first property description"},
        {"ptp 0x1014", 20, "a later property description"},
        {"ptp 0x1015", 1, "the card setting's confirmation"}},
       {{"ptp 0x1014", 1, "the first property description"}}},
  };
}

enum class Trouble {
  BusySpell,  // the camera busy for three answers: more than a transaction's own busy retry outlasts
  Malformed,  // the answer's first packet announces 3 bytes: the link is broken and resynced past it
  Late,       // the answer comes after the read time-out, while the link is brought back in step
  Cut,        // the device closes the link inside the answer
  Unplugged,  // the camera is unplugged as the read is asked
};

const char* troubleName(Trouble t) {
  switch (t) {
    case Trouble::BusySpell: return "BusySpell";
    case Trouble::Malformed: return "Malformed";
    case Trouble::Late: return "Late";
    case Trouble::Cut: return "Cut";
    case Trouble::Unplugged: return "Unplugged";
  }
  return "";
}

struct StartCase {
  size_t vendor;  // in startVendors()
  Trouble trouble;
};
void PrintTo(const StartCase& c, std::ostream* out) {
  *out << startVendors()[c.vendor].name << " " << troubleName(c.trouble);
}

// What the start asked of the device, from its first request (the sharing check) on, and the fault given to one
// request of it. Called on the device's server thread.
struct StartRequests {
  std::mutex mutex;
  bool counting = false;
  std::vector<std::string> asked;
  std::optional<size_t> target;  // the request given the trouble, by its place in the start
  Trouble trouble = Trouble::BusySpell;
  int busyLeft = 0;
  bool injected = false;
  std::function<void()> unplug;

  std::optional<Fault> decide(const devicesim::Exchange& e) {
    if (e.answerBytes > 0) return std::nullopt;
    char name[16];
    if (e.command)
      std::snprintf(name, sizeof name, "cmd 0x%02X", unsigned(*e.command));
    else if (e.ptpOperation)
      std::snprintf(name, sizeof name, "ptp 0x%04X", unsigned(*e.ptpOperation));
    else
      name[0] = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (!counting && std::string(name) == "cmd 0xD1") counting = true;
    if (!counting) return std::nullopt;
    asked.emplace_back(name);
    if (busyLeft > 0) {
      --busyLeft;
      return Fault::busy(PTP_RC_DEVICE_BUSY);
    }
    if (!target) return std::nullopt;
    const size_t at = asked.size() - 1;
    // The answer before the late one is read with a short read time-out, as the late one then is: the link gives up
    // on it at once, and its resync waits as long as the tests' read time-out, for the test to let the answer go.
    if (trouble == Trouble::Late && at + 1 == *target) linkSetReadTimeout(std::chrono::milliseconds(2000));
    if (at != *target) return std::nullopt;
    injected = true;
    switch (trouble) {
      case Trouble::BusySpell:
        busyLeft = 2;
        return Fault::busy(PTP_RC_DEVICE_BUSY);
      case Trouble::Malformed: return Fault::badHeaderLength(3);
      case Trouble::Late: return Fault::held();
      case Trouble::Cut: return Fault::closeWithin(0.5);
      case Trouble::Unplugged: unplug(); return std::nullopt;
    }
    return std::nullopt;
  }
};

class StartFaultsTest : public SessionPumpTest, public ::testing::WithParamInterface<StartCase> {
 protected:
  void SetUp() override {
    SessionPumpTest::SetUp();
    driveConnection = false;  // the test takes the connection window's steps, and takes them again
    vendor = startVendors()[GetParam().vendor];
    requests = std::make_shared<StartRequests>();
    requests->unplug = [this] { device.detachCameraFor(std::chrono::milliseconds(300)); };
    device.setFaultSource([r = requests](const devicesim::Exchange& e) { return r->decide(e); });
    device.setCamera(vendor.make(commands));
  }

  void TearDown() override {
    device.setFaultSource(nullptr);
    device.releaseHeldAnswer();
    SessionPumpTest::TearDown();
  }

  // What one connection posts from now on: its statuses, and whether its session started.
  struct StartSeen {
    explicit StartSeen(StartFaultsTest& test) : test(test), from(test.statuses().size()) {}
    bool heard(int32_t status) const {
      const std::vector<int32_t> s = test.statuses();
      return std::find(s.begin() + static_cast<long>(std::min(from, s.size())), s.end(), status) != s.end();
    }
    // The start has ended: a session, a failed start, or a lost link.
    bool ended() const {
      return log.count(kSessionStartedNotification) > 0 || heard(kConnectionStatusUnknown) ||
             heard(kConnectionStatusLinkFailed);
    }
    StartFaultsTest& test;
    size_t from;
    NotificationLog log{{kSessionStartedNotification}};
  };

  // The device, then its camera, as the connection window asks for them.
  void reachTheCamera(const StartSeen& seen) {
    CameraController::instance().connectToVorlaxent();
    EXPECT_TRUE(waitFor([&] { return seen.heard(kConnectionStatusDeviceConnected); }));
    CameraController::instance().connectToCamera(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return seen.heard(kConnectionStatusCameraConnected); }));
  }

  // The program's start and its steps up to the session (the device, the camera, the session), as the connection
  // window takes them; a late answer is let go once the start has taken up its failure. True when the session
  // started, false when the start failed (its message shown, the status back to 0).
  bool connectAndStart() {
    const StartSeen seen(*this);
    const uint64_t takenUp = linkRetriesTakenUp();
    reachTheCamera(seen);
    CameraController::instance().startSession();
    const auto ended = [&] { return seen.ended(); };
    const NotificationLog& log = seen.log;
    if (requests->trouble == Trouble::Late && requests->target) {
      EXPECT_TRUE(waitFor([&] { return linkRetriesTakenUp() > takenUp || ended(); }));
      linkUseTestReadTimeout();
      device.releaseHeldAnswer();
    }
    EXPECT_TRUE(waitFor(ended));
    // What the session start set off (the card setting sent once it started) ends on this link, with what it says.
    EXPECT_TRUE(waitFor([] { return Command::batchesUnfinished() == 0; }));
    waitForSessionWork();
    return log.count(kSessionStartedNotification) > 0;
  }

  // The program quit and started afresh, on a body just switched on: the next start is a first start again.
  void startAfresh() {
    camStopEventThread(true);
    linkSetEventHandler(nullptr);
    linkDisconnect();
    waitForSessionWork();
    ASSERT_TRUE(waitFor([] { return CameraController::instance().thumbnailDownloadsInFlight() == 0; }));
    session_testing::resetEngineState();
    linkUseTestReadTimeout();
    CameraController::resetClassWideState();
    Utilities::setCurrentConnectionStatus(kConnectionStatusUnknown);
    removeSessionFiles();
    device.setCamera(vendor.make(commands));
  }

  // What the camera window shows of the body: every property record, its value (the body's clock, which moves, left
  // out), its allowed values and whether it can be set.
  static std::vector<std::string> shownProperties() {
    std::vector<std::string> out;
    for (size_t i = 0; i < propCount(); ++i) {
      const PropertyStruct* slot = propAt(i);
      if (!slot) continue;
      PropertyCopy copy = propCopyValues(slot->code.load());
      if (!copy) continue;
      const uint32_t code = copy->code.load();
      const bool clock = code == 0xD113 || code == 0x5011;
      char head[96];
      std::snprintf(head, sizeof head, "0x%04X kind %d enabled %u form %u [%lld..%lld/%lld] ", unsigned(code),
                    copy->kind, unsigned(copy->enabled), unsigned(copy->form), static_cast<long long>(copy->rangeMin),
                    static_cast<long long>(copy->rangeMax), static_cast<long long>(copy->rangeStep));
      std::string line = head;
      if (!clock) line += std::to_string(copy->value) + " '" + copy->valueText + "'";
      for (uint16_t v = 0; v < copy->valueCount && copy->values; ++v)
        line += " " + std::to_string(copy->values[v].value);
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // A clean start: what it asked of the device, and the properties it shows.
  void cleanStart(std::vector<std::string>* asked, std::vector<std::string>* shown) {
    ASSERT_TRUE(connectAndStart());
    *shown = shownProperties();
    std::lock_guard<std::mutex> lock(requests->mutex);
    *asked = requests->asked;
  }

  // The place in the start of `read`, in what a clean start asked.
  static std::optional<size_t> placeOf(const std::vector<std::string>& asked, const StartRead& read) {
    int seen = 0;
    for (size_t i = 0; i < asked.size(); ++i)
      if (asked[i] == read.request && ++seen == read.occurrence) return i;
    return std::nullopt;
  }

  // Starts afresh with the case's trouble armed for `read`, found in what a clean start `asked`.
  void startAfreshWithTroubleAt(const std::vector<std::string>& asked, const StartRead& read) {
    const std::optional<size_t> place = placeOf(asked, read);
    ASSERT_TRUE(place.has_value());
    ASSERT_NO_FATAL_FAILURE(startAfresh());
    arm(*place, GetParam().trouble);
  }

  // Arms the trouble for the request at `place` of the next start.
  void arm(size_t place, Trouble trouble) {
    std::lock_guard<std::mutex> lock(requests->mutex);
    requests->counting = false;
    requests->asked.clear();
    requests->target = place;
    requests->trouble = trouble;
    requests->busyLeft = 0;
    requests->injected = false;
  }
  bool injected() {
    std::lock_guard<std::mutex> lock(requests->mutex);
    return requests->injected;
  }

  StartVendor vendor;
  std::shared_ptr<StartRequests> requests;
};

class StartSurvivesTest : public StartFaultsTest {};

// A read of the start that fails while the link stays up is made again: the start goes on, to the properties a clean
// start shows, without a message.
TEST_P(StartSurvivesTest, AReadThatFailsIsMadeAgainAndTheStartShowsWhatACleanOneShows) {
  std::vector<std::string> asked, clean;
  ASSERT_NO_FATAL_FAILURE(cleanStart(&asked, &clean));
  ASSERT_FALSE(clean.empty());
  EXPECT_EQ(presenter.count(), 0u);
  for (const StartRead& read : vendor.reads) {
    SCOPED_TRACE(std::string(read.what) + " (" + read.request + ")");
    ASSERT_NO_FATAL_FAILURE(startAfreshWithTroubleAt(asked, read));
    const size_t alerts = presenter.count();
    const uint64_t takenUp = linkRetriesTakenUp();
    ASSERT_TRUE(connectAndStart());
    EXPECT_TRUE(injected());
    EXPECT_GT(linkRetriesTakenUp(), takenUp);
    EXPECT_EQ(presenter.count(), alerts) << presenter.shown().back().message;
    EXPECT_EQ(shownProperties(), clean);
  }
}

std::vector<StartCase> survivable() {
  std::vector<StartCase> out;
  for (size_t v = 0; v < startVendors().size(); ++v)
    for (Trouble t : {Trouble::BusySpell, Trouble::Malformed, Trouble::Late}) out.push_back({v, t});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<StartCase>& info) {
  return std::string(startVendors()[info.param.vendor].name) + "_" + troubleName(info.param.trouble);
}

INSTANTIATE_TEST_SUITE_P(PerVendor, StartSurvivesTest, ::testing::ValuesIn(survivable()), caseName);

class StartFailsTest : public StartFaultsTest {};

// A start whose link is gone ends as the lost link it is (status 2, no "failed to start"), and the reconnect after it
// starts, to what a clean start shows.
TEST_P(StartFailsTest, AStartWhoseLinkIsGoneFailsAndTheReconnectStarts) {
  std::vector<std::string> asked, clean;
  ASSERT_NO_FATAL_FAILURE(cleanStart(&asked, &clean));
  for (const StartRead& read : vendor.gone) {
    SCOPED_TRACE(std::string(read.what) + " (" + read.request + ")");
    ASSERT_NO_FATAL_FAILURE(startAfreshWithTroubleAt(asked, read));
    const size_t alerts = presenter.count();
    const size_t from = statuses().size();
    EXPECT_FALSE(connectAndStart());
    EXPECT_TRUE(injected());
    EXPECT_EQ(presenter.count(), alerts) << presenter.shown().back().message;
    const std::vector<int32_t> all = statuses();
    ASSERT_GT(all.size(), from);
    EXPECT_EQ(all.back(), kConnectionStatusLinkFailed);
    EXPECT_FALSE(camEventThreadRunning());

    ASSERT_TRUE(waitFor([this] { return !device.cameraDetached(); }));
    {
      std::lock_guard<std::mutex> lock(requests->mutex);
      requests->target.reset();
    }
    ASSERT_TRUE(connectAndStart());
    EXPECT_EQ(presenter.count(), alerts);
    EXPECT_EQ(shownProperties(), clean);
  }
}

std::vector<StartCase> linkGone() {
  std::vector<StartCase> out;
  for (size_t v = 0; v < startVendors().size(); ++v)
    for (Trouble t : {Trouble::Cut, Trouble::Unplugged}) out.push_back({v, t});
  return out;
}

INSTANTIATE_TEST_SUITE_P(PerVendor, StartFailsTest, ::testing::ValuesIn(linkGone()), caseName);

// A device whose answers come late, one read after another: each late answer would be outwaited (a read time-out),
// resynced past and its read made again, and a start through a few of them took minutes. The start as a whole ends
// within a read time-out: it fails then (and the next attempt begins), whatever the late answers would allow.
TEST_P(StartFaultsTest, AStartThroughLateAnswersEndsWithinAReadTimeOut) {
  std::vector<std::string> asked, clean;
  ASSERT_NO_FATAL_FAILURE(cleanStart(&asked, &clean));
  ASSERT_GT(asked.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(startAfresh());
  // A read time-out short on the clock, for the late answers to add up quickly.
  const std::chrono::milliseconds readTimeOut(3000);
  linkSetReadTimeout(linkNominalWaitFor(readTimeOut));
  linkSetResyncWait(linkNominalWaitFor(readTimeOut));
  // Every camera or device read of the start from its second on is held until the program has given up on it (the
  // link's resync query answered at once), then let go: late, and its read made again.
  auto late = std::make_shared<std::atomic<bool>>(true);
  auto counted = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([late, counted](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || !late->load() || e.command == 0x10) return std::nullopt;
    if (counted->fetch_add(1) < 1) return std::nullopt;
    return Fault::held();
  });
  const StartSeen seen(*this);
  ASSERT_NO_FATAL_FAILURE(reachTheCamera(seen));
  counted->store(0);
  const auto began = std::chrono::steady_clock::now();
  CameraController::instance().startSession();
  const auto ended = [&] { return seen.ended(); };
  // Each held answer goes once the program has given up on it and taken its read up again.
  uint64_t takenUp = linkRetriesTakenUp();
  while (!ended() && std::chrono::steady_clock::now() - began < 8 * readTimeOut) {
    if (linkRetriesTakenUp() != takenUp) {
      takenUp = linkRetriesTakenUp();
      device.releaseHeldAnswer();
    }
    waitFor([&] { return ended() || linkRetriesTakenUp() != takenUp; });
  }
  const auto took = std::chrono::steady_clock::now() - began;
  late->store(false);
  device.releaseHeldAnswer();
  EXPECT_TRUE(ended());
  EXPECT_EQ(seen.log.count(kSessionStartedNotification), 0u);
  EXPECT_LT(took, readTimeOut + readTimeOut / 2)
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_TRUE(waitFor([] { return Command::batchesUnfinished() == 0; }));
  linkUseTestReadTimeout();
}

// A clean start asks each read once: nothing is made again when nothing failed.
TEST_P(StartFaultsTest, ACleanStartAsksEachReadOnce) {
  const uint64_t takenUp = linkRetriesTakenUp();
  std::vector<std::string> asked, shown;
  ASSERT_NO_FATAL_FAILURE(cleanStart(&asked, &shown));
  EXPECT_EQ(linkRetriesTakenUp(), takenUp);
  for (const StartRead& read : vendor.reads) EXPECT_TRUE(placeOf(asked, read).has_value()) << read.what;
}

std::vector<StartCase> eachVendor() {
  std::vector<StartCase> out;
  for (size_t v = 0; v < startVendors().size(); ++v) out.push_back({v, Trouble::BusySpell});
  return out;
}

INSTANTIATE_TEST_SUITE_P(PerVendor, StartFaultsTest, ::testing::ValuesIn(eachVendor()),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           return std::string(startVendors()[info.param.vendor].name);
                         });

}  // namespace start_faults

