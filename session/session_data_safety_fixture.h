#pragma once
// Every picture reaches the save folder once, as itself, and nothing of the user's is deleted: what the data-safety
// tests share. They run against the stand-in device with one body of each maker (Canon, Nikon, Sony and Fujifilm;
// the last two keep their pictures on the device's card, known by name); each scenario has a file of its own
// (session_*_safety_test.cpp). The fixture lives in a named namespace: the parameterised suites are instantiated
// once, and their tests come from several files.
#include <gtest/gtest.h>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include "devicesim/canon_event_data.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"
#include "engine/ptp/event_thread.h"
#include "engine/vendors/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "session/session_pump_test_fixture.h"
#include "session/utilities.h"

namespace data_safety {


using session_testing::NotificationLog;
using Files = std::map<std::string, std::vector<uint8_t>>;

// What a test does with one body.
struct Body {
  std::shared_ptr<devicesim::GenericCamera> camera;
  bool byName = false;                      // pictures are files on the device's card
  std::function<void(int)> shoot;           // pictures taken while connected, each announced
  std::function<void(int)> shootWhileAway;  // none: the body takes pictures only while the host is there
  std::function<void()> swapCard;           // another card, its file numbering begun again
  std::function<void(uint32_t)> removeOnCamera;  // deleted on the camera, which reports it (camera objects only)
  std::function<std::vector<uint8_t>(const PtpObjectInfoStruct&)> bytes;
  // The device announces a file put on its card (card files only): its record with the size and name.
  std::function<void(uint32_t, const std::string&)> announce;
  // Another card, its numbering of files and of handles begun again (a body that numbers its objects per card).
  std::function<void()> swapCardHandlesAnew = nullptr;
  // Another card, its numbering begun again, and its pictures of the sizes the first card's had (uncompressed and
  // fixed-rate raw files): a new picture under an earlier one's name has its size too (card bodies only).
  std::function<void()> swapCardSameSizes = nullptr;
};

// The first look at the card that reaches one of its seams (`Hook`, a test hook of the controller) waits there until
// it is let go; every later look passes.
template <std::atomic<void (*)()>* Hook>
class LookHeldAt {
 public:
  explicit LookHeldAt(std::chrono::milliseconds limit) : limit_(limit) {
    self().store(this);
    Hook->store(&pause);
  }
  ~LookHeldAt() {
    letGo();
    Hook->store(nullptr);
    self().store(nullptr);
    platform::runMainUntil([this] { return gone(); }, limit_);
  }
  bool holding() const { return holding_.load(); }
  bool gone() const { return !holding_.load() || done_.load(); }
  void letGo() {
    if (!letGo_.exchange(true)) release_.set_value();
  }

 private:
  static std::atomic<LookHeldAt*>& self() {
    static std::atomic<LookHeldAt*> current{nullptr};
    return current;
  }
  static void pause() {
    LookHeldAt* held = self().load();
    if (held == nullptr || held->taken_.exchange(true)) return;
    held->holding_ = true;
    // Bounded: a test that fails before it lets go ends all the same.
    held->released_.wait_for(held->limit_);
    held->done_ = true;
  }

  const std::chrono::milliseconds limit_;
  std::promise<void> release_;
  std::shared_future<void> released_{release_.get_future().share()};
  std::atomic<bool> letGo_{false}, taken_{false}, holding_{false}, done_{false};
};

class DataSafetyBase;
struct Maker {
  const char* name;
  std::function<Body(DataSafetyBase&)> make;
};
inline void PrintTo(const Maker& maker, std::ostream* out) { *out << maker.name; }

// How the offer of the stored session ("Load Session") is answered.
enum class Answer { LoadSession, Cancel };
inline const char* answerName(Answer answer) { return answer == Answer::LoadSession ? "LoadSession" : "Cancel"; }
// One maker's body, the offer answered one way.
struct MakerAnswer {
  Maker maker;
  Answer answer;
};
inline void PrintTo(const MakerAnswer& c, std::ostream* out) { *out << c.maker.name << " " << answerName(c.answer); }

class DataSafetyBase : public SessionPumpTest {
 public:
  // A capture as the camera window's shutter button asks for it, off the main thread. `linkWent`, when given, tells
  // whether the test's own fault took the link during it (the picture's announcement cut between the press and the
  // release): the release then fails, as it would on a body whose link went.
  void capture(bool release, const std::function<bool()>& linkWent = nullptr) {
    auto done = std::make_shared<std::atomic<int>>(-1);
    platform::globalQueue().async([done, release] {
      ResponseCode rc = camCapture();
      if (rc == PTP_RC_OK && release) rc = camCaptureRelease();
      done->store(rc);
    });
    ASSERT_TRUE(waitFor([&] { return done->load() >= 0; }));
    if (done->load() != PTP_RC_OK && linkWent && linkWent()) return;
    ASSERT_EQ(done->load(), PTP_RC_OK);
  }
  void useCamera(std::shared_ptr<devicesim::Camera> camera) {
    device.setCamera(camera);
  }
  std::shared_ptr<devicesim::SdCard> card() { return commands.cardPointer(); }
  // The body's clock now: a picture put on the card with this date was taken now, in this run's session with the
  // body (one put there without a date was there before any session began).
  int64_t bodyNow() {
    auto camera = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    return camera ? camera->clockNow() : int64_t(std::time(nullptr));
  }
  std::shared_ptr<devicesim::CanonCamera> canonCamera() { return canon; }

