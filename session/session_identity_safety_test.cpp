// Telling pictures apart: every decision that an object on the device is the picture the object cache knows (a card
// file by name and size, a camera object by handle, name and size), against a scripted device and save folder.
// "Unknown" is never taken for the same picture, and what nothing tells is another picture: fetched again at worst.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>

#include "devicesim/jpeg_factory.h"
#include "devicesim/movie_objects.h"
#include "devicesim/wire.h"
#include "engine/store/content_mark.h"
#include "session/card_file_identity.h"
#include "session/image_transfer.h"
#include "session/session_data_safety_fixture.h"
#include "session/session_pump_test_fixture.h"

namespace identity_table {

using session_testing::NotificationLog;
using Bytes = std::vector<uint8_t>;

const char* identityName(CardFileIdentity identity) {
  switch (identity) {
    case CardFileIdentity::Same:
      return "same";
    case CardFileIdentity::Another:
      return "another";
    case CardFileIdentity::Unknown:
      return "unknown";
  }
  return "?";
}

class IdentityDecisionTest : public SessionPumpTest {
 protected:
  void SetUp() override {
    SessionPumpTest::SetUp();
    NotificationLog log({kSessionStartedNotification});
    startSession(log);
  }

  // A picture of exactly `size` bytes, drawn from `seed`: two seeds give two pictures of one size.
  static Bytes picture(uint32_t size, uint32_t seed) {
    devicesim::JpegRecipe recipe;
    recipe.size = size;
    recipe.seed = seed;
    return devicesim::jpegImage(recipe)->bytes;
  }
  static PtpObjectInfoStruct cardRecord(const std::string& name, uint32_t size) {
    PtpObjectInfoStruct r = ptpObjectInfoForName(name, static_cast<uint16_t>(name.size() + 1));
    r.objectCompressedSize = size;
    return r;
  }

