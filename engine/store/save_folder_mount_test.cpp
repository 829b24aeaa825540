// The save folder known by the mount that holds it, looked at for real (stat, access, statvfs) with the table of
// mounts played by the test: a drive pulled is never written under, the same drive back under any device number
// is written again, and a folder of the computer's own disk, or one where the table cannot be read, is never
// refused for it.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/store/object_cache.h"
#include "engine/store/store_test_fixture.h"

namespace {

// The table of mounts the cache reads, as the test sets it: none (it cannot be read) or its text.
struct PlayedMounts {
    std::mutex mutex;
    std::optional<std::string> text;
    void set(std::optional<std::string> t) {
        std::lock_guard<std::mutex> lock(mutex);
        text = std::move(t);
    }
};

// The table's way of writing a path: a space, a tab, a newline and a backslash as octal escapes.
std::string escapedForTable(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ') out += "\\040";
        else if (c == '\t') out += "\\011";
        else if (c == '\n') out += "\\012";
        else if (c == '\\') out += "\\134";
        else out += c;
    }
    return out;
}

// The computer's own disk at "/", and, when `at` is given, a drive of that device number mounted there.
std::string tableWith(const std::string& at = {}, const char* device = "8:17") {
    std::string text = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    if (!at.empty())
        text += std::string("60 27 ") + device + " / " + escapedForTable(at) + " rw,nosuid shared:7 - ext4 /dev/sdb1 rw\n";
    return text;
}

class SaveFolderMountTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A folder name with a space, as the table escapes it.
        drive = root + "/My Drive";
        std::filesystem::create_directories(drive);
        mounts = std::make_shared<PlayedMounts>();
        playMounts();
    }
    // The cache reads the table the test plays (until objCacheReset).
    void playMounts() {
        objCacheSetMountTable([mounts = mounts]() {
            std::lock_guard<std::mutex> lock(mounts->mutex);
            return mounts->text;
        });
    }

    // Saves a new picture; its path, or empty with the failure.
    std::string savePicture(ObjCacheWriteFailure* failure = nullptr) {
        ++handle;
        const std::string name = "IMG_" + std::to_string(1000 + handle) + ".JPG";
        const PtpObjectInfoStruct r = picture(handle, name.c_str(), 40);
        const std::string bytes(40, static_cast<char>('a' + handle % 26));
        return objCacheSaveImage(&r, StoreTest::bytes(bytes), bytes.size(), failure);
    }

    std::string drive;
    std::shared_ptr<PlayedMounts> mounts;
    uint32_t handle = 0;
};

// The folder is the mount point of a drive: pulled (its mount point left as an empty folder of the disk below),
// nothing lands under it, not even a temporary; back under another device number, it takes files again. A folder
// inside the drive is known by the drive's mount point alike.
TEST_F(SaveFolderMountTest, APulledDriveIsNeverWrittenUnderAndTheSameDriveBackUnderAnyNumberIs) {
    const struct {
        const char* what;
        bool inside;  // the save folder is a folder of the drive, else its mount point
    } cases[] = {{"the drive's mount point", false}, {"a folder inside the drive", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.inside ? drive + "/DCIM pictures" : drive;
        std::filesystem::create_directories(folder);
        objCacheReset();
        playMounts();
        openAt(cache, folder);
        mounts->set(tableWith(drive, "8:17"));
        objCacheSetSaveFolderMount(folder, "");  // chosen: the mount that holds it is taken at its first look
        EXPECT_EQ(objCacheTakeSaveFolderMount(), drive);
        ASSERT_FALSE(savePicture().empty());
        const std::vector<std::string> before = everything(folder);

        mounts->set(tableWith());  // pulled
        EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
        ObjCacheWriteFailure failure;
        EXPECT_EQ(savePicture(&failure), "");
        EXPECT_EQ(failure.error, ENODEV);
        EXPECT_EQ(failure.folder, folder);
        EXPECT_EQ(everything(folder), before) << "written under the mount point";

        for (const char* device : {"8:33", "259:3", "0:61"}) {  // back, each time under another number
            SCOPED_TRACE(device);
            mounts->set(tableWith(drive, device));
            EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
            EXPECT_FALSE(savePicture().empty());
        }
        EXPECT_EQ(objCacheSaveFolderMount(), drive) << "the mount chosen stays the folder's";
    }
}

// A folder of the computer's own disk (no mount of its own) keeps taking files as the table changes beside it; a
// table that cannot be read, or names no mount that holds the folder, refuses nothing, and gives no mount to take.
TEST_F(SaveFolderMountTest, AFolderOfTheOwnDiskOrOneWhoseTableCannotBeReadIsNeverRefusedForIt) {
    openAt(cache, save);
    mounts->set(tableWith());
    objCacheSetSaveFolderMount(save, "");
    EXPECT_EQ(objCacheTakeSaveFolderMount(), "/");
    EXPECT_FALSE(savePicture().empty());
    mounts->set(tableWith(root + "/Elsewhere", "8:49"));  // a drive plugged in beside it
    EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
    EXPECT_FALSE(savePicture().empty());

    const struct {
        const char* what;
        std::optional<std::string> table;
    } unreadable[] = {{"no table", std::nullopt},
                      {"an empty table", std::string()},
                      {"a table of lines that do not parse", std::string("garbage\n1 2 3\n")}};
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.what);
        // Remembered on a drive, and the table says nothing of where the folder is now: taken as there.
        objCacheSetSaveFolderMount(save, save);
        mounts->set(c.table);
        EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
        EXPECT_FALSE(savePicture().empty());
        // None remembered: none taken from a table that tells nothing.
        objCacheSetSaveFolderMount(save, "");
        EXPECT_EQ(objCacheTakeSaveFolderMount(), "");
    }
}