 protected:
  virtual const Maker& maker() const = 0;

  void SetUp() override {
    SessionPumpTest::SetUp();
    body = maker().make(*this);
    defaults().setBool(true, "AutoReloadSession");
    defaults().setBool(true, "LoadMissedImages");
  }

  // Session start as the camera window does it: the session check, then the gate.
  void openWindow() {
    platform::mainQueue().sync([] {
      CameraController::instance().checkSession();
      startCameraEventDispatch();
    });
  }

  std::string keyOf(const PtpObjectInfoStruct& r) const {
    return body.byName ? std::string(r.fileName) : std::to_string(r.objectId);
  }
  // How many times each object appears among the records a notification carried.
  std::map<std::string, int> tally(const NotificationLog& log, const char* name) const {
    std::map<std::string, int> out;
    for (const PtpObjectInfoStruct& r : records(log, name)) ++out[keyOf(r)];
    return out;
  }
  Files saveFolderFiles() const {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(save)) out[e.path().filename()] = readFile(e.path());
    return out;
  }
  // The pictures announced in a log (or posted there under `name`), with the bytes the camera holds for them now.
  std::vector<std::pair<PtpObjectInfoStruct, std::vector<uint8_t>>> announced(const NotificationLog& log,
                                                                               const char* name = kNewObjectNotification) {
    std::vector<std::pair<PtpObjectInfoStruct, std::vector<uint8_t>>> out;
    for (const PtpObjectInfoStruct& r : records(log, name)) out.emplace_back(r, body.bytes(r));
    return out;
  }
  // Pictures taken while the link is down, when the body can take them without the host.
  void shootAway(int count) {
    if (body.shootWhileAway) body.shootWhileAway(count);
  }
  // Reads that move an image's bytes: the camera's object transfers and the device card's file reads.
  size_t imageReads() const {
    size_t n = 0;
    for (const char* what : {"ptp 0x1009", "ptp 0x101B", "ptp 0x9107", "cmd 0x41", "cmd 0xB1", "cmd 0xF8", "cmd 0xF9"})
      n += receivedCount(what);
    return n;
  }

  // Until the looks and fetches begun have ended, and the thumbnails and downloads they asked for.
  void settle() {
    waitForSessionWork();
    ASSERT_TRUE(waitFor([&] {
      return CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
             downloadsDone + downloadsFailed == downloadsStarted;
    }));
    waitForSessionWork();
  }

  // The reconnect as the camera window takes it (a new window: the session check, its offer answered, the gate), and
  // the pictures then downloaded, until `landed` are in all.
  void reconnectAndAwait(NotificationLog& log, size_t round, int landed) {
    reconnect(log, round);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone >= landed; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    settle();
  }

