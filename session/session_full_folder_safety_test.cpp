// A save folder that takes no files (a full disk, a folder that cannot be written, a removable drive pulled): the
// pictures taken meanwhile are owed, said once, and land byte for byte once the folder takes files again, in the
// same connection or at the next start.
#include <cerrno>

#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// How the folder stops taking files, and what has the owed pictures asked for again once it takes them.
enum class Refusal { Full, NotWritable, Pulled };
enum class Retry { Timer, LaterPicture };

struct FullFolderCase {
  const char* what;
  Refusal refusal;
  const char* reason;  // as the user reads it
  Retry retry;
};

class FullFolderTest : public DataSafetyTest {
 protected:
  void SetUp() override {
    DataSafetyTest::SetUp();
    away = root + "/Away";
  }

  // The folder stops taking files as the case says.
  void refuse(Refusal refusal) {
    switch (refusal) {
      case Refusal::Full: failing = StoreTest::failWritesUnder(save, ENOSPC); break;
      case Refusal::NotWritable: failing = StoreTest::failWritesUnder(save, EACCES); break;
      case Refusal::Pulled: std::filesystem::rename(save, away); break;
    }
  }
  // Room is made, or the drive comes back.
  void allow(Refusal refusal) {
    if (failing) failing->store(0);
    if (refusal == Refusal::Pulled) std::filesystem::rename(away, save);
  }

  // The message the user reads: which folder, why it took no file, and that the pictures are not lost.
  std::string messageFor(const char* reason) const {
    return "Pictures could not be saved in \u201C" + save + "\u201D: " + reason +
           ". The pictures not saved will be fetched once the folder takes files again.";
  }
  size_t said(const std::string& message) const {
    size_t n = 0;
    for (const session_testing::ShownAlert& a : presenter.shown()) n += a.message == message;
    return n;
  }
  // The files of the save folder (none when it is not there); a temporary being written (a hidden name) is left
  // out: a try of the owed pictures may be writing one now, and the object cache's tests see each go.
  std::vector<std::string> filesSaved() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(save, ec))
      if (e.path().filename().string().rfind('.', 0) != 0) names.push_back(e.path().filename());
    return names;
  }
  size_t owedInLog() const {
    const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
    return owed.handles.size() + owed.fileNames.size();
  }

  std::shared_ptr<std::atomic<int>> failing;
  std::string away;
};

// Three pictures while the folder takes nothing: each owed (pending, and in the owed log), nothing under their
// names, the cause said once however often they are tried again; once the folder takes files they land, each once,
// byte for byte, without a reconnect: once a look at the folder finds it can take them, or as soon as a later
// picture is saved.
TEST_P(FullFolderTest, PicturesTheFolderDidNotTakeAreOwedSaidOnceAndLandOnceItTakesFiles) {
  const FullFolderCase cases[] = {
      {"a full disk, tried again on the timer", Refusal::Full, "the disk is full", Retry::Timer},
      {"a folder that cannot be written, a later picture saved", Refusal::NotWritable, "the folder cannot be written",
       Retry::LaterPicture},
      {"the drive pulled and put back, tried again on the timer", Refusal::Pulled, "the folder is no longer there",
       Retry::Timer},
  };
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  int landed = 0;
  for (const FullFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t announcedBefore = log.count(kNewObjectNotification);
    const int failedBefore = downloadsFailed;
    refuse(c.refusal);
    body.shoot(3);
    // Each failed. A cause the look at the folder cannot see (the write hook fails a folder that shows room) is
    // tried again on the timer, and failed again; a folder that is gone is not asked for while it is.
    const int failures = c.refusal == Refusal::Pulled ? 3 : 6;
    ASSERT_TRUE(waitFor([&] { return downloadsFailed >= failedBefore + failures; })) << downloadsFailed;
    EXPECT_EQ(downloadsDone, landed);
    const std::vector<PtpObjectInfoStruct> shots = [&] {
      std::vector<PtpObjectInfoStruct> all = records(log, kNewObjectNotification);
      return std::vector<PtpObjectInfoStruct>(all.begin() + long(announcedBefore), all.end());
    }();
    ASSERT_EQ(shots.size(), 3u);
    for (const PtpObjectInfoStruct& r : shots) EXPECT_EQ(objCacheGetImagePath(&r), "") << r.fileName;
    if (c.refusal == Refusal::Pulled) {
      EXPECT_FALSE(std::filesystem::exists(save)) << "the folder is not made again";
    } else {
      EXPECT_EQ(filesSaved().size(), size_t(landed)) << "nothing under their names";
    }
    EXPECT_EQ(CameraController::instance().pendingObjects().size(), 3u);
    EXPECT_EQ(owedInLog(), 3u);
    EXPECT_EQ(said(messageFor(c.reason)), 1u) << presenter.count() << " alerts";

    allow(c.refusal);
    int expected = 3;
    if (c.retry == Retry::LaterPicture) {
      body.shoot(1);
      ++expected;
    }
    ASSERT_TRUE(waitFor([&] { return downloadsDone == landed + expected; }))
        << downloadsDone << " done, " << downloadsFailed << " failed";
    waitForSessionWork();
    for (const PtpObjectInfoStruct& r : shots) EXPECT_EQ(readFile(objCacheGetImagePath(&r)), body.bytes(r)) << r.fileName;
    landed += expected;
    EXPECT_EQ(filesSaved().size(), size_t(landed));
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    EXPECT_EQ(owedInLog(), 0u);
    EXPECT_EQ(said(messageFor(c.reason)), 1u);
  }
  const std::vector<int32_t> seen = statuses();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kConnectionStatusLinkFailed), 0) << "the link was dropped";
}