// A folder an earlier version kept by its device number alone: the mount that holds it is taken only from a look that
// finds it on that device. Elsewhere (its drive pulled, its mount point left on the disk above) nothing is taken and
// nothing is written under it, not even a temporary, however the table of mounts reads; a look that cannot see the
// folder (its mount point gone too) takes nothing and says what it found. On that device again, the mount that holds
// it is taken, and the folder is known by it from then on. Set again without the device (chosen again), the mount
// is taken wherever the folder is; a mount given makes the device number moot.
TEST_F(SaveFolderMountTest, AFolderKeptByADeviceNumberTakesItsMountOnlyOnThatDevice) {
    constexpr uint64_t kKept = 2049;  // the drive as an earlier version found it
    struct Seen {
        std::mutex mutex;
        ObjCacheFolderLook look;
    };
    auto seen = std::make_shared<Seen>();
    const auto see = [seen](int error, uint64_t device, const std::string& mount) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->look = {};
        seen->look.error = error;
        seen->look.drive = device;
        seen->look.mount = mount;
        seen->look.freeBytes = uint64_t(1) << 30;
    };
    objCacheSetFolderProbe([seen](const std::string&) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->look;
    });
    openAt(cache, drive);
    objCacheSetSaveFolderMount(drive, "", kKept);

    const struct {
        const char* what;
        int error;
        uint64_t device;
        const char* mount;  // the mount that holds the folder now ("" : the table cannot be read)
        int refusal;
    } elsewhere[] = {
        {"its mount point gone too", ENOENT, 0, "/", ENOENT},
        {"its mount point left on the disk above", 0, 64768, "/", ENODEV},
        {"its mount point left, the table unreadable", 0, 64768, "", ENODEV},
    };
    for (const auto& c : elsewhere) {
        SCOPED_TRACE(c.what);
        const std::string away = root + "/away";
        if (c.error == ENOENT) std::filesystem::rename(drive, away);
        see(c.error, c.device, c.mount);
        EXPECT_EQ(objCacheTakeSaveFolderMount(), "");
        EXPECT_EQ(objCacheSaveFolderRefusal(1), c.refusal);
        ObjCacheWriteFailure failure;
        EXPECT_EQ(savePicture(&failure), "");
        EXPECT_EQ(failure.error, c.refusal);
        if (c.error == ENOENT) std::filesystem::rename(away, drive);
        EXPECT_EQ(everything(drive), std::vector<std::string>()) << "written under the mount point";
        EXPECT_EQ(objCacheSaveFolderMount(), "");
    }

    // On the device kept: its mount taken, and from then on the folder is known by it, whatever the device number.
    see(0, kKept, drive);
    EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
    EXPECT_EQ(objCacheSaveFolderMount(), drive);
    EXPECT_FALSE(savePicture().empty());
    see(0, kKept + 16, drive);
    EXPECT_FALSE(savePicture().empty());
    see(0, kKept, "/");
    EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV) << "pulled once its mount is known";

    // Where the table cannot be read, the device kept stays the test: none taken, the folder taken on it only.
    objCacheSetSaveFolderMount(drive, "", kKept);
    see(0, kKept, "");
    EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
    EXPECT_FALSE(savePicture().empty());
    see(0, 64768, "/");
    EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
    EXPECT_EQ(objCacheSaveFolderMount(), "");

    // Chosen again (set without the device), or a mount given: the device kept no longer counts.
    const struct {
        const char* what;
        const char* mount;
        uint64_t device;
    } setAgain[] = {{"chosen again", "", 0}, {"a mount given", "/", kKept}};
    for (const auto& c : setAgain) {
        SCOPED_TRACE(c.what);
        objCacheSetSaveFolderMount(drive, "", kKept);
        see(0, 64768, "/");
        EXPECT_EQ(objCacheSaveFolderRefusal(1), ENODEV);
        objCacheSetSaveFolderMount(drive, c.mount, c.device);
        EXPECT_EQ(objCacheTakeSaveFolderMount(), "/");
        EXPECT_EQ(objCacheSaveFolderRefusal(1), 0);
        EXPECT_FALSE(savePicture().empty());
    }
}

