// A card file, or a camera object, read whole for its mark is downloaded from those bytes, asking the device nothing
// more; bytes that are not that picture's (another mark, another size), too old, or wanted by the sharing clients are
// not used, and a download read from the device lands only as the picture its record's mark tells.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/link/device_commands.h"
#include "engine/store/content_mark.h"
#include "engine/timing.h"
#include "session/card_file_bytes.h"
#include "session/card_file_identity.h"
#include "session/image_transfer.h"
#include "session/image_transfer_test_fixture.h"

namespace {

constexpr uint8_t kFileSize = 0xF3, kReadFilePart = 0xF8;
constexpr const char* kName = "DSCF0007.JPG";

std::vector<uint8_t> heldBytes(const HeapBlock& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

class CardFileBytesTest : public ImageTransferTest {
 protected:
  void SetUp() override {
    ImageTransferTest::SetUp();
    cardFileBytesReset();
  }
  void TearDown() override {
    cardFileBytesReset();
    engine_timing::scale().store(1.0);
    ImageTransferTest::TearDown();
  }

  // A picture of 300 KB on the device's card (one range, larger than a mark): its bytes, and its record as a listing
  // gives it (name and size) with the mark read from the device.
  std::vector<uint8_t> putPicture(PtpObjectInfoStruct* record, uint32_t seed = 1) {
    EXPECT_TRUE(commands.card().addJpeg(kName, 300 * 1024, 1, seed));
    const std::vector<uint8_t> bytes = *commands.card().file(kName)->bytes;
    *record = cardRecord(kName, static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(learnCardFileMark(record));
    return bytes;
  }

  size_t reads() const { return commandPackets(kFileSize).size() + commandPackets(kReadFilePart).size(); }
};

// Told by its first bytes, then downloaded: one read of the file in all, and the save folder holds it whole.
TEST_F(CardFileBytesTest, APictureToldByItsFirstBytesIsDownloadedFromThatRead) {
  device.clearLog();
  PtpObjectInfoStruct record{};
  const std::vector<uint8_t> bytes = putPicture(&record);
  EXPECT_EQ(record.contentMark, contentMark(bytes.data(), kContentMarkBytes));
  EXPECT_EQ(commandPackets(kReadFilePart).size(), 1u);

  HeapBlock image;
  bool downloaded = false;
  ASSERT_EQ(downloadObjectImage(&record, &image, 0, &downloaded, false), PTP_RC_OK);
  EXPECT_TRUE(downloaded);
  EXPECT_EQ(heldBytes(image), bytes);
  EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes);
  EXPECT_EQ(reads(), 1u);  // the read of the mark: the download asked nothing

  // Taken once: the next download of the name (its landed copy let go) reads the device.
  ASSERT_TRUE(objCacheRemove(&record));
  device.clearLog();
  ASSERT_EQ(downloadObjectImage(&record, &image, 0, &downloaded, false), PTP_RC_OK);
  EXPECT_EQ(heldBytes(image), bytes);
  EXPECT_GE(reads(), 2u);
}

// An owed camera object is read whole by the read of its first bytes that tells it is the owed picture, as a card
// file is, and its download takes those bytes. One larger than the smallest range any body is read in is read for its
// mark alone, and downloaded from the device; so is a camera object's first bytes read for another cause (a picture
// just taken, whose download asks the camera itself).
TEST_F(CardFileBytesTest, AnOwedCameraObjectToldByItsFirstBytesIsDownloadedFromThatRead) {
  struct Case {
    const char* what;
    uint32_t size;
    bool owed, fromTheRead;
  };
  const Case cases[] = {
      {"owed", 300u * 1024, true, true},
      {"owed, larger than the smallest range", kCr3ObjectRange + 4096, true, false},
      {"marked for another cause", 300u * 1024, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t handle = camera->addJpegObject(c.size, 6);
    const std::vector<uint8_t> bytes = *camera->object(handle)->bytes;
    PtpObjectInfoStruct owed = cameraRecord(handle);
    owed.contentMark = contentMark(bytes.data(), kContentMarkBytes);
    PtpObjectInfoStruct now{};
    now.objectId = handle;
    device.clearLog();
    if (c.owed) {
      bool untold = false;
      ASSERT_EQ(owedPictureIdentity(owed, &now, &untold), CardFileIdentity::Same);
    } else {
      now = cameraRecord(handle);
      ASSERT_TRUE(learnObjectMark(&now));
    }
    EXPECT_EQ(now.contentMark, owed.contentMark);
    ASSERT_EQ(commandPackets(0x41).size(), 1u);

    device.clearLog();
    HeapBlock image;
    bool downloaded = false;
    ASSERT_EQ(downloadObjectImage(&now, &image, 0, &downloaded, false), PTP_RC_OK);
    EXPECT_TRUE(downloaded);
    EXPECT_EQ(heldBytes(image), bytes);
    EXPECT_EQ(readFile(objCacheGetImagePath(&now)), bytes);
    EXPECT_EQ(ptpPackets(0x1009).size() + commandPackets(0x41).size(), c.fromTheRead ? 0u : 1u);
  }
}

// Where the kept bytes may not be the picture asked for, or are not for this program, the device is read.
TEST_F(CardFileBytesTest, BytesThatMayNotBeThePictureAreNotUsed) {
  struct Case {
    const char* what;
    void (*change)(PtpObjectInfoStruct& record, uint8_t& relay);
    bool wait;  // past the time the bytes are kept
  };
  const Case cases[] = {
      {"another mark", [](PtpObjectInfoStruct& r, uint8_t&) { r.contentMark ^= 1; }, false},
      {"another size", [](PtpObjectInfoStruct& r, uint8_t&) { r.objectCompressedSize -= 1; }, false},
      {"no mark", [](PtpObjectInfoStruct& r, uint8_t&) { r.contentMark = 0; }, false},
      {"shared with the device's clients", [](PtpObjectInfoStruct&, uint8_t& relay) { relay = kShareRelay; }, false},
      {"kept too long", [](PtpObjectInfoStruct&, uint8_t&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cardFileBytesReset();
    engine_timing::scale().store(1.0);
    PtpObjectInfoStruct record{};
    putPicture(&record);
    // Another picture under the name since, of the same size (a card put in): what the device gives now.
    ASSERT_TRUE(commands.card().addJpeg(kName, 300 * 1024, 1, 2));
    const std::vector<uint8_t> now = *commands.card().file(kName)->bytes;
    ASSERT_NE(contentMark(now.data(), kContentMarkBytes), record.contentMark);
    uint8_t relay = kShareNone;
    c.change(record, relay);
    if (c.wait) {
      engine_timing::scale().store(0.0005);  // kept 30 ms now
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    device.clearLog();
    HeapBlock image;
    bool downloaded = false;
    const ResponseCode rc = downloadObjectImage(&record, &image, relay, &downloaded, false);
    EXPECT_GE(commandPackets(kReadFilePart).size(), 1u);
    if (record.contentMark == 0) {
      // Nothing tells which picture the record is: what the card holds under the name lands.
      ASSERT_EQ(rc, PTP_RC_OK);
      EXPECT_EQ(heldBytes(image), now);
    } else {
      // The record is the first picture: the one the card holds now never lands under it.
      EXPECT_NE(rc, PTP_RC_OK);
      EXPECT_TRUE(objCacheGetImagePath(&record).empty());
    }
    objCacheRemove(&record);
  }
}

}  // namespace