  // The session starts, and its first pictures are downloaded in the background and land.
  void startWithLandedPictures(NotificationLog& log, int count = 1) {
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    startSession(log);
    openWindow();
    body.shoot(count);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == count; })) << downloadsDone << " " << downloadsFailed;
    waitForSessionWork();
  }

  // Each fresh picture is in the save folder under a name of its own (none of the earlier files), byte for byte;
  // the folder holds `total` files, and each earlier file is still there as it was.
  void expectFreshLandedBeside(const std::vector<PtpObjectInfoStruct>& fresh, const Files& before, size_t total) {
    for (const PtpObjectInfoStruct& r : fresh) {
      SCOPED_TRACE(r.fileName);
      const std::string path = objCacheGetImagePath(&r);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(before.count(std::filesystem::path(path).filename()), 0u) << path;
      EXPECT_EQ(readFile(path), body.bytes(r));
    }
    const Files after = saveFolderFiles();
    EXPECT_EQ(after.size(), total);
    for (const auto& [name, bytes] : before) {
      auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << name;
    }
  }

  // Two more pictures are shot, after two that landed: both land beside the earlier files (`shown`: the
  // notification that carries the new pictures in `log`).
  void shootTwoMoreAndExpectThemBeside(const NotificationLog& log, const char* shown, const Files& before) {
    body.shoot(2);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 4; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, " << log.count(shown) << " carried";
    waitForSessionWork();
    const std::vector<PtpObjectInfoStruct> fresh = records(log, shown);
    ASSERT_EQ(fresh.size(), 2u);
    expectFreshLandedBeside(fresh, before, 4);
  }

  // A new picture's reads that `refused` picks are answered busy until the refusal is said; the link stays up all
  // along, and the picture lands once all the same.
  void landsAfterBusyRefusals(std::function<bool(const devicesim::Exchange&)> refused) {
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    startSession(log);
    openWindow();
    auto refusing = std::make_shared<std::atomic<bool>>(true);
    device.setFaultSource([refusing, refused](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0 || !refused(e) || !refusing->load()) return std::nullopt;
      return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    });
    body.shoot(1);
    // Refused: said in an alert (a thumbnail), or a background download that failed.
    ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1 || downloadsFailed >= 1; }));
    refusing->store(false);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    device.setFaultSource(nullptr);
    waitForSessionWork();
    const std::vector<PtpObjectInfoStruct> asked = records(log, kDownloadImageInBackgroundNotification);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(readFile(objCacheGetImagePath(&asked.back())), body.bytes(asked.back()));
    EXPECT_EQ(saveFolderFiles().size(), 1u);
    const std::vector<int32_t> seen = statuses();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kConnectionStatusLinkFailed), 0) << "the link was dropped";
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  }

  enum class Away { Reconnect, Restart, CacheCleared };
  // A card file the session saved is replaced while the link is down by another picture of its name (at its size,
  // or at another), the program started again or its cache cleared or neither: the reconnect's reload fetches it,
  // under a free name, and the saved file stays as it was.
  void replacedWhileAwayIsFetched(bool sameSize, Away away) {
    if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
    startWithLandedPictures(first);
    const PtpObjectInfoStruct stored = records(first, kNewObjectNotification).at(0);
    const std::string name = stored.fileName;
    const Files before = saveFolderFiles();
    ASSERT_EQ(before.size(), 1u);

    dropLink();
    card()->erase();
    ASSERT_TRUE(card()->addJpeg(name, sameSize ? stored.objectCompressedSize : 150 * 1024, 1, 7));
    const std::vector<uint8_t> awayBytes = *card()->file(name)->bytes;
    ASSERT_NE(awayBytes, before.begin()->second);
    if (away == Away::Restart) {
      // The application ends and starts again: the cache is opened anew from its folders.
      objCacheReset();
      objCacheOpen(cache, save);
      objCacheSetSaveFolder(save);
      CameraController::resetClassWideState();
    } else if (away == Away::CacheCleared) {
      objCacheReset();
      for (const auto& e : std::filesystem::directory_iterator(cache)) std::filesystem::remove(e.path());
      objCacheOpen(cache, save);
    }
    NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(second);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed
                                                             << " failed";
    waitForSessionWork();
    expectLandedBesideTheSavedOne(second, name, awayBytes, before);
    EXPECT_EQ(presenter.count(), 0u);
  }

  // The one picture `log` saw downloaded is `bytes`, under a name other than `name`; the picture saved under `name`
  // (in `before`) is untouched beside it.
  void expectLandedBesideTheSavedOne(const NotificationLog& log, const std::string& name,
                                     const std::vector<uint8_t>& bytes, const Files& before) {
    const std::vector<PtpObjectInfoStruct> landed = records(log, kDownloadImageInBackgroundNotification);
    ASSERT_EQ(landed.size(), 1u);
    const std::string path = objCacheGetImagePath(&landed[0]);
    EXPECT_NE(std::filesystem::path(path).filename(), name);
    EXPECT_EQ(readFile(path), bytes);
    const Files after = saveFolderFiles();
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at(name), before.at(name));
  }

  void newPictureOfASavedNameAndSize(bool refuseFirstRead) {
    if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
    startWithLandedPictures(first);
    const PtpObjectInfoStruct stored = records(first, kNewObjectNotification).at(0);
    const std::string name = stored.fileName;
    const Files before = saveFolderFiles();
    ASSERT_EQ(before.size(), 1u);

    // The same picture announced again: nothing more is fetched.
    NotificationLog again({kNewObjectNotification, kDownloadImageInBackgroundNotification});
    body.announce(stored.objectCompressedSize, name);
    const uint64_t cycles = camEventThreadCycles();
    ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 2; }));
    waitForSessionWork();
    card()->erase();
    ASSERT_TRUE(card()->addJpeg(name, stored.objectCompressedSize, 1, 7));
    const std::vector<uint8_t> newBytes = *card()->file(name)->bytes;
    ASSERT_NE(newBytes, before.at(name));
    // Every try of the first read refused (a busy read is asked again, as a download's range is).
    constexpr int kTriesOfARead = 5;
    auto refusals = std::make_shared<std::atomic<int>>(0);
    if (refuseFirstRead)
      device.setFaultSource([refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
        if (e.answerBytes != 0 || e.command != 0xF8 || refusals->load() >= kTriesOfARead) return std::nullopt;
        ++*refusals;
        return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
      });
    body.announce(stored.objectCompressedSize, name);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed
                                                             << " failed";
    waitForSessionWork();
    device.setFaultSource(nullptr);
    EXPECT_EQ(refusals->load(), refuseFirstRead ? kTriesOfARead : 0);
    EXPECT_EQ(again.count(kNewObjectNotification), 1u)
        << "announced by the pump, or (its first bytes refused) by the look at the card";
    expectLandedBesideTheSavedOne(again, name, newBytes, before);
    const std::vector<int32_t> seen = statuses();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kConnectionStatusLinkFailed), 0) << "the link was dropped";
  }

  // The same with the tether-only window at the next start: it offers and shows no reload, and what the earlier run
  // still owed is fetched all the same, byte for byte, whether the camera tells its serial number or not (a body
  // that tells none owed its pictures as no camera in particular, and takes up what no camera owes: nothing tells
  // the stored session to be another camera's, and a picture dropped is lost). The start's look at the card reaches
  // the same pictures (card files, or every picture without a serial number), before the owed list is taken up,
  // while a download is on its way, or after it landed: each picture is asked for once whichever finds it first,
  // and so it is by a later look (a try after a failure makes one).
  void owedFetchedByATetherOnlyStart(bool serialTold) {
    if (!serialTold) {
      devicesim::GenericCameraConfig config = body.camera->config();
      config.serialNumber.clear();
      body.camera->setConfig(config);
    }
    defaults().setInteger(3, "AutoViewImages");
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    startSession(first);
    openWindow();
    body.shoot(2);
    ASSERT_TRUE(waitFor([&] { return first.count(kDownloadImageInBackgroundNotification) == 2; }));
    const auto shots = announced(first, kDownloadImageInBackgroundNotification);
    ASSERT_EQ(shots.size(), 2u);
    waitForSessionWork();
    const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
    ASSERT_EQ(owed.handles.size() + owed.fileNames.size(), 2u);

    dropLink();
    objCacheReset();
    objCacheOpen(cache, save);
    objCacheSetSaveFolder(save);
    CameraController::resetClassWideState();
    downloadImages = true;
    NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    reconnect(second);
    platform::mainQueue().sync([] {
      CameraController::instance().continueSession();
      startCameraEventDispatch();
    });
    // Until what was begun has ended: the looks and fetches, the thumbnails they asked for, the downloads asked for.
    const auto settle = [&] {
      waitForSessionWork();
      ASSERT_TRUE(waitFor([&] {
        return CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
               downloadsDone + downloadsFailed == downloadsStarted;
      }));
      waitForSessionWork();
    };
    ASSERT_TRUE(waitFor([&] { return downloadsDone >= 2; })) << downloadsDone << " done, " << downloadsFailed
                                                             << " failed";
    settle();
    platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(2); });
    settle();

    std::map<std::string, int> everyOnce;
    std::multiset<std::vector<uint8_t>> shotBytes;
    for (const auto& [record, bytes] : shots) {
      EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
      everyOnce[keyOf(record)] = 1;
      shotBytes.insert(bytes);
    }
    EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), everyOnce);
    // Shown at most once: a look at the card that found a picture before the owed list was taken up announced it.
    for (const auto& [key, count] : tally(second, kNewObjectNotification))
      EXPECT_TRUE(everyOnce.count(key) && count == 1) << key << " announced " << count << " times";
    EXPECT_EQ(downloadsStarted, 2);
    std::multiset<std::vector<uint8_t>> saved;
    for (const auto& [name, bytes] : saveFolderFiles()) saved.insert(bytes);
    EXPECT_TRUE(saved == shotBytes) << saved.size() << " files in the save folder";
    EXPECT_EQ(readImagesWanted(imagesWantedPath(sessionFilePath())), SessionFileContents{});

    if (!body.byName) return;
    // A picture of a fetched one's name and size on the card now (the card swapped, its numbering begun again) is
    // another picture: announced, it is fetched beside the one that landed.
    const PtpObjectInfoStruct& taken = shots[0].first;
    const std::string name = taken.fileName;
    const Files before = saveFolderFiles();
    ASSERT_TRUE(card()->removeFile(name));
    ASSERT_TRUE(card()->addJpeg(name, taken.objectCompressedSize, 1, 7));
    ASSERT_NE(*card()->file(name)->bytes, shots[0].second);
    NotificationLog third({kDownloadImageInBackgroundNotification});
    const int doneBefore = downloadsDone;
    body.announce(taken.objectCompressedSize, name);
    ASSERT_TRUE(waitFor([&] { return downloadsDone > doneBefore; })) << downloadsDone << " done, " << downloadsFailed
                                                                     << " failed";
    settle();
    const std::vector<PtpObjectInfoStruct> fresh = records(third, kDownloadImageInBackgroundNotification);
    ASSERT_EQ(namesOf(fresh), std::vector<std::string>{name});
    expectFreshLandedBeside(fresh, before, 3);
  }

  // A new user's settings: no reload without asking, no pick-up of pictures taken while away; the window downloads what
  // it shows. The offer of the stored session is answered as `answer` says, and counted in `offers`.
  void newUsersSettings(Answer answer) {
    defaults().setBool(false, "AutoReloadSession");
    defaults().setBool(false, "LoadMissedImages");
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    presenter.answer = [this, load = answer == Answer::LoadSession](JW_Alert& alert,
                                                                     const session_testing::ShownAlert& shown) {
      if (shown.title == "Load Session") {
        ++offers;
        if (!load) {
          alert.cancelAction(alert.oCancelButton);
          return;
        }
      }
      alert.okAction(alert.oOkButton);
    };
  }
  std::atomic<int> offers{0};

  // The application ends and starts again: the cache is opened anew from its folders.
  void restart() {
    dropLink();
    objCacheReset();
    objCacheOpen(cache, save);
    objCacheSetSaveFolder(save);
    CameraController::resetClassWideState();
  }
  // The body tells this serial number from now on ("": none), as another body of its model would, with a clock of
  // its own: each other body's runs an hour further ahead, and a body told again keeps its own.
  void tellSerial(const std::string& serial) {
    devicesim::GenericCameraConfig config = body.camera->config();
    auto camera = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    if (camera) {
      bodyClocks.emplace(config.serialNumber, camera->clockOffset());
      const auto known = bodyClocks.find(serial);
      const int64_t offset = known != bodyClocks.end()
                                 ? known->second
                                 : bodyClocks.begin()->second + 3600 * static_cast<int64_t>(bodyClocks.size());
      bodyClocks.emplace(serial, offset);
      camera->setClockOffset(offset);
    }
    config.serialNumber = serial;
    body.camera->setConfig(config);
  }
  std::map<std::string, int64_t> bodyClocks;  // each body's clock offset, by the serial number it told
  // The pictures the owed log holds, of every camera.
  size_t owedInLog() const {
    const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
    return owed.handles.size() + owed.fileNames.size();
  }

  Body body;
};

