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

  // Whether each picture (by the test's key) was in the save folder when its thumbnail came.
  class ThumbnailWatch {
   public:
    explicit ThumbnailWatch(const ImageBeforeThumbnailTest& test) {
      token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
          kThumbnailDownloadedNotification, nullptr, [this, &test](const platform::Notification& n) {
            auto object = n.object["objectInfo"].object<PtpObjectInfoClass>();
            if (!object) return;
            const PtpObjectInfoStruct record = *object->origObjectInfo();
            const bool saved = !objCacheGetImagePath(&record).empty();
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.emplace(test.keyOf(record), saved);
          });
    }
    ~ThumbnailWatch() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    ThumbnailWatch(const ThumbnailWatch&) = delete;
    ThumbnailWatch& operator=(const ThumbnailWatch&) = delete;
    std::map<std::string, bool> seen() const {
      std::lock_guard<std::mutex> lock(mutex_);
      return seen_;
    }

   private:
    mutable std::mutex mutex_;
    std::map<std::string, bool> seen_;
    platform::ObserverToken token_;
  };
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

  ThumbnailWatch watch(*this);
  fetchThumbnails = true;
  downloadImages = true;
  NotificationLog again({kSessionStartedNotification, kThumbnailDownloadedNotification,
                         kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  const bool came = waitFor([&] { return downloadsDone >= 2 && watch.seen().size() == 2; });
  settle();
  ASSERT_TRUE(came) << downloadsDone << " downloads, " << watch.seen().size() << " thumbnails";

  std::map<std::string, bool> everySaved;
  std::map<std::string, int> everyOnce;
  for (const auto& [record, bytes] : shots) {
    everySaved[keyOf(record)] = true;
    everyOnce[keyOf(record)] = 1;
    EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  }
  EXPECT_EQ(watch.seen(), everySaved) << "a thumbnail came before its picture was saved";
  EXPECT_EQ(tally(again, kDownloadImageInBackgroundNotification), everyOnce);
  EXPECT_EQ(tally(again, kThumbnailDownloadedNotification), everyOnce);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
}

// Within the connection that announced it, a picture whose thumbnail the camera refused as busy is asked for again as
// a new picture is: its thumbnail first (the strip shows what was just taken at once), its image after.
TEST_P(ImageBeforeThumbnailTest, InItsOwnConnectionARefusedThumbnailIsAskedForAgainFirst) {
  defaults().setInteger(GetParam().autoView, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  device.setFaultSource([refusing](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    // The thumbnail reads: the standard one, Canon's own, the device card's.
    const bool thumbnail = e.ptpOperation == 0x100A || e.ptpOperation == 0x910A || e.command == 0xF2;
    if (e.answerBytes != 0 || !thumbnail || !refusing->load()) return std::nullopt;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  ThumbnailWatch watch(*this);
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1; }));  // the refusal said
  refusing->store(false);
  ASSERT_TRUE(waitFor([&] { return watch.seen().size() == 1; }));
  device.setFaultSource(nullptr);
  settle();
  const auto shots = announced(log);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(watch.seen(), (std::map<std::string, bool>{{keyOf(shots[0].first), false}}));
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