  // Nothing known, nothing saved, an empty card and the device's own answers.
  void startAfresh() {
    objCacheReset();
    for (const std::string& folder : {cache, save})
      for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
    objCacheOpen(cache, save);
    card()->erase();
    commands.install(device);
    cardFileIdentityReset();
  }
  std::shared_ptr<devicesim::SdCard> card() { return commands.cardPointer(); }
  void putOnCard(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(card()->addFile(name, std::make_shared<const Bytes>(bytes)));
  }
  // The picture as a download of this cache: its record learns the mark of its bytes.
  void saved(PtpObjectInfoStruct record, const Bytes& bytes) {
    ASSERT_TRUE(objCacheStoreObjectInfo(&record));
    ASSERT_FALSE(objCacheSaveImage(&record, bytes.data(), bytes.size()).empty());
  }
  void writeSaveFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(save + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
  }
  // A record file as an earlier version wrote it: the record alone (version 0), or with a download list of version 1
  // (no marks); then the cache is opened again, as at a program start.
  void earlierRecordFile(const PtpObjectInfoStruct& record, int version, const std::string& download = {}) {
    Bytes file(reinterpret_cast<const uint8_t*>(&record), reinterpret_cast<const uint8_t*>(&record) + sizeof record);
    if (version == 1) {
      file.insert(file.end(), {'V', 'X', 'D', 'L', 1});
      devicesim::wire::put16(file, 1);
      devicesim::wire::put32(file, record.objectId);
      devicesim::wire::put32(file, record.objectCompressedSize);
      devicesim::wire::put64(file, record.captureDate);
      file.push_back(kObjCacheImage);
      devicesim::wire::put64(file, record.objectCompressedSize);
      file.push_back(static_cast<uint8_t>(download.size()));
      file.insert(file.end(), download.begin(), download.end());
    }
    std::ofstream(cache + "/" + record.fileName + ".obj", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    objCacheReset();
    objCacheOpen(cache, save);
  }
  // The device answers reads of card files with at most `most` bytes a reply, as it may.
  void shortCardReads(size_t most) {
    device.setCommandHandler(0xF8, [store = card(), most](devicesim::Device&, const devicesim::CommandRequest& r) {
      if (r.payload.size() < 9) return devicesim::CommandReply::withCode(0x2002);
      const uint32_t offset = devicesim::wire::get32(r.payload.data());
      const uint32_t count = devicesim::wire::get32(r.payload.data() + 4);
      const auto* text = reinterpret_cast<const char*>(r.payload.data() + 8);
      const auto file = store->file(std::string(text, strnlen(text, r.payload.size() - 8)));
      if (!file || offset > file->bytes->size()) return devicesim::CommandReply::withCode(0x2009);
      const size_t n = std::min({size_t(count), most, file->bytes->size() - offset});
      return devicesim::CommandReply::ok(Bytes(file->bytes->begin() + offset, file->bytes->begin() + offset + n));
    });
  }
  // The card file of a name as the cache knows it, decided against the card's file of its name and size.
  CardFileIdentity claimDecision(const std::string& name, uint32_t size) {
    PtpObjectInfoStruct now = cardRecord(name, size);
    return onWorker([now]() mutable {
      PtpObjectInfoStruct known{};
      if (!objCacheCopyObjectInfo(&now, &known)) return CardFileIdentity::Unknown;
      return cardFileIdentity(known, &now);
    });
  }
  CardFileIdentity onWorker(std::function<CardFileIdentity()> decide) {
    auto result = std::make_shared<std::promise<CardFileIdentity>>();
    std::future<CardFileIdentity> answer = result->get_future();
    const bool asNobody = readAsNobody_;
    platform::globalQueue().async([decide, result, asNobody] {
      // Files read as a user without rights to them (the tests may run as root, who reads any file): the file
      // system identity is the thread's own, and is given back at once.
      if (asNobody) ::setfsuid(65534);
      const CardFileIdentity identity = decide();
      if (asNobody) ::setfsuid(0);
      result->set_value(identity);
    });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return answer.get();
  }
  // A decision whose saved file (made unreadable) cannot be read by the program.
  CardFileIdentity unreadable(const std::function<CardFileIdentity()>& decide) {
    readAsNobody_ = ::geteuid() == 0;
    ::chmod(root.c_str(), 0755);
    ::chmod(save.c_str(), 0755);
    const CardFileIdentity identity = decide();
    readAsNobody_ = false;
    return identity;
  }
  bool readAsNobody_ = false;
  // The body's record of the camera object at `handle`, as a reload reads it.
  PtpObjectInfoStruct cameraRecord(uint32_t handle) {
    PtpObjectInfoStruct record{};
    EXPECT_EQ(onWorker([&] {
                return camGetObjectInfo(handle, &record) == PTP_RC_OK ? CardFileIdentity::Same
                                                                      : CardFileIdentity::Unknown;
              }),
              CardFileIdentity::Same);
    record.objectId = handle;
    return record;
  }
  // A camera object at `handle` holding `bytes`, named and dated as given (the body's record of it).
  void onCamera(uint32_t handle, const std::string& name, const Bytes& bytes, const std::string& date) {
    canon->removeObject(handle);
    devicesim::SimObject o;
    o.handle = handle;
    o.name = name;
    o.bytes = std::make_shared<const Bytes>(bytes);
    o.captureDate = date;
    canon->addObject(o);
  }
};

TEST_F(IdentityDecisionTest, EveryDecisionTellsPicturesApartOrSaysAnotherPicture) {
  const uint32_t size = 150 * 1024, small = 40 * 1024;
  const Bytes first = picture(size, 1), second = picture(size, 2);
  const Bytes smallFirst = picture(small, 1), smallSecond = picture(small, 2);
  ASSERT_NE(Bytes(first.begin(), first.begin() + kContentMarkBytes),
            Bytes(second.begin(), second.begin() + kContentMarkBytes));
  const std::string name = "DSC00101.JPG";
  const uint32_t handle = 0x4242;
  const std::string cameraName = "IMG_0001.JPG";
  PtpObjectInfoStruct cameraKnown{};  // the camera object's record as the cache kept it

  struct Row {
    const char* what;
    std::function<void()> arrange;
    std::function<CardFileIdentity()> decide;
    CardFileIdentity expected;
  };
  const auto byName = [&] { return claimDecision(name, size); };
  const auto stored = [&] { return onWorker([name] { return storedCardFileIdentity(name); }); };
  // A Canon body announces handle, name and size; the rest of the record it keeps to itself.
  const auto announced = [&] {
    PtpObjectInfoStruct now{};
    now.objectId = handle;
    now.objectFormat = 0x3801;
    now.objectCompressedSize = size;
    std::memcpy(now.fileName, cameraName.c_str(), cameraName.size() + 1);
    return onWorker([now, &cameraKnown]() mutable { return cardFileIdentity(cameraKnown, &now); });
  };
  // The camera object the cache knows: downloaded, its record with the body's capture date.
  const auto cameraPictureSaved = [&] {
    onCamera(handle, cameraName, first, "20240517T101112");
    const PtpObjectInfoStruct record = cameraRecord(handle);
    saved(record, first);
    ASSERT_TRUE(objCacheCopyObjectInfo(&record, &cameraKnown));
  };

  const std::vector<Row> rows = {
      // Replies shorter than asked are legal: the first bytes are read as a download reads them.
      {"short replies, the saved picture", [&] { saved(cardRecord(name, size), first); putOnCard(name, first);
         shortCardReads(7000); }, byName, CardFileIdentity::Same},
      {"short replies, another picture", [&] { saved(cardRecord(name, size), first); putOnCard(name, second);
         shortCardReads(7000); }, byName, CardFileIdentity::Another},
      {"a file under 64 KiB, the saved picture", [&] { saved(cardRecord(name, small), smallFirst);
         putOnCard(name, smallFirst); }, [&] { return claimDecision(name, small); }, CardFileIdentity::Same},
      {"a file under 64 KiB, another picture", [&] { saved(cardRecord(name, small), smallFirst);
         putOnCard(name, smallSecond); }, [&] { return claimDecision(name, small); }, CardFileIdentity::Another},
      // Shown and never downloaded by a version that kept no marks: nothing tells it is that picture.
      {"no mark and no download", [&] { PtpObjectInfoStruct r = cardRecord(name, size);
         ASSERT_TRUE(objCacheStoreObjectInfo(&r)); putOnCard(name, second); }, byName, CardFileIdentity::Another},
      // An earlier version's record alone: the save folder's picture of its name and size is its download.
      {"a record without a mark, its download adopted: another picture", [&] { writeSaveFile(name, first);
         earlierRecordFile(cardRecord(name, size), 0); putOnCard(name, second); }, byName, CardFileIdentity::Another},
      {"a record without a mark, its download adopted: the saved picture", [&] { writeSaveFile(name, first);
         earlierRecordFile(cardRecord(name, size), 0); putOnCard(name, first); }, byName, CardFileIdentity::Same},
      {"a version-1 record, its download there", [&] { writeSaveFile(name, first);
         earlierRecordFile(cardRecord(name, size), 1, name); putOnCard(name, second); }, byName,
       CardFileIdentity::Another},
      {"a version-1 record whose download was moved", [&] { writeSaveFile("elsewhere.JPG", first);
         earlierRecordFile(cardRecord(name, size), 1, name); putOnCard(name, second); }, byName,
       CardFileIdentity::Another},
      {"a version-1 record whose download was resized", [&] { writeSaveFile(name, smallFirst);
         earlierRecordFile(cardRecord(name, size), 1, name); putOnCard(name, second); }, byName,
       CardFileIdentity::Another},
      // A saved file that cannot be read tells nothing: a second copy is better than a lost picture.
      {"a saved file that cannot be read", [&] { writeSaveFile(name, first);
         earlierRecordFile(cardRecord(name, size), 0); putOnCard(name, second);
         ::chmod((save + "/" + name).c_str(), 0); }, [&] { return unreadable(byName); }, CardFileIdentity::Another},
      {"the cache cleared, a saved file that cannot be read", [&] { writeSaveFile(name, first);
         putOnCard(name, second); ::chmod((save + "/" + name).c_str(), 0); }, [&] { return unreadable(stored); },
       CardFileIdentity::Another},
      {"the cache cleared, the saved picture", [&] { writeSaveFile(name, first); putOnCard(name, first); }, stored,
       CardFileIdentity::Same},
      // The stored-name check of a reload: the device's size of the file is unknown, so is the picture.
      {"a failed size query", [&] { saved(cardRecord(name, size), first); putOnCard(name, first);
         device.setCommandHandler(0xF3, [](devicesim::Device&, const devicesim::CommandRequest&) {
           return devicesim::CommandReply::withCode(PTP_RC_DEVICE_BUSY); }); }, stored, CardFileIdentity::Unknown},
      {"a stored name, another picture", [&] { saved(cardRecord(name, size), first); putOnCard(name, second); },
       stored, CardFileIdentity::Another},
      // A card changed in a Canon body: a new picture under the earlier one's handle, name and size.
      {"a reused camera handle, the same capture date", [&] { cameraPictureSaved();
         onCamera(handle, cameraName, second, "20240517T101112"); }, announced, CardFileIdentity::Another},
      {"a reused camera handle, another capture date", [&] { cameraPictureSaved();
         onCamera(handle, cameraName, second, "20250601T090000"); }, announced, CardFileIdentity::Another},
      {"a camera object announced again", [&] { cameraPictureSaved(); }, announced, CardFileIdentity::Same},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    startAfresh();
    row.arrange();
    const CardFileIdentity got = row.decide();
    EXPECT_EQ(got, row.expected) << identityName(got) << " where " << identityName(row.expected) << " was due";
  }
}

// Two claims of one new camera picture (the reload's, which stored the camera's record without a mark, and the
// pump's): while the reload's claim reads the picture's first bytes to tell it from that record, the pump's claim
// stores the picture with its mark and its download lands. Nothing told the reload's claim anything (its record had
// no mark, and no download when it looked), so it took the picture for another one; the entry that goes with that
// answer is the record it decided about, not the landed picture's, whose record and download stay known.
TEST_F(IdentityDecisionTest, AClaimThatToldNothingLeavesTheRecordAndDownloadThatLandedWhileItReadTheDevice) {
  startAfresh();
  const uint32_t handle = 0x4243;
  const Bytes bytes = picture(150 * 1024, 3);
  onCamera(handle, "IMG_0001.JPG", bytes, "20240517T101112");
  PtpObjectInfoStruct unmarked = cameraRecord(handle);
  ASSERT_TRUE(objCacheStoreObjectInfo(&unmarked));
  PtpObjectInfoStruct known{};
  ASSERT_TRUE(objCacheCopyObjectInfo(&unmarked, &known));
  ASSERT_EQ(known.contentMark, 0u);

  // The other claim's work, done while the device answers the first read of the picture's bytes.
  PtpObjectInfoStruct landed = unmarked;
  landed.contentMark = contentMark(bytes.data(), std::min<size_t>(bytes.size(), kContentMarkBytes));
  auto savedAs = std::make_shared<std::string>();
  auto fired = std::make_shared<std::atomic<bool>>(false);
  device.setFaultSource([landed, bytes, savedAs, fired](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    const bool read = (e.ptpOperation && (*e.ptpOperation == 0x101B || *e.ptpOperation == 0x9107 ||
                                          *e.ptpOperation == 0x1009)) ||
                      (e.command && (*e.command == 0x41 || *e.command == 0xB1));
    if (e.answerBytes != 0 || !read || fired->exchange(true)) return std::nullopt;
    PtpObjectInfoStruct marked = landed;
    if (objCacheReplaceObjectInfo(&marked)) *savedAs = objCacheSaveImage(&marked, bytes.data(), bytes.size());
    return std::nullopt;
  });
  PtpObjectInfoStruct now = unmarked;
  EXPECT_EQ(onWorker([known, &now] { return cardFileIdentity(known, &now); }), CardFileIdentity::Another)
      << "nothing told it from the record it read";
  device.setFaultSource(nullptr);
  ASSERT_TRUE(fired->load()) << "the picture's first bytes were never read";
  ASSERT_FALSE(savedAs->empty()) << "the other claim's download did not land";

  PtpObjectInfoStruct cached{};
  ASSERT_TRUE(objCacheCopyObjectInfo(&landed, &cached)) << "the landed picture's record was removed";
  EXPECT_EQ(cached.contentMark, landed.contentMark);
  EXPECT_EQ(objCacheGetImagePath(&landed), *savedAs) << "its download no longer stands for it";
}

// A device that never gives a card file's first bytes, its link up: the name is asked about a bounded number of
// times, then taken for another picture, where it was looked at for as long as the link stayed up. That picture is
// then fetched: its record, which has no mark, does not find the known picture's download or thumbnail, and it
// lands beside the known picture's file, which stays.
TEST_F(IdentityDecisionTest, AnUnansweredNameIsAskedAboutABoundedNumberOfTimesThenFetched) {
  const uint32_t size = 150 * 1024;
  startAfresh();
  const Bytes known = picture(size, 1), other = picture(size, 2);
  saved(cardRecord("DSC00001.JPG", size), known);
  PtpObjectInfoStruct knownRecord = cardRecord("DSC00001.JPG", size);
  ASSERT_TRUE(objCacheSaveThumbnail(&knownRecord, known.data(), 16));
  putOnCard("DSC00001.JPG", other);
  device.setCommandHandler(0xF8, [](devicesim::Device&, const devicesim::CommandRequest&) {
    return devicesim::CommandReply::withCode(PTP_RC_DEVICE_BUSY);
  });
  int unknown = 0;
  CardFileIdentity got = CardFileIdentity::Unknown;
  while (got == CardFileIdentity::Unknown && unknown < 100) {
    got = claimDecision("DSC00001.JPG", size);
    unknown += got == CardFileIdentity::Unknown;
  }
  EXPECT_EQ(got, CardFileIdentity::Another);
  EXPECT_GE(unknown, 2);
  EXPECT_LE(unknown, 10);
  commands.install(device);

  // The other picture, as the session then asks for it: by its record, which never got a mark.
  PtpObjectInfoStruct now = cardRecord("DSC00001.JPG", size);
  EXPECT_EQ(objCacheGetImagePath(&now), "") << "the known picture's download does not stand for it";
  HeapBlock thumbnail;
  EXPECT_FALSE(objCacheReadThumbnail(&now, &thumbnail)) << "nor its thumbnail";
  auto fetched = std::make_shared<std::promise<std::pair<bool, Bytes>>>();
  std::future<std::pair<bool, Bytes>> answer = fetched->get_future();
  platform::globalQueue().async([now, fetched] {
    HeapBlock image;
    bool downloaded = false;
    const ResponseCode rc = downloadObjectImage(&now, &image, 0, &downloaded, false);
    fetched->set_value({rc == PTP_RC_OK && downloaded, image.toVector()});
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [downloaded, bytes] = answer.get();
  EXPECT_TRUE(downloaded) << "asked of the device, not read from the known picture's file";
  EXPECT_TRUE(bytes == other);
  const auto inSaveFolder = [&](const std::string& name) {
    std::ifstream in(save + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_TRUE(inSaveFolder("DSC00001.JPG") == known);
  EXPECT_TRUE(inSaveFolder("DSC00001-1.JPG") == other);
}

}  // namespace identity_table

namespace {

using namespace data_safety;

// A camera object announced without its date (an event tells its handle, name and size) is dated from its record
// before it is shown, so that it joins the card as what it is. A record read that the link took is no answer: it is
// not shown undated then (an undated picture on the card is told from no other of its name and size), but by the next
// session, dated.
TEST_P(DataSafetyTest, AnAnnouncedPictureIsNotShownUndatedWhenTheLinkTookItsRecord) {
  if (body.byName) GTEST_SKIP() << "a card file's date comes with its first bytes";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first);
  PtpObjectInfoStruct announced = records(first, kNewObjectNotification).at(0);
  announced.captureDate = 0;
  const auto dateIt = [](PtpObjectInfoStruct* record) {
    std::promise<bool> told;
    platform::globalQueue().async([&] { told.set_value(dateAnnouncedCameraObject(record)); });
    return told.get_future().get();
  };
  PtpObjectInfoStruct dated = announced;
  EXPECT_TRUE(dateIt(&dated));
  EXPECT_NE(dated.captureDate, 0u) << "the body dates every picture it holds";
  dropLink();
  PtpObjectInfoStruct cut = announced;
  EXPECT_FALSE(dateIt(&cut)) << "to be shown undated";
  EXPECT_EQ(cut.captureDate, 0u);
}

// A picture counts as landed only where what tells pictures apart says it is the one in the save folder: the landed
// picture's own record does; one under its handle or name and of its size whose date and first bytes are unknown,
// and cannot be read (the link gone), tells nothing, and is not taken for it (skipped as landed, it was never
// fetched).
TEST_P(DataSafetyTest, APictureNothingTellsFromALandedOneIsNotTakenAsLanded) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first);
  PtpObjectInfoStruct landed{};
  const PtpObjectInfoStruct shown = records(first, kNewObjectNotification).at(0);
  ASSERT_TRUE(objCacheCopyObjectInfo(&shown, &landed));
  dropLink();
  PtpObjectInfoStruct itself = landed;
  EXPECT_TRUE(landedAsItself(itself));
  PtpObjectInfoStruct untold = landed;
  untold.captureDate = 0;
  untold.contentMark = 0;
  EXPECT_FALSE(landedAsItself(untold));
}

// A card picture shown and never downloaded (no image wanted; a movie is never downloaded), whose first bytes the
// device refused when it was claimed: it learns its mark when its thumbnail is shown, and the next session's reload
// takes it for the stored picture, where with nothing to compare it would be taken for another and fetched again.
TEST_P(DataSafetyTest, ACardPictureShownWithoutItsMarkIsNotTakenForAnotherOneLater) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  startSession(first);
  openWindow();
  // Busy for as long as the claim asks (a busy read is asked again, as a download's range is).
  constexpr int kClaimReads = 5;
  auto refusals = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.command != 0xF8 || refusals->load() >= kClaimReads) return std::nullopt;
    ++*refusals;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  ASSERT_EQ(refusals->load(), kClaimReads) << "the reads when it was claimed";
  const PtpObjectInfoStruct shown = records(first, kThumbnailDownloadedNotification).at(0);
  const std::vector<uint8_t> bytes = body.bytes(shown);
  PtpObjectInfoStruct known{};
  ASSERT_TRUE(objCacheCopyObjectInfo(&shown, &known));
  EXPECT_EQ(known.contentMark, contentMark(bytes.data(), bytes.size())) << "learnt when it was shown";

