// The save folder chosen through the folder chooser, kept across a restart and asked for again when it is gone;
// the default folder when none is chosen; the cache folder moved to the user's cache folder, aged, and the object
// cache opened with both folders and the naming settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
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
  std::vector<platform::FolderChooserOptions> asked;
  std::optional<std::string> chooseFolder(const platform::FolderChooserOptions& options) override {
    ++calls;
    asked.push_back(options);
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
    pictures = (fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "Pictures").string();
    defaultFolder = pictures + "/Vorlaxent";
    earlierCache = platform::documentsFolder() + "/Cache";
    fs::remove_all(earlierCache);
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
    fs::remove_all(pictures);
  }
  void TearDown() override {
    drainCacheSetup();
    objCacheReset();
    clearSettings();
    fs::remove_all(root);
    fs::remove_all(cache);
    fs::remove_all(pictures);
    fs::remove_all(earlierCache);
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
           a.style == 1 && a.modal;
    return n;
  }
  // The information that says the default folder was taken, as often as it was said.
  size_t defaultFolderNotes(const std::string& folder) const {
    size_t n = 0;
    for (const auto& a : presenter.shown())
      n += a.title == "Save Folder" && a.style == 1 && !a.modal &&
           a.message == "No folder was chosen: pictures are saved in " + folder +
                            ". To save them elsewhere, press Choose… in Settings.";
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
  // The test program's pictures folder (the private home's, see test_application.cpp), and the default save
  // folder in it; the cache folder where earlier versions kept it.
  std::string pictures, defaultFolder, earlierCache;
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

// Asked again from the settings, with a folder kept: declining, or a folder that cannot be used, keeps it (and the
// default folder made only to be proposed goes again).
TEST_F(SaveFolderTest, DecliningOrAnUnusableChoiceFromTheSettingsKeepsTheFolderKept) {
  defaults().setData(platform::Data(first.begin(), first.end()), "SandboxBookmark");
  Utilities::checkFolderAccess();
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
  chooser.answers = {std::nullopt, root + "/missing"};
  Utilities::selectSaveDataDirectory();  // the user cancels
  EXPECT_EQ(chooser.calls, 1);
  Utilities::selectSaveDataDirectory();  // a folder that cannot be kept
  EXPECT_EQ(chooser.calls, 2);
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 3; }));
  EXPECT_EQ(selectAlerts(), 2u);
  EXPECT_EQ(presenter.shown()[2].title, "Error");
  EXPECT_EQ(presenter.shown()[2].message.rfind("Failed to save sandbox data: ", 0), 0u) << presenter.shown()[2].message;
  EXPECT_EQ(bookmark(), first);
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), first);
  drainCacheSetup();
  EXPECT_TRUE(cacheOpenedWith(first));
  EXPECT_EQ(defaultFolderNotes(defaultFolder), 0u);
  EXPECT_FALSE(fs::exists(defaultFolder)) << "made to be proposed, left behind";
}

// A start with no folder kept (the first, or one after the setting was erased), or with one that is gone, asks; the
// chooser opens in the pictures folder with the default folder proposed. Declining takes that folder as a choice
// is taken, says so, and the next picture lands there.
TEST_F(SaveFolderTest, AStartThatGetsNoFolderSavesInTheDefaultFolderAndSaysSo) {
  const struct {
    const char* what;
    std::string kept;  // empty: none
  } cases[] = {{"nothing kept", ""}, {"the kept folder gone", root + "/Gone"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearSettings();
    objCacheReset();
    fs::remove_all(pictures);
    chooser.asked.clear();
    if (!c.kept.empty()) keptByAnEarlierVersion(c.kept, 7);
    const size_t questions = selectAlerts(), notes = defaultFolderNotes(defaultFolder);
    chooser.answers = {std::nullopt};
    Utilities::checkFolderAccess();
    EXPECT_EQ(selectAlerts(), questions + 1);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].title, "Select Directory");
    EXPECT_EQ(chooser.asked[0].startFolder, pictures);
    EXPECT_EQ(chooser.asked[0].proposedFolder, defaultFolder);

    EXPECT_TRUE(fs::is_directory(defaultFolder));
    EXPECT_EQ(bookmark(), defaultFolder);
    EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), defaultFolder);
    EXPECT_TRUE(defaults().objectForKey("SaveFolderDrive").isNull()) << "the gone folder's device kept for the new one";
    ASSERT_TRUE(waitFor([&] { return defaultFolderNotes(defaultFolder) == notes + 1; })) << "said to the user";
    ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(defaultFolder); }));
    drainCacheSetup();
    ObjCacheWriteFailure failure;
    const std::string saved = saveOne(&failure);
    EXPECT_EQ(fs::path(saved).parent_path().string(), defaultFolder) << failure.error << " in " << failure.folder;
    EXPECT_EQ(filesIn(defaultFolder), 1u);

    // Kept: the next start opens it without asking.
    objCacheReset();
    Utilities::checkFolderAccess();
    ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(defaultFolder); }));
    EXPECT_EQ(selectAlerts(), questions + 1);
    EXPECT_EQ(defaultFolderNotes(defaultFolder), notes + 1);
  }
}

