// The save folder chosen through the folder chooser, kept across a restart and asked for again when it is gone;
// the cache folder aged and the object cache opened with both folders and the naming settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/resources.h"
#include "platform/foundation/test_application.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/folder_chooser.h"
#include "platform/ui/presenter.h"
#include "session/session_file.h"
#include "session/utilities.h"
#include "session/utilities_alert_recorder.h"

namespace {

namespace fs = std::filesystem;
constexpr std::chrono::seconds kLimit{20};

// Answers for the user: each call takes the next answer (nullopt: the user cancels).
class ScriptedChooser : public platform::FolderChooser {
 public:
  std::deque<std::optional<std::string>> answers;
  int calls = 0;
  std::optional<std::string> chooseFolder(const std::string&) override {
    ++calls;
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct CacheView {
  uint8_t loaded;
  std::string cacheFolder, saveFolder, prefix;
  uint8_t prepend;
};

CacheView cacheView() {
  std::lock_guard<std::mutex> lock(objCacheMutex());
  const ObjectCacheState& s = objCacheState();
  return {s.loaded, s.cacheFolder, s.saveFolder, s.prefix, s.prependOriginalName};
}

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ensureTestApplication();
    objCacheReset();
    clearSettings();
    char tmpl[] = "/tmp/vx_save_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    first = root + "/First";
    second = root + "/Second";
    fs::create_directories(first);
    fs::create_directories(second);
    cache = Utilities::cacheFolderPath();
    ASSERT_FALSE(cache.empty());
    fs::remove_all(cache);
  }
  void TearDown() override {
    drainCacheSetup();
    objCacheReset();
    clearSettings();
    fs::remove_all(root);
    fs::remove_all(cache);
  }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
  static void clearSettings() {
    for (const char* key : {"SandboxBookmark", "SaveFolderPath", "SaveFolderDrive", "SaveFolderMount", "CustomFileName",
                            "PrependOriginalName", "CacheSizeGB"})
      defaults().removeObjectForKey(key);
  }
  static bool waitFor(const std::function<bool()>& condition) { return platform::runMainUntil(condition, kLimit); }
  // Lets the object cache's set-up and anything queued on the main queue run.
  static void drainCacheSetup() { platform::runMainUntil([] { return false; }, std::chrono::milliseconds(200)); }

  bool cacheOpenedWith(const std::string& saveFolder) {
    const CacheView v = cacheView();
    return v.loaded && v.cacheFolder == cache && v.saveFolder == saveFolder;
  }
  static std::string bookmark() {
    const platform::Data data = defaults().dataForKey("SandboxBookmark");
    return std::string(data.begin(), data.end());
  }
  size_t selectAlerts() const {
    size_t n = 0;
    for (const auto& a : presenter.shown())
      n += a.title == "Select Directory" && a.message == "Please select a directory to save downloaded images" &&
           a.style == 2 && a.modal;
    return n;
  }

  // The save folder as the looks see it: the mount that holds it and its device number, as the test sets them.
  void mountAt(const std::string& mount, uint64_t drive) {
    std::lock_guard<std::mutex> lock(played->mutex);
    played->mount = mount;
    played->drive = drive;
  }
  // The looks see the folder as played (again after objCacheReset, which takes the seam away).
  void seeFolder() {
    objCacheSetFolderProbe([played = played](const std::string&) {
      std::lock_guard<std::mutex> lock(played->mutex);
      ObjCacheFolderLook look;
      look.drive = played->drive;
      look.mount = played->mount;
      look.freeBytes = uint64_t(1) << 40;
      return look;
    });
  }
  // The settings an earlier version left: the folder's path, and the device number it found it on.
  static void keptByAnEarlierVersion(const std::string& folder, int64_t drive) {
    defaults().setData(platform::Data(folder.begin(), folder.end()), "SandboxBookmark");
    defaults().setString(folder, "SaveFolderPath");
    defaults().setInteger(drive, "SaveFolderDrive");
  }
  // A new picture saved into the save folder: its path, or empty with the failure.
  std::string saveOne(ObjCacheWriteFailure* failure) {
    PtpObjectInfoStruct record{};
    record.objectId = ++handle;
    const std::string name = "IMG_000" + std::to_string(handle) + ".JPG";
    std::memcpy(record.fileName, name.c_str(), name.size());
    record.fileNameLength = static_cast<uint16_t>(name.size() + 1);
    record.objectFormat = 0x3801;
    const std::string bytes = "picture " + name;
    record.objectCompressedSize = static_cast<uint32_t>(bytes.size());
    return objCacheSaveImage(&record, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), failure);
  }
  // Every name in a folder, temporaries too.
  static size_t filesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
  }

  struct PlayedFolder {
    std::mutex mutex;
    std::string mount;
    uint64_t drive = 7;
  };
  std::shared_ptr<PlayedFolder> played = std::make_shared<PlayedFolder>();
  uint32_t handle = 0;
  std::string root, first, second, cache;
  session_testing::AlertRecorder presenter;
  platform::ScopedPresenter scopedPresenter{presenter};
  ScriptedChooser chooser;
  platform::ScopedFolderChooser scopedChooser{chooser};
};