  dropLink();
  const size_t thumbnails = receivedCount("cmd 0xF2");
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return second.count(kThumbnailDownloadedNotification) == 1; }));
  waitForSessionWork();
  EXPECT_EQ(second.count(kThumbnailDownloadedNotification), 1u);
  EXPECT_EQ(second.count(kNewObjectNotification), 0u);
  EXPECT_EQ(receivedCount("cmd 0xF2"), thumbnails) << "shown again from the cache, as the stored picture";
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// The reads of first bytes: refused (busy) while `refusing` holds, the next one cut with the link when `cutNext` is
// set, else given; counted.
struct FirstBytesReads {
  std::shared_ptr<std::atomic<bool>> refusing = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> cutNext = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> refused = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> given = std::make_shared<std::atomic<int>>(0);

  devicesim::FaultSource source() const {
    return [*this](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0 || e.command != 0xF8) return std::nullopt;
      if (cutNext->exchange(false)) return devicesim::Fault::closeMidPacket(0);
      if (!refusing->load()) {
        ++*given;
        return std::nullopt;
      }
      ++*refused;
      return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    };
  }
};
constexpr int kTriesOfARead = 5;  // a busy read is asked again, as a download's range is

// A movie (never downloaded) on the device's card whose first bytes went unanswered when the pump claimed it, with
// a body of each maker that keeps its pictures on the device's card.
class MovieShownOnceTest : public DataSafetyBase, public ::testing::WithParamInterface<Maker> {
 protected:
  const Maker& maker() const override { return GetParam(); }