class DataSafetyTest : public DataSafetyBase, public ::testing::WithParamInterface<Maker> {
 protected:
  const Maker& maker() const override { return GetParam(); }
};

inline Body canonBody(DataSafetyBase& t) {
  auto canon = t.canonCamera();
  const auto shoot = [canon](int n) { canon->shootOnCamera(n); };
  Body b{canon, false, shoot, shoot, [canon] { canon->swapCard(); },
         [canon](uint32_t handle) {
           canon->removeObject(handle);
           canon->queueEvent(devicesim::canonObjectRemovedRecord(handle));
         },
         [canon](const PtpObjectInfoStruct& r) { return *canon->object(r.objectId)->bytes; },
         nullptr};
  b.swapCardHandlesAnew = [canon] { canon->swapCard(true); };
  return b;
}

inline Body nikonBody(DataSafetyBase& t) {
  auto nikon = devicesim::makeNikonCamera(devicesim::NikonBody::D850);
  t.useCamera(nikon);
  const auto shoot = [nikon](int n) { nikon->shootOnCamera(n); };
  return {nikon, false, shoot, shoot, [nikon] { nikon->swapCard(); },
          [nikon](uint32_t handle) {
            nikon->removeObject(handle);
            nikon->queueNikonEvent(PTP_EC_ObjectRemovedEvent, handle);
          },
          [nikon](const PtpObjectInfoStruct& r) { return *nikon->object(r.objectId)->bytes; },
          nullptr};
}