// Where no folder is kept, a choice that cannot be used is said and asked for again; the default folder, made to be
// proposed, goes again once another is chosen. One that cannot be made is said, and nothing is kept.
TEST_F(SaveFolderTest, AtAStartAnUnusableChoiceIsAskedAgainAndAnUnusableDefaultIsSaid) {
  chooser.answers = {root + "/missing", second};
  Utilities::checkFolderAccess();
  EXPECT_EQ(chooser.calls, 2);
  EXPECT_EQ(selectAlerts(), 1u);
  EXPECT_EQ(bookmark(), second);
  ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(second); }));
  EXPECT_TRUE(presenter.sawMessage("Failed to save sandbox data: not a folder: " + root + "/missing"));
  EXPECT_FALSE(fs::exists(defaultFolder));
  EXPECT_TRUE(fs::is_directory(pictures)) << "the pictures folder stays";

  clearSettings();
  objCacheReset();
  fs::create_directories(pictures);
  std::ofstream(defaultFolder) << "a file where the folder would go";
  chooser.asked.clear();
  chooser.answers = {std::nullopt};
  Utilities::checkFolderAccess();
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].proposedFolder, "") << "only a folder is proposed";
  ASSERT_TRUE(waitFor([&] {
    for (const auto& a : presenter.shown())
      if (a.title == "Error" && a.message.rfind("No folder was chosen, and the folder " + defaultFolder +
                                                    " could not be made for the pictures: ",
                                                0) == 0)
        return true;
    return false;
  }));
  EXPECT_TRUE(defaults().dataForKey("SandboxBookmark").empty());
  EXPECT_EQ(defaultFolderNotes(defaultFolder), 0u);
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
// when the kept path leads to the folder through a link, and when a mount kept beside it is another folder's (an
// earlier version chose this one since). A folder chosen again is taken wherever it is. (A folder not there at all at
// the start is asked for again; declining then takes the default folder, see above.)
TEST_F(SaveFolderTest, AnEarlierVersionsDeviceNumberKeepsTheFolderRefusedUntilItIsOnThatDeviceOrChosenAgain) {
  const std::string link = root + "/Link";
  ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
  const struct {
    const char* what;
    std::string kept;        // the path kept
    std::string otherMount;  // a mount kept beside the device number
  } cases[] = {
      {"kept as it stands", first, ""},
      {"kept through a link", link, ""},
      {"beside another folder's mount", first, root + "/Elsewhere"},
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

// The cache belongs in the user's cache folder. One an earlier version left in the documents folder moves there at
// the start, every file byte for byte, beside what is there already; a move that cannot be made leaves it whole and
// in use, and the next start moves it.
TEST_F(SaveFolderTest, TheCacheAnEarlierVersionLeftMovesToTheUsersCacheFolderAtTheStart) {
  EXPECT_EQ(cache, std::string(std::getenv("XDG_CACHE_HOME")) + "/Vorlaxent/Vorlaxent");
  using Files = std::map<std::string, std::string>;
  const auto contents = [](const std::string& folder) {
    Files out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) {
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path().lexically_relative(folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    return out;
  };
  const Files earlier = {{"IMG_0001.JPG.thumb", std::string(70000, 'j') + "1"},
                         {"IMG_0002.JPG.thumb", "thumbnail two"},
                         {"Watermark/mark.png", "mark"}};
  const struct {
    const char* what;
    Files there;            // in the cache folder already
    bool blocked;           // a file where the earlier cache has its folder "Watermark"
    bool cannotBeMade;      // a file in the cache folder's place
  } cases[] = {
      {"only the earlier one", {}, false, false},
      {"both", {{"IMG_0009.JPG.thumb", "its own"}}, false, false},
      {"the move blocked", {}, true, false},
      {"no cache folder can be made", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    objCacheReset();
    fs::remove_all(cache);
    fs::remove_all(earlierCache);
    for (const auto& [name, bytes] : earlier) {
      fs::create_directories(fs::path(earlierCache + "/" + name).parent_path());
      std::ofstream(earlierCache + "/" + name, std::ios::binary) << bytes;
    }
    for (const auto& [name, bytes] : c.there) {
      fs::create_directories(cache);
      std::ofstream(cache + "/" + name, std::ios::binary) << bytes;
    }
    if (c.blocked) {
      fs::create_directories(cache);
      std::ofstream(cache + "/Watermark") << "in the way";
    }
    if (c.cannotBeMade) {
      fs::create_directories(fs::path(cache).parent_path());
      std::ofstream(cache) << "in the way";
    }
    defaults().setData(platform::Data(first.begin(), first.end()), "SandboxBookmark");
    Utilities::checkFolderAccess();
    if (c.blocked || c.cannotBeMade) {
      // Left whole, and in use.
      EXPECT_EQ(contents(earlierCache), earlier);
      EXPECT_EQ(Utilities::cacheFolderPath(), earlierCache);
      ASSERT_TRUE(waitFor([&] {
        const CacheView v = cacheView();
        return v.loaded && v.cacheFolder == earlierCache;
      }));
      drainCacheSetup();
      // Out of the way: the next start moves it.
      fs::remove_all(c.blocked ? cache + "/Watermark" : cache);
      objCacheReset();
      Utilities::checkFolderAccess();
    }
    Files expected = earlier;
    expected.insert(c.there.begin(), c.there.end());
    EXPECT_FALSE(fs::exists(earlierCache));
    EXPECT_EQ(contents(cache), expected);
    EXPECT_EQ(Utilities::cacheFolderPath(), cache);
    ASSERT_TRUE(waitFor([&] { return cacheOpenedWith(first); }));
    drainCacheSetup();
  }
}

}  // namespace
