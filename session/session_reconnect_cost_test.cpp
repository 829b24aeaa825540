// What a reconnect costs the device, whatever the body's card holds. The program knows a card by what it held (the
// card ledger): after a dropped link with nothing missed meanwhile, the reconnect lists the card once and reads a
// picture or two, and the rest of what it asks (the session start, the offer of the stored session and its reload)
// is what the session holds. So the reconnect asks the same requests with 0, 300 or 5,000 older pictures on the card,
// and its bytes differ only by the listings of the card, each 4 bytes a handle or a name and a colon. Each maker's body
// (camera objects for Canon and Nikon, the device's card for Sony and Fujifilm), a new user's settings, the offer
// answered either way. The figures are printed for each case.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "devicesim/camera_factory.h"
#include "session/session_data_safety_fixture.h"

// A namespace of its own: a program's test files are compiled together, several into one unit.
namespace reconnect_cost {

using namespace data_safety;

// The older pictures on the body's card, taken before the session.
constexpr int kCardSizes[] = {0, 300, 5000};

// The requests of a reconnect besides the polls, by maker, with the offer cancelled; its reload adds a listing of the
// card and, for the makers whose pictures are known by name, a look at a stored picture (its size and first bytes).
// A Fujifilm start reads each property's current value where it once read its description: the descriptions of a
// body it opened a session with are kept for it (engine/ptp/start_reads.h), and media recording, read on, is not set
// again (47 requests before: 33 descriptions, and the set with its confirmation); the session's first look at the
// focal length takes the value its start read a moment before (45 and 50 before).
struct ReconnectRequests {
  const char* maker;
  size_t cancelled, reloaded;
};
constexpr ReconnectRequests kReconnectRequests[] = {
    {"Canon", 12, 13}, {"Nikon", 13, 14}, {"Sony", 11, 16}, {"Fujifilm", 44, 49}};

// The reload of the stored session lists the card once more: it tells a stored picture still on the card from one
// deleted by a listing of its own, as it does whether or not the look at the card listed it a moment before.
constexpr size_t kReloadListings = 1;

// The event polls go on at their pace whatever the card holds, as many as the stretch lasts: counted apart. So is a
// Canon body's clock read: the body tells its clock in its events, and the look at the card asks for it only when no
// poll has told it yet in this connection (a race between the first poll and the look), once at most.
const char* const kPoll = "cmd 0x82";
const char* const kCanonClockRead = "ptp 0x9127";

// What the device was asked and sent back over a stretch of work.
struct Cost {
  std::map<std::string, size_t> requests;  // by request, the polls and the clock read apart
  size_t count = 0;                        // their number
  uint64_t bytes = 0;                      // the device's answers to them
  size_t listings = 0;                     // listings of the card among them
  uint64_t listingBytes = 0;               // the answers to those
  size_t polls = 0, clockReads = 0;
  uint64_t sent = 0;  // every byte the device wrote to the host: answers, polls' included, and its own messages
};

class ReconnectCostTest : public DataSafetyBase, public ::testing::WithParamInterface<MakerAnswer> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }

  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
  }

  std::string listingRequest() const { return body.byName ? "cmd 0xF0" : "ptp 0x1007"; }
  bool clockRead(const std::string& request) const {
    return request == kCanonClockRead && std::string(maker().name) == "Canon";
  }
  bool besidePolls(const std::string& request) const { return request != kPoll && !clockRead(request); }

  struct Mark {
    size_t logged = 0;
    uint64_t sent = 0;
  };
  Mark mark() const { return {device.logSize(), device.bytesSent()}; }
  Cost costSince(const Mark& from) const {
    Cost c;
    const std::vector<devicesim::LoggedPacket> log = device.log();
    for (size_t i = from.logged; i < log.size(); ++i) {
      std::string request = requestOf(log[i]);
      if (request.empty()) request = "packet type " + std::to_string(log[i].type);
      if (request == kPoll) {
        ++c.polls;
        continue;
      }
      if (clockRead(request)) {
        ++c.clockReads;
        continue;
      }
      ++c.requests[request];
      ++c.count;
      c.bytes += log[i].answerBytes;
      if (request == listingRequest()) {
        ++c.listings;
        c.listingBytes += log[i].answerBytes;
      }
    }
    c.sent = device.bytesSent() - from.sent;
    return c;
  }
  size_t requestsBesidePolls() const {
    size_t n = 0;
    for (const devicesim::LoggedPacket& p : device.log()) n += besidePolls(requestOf(p));
    return n;
  }

  // Until what was begun has ended (the looks, the reload, the thumbnails and downloads asked for), and then a few
  // event polls went by with nothing else asked of the device.
  void settle() {
    constexpr uint64_t kQuietPolls = 5;
    for (int tries = 0;; ++tries) {
      ASSERT_LT(tries, 20) << "the device was asked for more than its events all along";
      waitForSessionWork();
      ASSERT_TRUE(waitFor([&] {
        return CameraController::sessionWorkInFlight() == 0 &&
               CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
               downloadsDone + downloadsFailed == downloadsStarted;
      }));
      const size_t asked = requestsBesidePolls();
      const uint64_t cycles = camEventThreadCycles();
      ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + kQuietPolls; }));
      waitForSessionWork();
      if (requestsBesidePolls() == asked && CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
          downloadsDone + downloadsFailed == downloadsStarted)
        return;
    }
  }

  // A new user's first run of the program, against a body of this maker freshly plugged in whose card holds
  // `earlier` pictures taken before: what an earlier run of the test left (its folders' files, the session files
  // and settings, what the program held) is gone.
  void freshRun(int earlier) {
    if (connections > 0) {
      settle();
      restart();
      waitForSessionWork();
      objCacheReset();
      for (const std::string& folder : {cache, save})
        for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
      removeSessionFiles();
      clearSessionSettings();
      objCacheOpen(cache, save);
      objCacheSetSaveFolder(save);
      newUsersSettings(GetParam().answer);
      downloadsStarted = downloadsDone = downloadsFailed = 0;
      offers = 0;
    }
    card()->erase();
    canon = std::make_shared<devicesim::CanonCamera>(cameraOptions());
    useCamera(canon);
    body = maker().make(*this);
    // Filled as the stand-in's --card-pictures fills a body: a few images shared by every file.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(devicesim::holdEarlierPictures(*body.camera, earlier));
    fillSeconds[earlier] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }

  // The session starts, the window opens, two pictures are taken and land; the link drops, and the reconnect's window
  // opens and its offer is answered, until everything settled: what the device was asked and sent from the reconnect
  // on.
  Cost reconnectCost(int earlier) {
    freshRun(earlier);
    if (HasFatalFailure()) return {};
    NotificationLog first({kSessionStartedNotification});
    if (connections == 0)
      startSession(first);
    else
      reconnect(first, connections + 1);
    ++connections;
    openWindow();
    // The window's first look at the card ends first: a picture taken meanwhile may be claimed by the look or by its
    // announcement, whichever comes first, and a Nikon body's picture claimed by the look is kept without the
    // orientation its announcement asks for, which the reload then asks for again. Not what is counted here.
    settle();
    body.shoot(2);
    EXPECT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
    settle();
    EXPECT_EQ(saveFolderFiles().size(), 2u);
    EXPECT_EQ(offers.load(), 0) << "nothing stored before a new user's first session";

    dropLink();
    const Mark from = mark();
    NotificationLog second({kSessionStartedNotification});
    reconnect(second, ++connections);
    openWindow();
    EXPECT_TRUE(waitFor([&] { return offers.load() == 1; })) << "the stored session is offered";
    settle();
    const Cost cost = costSince(from);
    // Nothing else landed: the card's older pictures were taken while no program was tethered to the body.
    EXPECT_EQ(saveFolderFiles().size(), 2u);
    EXPECT_EQ(downloadsStarted, 2);
    return cost;
  }

  // The answer to a listing of the card as the device sends it, counted from what the card holds. For camera objects
  // a PTP data packet (the link's 5-byte header, the container's 12, the count, 4 bytes a handle) and the response
  // packet (header and container); for the device's card one response packet (header, its 7-byte head of length,
  // flag and code) carrying the names between colons.
  uint64_t listingBytes() {
    constexpr uint64_t kPacketHeader = 5, kContainer = 12, kResponseHead = 7;
    if (body.byName) {
      const std::vector<std::string> names = card()->names();
      uint64_t text = names.empty() ? 0 : names.size() - 1;
      for (const std::string& name : names) text += name.size();
      return kPacketHeader + kResponseHead + text;
    }
    const uint64_t handles = body.camera->handles().size();
    return kPacketHeader + kContainer + 4 + 4 * handles + kPacketHeader + kContainer;
  }

  int connections = 0;
  std::map<int, double> fillSeconds;
};