// Room the file system does not tell of (its look failed, or it reports a total of 0) refuses nothing: the write
// decides. Room it tells of refuses a file larger than it.
TEST_F(SaveFolderMountTest, RoomNotToldRefusesNothingAndRoomToldRefusesWhatDoesNotFit) {
    openAt(cache, save);
    auto room = std::make_shared<std::optional<uint64_t>>();
    objCacheSetFolderProbe([room](const std::string&) {
        ObjCacheFolderLook look;
        look.mount = "/";
        look.freeBytes = *room;
        return look;
    });
    const struct {
        const char* what;
        std::optional<uint64_t> free;
        int refusal;
    } cases[] = {{"not told", std::nullopt, 0},
                 {"none left", uint64_t(0), ENOSPC},
                 {"less than the file", uint64_t(99), ENOSPC},
                 {"the file's size", uint64_t(100), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *room = c.free;
        EXPECT_EQ(objCacheSaveFolderRefusal(100), c.refusal);
    }
}

// The room read from the numbers the save folder's file system tells, as statvfs answers them, through the look a
// download's refusal is decided by. A file system that tells no total (libfuse's answer for a file system without
// its own statfs, and some network shares': every count 0, the block sizes 512) tells nothing of its room: it
// refuses nothing, and the write decides. The room is the blocks free for this program (not those kept for the
// system's own user) in units of the fragment size (not the block size); a read-only file system refuses the write.
TEST_F(SaveFolderMountTest, TheRoomIsReadFromTheNumbersTheFileSystemTells) {
    openAt(cache, save);
    mounts->set(tableWith());
    struct Told {
        int error = 0;  // statvfs failed with it
        struct statvfs numbers {};
    };
    auto told = std::make_shared<Told>();
    objCacheSetFileSystemNumbers([told](const std::string&, struct statvfs* numbers) {
        *numbers = told->numbers;
        return told->error;
    });
    const auto numbers = [](unsigned long blockSize, unsigned long fragmentSize, fsblkcnt_t blocks, fsblkcnt_t free,
                            fsblkcnt_t available, unsigned long flags = 0) {
        struct statvfs n {};
        n.f_bsize = blockSize;
        n.f_frsize = fragmentSize;
        n.f_blocks = blocks;
        n.f_bfree = free;
        n.f_bavail = available;
        n.f_files = blocks == 0 ? 0 : 65536;
        n.f_ffree = n.f_favail = blocks == 0 ? 0 : 1024;
        n.f_namemax = 255;
        n.f_flag = flags;
        return n;
    };
    constexpr uint64_t kFile = 10000;
    const struct {
        const char* what;
        int error;
        struct statvfs numbers;
        int refusal;
    } cases[] = {
        {"a file system that tells no total", 0, numbers(512, 512, 0, 0, 0), 0},
        {"a file system that tells no total, its block size its own", 0, numbers(4096, 4096, 0, 0, 0), 0},
        {"a look that fails", ENOSYS, numbers(0, 0, 0, 0, 0), 0},
        {"none left", 0, numbers(4096, 4096, 1 << 20, 0, 0), ENOSPC},
        {"room kept for the system's own user only", 0, numbers(4096, 4096, 1 << 20, 50, 0), ENOSPC},
        {"less than the file, in fragments smaller than the blocks", 0, numbers(65536, 4096, 1 << 20, 2, 2), ENOSPC},
        {"the file's room, in fragments", 0, numbers(65536, 4096, 1 << 20, 3, 3), 0},
        {"room on a file system that takes no writes", 0, numbers(4096, 4096, 1 << 20, 1 << 19, 1 << 19, ST_RDONLY),
         EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        told->error = c.error;
        told->numbers = c.numbers;
        EXPECT_EQ(objCacheSaveFolderRefusal(kFile), c.refusal);
    }
    objCacheSetFileSystemNumbers(nullptr);
}

}  // namespace
