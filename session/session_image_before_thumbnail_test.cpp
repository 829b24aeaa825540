// After a dropped link, a picture whose thumbnail never came is saved before its thumbnail is fetched: a session the
// link cuts within a second lands the picture, not its preview. The thumbnail still comes, once the picture is in.
#include <mutex>

#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// One maker's body, with the settings that show each new picture (a new user's: 1) or save it in the background (3).
struct MakerView {
  Maker maker;
  int64_t autoView;
  friend void PrintTo(const MakerView& c, std::ostream* out) { *out << c.maker.name << " " << c.autoView; }
};

class ImageBeforeThumbnailTest : public DataSafetyBase, public ::testing::WithParamInterface<MakerView> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
};

// Two pictures announced, their thumbnails not fetched before the link drops; after the reconnect each picture is
// in the save folder, byte for byte, when its thumbnail comes; each is asked for once, and each thumbnail comes.
TEST_P(ImageBeforeThumbnailTest, AfterAReconnectAPictureLandsBeforeItsThumbnailIsFetched) {
  defaults().setInteger(GetParam().autoView, "AutoViewImages");
  fetchThumbnails = false;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) == 2; }));
  const auto shots = announced(log);
  waitForSessionWork();
  dropLink();

  // Whether each picture was in the save folder when its thumbnail came.
  std::mutex mutex;
  std::map<std::string, bool> savedAtThumbnail;
  const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserverForName(
      kThumbnailDownloadedNotification, nullptr, [&](const platform::Notification& n) {
        auto object = n.object["objectInfo"].object<PtpObjectInfoClass>();
        if (!object) return;
        const PtpObjectInfoStruct record = *object->origObjectInfo();
        const bool saved = !objCacheGetImagePath(&record).empty();
        std::lock_guard<std::mutex> lock(mutex);
        savedAtThumbnail.emplace(keyOf(record), saved);
      });
  fetchThumbnails = true;
  downloadImages = true;
  NotificationLog again({kSessionStartedNotification, kThumbnailDownloadedNotification,
                         kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  const bool came = waitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return downloadsDone >= 2 && savedAtThumbnail.size() == 2;
  });
  settle();
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  ASSERT_TRUE(came) << downloadsDone << " downloads, " << savedAtThumbnail.size() << " thumbnails";

  std::map<std::string, bool> everySaved;
  std::map<std::string, int> everyOnce;
  for (const auto& [record, bytes] : shots) {
    everySaved[keyOf(record)] = true;
    everyOnce[keyOf(record)] = 1;
    EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  }
  EXPECT_EQ(savedAtThumbnail, everySaved) << "a thumbnail came before its picture was saved";
  EXPECT_EQ(tally(again, kDownloadImageInBackgroundNotification), everyOnce);
  EXPECT_EQ(tally(again, kThumbnailDownloadedNotification), everyOnce);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
}

std::vector<MakerView> everyMakerBothViews() {
  std::vector<MakerView> cases;
  for (const Maker& m : kMakers)
    for (const int64_t view : {1, 3}) cases.push_back({m, view});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, ImageBeforeThumbnailTest, ::testing::ValuesIn(everyMakerBothViews()),
                         [](const ::testing::TestParamInfo<MakerView>& info) {
                           return std::string(info.param.maker.name) + (info.param.autoView == 1 ? "Shown" : "Saved");
                         });

}  // namespace