inline std::function<std::vector<uint8_t>(const PtpObjectInfoStruct&)> cardBytes(std::shared_ptr<devicesim::SdCard> card) {
  return [card](const PtpObjectInfoStruct& r) { return *card->file(r.fileName)->bytes; };
}

inline std::shared_ptr<devicesim::SonyCamera> makeSony(std::shared_ptr<devicesim::SdCard> card, uint32_t jpegSize) {
  devicesim::SonyCameraOptions options;
  options.card = std::move(card);
  options.jpegSize = jpegSize;
  return std::make_shared<devicesim::SonyCamera>(options);
}

inline Body sonyBody(DataSafetyBase& t) {
  auto card = t.card();
  auto sony = makeSony(card, 200 * 1024);
  t.useCamera(sony);
  Body b{sony, true, nullptr, nullptr, nullptr, nullptr, cardBytes(card), nullptr};
  b.announce = [sony](uint32_t size, const std::string& name) {
    sony->queueRecord(devicesim::objectAddedRecord(size, name));
  };
  b.shoot = [&t](int n) {
    for (int i = 0; i < n; ++i) t.capture(true);
  };
  // Formatted and used again: the body numbers from 1 once more, and its pictures have other sizes.
  b.swapCard = [&t, card] {
    card->erase();
    t.useCamera(makeSony(card, 180 * 1024));
  };
  b.swapCardSameSizes = [&t, card] {
    card->erase();
    t.useCamera(makeSony(card, 200 * 1024));
  };
  return b;
}

