// The table of mounts as the system writes it: each mount at its place with its escapes undone, a line that does not
// parse left out, and the mount that holds a folder found by whole folders of its path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/store/mount_table.h"

namespace {

struct ExpectedMount {
    const char* mountPoint;
    uint32_t major, minor;
    const char* fsType;
    const char* source;
};

TEST(MountTableTest, EachMountIsReadAtItsPlaceAndALineThatDoesNotParseIsLeftOut) {
    const std::string text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        // A space in the mount point, optional fields before the "-".
        "40 27 8:17 / /media/user/My\\040Disk rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        // A backslash and a tab; a bind of a folder of the file system (its root field) changes nothing here.
        "41 27 0:50 /export /mnt/nfs\\134share\\011x rw - nfs4 server:/export rw\n"
        // Escapes that are not three octal digits of one byte stay as they stand.
        "42 27 0:51 / /odd\\12x\\400 rw - tmpfs tmpfs rw\n"
        "this line is not a mount\n"
        "43 27 x:1 / /bad-device rw - ext4 /dev/x rw\n"
        "44 27 8:1 / relative/place rw - ext4 /dev/x rw\n"
        "45 27 8:1 / /no-separator rw ext4 /dev/x rw\n"
        "46 27 8:1 / /nothing-after-the-separator rw -\n"
        "47 27 8:1 / /a\\000nul rw - ext4 /dev/x rw\n"
        "48 27 99999999999:1 / /device-too-large rw - ext4 /dev/x rw\n"
        "49 27 8:1\n"
        "\n"
        // The last line without its newline still counts.
        "50 27 0:52 / /run/user/1000 rw - tmpfs tmpfs rw";
    const std::vector<MountTableEntry> table = mountTableParse(text);
    const ExpectedMount expected[] = {
        {"/", 254, 0, "ext4", "/dev/vda"},
        {"/media/user/My Disk", 8, 17, "vfat", "/dev/sdb1"},
        {"/mnt/nfs\\share\tx", 0, 50, "nfs4", "server:/export"},
        {"/odd\\12x\\400", 0, 51, "tmpfs", "tmpfs"},
        {"/run/user/1000", 0, 52, "tmpfs", "tmpfs"},
    };
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(table[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(table[i].major, expected[i].major);
        EXPECT_EQ(table[i].minor, expected[i].minor);
        EXPECT_EQ(table[i].fsType, expected[i].fsType);
        EXPECT_EQ(table[i].source, expected[i].source);
    }
}

// The mount that holds a folder: the deepest whose mount point is the folder or a whole folder above it; of two at
// one place, the one mounted last (over the other).
TEST(MountTableTest, TheMountThatHoldsAFolderIsTheDeepestAboveItByWholeFolders) {
    const std::vector<MountTableEntry> table = mountTableParse(
        "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
        "2 1 8:17 / /media/drive rw - ext4 /dev/sdb1 rw\n"
        "3 1 0:40 / /media/drive/inner rw - tmpfs tmpfs rw\n"
        "4 1 8:33 / /media/drive rw - ext4 /dev/sdc1 rw\n");
    const struct {
        const char* path;
        const char* holder;
        uint32_t minor;
    } cases[] = {
        {"/home/user/Pictures", "/", 0},
        {"/media/drive", "/media/drive", 33},  // the later of the two mounts there
        {"/media/drive/DCIM", "/media/drive", 33},
        {"/media/drive/inner/x", "/media/drive/inner", 40},
        {"/media/drive2/DCIM", "/", 0},      // begins like a mount point, lies beside it
        {"/media/driveinner", "/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MountTableEntry* holder = mountTableHolder(table, c.path);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->mountPoint, c.holder);
        EXPECT_EQ(holder->minor, c.minor);
    }
    EXPECT_EQ(mountTableHolder(mountTableParse("2 1 8:17 / /media/drive rw - ext4 /dev/sdb1 rw\n"), "/home"), nullptr);
    EXPECT_EQ(mountTableHolder({}, "/home"), nullptr);

    // A place above another: never the place itself, never one beside it.
    EXPECT_TRUE(mountPointIsAbove("/", "/media/drive"));
    EXPECT_TRUE(mountPointIsAbove("/media", "/media/drive"));
    EXPECT_FALSE(mountPointIsAbove("/media/drive", "/media/drive"));
    EXPECT_FALSE(mountPointIsAbove("/media/dr", "/media/drive"));
    EXPECT_FALSE(mountPointIsAbove("/media/drive/inner", "/media/drive"));
    EXPECT_FALSE(mountPointIsAbove("/", "/"));
}

// The system's own table is read whole and holds the root of this process's file systems.
TEST(MountTableTest, TheSystemsTableIsReadAndHoldsTheRoot) {
    const std::optional<std::string> text = mountTableReadSystem();
    ASSERT_TRUE(text.has_value());
    const std::vector<MountTableEntry> table = mountTableParse(*text);
    const MountTableEntry* root = mountTableHolder(table, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
}

}  // namespace