// The reconnect's requests are the same whatever the card holds, one by one; its bytes differ by its listings of the
// card alone, each the size the card's handles or names make.
TEST_P(ReconnectCostTest, AReconnectWithNothingMissedCostsTheSameWhateverTheCardHolds) {
  std::map<int, Cost> costs;
  std::map<int, uint64_t> listing;
  for (int earlier : kCardSizes) {
    SCOPED_TRACE(std::to_string(earlier) + " older pictures");
    costs[earlier] = reconnectCost(earlier);
    if (HasFatalFailure()) return;
    listing[earlier] = listingBytes();
  }
  const size_t listings = 1 + (GetParam().answer == Answer::LoadSession ? kReloadListings : 0);
  const Cost& none = costs.at(0);
  for (int earlier : kCardSizes) {
    SCOPED_TRACE(std::to_string(earlier) + " older pictures");
    const Cost& c = costs.at(earlier);
    EXPECT_EQ(c.listings, listings);
    EXPECT_EQ(c.listingBytes, listings * listing.at(earlier));
    EXPECT_EQ(c.requests, none.requests);
    EXPECT_EQ(c.bytes - c.listingBytes, none.bytes - none.listingBytes);
    EXPECT_LE(c.clockReads, 1u);
  }

  for (const ReconnectRequests& expected : kReconnectRequests)
    if (std::string(expected.maker) == GetParam().maker.name)
      EXPECT_EQ(none.count, GetParam().answer == Answer::Cancel ? expected.cancelled : expected.reloaded);
  // A Fujifilm body the program described in this run is not described again.
  if (std::string(GetParam().maker.name) == "Fujifilm") EXPECT_EQ(none.requests.count("ptp 0x1014"), 0u);

  std::printf("[ reconnect cost ] %-8s %-11s", GetParam().maker.name, answerName(GetParam().answer));
  for (int earlier : kCardSizes) {
    const Cost& c = costs.at(earlier);
    std::printf(" | %4d: %2zu requests %6llu bytes", earlier, c.count, static_cast<unsigned long long>(c.bytes));
  }
  std::printf("\n[ reconnect cost ] %-20s", "");
  for (int earlier : kCardSizes) {
    const Cost& c = costs.at(earlier);
    std::printf(" | %4d: listing %6llu bytes x%zu, %zu polls, %zu clock reads, %6llu bytes sent in all, filled in %.2f s",
                earlier, static_cast<unsigned long long>(listing.at(earlier)), c.listings, c.polls, c.clockReads,
                static_cast<unsigned long long>(c.sent), fillSeconds.at(earlier));
  }
  std::printf("\n[ reconnect cost ] %-20s  requests:", "");
  for (const auto& [request, n] : none.requests) std::printf(" %s x%zu", request.c_str(), n);
  std::printf("\n");
  std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, ReconnectCostTest, ::testing::ValuesIn(everyMakerEitherAnswer()),
                         makerAnswerName);

}  // namespace reconnect_cost