inline Body fujiBody(DataSafetyBase& t) {
  auto card = t.card();
  auto fuji = devicesim::makeFujiCamera(devicesim::FujiBody::XT3);
  fuji->useCard(card);
  t.useCamera(fuji);
  Body b{fuji, true, nullptr, nullptr, nullptr, nullptr, cardBytes(card), nullptr};
  b.announce = [fuji](uint32_t size, const std::string& name) { fuji->queueObjectAdded(size, name); };
  b.shoot = [&t](int n) {
    for (int i = 0; i < n; ++i) t.capture(true);
  };
  b.swapCard = [&t, card] {
    card->erase();
    devicesim::FujiCameraOptions options;
    options.jpegSize = 100 * 1024;
    auto again = std::make_shared<devicesim::FujiCamera>(options);
    again->useCard(card);
    t.useCamera(again);
  };
  b.swapCardSameSizes = [&t, card] {
    card->erase();
    auto again = devicesim::makeFujiCamera(devicesim::FujiBody::XT3);
    again->useCard(card);
    t.useCamera(again);
  };
  return b;
}

inline const Maker kMakers[] = {{"Canon", canonBody}, {"Nikon", nikonBody}, {"Sony", sonyBody}, {"Fujifilm", fujiBody}};
// Sony and Fujifilm bodies keep their pictures on the device's card.
inline const Maker kCardMakers[] = {{"Sony", sonyBody}, {"Fujifilm", fujiBody}};

// Every maker's body, the offer answered either way: the cases of a parameterised suite, and their names.
inline std::vector<MakerAnswer> everyMakerEitherAnswer() {
  std::vector<MakerAnswer> cases;
  for (const Maker& m : kMakers)
    for (Answer a : {Answer::LoadSession, Answer::Cancel}) cases.push_back({m, a});
  return cases;
}
inline std::string makerAnswerName(const ::testing::TestParamInfo<MakerAnswer>& info) {
  return std::string(info.param.maker.name) + answerName(info.param.answer);
}

}  // namespace data_safety