  struct Movie {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    PtpObjectInfoStruct announced{};
  };

  // The movie put on the card and announced, its first bytes refused at the pump's claim; its thumbnail not yet
  // asked for.
  Movie announceMovie(NotificationLog& log, const FirstBytesReads& reads, const std::string& name) {
    startSession(log);
    openWindow();
    waitForSessionWork();  // the window's look at the card done: the movie comes after it
    fetchThumbnails = false;  // its thumbnail waits (behind others, or refused and asked again)
    device.setFaultSource(reads.source());
    const uint32_t size = 3 * 1024 * 1024 + 17;
    auto bytes = devicesim::movieBytes(size, 40);
    EXPECT_TRUE(card()->addFile(name, bytes, std::vector<uint8_t>(900, 0x5A)));
    body.announce(size, name);
    EXPECT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) == 1; }));
    EXPECT_EQ(reads.refused->load(), kTriesOfARead) << "the reads when the pump claimed it";
    fetchThumbnails = true;
    return {bytes, records(log, kNewObjectNotification).at(0)};
  }

  // After a reconnect with a new user's settings (the reload picks up nothing taken while away) and a try of the
  // pick-up (one follows a failure), which looks at the card: the movie is shown once, from the cache as the
  // picture it is (its record knows its first bytes), and not announced again.
  void expectShownOnceAfterAReconnect(NotificationLog& log, const std::string& name,
                                      const std::vector<uint8_t>& bytes) {
    defaults().setBool(false, "LoadMissedImages");
    const size_t thumbnails = receivedCount("cmd 0xF2");
    reconnect(log);
    openWindow();
    EXPECT_TRUE(waitFor([&] { return log.count(kThumbnailDownloadedNotification) >= 1; })) << "not shown";
    waitForSessionWork();
    platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(1); });
    waitForSessionWork();
    EXPECT_EQ(log.count(kNewObjectNotification), 0u) << "announced again";
    EXPECT_EQ(namesOf(records(log, kThumbnailDownloadedNotification)), std::vector<std::string>{name});
    EXPECT_EQ(receivedCount("cmd 0xF2"), thumbnails) << "its thumbnail read again";
    PtpObjectInfoStruct known{};
    const PtpObjectInfoStruct shown = records(log, kThumbnailDownloadedNotification).at(0);
    ASSERT_TRUE(objCacheCopyObjectInfo(&shown, &known));
    EXPECT_EQ(known.contentMark, contentMark(bytes.data(), bytes.size()));
    EXPECT_TRUE(saveFolderFiles().empty());
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  }
};