TEST_F(SaveFolderTest, AFirstStartAsksForTheFolderAndARestartReopensIt) {
  chooser.answers = {first};
  Utilities::checkFolderAccess();
  EXPECT_EQ(selectAlerts(), 1u);
  EXPECT_EQ(chooser.calls, 1);
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), first);
  EXPECT_EQ(bookmark(), first);
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  EXPECT_TRUE(fs::is_directory(cache));

  // The settings are in the file a new run reads.
  platform::UserDefaults reread(platform::UserDefaults::standardPath());
  const platform::Data kept = reread.dataForKey("SandboxBookmark");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), first);

  // A restart: the cache forgets everything; the kept folder is reopened without asking.
  objCacheReset();
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  EXPECT_EQ(selectAlerts(), 1u);
  EXPECT_EQ(chooser.calls, 1);
}

TEST_F(SaveFolderTest, AFolderThatIsGoneLeadsToTheAlertAndTheChooser) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"removed", [](const std::string& f) { fs::remove_all(f); }},
      {"a file in its place",
       [](const std::string& f) {
         fs::remove_all(f);
         std::ofstream(f) << "x";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gone = root + "/Gone";
    fs::remove_all(gone);
    fs::create_directories(gone);
    defaults().setData(platform::Data(gone.begin(), gone.end()), "SandboxBookmark");
    defaults().setString(gone, "SaveFolderPath");
    c.spoil(gone);
    const size_t alertsBefore = selectAlerts();
    const int callsBefore = chooser.calls;
    chooser.answers = {second};
    Utilities::checkFolderAccess();
    EXPECT_EQ(selectAlerts(), alertsBefore + 1);
    EXPECT_EQ(chooser.calls, callsBefore + 1);
    EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), second);
    EXPECT_EQ(bookmark(), second);
    EXPECT_TRUE(waitFor([&] { return cacheOpenedWith(second); }));
    fs::remove_all(gone);
  }
}

TEST_F(SaveFolderTest, DecliningOrAnUnusableChoiceChangesNothing) {
  chooser.answers = {std::nullopt, root + "/missing"};
  Utilities::selectSaveDataDirectory();  // the user cancels
  EXPECT_EQ(chooser.calls, 1);
  Utilities::selectSaveDataDirectory();  // a folder that cannot be kept
  EXPECT_EQ(chooser.calls, 2);
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 3; }));
  EXPECT_EQ(presenter.shown()[2].title, "Error");
  EXPECT_EQ(presenter.shown()[2].message.rfind("Failed to save sandbox data: ", 0), 0u) << presenter.shown()[2].message;
  EXPECT_TRUE(defaults().dataForKey("SandboxBookmark").empty());
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), "");
  drainCacheSetup();
  EXPECT_EQ(cacheView().loaded, 0) << "the object cache is not configured without a folder";
}

TEST_F(SaveFolderTest, AFolderReachedThroughALinkIsRenewedAsTheFolderItself) {
  const std::string link = root + "/Link";
  ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
  defaults().setData(platform::Data(link.begin(), link.end()), "SandboxBookmark");
  Utilities::checkFolderAccess();
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(bookmark(), first);
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), first);
  EXPECT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
}

TEST_F(SaveFolderTest, ChoosingTwiceOpensTheCacheWithTheFolderChosenLast) {
  chooser.answers = {first, second};
  Utilities::selectSaveDataDirectory();
  Utilities::selectSaveDataDirectory();
  EXPECT_EQ(selectAlerts(), 2u);
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(second); }));
  drainCacheSetup();
  EXPECT_TRUE(cacheOpenedWith(second));
}

TEST_F(SaveFolderTest, TheNamingSettingsReachTheObjectCache) {
  struct Case {
    const char* prefix;
    bool prepend;
    std::string expectedPrefix;
    uint8_t expectedPrepend;
  } cases[] = {
      {"", true, "", 0},  // no prefix whatever the flag says
      {"Trip", true, "Trip", 1},
      {"Trip", false, "Trip", 0},
  };
  defaults().setData(platform::Data(first.begin(), first.end()), "SandboxBookmark");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + std::string(c.prepend ? " on" : " off"));
    objCacheReset();
    defaults().setString(c.prefix, "CustomFileName");
    defaults().setBool(c.prepend, "PrependOriginalName");
    Utilities::checkFolderAccess();
    ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
    const CacheView v = cacheView();
    EXPECT_EQ(v.prefix, c.expectedPrefix);
    if (!c.expectedPrefix.empty()) {
      EXPECT_EQ(v.prepend, c.expectedPrepend);
    }
  }
}