// The program quits while the folder is full: at its next start, with room made, the pictures it owed are fetched,
// each once, byte for byte.
TEST_P(FullFolderTest, PicturesAFullFolderLeftOwedAreFetchedAtTheNextStart) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  refuse(Refusal::Full);
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 2; }));
  const auto shots = announced(first);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(owedInLog(), 2u);

  dropLink();
  objCacheReset();  // the write hook goes with the old run: the disk has room again
  allow(Refusal::Full);
  objCacheOpen(cache, save);
  objCacheSetSaveFolder(save);
  CameraController::resetClassWideState();
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  const int doneBefore = downloadsDone;
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == doneBefore + 2; }))
      << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  for (const auto& [record, bytes] : shots) EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification),
            (std::map<std::string, int>{{keyOf(shots[0].first), 1}, {keyOf(shots[1].first), 1}}));
  EXPECT_EQ(filesSaved().size(), 2u);
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
}

// The whole disk is full: the save folder, the cache folder and the documents folder, which keeps the owed log, all
// refuse writes. The pictures are owed all the same; the user is told once that they could not be noted for later,
// beside the full folder's own message; and once room is made they land, each once, byte for byte, in the same run,
// and the log owes nothing.
TEST_P(FullFolderTest, OnAFullDiskTheOwedLogNotWrittenIsSaidOnceAndThePicturesStillLand) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();
  const std::string documents = std::filesystem::path(sessionFilePath()).parent_path().string();
  ASSERT_FALSE(documents.empty());
  auto full = std::make_shared<std::atomic<int>>(ENOSPC);
  objCacheSetWriteHook([full, folders = std::vector<std::string>{save + "/", cache + "/", documents + "/"}](
                           const std::string& path) {
    for (const std::string& folder : folders)
      if (path.compare(0, folder.size(), folder) == 0) return full->load();
    return 0;
  });
  body.shoot(3);
  // Each failed, and was tried again (and failed again) while the disk took nothing.
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 6; })) << downloadsFailed;
  const auto shots = announced(log);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(filesSaved().size(), 0u);
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 3u);
  const std::string notNoted = "The pictures not saved could not be noted for later in \u201C" + documents +
                               "\u201D: the disk is full. They are tried again while the program runs; if it quits "
                               "before they land, they will not be fetched at the next connection.";
  EXPECT_TRUE(waitFor([&] { return said(notNoted) >= 1; })) << presenter.count() << " alerts";
  EXPECT_EQ(said(messageFor("the disk is full")), 1u);

  full->store(0);  // room is made
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  for (const auto& [record, bytes] : shots) EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  EXPECT_EQ(filesSaved().size(), 3u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_EQ(said(notNoted), 1u);
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, FullFolderTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