// A movie (never downloaded) whose first bytes the device refused when the pump claimed it: before its thumbnail
// comes, a try of the pick-up looks at the card and claims it again, and its first bytes come this time; at the
// thumbnail they are refused again. The second claim is of the picture waiting for its thumbnail, whatever the card
// holds under its name and size: it keeps the cache's record and gives it the mark it read. Decided from the record
// without a mark, it was taken for another picture and the record let go; the thumbnail then showed the movie
// without either, and after the next reconnect the reload passed it by and a try of the pick-up announced it again.
TEST_P(MovieShownOnceTest, AMovieClaimedAgainBeforeItsThumbnailCameIsNotAnnouncedAgainAfterAReconnect) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  const FirstBytesReads reads;
  const std::string name = "DSC09040.MOV";
  const Movie movie = announceMovie(first, reads, name);
  ASSERT_EQ(movie.announced.contentMark, 0u);

  reads.refusing->store(false);
  platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(1); });
  waitForSessionWork();
  ASSERT_GE(reads.given->load(), 1) << "read by the pick-up's claim";

  reads.refusing->store(true);
  platform::mainQueue().sync([&] { CameraController::instance().downloadThumbnail(movie.announced, false); });
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_EQ(reads.refused->load(), 2 * kTriesOfARead) << "the reads when its thumbnail was shown";
  EXPECT_EQ(first.count(kNewObjectNotification), 1u);

  dropLink();
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  expectShownOnceAfterAReconnect(second, name, *movie.bytes);
}