// Past 2,000 records the cache keeps the most recently read; the card files of the session kept for the next
// connection keep theirs too, however old: a name in the session without its record would stand for any later
// picture of that name.
TEST_F(SaveFolderTest, TheCardFilesOfTheKeptSessionKeepTheirRecordsThroughThePrune) {
  fs::create_directories(cache);
  const auto now = ::time(nullptr);
  const auto nameOf = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
    return std::string(name);
  };
  for (int i = 0; i < 2003; ++i) {
    PtpObjectInfoStruct r{};
    r.objectId = kObjectIdByName;
    r.objectCompressedSize = 1000;
    std::strcpy(r.fileName, nameOf(i).c_str());
    const std::string path = cache + "/" + nameOf(i) + ".obj";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
    timespec times[2] = {{now - 5000 + i, 0}, {now, 0}};  // read long ago, oldest first; written now
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  const std::string session = sessionFilePath();
  ASSERT_EQ(writeSessionFile(session, {{}, {nameOf(0), nameOf(2)}}), "");
  defaults().setData(platform::Data(first.begin(), first.end()), "SandboxBookmark");
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  removeSessionFile(session);
  for (const auto& [i, kept] : std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, true}}) {
    PtpObjectInfoStruct byName{};
    byName.objectId = kObjectIdByName;
    std::strcpy(byName.fileName, nameOf(i).c_str());
    EXPECT_EQ(objCacheLookup(&byName, false), kept) << nameOf(i);
    EXPECT_EQ(fs::exists(cache + "/" + nameOf(i) + ".obj"), kept) << nameOf(i);
  }
}

TEST_F(SaveFolderTest, ConfiguringAgesTheCacheButNeverTheSaveFolder) {
  fs::create_directories(cache);
  const auto now = ::time(nullptr);
  struct File {
    std::string path;
    time_t modified;
    bool kept;
  } files[] = {
      {cache + "/old.thumb", now - 4 * 86400, false},
      {cache + "/recent.thumb", now - 2 * 86400, true},
      {first + "/IMG_0001.JPG", now - 40 * 86400, true},
  };
  for (const File& f : files) {
    std::ofstream(f.path) << "x";
    timespec times[2] = {{f.modified, 0}, {f.modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.path.c_str(), times, 0), 0);
  }
  defaults().setData(platform::Data(first.begin(), first.end()), "SandboxBookmark");
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  for (const File& f : files) EXPECT_EQ(fs::exists(f.path), f.kept) << f.path;
}

// The save folder is known by the mount that holds it: a setting from before (the device number an earlier version
// kept) takes the mount that holds the folder at the start when the folder is on that device; a folder now held by a
// mount above it (its drive pulled: its mount point left as an empty folder of the computer's own disk) takes no file,
// also after a restart, and takes them again once a drive is mounted there again, under any device number; choosing
// the folder again accepts the mount it is on now.
TEST_F(SaveFolderTest, TheFolderIsKnownByTheMountThatHoldsItWhateverItsDeviceNumber) {
  mountAt(first, 7);
  seeFolder();
  // Kept by an earlier version, with the device number it has now: the mount that holds it now is its own.
  keptByAnEarlierVersion(first, 7);
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first) && defaults().stringForKey("SaveFolderMount") == first; }));
  drainCacheSetup();
  EXPECT_TRUE(defaults().objectForKey("SaveFolderDrive").isNull()) << "the number kept before is let go";
  ObjCacheWriteFailure failure;
  EXPECT_FALSE(saveOne(&failure).empty());
  EXPECT_EQ(filesIn(first), 1u);

  // Pulled: the folder is there, held by the computer's own disk. Nothing is written, not even a temporary; also
  // after a restart.
  mountAt("/", 2);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start ? "after a restart" : "while running");
    if (start) {
      objCacheReset();
      seeFolder();
      Utilities::checkFolderAccess();
      ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
      drainCacheSetup();
    }
    failure = {};
    EXPECT_TRUE(saveOne(&failure).empty());
    EXPECT_EQ(failure.error, ENODEV);
    EXPECT_EQ(failure.folder, first);
    EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
    EXPECT_EQ(filesIn(first), 1u) << "written under the mount point";
    EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), first);
  }

  // Back, under other device numbers (the same drive named anew; another card in the same reader): it takes files.
  for (uint64_t drive : {9, 12}) {
    mountAt(first, drive);
    EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
    EXPECT_FALSE(saveOne(nullptr).empty());
  }
  EXPECT_EQ(filesIn(first), 3u);
  EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), first);

  // Chosen again where the computer's own disk holds it: that mount is its own now.
  mountAt("/", 2);
  EXPECT_TRUE(saveOne(nullptr).empty());
  chooser.answers = {first};
  Utilities::selectSaveDataDirectory();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first) && defaults().stringForKey("SaveFolderMount") == "/"; }));
  drainCacheSetup();
  EXPECT_FALSE(saveOne(nullptr).empty());
  EXPECT_EQ(filesIn(first), 4u);
}

