// A new picture whose name a file of the save folder already has, one this program never wrote for it (the user's
// own, or one whose note went with an earlier card): the picture downloads under a free name and leaves that file as
// it was. Each maker's body, the offer of the stored session answered either way, a new user's settings.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

class NameTakenTest : public DataSafetyBase, public ::testing::WithParamInterface<MakerAnswer> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
  }
};

// The picture is shown, its image still owed, when the program quits; the save folder holds a file of its name and
// size by the next start. The record the cache kept for the picture is no note that the file is its download: after
// the restart it is owed still, and lands beside the file.
TEST_P(NameTakenTest, AnOwedPictureLandsBesideAFileOfItsNameAndSizeAfterARestart) {
  downloadImages = false;
  NotificationLog first({kSessionStartedNotification, kThumbnailDownloadedNotification});
  startSession(first);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  settle();
  const PtpObjectInfoStruct shown = records(first, kThumbnailDownloadedNotification).at(0);
  const std::vector<uint8_t> bytes = body.bytes(shown);
  ASSERT_EQ(CameraController::instance().owedImageCount(), 1u);

  // The user's own picture of that name and size, other bytes.
  const std::string name = shown.fileName;
  std::vector<uint8_t> users(bytes.size(), 0x5A);
  ASSERT_TRUE(writeWholeFile(save + "/" + name, users.data(), users.size()));
  restart();

  downloadImages = true;
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, owed "
      << CameraController::instance().owedImageCount();
  settle();
  const std::string path = objCacheGetImagePath(&shown);
  EXPECT_NE(std::filesystem::path(path).filename(), name);
  EXPECT_TRUE(readFile(path) == bytes) << path << " is not the picture";
  EXPECT_TRUE(readFile(save + "/" + name) == users) << "the user's file changed";
  EXPECT_EQ(saveFolderFiles().size(), 2u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, NameTakenTest, ::testing::ValuesIn(everyMakerEitherAnswer()),
                         makerAnswerName);

}  // namespace