// A movie whose first bytes the device refused when the pump claimed it, and whose thumbnail came with the link
// going before its first bytes did: it is not shown then but by the next session, with them. Shown without them, it
// was taken for another picture after the next reconnect and announced a second time.
TEST_P(MovieShownOnceTest, AMovieWhoseFirstBytesWentWithTheLinkAtItsThumbnailIsShownOnceByTheNextSession) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  const FirstBytesReads reads;
  const std::string name = "DSC09041.MOV";
  const Movie movie = announceMovie(first, reads, name);

  reads.refusing->store(false);
  reads.cutNext->store(true);
  const auto failures = [this] {
    const std::vector<int32_t> s = statuses();
    return std::count(s.begin(), s.end(), kConnectionStatusLinkFailed);
  };
  platform::mainQueue().sync([&] { CameraController::instance().downloadThumbnail(movie.announced, false); });
  ASSERT_TRUE(waitFor([&] { return failures() == 1 && !camEventThreadRunning(); }));
  ASSERT_TRUE(waitFor([] { return CameraController::instance().thumbnailDownloadsInFlight() == 0; }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_FALSE(reads.cutNext->load()) << "the read at the thumbnail was not cut";
  EXPECT_EQ(first.count(kThumbnailDownloadedNotification), 0u) << "shown without its first bytes";

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  expectShownOnceAfterAReconnect(second, name, *movie.bytes);
}

INSTANTIATE_TEST_SUITE_P(CardBodies, MovieShownOnceTest, ::testing::ValuesIn(kCardMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