// The first start of this version with only the device number an earlier version kept, and the folder's drive
// pulled: the folder is found on the computer's own disk (its drive's mount point), on another device. No mount is
// taken there (it would be that disk's, and every picture would go into the mount point, hidden once the drive is
// back): the folder takes no file, as a pulled drive's does, and the device number stays kept, across starts too,
// until the folder is on that device again: then the mount that holds it is taken and kept in its place. So too
// when the kept path leads to the folder through a link, when a mount kept beside it is another folder's (an earlier
// version chose this one since), and when the folder is not there at all at the start (the mount point gone with
// its drive: the user is asked for a folder, and declines). A folder chosen again is taken wherever it is.
TEST_F(SaveFolderTest, AnEarlierVersionsDeviceNumberKeepsTheFolderRefusedUntilItIsOnThatDeviceOrChosenAgain) {
  const std::string link = root + "/Link";
  ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
  const std::string away = root + "/Away";
  const struct {
    const char* what;
    std::string kept;          // the path kept
    std::string otherMount;    // a mount kept beside the device number
    bool missingAtFirstStart;  // the folder is not there at the first start
  } cases[] = {
      {"kept as it stands", first, "", false},
      {"kept through a link", link, "", false},
      {"beside another folder's mount", first, root + "/Elsewhere", false},
      {"missing at the first start", first, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearSettings();
    fs::remove_all(first);
    fs::create_directories(first);
    keptByAnEarlierVersion(c.kept, 7);
    if (!c.otherMount.empty()) defaults().setString(c.otherMount, "SaveFolderMount");
    mountAt("/", 2);  // pulled: its mount point left on the computer's own disk
    objCacheReset();
    seeFolder();
    if (c.missingAtFirstStart) {
      fs::rename(first, away);
      const int calls = chooser.calls;
      chooser.answers = {std::nullopt};
      Utilities::checkFolderAccess();
      EXPECT_EQ(chooser.calls, calls + 1);
      fs::rename(away, first);  // the mount point made again, on the computer's own disk
    }
    Utilities::checkFolderAccess();
    ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
    drainCacheSetup();
    ObjCacheWriteFailure failure;
    EXPECT_TRUE(saveOne(&failure).empty());
    EXPECT_EQ(failure.error, ENODEV);
    EXPECT_EQ(failure.folder, first);
    EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
    EXPECT_EQ(filesIn(first), 0u) << "written under the mount point";
    EXPECT_EQ(objCacheSaveFolderMount(), "");
    EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), "");
    // Kept for the next start.
    EXPECT_EQ(platform::UserDefaults(platform::UserDefaults::standardPath()).integerForKey("SaveFolderDrive"), 7);

    // The drive back, under the number kept: the folder takes files, and the mount that holds it is kept.
    mountAt(first, 7);
    EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
    EXPECT_FALSE(saveOne(nullptr).empty());
    Utilities::rememberSaveFolderMount();  // as each save does
    EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), first);
    EXPECT_TRUE(defaults().objectForKey("SaveFolderDrive").isNull()) << "the number kept before is let go";
    EXPECT_EQ(filesIn(first), 1u);
  }

  // Chosen again, the drive pulled: the mount that holds it now is its own.
  clearSettings();
  keptByAnEarlierVersion(first, 7);
  mountAt("/", 2);
  objCacheReset();
  seeFolder();
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  drainCacheSetup();
  EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
  chooser.answers = {first};
  Utilities::selectSaveDataDirectory();
  ASSERT_TRUE(waitFor([&] { return defaults().stringForKey("SaveFolderMount") == "/"; }));
  drainCacheSetup();
  EXPECT_TRUE(defaults().objectForKey("SaveFolderDrive").isNull());
  EXPECT_FALSE(saveOne(nullptr).empty());
}

}  // namespace
