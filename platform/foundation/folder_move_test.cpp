// A folder moved elsewhere: every file arrives whole, byte for byte and with its times, whether the folder is
// renamed, copied across file systems or merged into one already there; a move that stops leaves the old folder
// whole.
#include "platform/foundation/folder_move.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // relative path -> bytes ("/" at the end: a folder)

void write(const fs::path& path, const std::string& bytes, time_t modified) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  const struct timespec times[2] = {{modified - 50, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Everything in a folder, temporaries included.
Files contents(const fs::path& folder) {
  Files out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).string();
    if (it->is_directory()) {
      out[rel + "/"] = "";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

struct Times {
  time_t accessed, modified;
};
Times timesOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return {st.st_atim.tv_sec, st.st_mtim.tv_sec};
}

class FolderMoveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }
  // The earlier cache alone in the temporary folder.
  void plantOldAlone() {
    fs::remove_all(root.path().toStdString());
    fs::create_directories(root.path().toStdString());
    plantOld();
  }
  // An earlier cache: records, thumbnails of some size, a folder with its own file, an empty folder.
  void plantOld() {
    write(from / "IMG_0001.JPG.obj", "record one", kThen);
    write(from / "IMG_0002.JPG.thumb", std::string(200000, '\x7f') + "end", kThen + 10);
    write(from / "Watermark" / "mark.png", "mark", kThen + 20);
    fs::create_directories(from / "Empty");
  }
  const Files oldFiles() const {
    return {{"IMG_0001.JPG.obj", "record one"},
            {"IMG_0002.JPG.thumb", std::string(200000, '\x7f') + "end"},
            {"Watermark/", ""},
            {"Watermark/mark.png", "mark"},
            {"Empty/", ""}};
  }

  static constexpr time_t kThen = 1'700'000'000;
  QTemporaryDir root;
  fs::path from = fs::path(root.path().toStdString()) / "data" / "Cache";
  fs::path to = fs::path(root.path().toStdString()) / "cache" / "Vorlaxent" / "Vorlaxent";
};

TEST_F(FolderMoveTest, EveryFileArrivesWholeWithItsTimesAndTheOldFolderGoes) {
  for (const bool copyOnly : {false, true}) {
    SCOPED_TRACE(copyOnly ? "copied, as across file systems" : "renamed");
    plantOldAlone();
    if (copyOnly) fs::create_directories(to);  // made already, empty: as the cache folder is when it is asked for
    const FolderMove move = moveFolder(from.string(), to.string(), copyOnly);
    EXPECT_TRUE(move.complete) << move.error;
    EXPECT_TRUE(move.moved);
    EXPECT_EQ(move.error, "");
    EXPECT_FALSE(fs::exists(from));
    // The cache ages its files by these (looked at before the bytes are read, which marks them read).
    EXPECT_EQ(timesOf(to / "IMG_0001.JPG.obj").modified, kThen);
    EXPECT_EQ(timesOf(to / "IMG_0001.JPG.obj").accessed, kThen - 50);
    EXPECT_EQ(timesOf(to / "Watermark" / "mark.png").modified, kThen + 20);
    EXPECT_EQ(contents(to), oldFiles());
  }
}

TEST_F(FolderMoveTest, MergedIntoAFolderThereAlreadyTheFileModifiedLastStays) {
  for (const bool copyOnly : {false, true}) {
    SCOPED_TRACE(copyOnly ? "copied" : "linked");
    plantOldAlone();
    write(to / "IMG_0001.JPG.obj", "record one", kThen + 99);        // the same bytes
    write(to / "IMG_0002.JPG.thumb", "older thumbnail", kThen - 99);  // older than the one moved
    write(to / "Watermark" / "mark.png", "newer mark", kThen + 99);   // newer than the one moved
    write(to / "IMG_0009.JPG.obj", "its own", kThen);
    const FolderMove move = moveFolder(from.string(), to.string(), copyOnly);
    EXPECT_TRUE(move.complete) << move.error;
    EXPECT_FALSE(fs::exists(from));
    Files expected = oldFiles();
    expected["Watermark/mark.png"] = "newer mark";
    expected["IMG_0009.JPG.obj"] = "its own";
    EXPECT_EQ(contents(to), expected);
  }
}

TEST_F(FolderMoveTest, AMoveThatStopsLeavesTheOldFolderWholeAndNoHalfFile) {
  for (const bool copyOnly : {false, true}) {
    SCOPED_TRACE(copyOnly ? "copied" : "linked");
    plantOldAlone();
    write(to / "Watermark", "a file where the old one has a folder", kThen);
    const Files before = contents(from);
    const FolderMove move = moveFolder(from.string(), to.string(), copyOnly);
    EXPECT_FALSE(move.complete);
    EXPECT_NE(move.error.find("Watermark"), std::string::npos) << move.error;
    EXPECT_EQ(contents(from), before);
    EXPECT_EQ(timesOf(from / "IMG_0001.JPG.obj").modified, kThen);
    for (const auto& [name, bytes] : contents(to)) {
      EXPECT_NE(name.rfind('.', 0), 0u) << "a temporary left: " << name;
      if (name != "Watermark") {
        EXPECT_EQ(bytes, oldFiles().at(name)) << name;
      }
    }
    // Once out of the way, the next attempt completes it.
    fs::remove(to / "Watermark");
    EXPECT_TRUE(moveFolder(from.string(), to.string(), copyOnly).complete);
    EXPECT_EQ(contents(to), oldFiles());
    EXPECT_FALSE(fs::exists(from));
  }
}

TEST_F(FolderMoveTest, NothingToMoveAndWhatIsNoFolderOfItsOwn) {
  const FolderMove none = moveFolder(from.string(), to.string());
  EXPECT_TRUE(none.complete);
  EXPECT_FALSE(none.moved);
  EXPECT_FALSE(fs::exists(to));

  // A link in its place (the user put the cache elsewhere himself): left as it is.
  const fs::path elsewhere = fs::path(root.path().toStdString()) / "elsewhere";
  write(elsewhere / "IMG_0001.JPG.obj", "record", kThen);
  fs::create_directories(from.parent_path());
  fs::create_directory_symlink(elsewhere, from);
  const FolderMove linked = moveFolder(from.string(), to.string());
  EXPECT_FALSE(linked.complete);
  EXPECT_TRUE(fs::is_symlink(from));
  EXPECT_EQ(contents(elsewhere), (Files{{"IMG_0001.JPG.obj", "record"}}));
}

// A real second file system, where the machine has one apart from the temporary folder's (/dev/shm).
TEST_F(FolderMoveTest, AcrossFileSystemsEveryFileArrives) {
  struct stat a {}, b {};
  if (::stat("/dev/shm", &b) != 0 || ::stat(root.path().toUtf8().constData(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system here";
  QTemporaryDir other(QStringLiteral("/dev/shm/vx_move_XXXXXX"));
  ASSERT_TRUE(other.isValid());
  plantOld();
  const fs::path target = fs::path(other.path().toStdString()) / "Cache";
  const FolderMove move = moveFolder(from.string(), target.string());
  EXPECT_TRUE(move.complete) << move.error;
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(contents(target), oldFiles());
  EXPECT_EQ(timesOf(target / "IMG_0001.JPG.obj").modified, kThen);
}

}  // namespace
}  // namespace platform
