// The object cache's downloads: a file of the save folder stands for an object only when the cache wrote it for
// that object, across runs and across record files of earlier versions; older pictures of the same name stay as
// they are.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "engine/store/content_mark.h"
#include "engine/store/object_cache.h"
#include "engine/store/store_test_fixture.h"

namespace {

PtpObjectInfoStruct sized(uint32_t id, const char* name, uint32_t size, uint64_t date = 1000) {
    PtpObjectInfoStruct r = StoreTest::record(id, name, date);
    r.objectCompressedSize = size;
    return r;
}

std::string readAll(const std::function<bool(HeapBlock*)>& read) {
    HeapBlock data;
    if (!read(&data)) return "<none>";
    return std::string(data.begin(), data.end());
}

// What the settings window's configuration does at every start: open, the save folder again, the naming.
void configure(const std::string& cache, const std::string& save, const std::string& prefix = "") {
    objCacheOpen(cache, save);
    objCacheSetSaveFolder(save);
    objCacheSetFileNamePrefix(prefix, false);
}

void setModified(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A new object whose name is that of an older picture in the save folder (another card, another body, a numbering
// begun again) finds none of the older files, downloads under a free name, and leaves every older file as it was.
TEST_F(StoreTest, ANewObjectNeverTakesAnOlderPictureOfItsName) {
    struct Case {
        const char* what;
        bool olderKnown;  // the older picture is another object's download in this cache, else a file it never saw
        bool reopen;      // the cache is opened again between the two objects
    };
    const Case cases[] = {{"a file the cache never wrote", false, false},
                          {"another object's download", true, false},
                          {"another object's download, another run", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        configure(cache, save);
        const std::string older(300, 'o');
        PtpObjectInfoStruct old = sized(0x1001, "IMG_0001.CR2", 300);
        if (c.olderKnown) {
            ASSERT_EQ(objCacheSaveImage(&old, bytes(older), older.size()), save + "//IMG_0001.CR2");
            ASSERT_EQ(objCacheSaveExtractedJpeg(&old, "", bytes("old preview"), 11), save + "//IMG_0001.CR2.ext.jpg");
        } else {
            writeFile(save + "/IMG_0001.CR2", older);
            writeFile(save + "/IMG_0001.CR2.ext.jpg", "old preview");
        }
        writeFile(save + "/IMG_0001.CR2.mod.jpg", "old edit");
        if (c.reopen) configure(cache, save);

        PtpObjectInfoStruct fresh = sized(0x2001, "IMG_0001.CR2", 400, 2000);
        ASSERT_TRUE(objCacheStoreObjectInfo(&fresh));
        EXPECT_EQ(objCacheGetImagePath(&fresh), "");
        EXPECT_EQ(objCacheGetExtractedJpegPath(&fresh), "");
        EXPECT_EQ(objCacheGetModifiedJpegPath(&fresh), "");
        EXPECT_EQ(objCacheGetBestImagePath(&fresh, true), "");
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&fresh, d); }), "<none>");
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadExtractedJpeg(&fresh, d); }), "<none>");
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadModifiedJpeg(&fresh, d); }), "<none>");

        const std::string picture(400, 'n');
        EXPECT_EQ(objCacheSaveImage(&fresh, bytes(picture), picture.size()), save + "//IMG_0001-1.CR2");
        EXPECT_EQ(objCacheSaveExtractedJpeg(&fresh, "", bytes("new preview"), 11), save + "//IMG_0001-1.CR2.ext.jpg");
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&fresh, d); }), picture);
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadExtractedJpeg(&fresh, d); }), "new preview");
        EXPECT_EQ(readFile(save + "/IMG_0001.CR2"), older);
        EXPECT_EQ(readFile(save + "/IMG_0001.CR2.ext.jpg"), "old preview");
        EXPECT_EQ(readFile(save + "/IMG_0001.CR2.mod.jpg"), "old edit");
        if (c.olderKnown) {
            // The older object still finds its own files.
            EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&old, d); }), older);
        }
    }
}

// Objects known by name have no capture date: the same name with another size is another picture (a card
// formatted and filled again), which keeps neither the record nor the downloads of the earlier one.
TEST_F(StoreTest, ACardFileOfAnotherSizeIsAnotherObject) {
    configure(cache, save);
    PtpObjectInfoStruct first = sized(kObjectIdByName, "DSC00001.JPG", 5);
    ASSERT_EQ(objCacheSaveImage(&first, bytes("first"), 5), save + "//DSC00001.JPG");
    ASSERT_TRUE(objCacheSaveThumbnail(&first, bytes("t1"), 2));
    PtpObjectInfoStruct sameAgain = sized(kObjectIdByName, "dsc00001.jpg", 0);  // size not known: the same one
    EXPECT_TRUE(objCacheSameObject(first, sameAgain));
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&sameAgain, d); }), "first");

    PtpObjectInfoStruct second = sized(kObjectIdByName, "DSC00001.JPG", 6);
    EXPECT_FALSE(objCacheSameObject(first, second));
    ASSERT_TRUE(objCacheStoreObjectInfo(&second));
    PtpObjectInfoStruct out{};
    ASSERT_TRUE(objCacheCopyObjectInfo(&second, &out));
    EXPECT_EQ(out.objectCompressedSize, 6u);
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadThumbnail(&second, d); }), "<none>");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&second, d); }), "<none>");
    EXPECT_EQ(objCacheSaveImage(&second, bytes("second"), 6), save + "//DSC00001-1.JPG");
    EXPECT_EQ(readFile(save + "/DSC00001.JPG"), "first");
}

// A card file of the same name and size as a downloaded one, whose first bytes differ (a body whose pictures all
// have one size, its numbering begun again), is another picture: its record takes the name's place, the older
// download is not its own, and its own lands under a free name; the download's mark is kept across runs. A record
// of the same mark is the same picture. A download made before marks were kept learns its mark when told.
TEST_F(StoreTest, ACardFileOfTheSameSizeWithOtherFirstBytesIsAnotherObject) {
    const std::string firstBytes(64, 'a'), secondBytes(64, 'b');
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "another run" : "this run");
        TearDown();
        SetUp();
        configure(cache, save);
        PtpObjectInfoStruct first = sized(kObjectIdByName, "DSC00001.ARW", 64, 0);
        ASSERT_EQ(objCacheSaveImage(&first, bytes(firstBytes), 64), save + "//DSC00001.ARW");
        if (reopen) configure(cache, save);
        PtpObjectInfoStruct known{};
        ASSERT_TRUE(objCacheCopyObjectInfo(&first, &known));
        EXPECT_EQ(known.contentMark, contentMark(bytes(firstBytes), 64)) << "learnt from the saved bytes";

        PtpObjectInfoStruct same = first;
        same.contentMark = known.contentMark;
        EXPECT_TRUE(objCacheSameObject(known, same));
        EXPECT_EQ(objCacheGetImagePath(&same), save + "//DSC00001.ARW");

        PtpObjectInfoStruct second = first;
        second.contentMark = contentMark(bytes(secondBytes), 64);
        EXPECT_FALSE(objCacheSameObject(known, second));
        ASSERT_TRUE(objCacheStoreObjectInfo(&second));
        EXPECT_EQ(objCacheGetImagePath(&second), "");
        EXPECT_EQ(objCacheSaveImage(&second, bytes(secondBytes), 64), save + "//DSC00001-1.ARW");
        EXPECT_EQ(readFile(save + "/DSC00001.ARW"), firstBytes);
        EXPECT_EQ(readFile(save + "/DSC00001-1.ARW"), secondBytes);
        configure(cache, save);
        EXPECT_EQ(objCacheGetImagePath(&second), save + "//DSC00001-1.ARW");
    }

    // A download without a mark (an earlier version's list) stands for any file of its name and size until its
    // mark is noted; then a later file of another mark takes the name's place without it.
    TearDown();
    SetUp();
    configure(cache, save);
    PtpObjectInfoStruct old = sized(kObjectIdByName, "DSCF0001.RAF", 64, 0);
    ObjCacheDownload unmarked{kObjectIdByName, 64, 0, kObjCacheImage, 64, "DSCF0001.RAF"};
    writeFile(save + "/DSCF0001.RAF", firstBytes);
    const std::vector<uint8_t> file = objCacheEncodeRecordFile(old, {unmarked});
    writeFile(cache + "/DSCF0001.RAF.obj", std::string(file.begin(), file.end()));
    configure(cache, save);
    PtpObjectInfoStruct known{};
    ASSERT_TRUE(objCacheCopyObjectInfo(&old, &known));
    PtpObjectInfoStruct later = old;
    later.contentMark = contentMark(bytes("other"), 5);
    EXPECT_TRUE(objCacheSameObject(known, later)) << "nothing tells them apart yet";
    objCacheNoteContentMark(&old, contentMark(bytes(firstBytes), 64));
    ASSERT_TRUE(objCacheCopyObjectInfo(&old, &known));
    EXPECT_FALSE(objCacheSameObject(known, later));
    ASSERT_TRUE(objCacheStoreObjectInfo(&later));
    EXPECT_EQ(objCacheGetImagePath(&later), "");
    EXPECT_EQ(objCacheSaveImage(&later, bytes(secondBytes), 64), save + "//DSCF0001-1.RAF");
    EXPECT_EQ(readFile(save + "/DSCF0001.RAF"), firstBytes);
}

// A picture's bytes are saved into the entry of that object only. A card file's record whose mark was learnt from
// the card follows the bytes downloaded for it (a card file read by name is whatever the card holds then): its
// download is its own, in this run and the next. Bytes that come late for an older object of the name or handle
// go under a free name: the later picture's entry and file stay as they were.
TEST_F(StoreTest, ASaveGoesIntoTheEntryOfItsOwnObjectOnly) {
    const std::string olderBytes(64, 'o'), laterBytes(64, 'l');
    const uint32_t olderMark = contentMark(bytes(olderBytes), 64), laterMark = contentMark(bytes(laterBytes), 64);
    {
        SCOPED_TRACE("the record follows the bytes");
        configure(cache, save);
        PtpObjectInfoStruct card = sized(kObjectIdByName, "DSC00101.JPG", 64, 0);
        card.contentMark = olderMark;  // marked when it was claimed; the card held the later picture when read
        ASSERT_TRUE(objCacheStoreObjectInfo(&card));
        ASSERT_EQ(objCacheSaveImage(&card, bytes(laterBytes), 64), save + "//DSC00101.JPG");
        PtpObjectInfoStruct saved = card;
        saved.contentMark = laterMark;
        for (bool reopen : {false, true}) {
            if (reopen) configure(cache, save);
            PtpObjectInfoStruct known{};
            ASSERT_TRUE(objCacheCopyObjectInfo(&card, &known));
            EXPECT_EQ(known.contentMark, laterMark) << reopen;
            EXPECT_EQ(objCacheGetImagePath(&saved), save + "//DSC00101.JPG") << reopen;
        }
    }
    struct Case {
        const char* what;
        PtpObjectInfoStruct older, later;
    };
    PtpObjectInfoStruct olderCard = sized(kObjectIdByName, "DSC00197.JPG", 64, 0), laterCard = olderCard;
    olderCard.contentMark = olderMark;
    laterCard.contentMark = laterMark;
    const Case cases[] = {{"card files of one name and size", olderCard, laterCard},
                          {"camera objects of one handle", sized(0x1001, "IMG_0001.JPG", 64, 1000),
                           sized(0x1001, "IMG_0001.JPG", 64, 2000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        configure(cache, save);
        const std::string name = c.older.fileName;
        ASSERT_TRUE(objCacheStoreObjectInfo(&c.older));
        ASSERT_TRUE(objCacheStoreObjectInfo(&c.later));  // the later picture takes the name's place
        ASSERT_EQ(objCacheSaveImage(&c.later, bytes(laterBytes), 64), save + "//" + name);
        // The older picture's bytes arrive late, for its own record: beside the later one's, replacing nothing.
        const std::string late = objCacheSaveImage(&c.older, bytes(olderBytes), 64);
        EXPECT_NE(late, "");
        EXPECT_NE(late, save + "//" + name);
        EXPECT_EQ(readFile(late), olderBytes);
        EXPECT_EQ(readFile(save + "/" + name), laterBytes);
        PtpObjectInfoStruct known{};
        ASSERT_TRUE(objCacheCopyObjectInfo(&c.later, &known));
        EXPECT_TRUE(objCacheSameObject(known, c.later)) << "the later picture keeps its entry";
        EXPECT_EQ(objCacheGetImagePath(&c.later), save + "//" + name);
        configure(cache, save);
        EXPECT_EQ(objCacheGetImagePath(&c.later), save + "//" + name);
    }
}

// The older picture's bytes come late while the later picture of its name or handle has no download yet: they
// are not taken for the later picture's, which is then fetched and lands under a name of its own.
TEST_F(StoreTest, LateBytesOfAnOlderPictureAreNotTheDownloadOfALaterOneWithNone) {
    const std::string olderBytes(64, 'o'), laterBytes(64, 'l');
    PtpObjectInfoStruct olderCard = sized(kObjectIdByName, "DSC00198.JPG", 64, 0), laterCard = olderCard;
    olderCard.contentMark = contentMark(bytes(olderBytes), 64);
    laterCard.contentMark = contentMark(bytes(laterBytes), 64);
    const struct {
        const char* what;
        PtpObjectInfoStruct older, later;
    } cases[] = {{"card files of one name and size", olderCard, laterCard},
                 {"camera objects of one handle", sized(0x1001, "IMG_0001.JPG", 64, 1000),
                  sized(0x1001, "IMG_0001.JPG", 64, 2000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        configure(cache, save);
        ASSERT_TRUE(objCacheStoreObjectInfo(&c.older));
        ASSERT_TRUE(objCacheStoreObjectInfo(&c.later));  // the later picture takes the name's place, not saved yet
        const std::string late = objCacheSaveImage(&c.older, bytes(olderBytes), 64);
        ASSERT_NE(late, "");
        EXPECT_EQ(readFile(late), olderBytes);
        EXPECT_EQ(objCacheGetImagePath(&c.later), "") << "the later picture has no download yet";
        EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&c.later, d); }), "<none>");
        PtpObjectInfoStruct known{};
        ASSERT_TRUE(objCacheCopyObjectInfo(&c.later, &known));
        EXPECT_TRUE(objCacheSameObject(known, c.later)) << "the later picture keeps its entry";
        const std::string own = objCacheSaveImage(&c.later, bytes(laterBytes), 64);
        EXPECT_NE(own, "");
        EXPECT_NE(own, late);
        EXPECT_EQ(readFile(own), laterBytes);
        EXPECT_EQ(readFile(late), olderBytes);
        configure(cache, save);
        EXPECT_EQ(objCacheGetImagePath(&c.later), own);
    }
}

// What was downloaded where is kept in the record file, so that the next run finds it: with a custom file name
// ("Trip_1.JPG") as with the camera's. A file the user replaced (another size) or moved is no longer the object's.
TEST_F(StoreTest, DownloadsAreFoundAgainInTheNextRun) {
    configure(cache, save, "Trip");
    PtpObjectInfoStruct a = sized(0x10, "IMG_0001.JPG", 4), b = sized(0x11, "IMG_0002.CR2", 3);
    ASSERT_EQ(objCacheSaveImage(&a, bytes("jpeg"), 4), save + "//Trip_1.JPG");
    ASSERT_EQ(objCacheSaveExtractedJpeg(&b, "", bytes("pre"), 3), save + "//IMG_0002.CR2.ext.jpg");

    configure(cache, save, "Trip");
    EXPECT_EQ(objCacheGetImagePath(&a), save + "//Trip_1.JPG");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&a, d); }), "jpeg");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadExtractedJpeg(&b, d); }), "pre");
    EXPECT_EQ(objCacheState().counter, 2u);  // the next download is Trip_2

    writeFile(save + "/Trip_1.JPG", "edited by the user");
    EXPECT_EQ(objCacheGetImagePath(&a), "");
    std::filesystem::remove(save + "/IMG_0002.CR2.ext.jpg");
    EXPECT_EQ(objCacheGetExtractedJpegPath(&b), "");
    // Downloading again writes a new file; the user's stays.
    EXPECT_EQ(objCacheSaveImage(&a, bytes("jpeg"), 4), save + "//Trip_2.JPG");
    EXPECT_EQ(readFile(save + "/Trip_1.JPG"), "edited by the user");
}

// Record files of earlier versions are the record alone. They still load, and a picture of their file name counts
// as the object's download when its size is the object's; an extracted JPEG when it is newer than the record file.
TEST_F(StoreTest, RecordFilesOfEarlierVersionsStillLoad) {
    struct Case {
        const char* what;
        std::string picture;    // Save/<name>; empty: none
        time_t previewWritten;  // Save/<name>.ext.jpg modified at (0: none); the record file at 5000
        bool image, preview;    // found as the object's
    };
    const Case cases[] = {{"both", std::string(7, 'p'), 6000, true, true},
                          {"a picture of another size", std::string(8, 'p'), 0, false, false},
                          {"a preview older than the record", "", 4000, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const PtpObjectInfoStruct r = sized(0x77, "IMG_0077.CR2", 7);
        writeFile(cache + "/IMG_0077.CR2.obj", std::string(reinterpret_cast<const char*>(&r), sizeof r));
        setModified(cache + "/IMG_0077.CR2.obj", 5000);
        if (!c.picture.empty()) writeFile(save + "/IMG_0077.CR2", c.picture);
        if (c.previewWritten) {
            writeFile(save + "/IMG_0077.CR2.ext.jpg", "preview");
            setModified(save + "/IMG_0077.CR2.ext.jpg", c.previewWritten);
        }
        configure(cache, save);
        PtpObjectInfoStruct out{};
        ASSERT_TRUE(objCacheCopyObjectInfo(&r, &out));
        EXPECT_EQ(std::memcmp(&out, &r, sizeof r), 0);
        EXPECT_EQ(!objCacheGetImagePath(&r).empty(), c.image);
        EXPECT_EQ(!objCacheGetExtractedJpegPath(&r).empty(), c.preview);
        // The next write of the record file keeps what was taken over, for the runs after.
        PtpObjectInfoStruct rated = r;
        rated.rating = 3;
        ASSERT_TRUE(objCacheStoreObjectInfo(&rated));
        configure(cache, save);
        EXPECT_EQ(!objCacheGetImagePath(&r).empty(), c.image);
        EXPECT_EQ(!objCacheGetExtractedJpegPath(&r).empty(), c.preview);
    }
}

// A record this version stored for an object not downloaded yet is no earlier version's: a file of its name and size
// that the save folder holds by the next opening (the user's own, or one an earlier card left whose note is gone)
// does not pass for its download, and the object downloads beside it under a free name.
TEST_F(StoreTest, AFileOfTheNameAndSizeOfAnObjectNotDownloadedYetIsNotTakenForItsDownload) {
    configure(cache, save);
    const PtpObjectInfoStruct r = sized(0x51, "IMG_0051.JPG", 7);
    ASSERT_TRUE(objCacheStoreObjectInfo(&r));
    writeFile(save + "/IMG_0051.JPG", "my shot");
    ASSERT_EQ(readFile(save + "/IMG_0051.JPG").size(), 7u);
    configure(cache, save);  // the next start reads the record file back
    EXPECT_EQ(objCacheGetImagePath(&r), "");
    EXPECT_EQ(objCacheSaveImage(&r, bytes("picture"), 7), save + "//IMG_0051-1.JPG");
    EXPECT_EQ(readFile(save + "/IMG_0051.JPG"), "my shot");
}

// The list behind the record: its first 608 bytes stay the record, which is all an earlier version reads, and
// anything that is not a whole, sound list reads as none.
TEST_F(StoreTest, TheDownloadListRoundTripsAndAGarbledOneReadsAsNone) {
    PtpObjectInfoStruct r = sized(0x42, "IMG_0042.JPG", 9, 77);
    ObjCacheDownload image{0x42, 9, 77, kObjCacheImage, 9, "IMG_0042.JPG"};
    ObjCacheDownload preview{0x42, 9, 77, kObjCacheExtracted, 3, "IMG_0042-1.JPG.ext.jpg"};
    const std::vector<uint8_t> file = objCacheEncodeRecordFile(r, {image, preview});
    ASSERT_GT(file.size(), kObjCacheRecordSize);
    EXPECT_EQ(std::memcmp(file.data(), &r, sizeof r), 0);
    std::vector<ObjCacheDownload> back;
    ASSERT_TRUE(objCacheParseDownloads(file.data(), file.size(), &back));
    EXPECT_EQ(back, (std::vector<ObjCacheDownload>{image, preview}));
    // Nothing known: an empty list, never the record alone, which only an earlier version's file is.
    const std::vector<uint8_t> none = objCacheEncodeRecordFile(r, {});
    EXPECT_GT(none.size(), kObjCacheRecordSize);
    back = {image};
    ASSERT_TRUE(objCacheParseDownloads(none.data(), none.size(), &back));
    EXPECT_TRUE(back.empty());
    // A card file's download keeps its content mark; a list of the version before the marks reads with none.
    ObjCacheDownload card{kObjectIdByName, 9, 0, kObjCacheImage, 9, "DSC00042.JPG", 0xC0FFEE};
    const std::vector<uint8_t> marked = objCacheEncodeRecordFile(r, {card});
    ASSERT_TRUE(objCacheParseDownloads(marked.data(), marked.size(), &back));
    EXPECT_EQ(back, std::vector<ObjCacheDownload>{card});
    std::vector<uint8_t> older(marked.begin(), marked.end() - 4);
    older[kObjCacheRecordSize + 4] = 1;
    ASSERT_TRUE(objCacheParseDownloads(older.data(), older.size(), &back));
    card.contentMark = 0;
    EXPECT_EQ(back, std::vector<ObjCacheDownload>{card});

    const size_t list = kObjCacheRecordSize;
    struct Garble {
        const char* what;
        size_t at;      // byte changed (SIZE_MAX: none)
        uint8_t value;
        long trim;      // bytes cut off the end (negative: bytes added)
    };
    const Garble garbles[] = {
        {"the record alone", SIZE_MAX, 0, static_cast<long>(file.size() - list)},
        {"another mark", list, 'W', 0},
        {"another version", list + 4, 3, 0},
        {"a version before the marks", list + 4, 1, 0},  // its entries are four bytes shorter
        {"a count of none with entries after it", list + 5, 0, 0},
        {"a count past the end", list + 5, 3, 0},
        {"an unknown kind", list + 7 + 16, 2, 0},
        {"a name of none", list + 7 + 25, 0, 0},
        {"a name past the end", list + 7 + 25, 200, 0},
        {"a name with a slash", list + 7 + 26 + 3, '/', 0},
        {"cut short", SIZE_MAX, 0, 1},
        {"bytes after the list", SIZE_MAX, 0, -1},
    };
    for (const Garble& g : garbles) {
        SCOPED_TRACE(g.what);
        std::vector<uint8_t> bad = file;
        if (g.at != SIZE_MAX) bad[g.at] = g.value;
        if (g.trim >= 0) bad.resize(bad.size() - static_cast<size_t>(g.trim));
        else bad.push_back(0);
        back = {image};
        EXPECT_FALSE(objCacheParseDownloads(bad.data(), bad.size(), &back));
        EXPECT_TRUE(back.empty());
        PtpObjectInfoStruct record{};
        EXPECT_TRUE(objCacheParseRecord(bad.data(), bad.size(), &record));  // the record itself still loads
    }
}

// Two objects of one name at once (two folders of one card): each reads only its own thumbnail and download, and
// removing one leaves the other's record file, thumbnail and downloads in place.
TEST_F(StoreTest, TwoObjectsOfOneNameKeepTheirOwnFiles) {
    configure(cache, save);
    PtpObjectInfoStruct a = sized(0x100, "IMG_0001.JPG", 3, 100), b = sized(0x200, "IMG_0001.JPG", 4, 200);
    ASSERT_TRUE(objCacheSaveThumbnail(&a, bytes("ta"), 2));
    ASSERT_EQ(objCacheSaveImage(&a, bytes("aaa"), 3), save + "//IMG_0001.JPG");
    ASSERT_TRUE(objCacheStoreObjectInfo(&b));
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadThumbnail(&b, d); }), "<none>");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadThumbnail(&a, d); }), "<none>");  // b took the name
    ASSERT_TRUE(objCacheSaveThumbnail(&b, bytes("tb"), 2));
    ASSERT_EQ(objCacheSaveImage(&b, bytes("bbbb"), 4), save + "//IMG_0001-1.JPG");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadThumbnail(&a, d); }), "<none>");
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&a, d); }), "aaa");

    ASSERT_TRUE(objCacheRemove(&a));
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadThumbnail(&b, d); }), "tb");
    EXPECT_EQ(readFile(save + "/IMG_0001.JPG"), "aaa");
    configure(cache, save);
    EXPECT_FALSE(objCacheLookup(&a, false));
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&b, d); }), "bbbb");
}

// --- saves the folders do not take (a full disk, a folder that cannot be written or is gone, a record file that
// cannot note the download): each fails as a whole, nothing under the picture's name, no temporary left, the cause
// told, and the same save succeeds once the folder takes files again, across a restart too ---

TEST_F(StoreTest, ASaveTheFoldersDoNotTakeFailsWholeAndSucceedsOnceTheyDo) {
    enum class Cause { SaveFolderFull, SaveFolderReadOnly, SaveFolderGone, RecordFileNotWritten, RenameRefused };
    struct Case {
        const char* what;
        Cause cause;
        bool extracted;  // the JPEG extracted from a raw file, else the whole picture
        int error;       // the error told
        bool inCache;    // the folder told is the cache folder, else the save folder
    };
    const Case cases[] = {
        {"a full save folder", Cause::SaveFolderFull, false, ENOSPC, false},
        {"a full save folder, an extracted JPEG", Cause::SaveFolderFull, true, ENOSPC, false},
        {"a read-only save folder", Cause::SaveFolderReadOnly, false, EROFS, false},
        {"a save folder taken away", Cause::SaveFolderGone, false, ENOENT, false},
        {"a save folder taken away, an extracted JPEG", Cause::SaveFolderGone, true, ENOENT, false},
        {"a record file that cannot note it", Cause::RecordFileNotWritten, false, EDQUOT, true},
        {"a rename into place refused", Cause::RenameRefused, false, EIO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openAt(cache, save);
        const std::string bytesOf(5000, c.extracted ? 'x' : 'i');
        const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.CR2", 9000);
        const std::string name = c.extracted ? "IMG_0001.CR2.ext.jpg" : "IMG_0001.CR2";
        const auto save_ = [&](ObjCacheWriteFailure* failure) {
            return c.extracted ? objCacheSaveExtractedJpeg(&r, "", bytes(bytesOf), bytesOf.size(), failure)
                               : objCacheSaveImage(&r, bytes(bytesOf), bytesOf.size(), failure);
        };
        const auto pathOf = [&] { return c.extracted ? objCacheGetExtractedJpegPath(&r) : objCacheGetImagePath(&r); };
        const std::string away = root + "/Away";
        std::shared_ptr<std::atomic<int>> failing;
        switch (c.cause) {
            case Cause::SaveFolderFull: failing = failWritesUnder(save, ENOSPC); break;
            case Cause::SaveFolderReadOnly: failing = failWritesUnder(save, EROFS); break;
            case Cause::SaveFolderGone: std::filesystem::rename(save, away); break;
            case Cause::RecordFileNotWritten: failing = failWritesUnder(cache, EDQUOT); break;
            case Cause::RenameRefused: {
                // The bytes are written; every rename into the save folder, and every write after the first, fails.
                auto asked = std::make_shared<std::atomic<int>>(0);
                objCacheSetWriteHook([inside = save + "/", asked](const std::string& path) {
                    return path.compare(0, inside.size(), inside) == 0 && ++*asked > 1 ? EIO : 0;
                });
                break;
            }
        }

        ObjCacheWriteFailure failure;
        EXPECT_EQ(save_(&failure), "");
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.folder, c.inCache ? cache : save);
        EXPECT_EQ(everything(save), std::vector<std::string>{}) << "nothing under its name, no temporary";
        EXPECT_EQ(pathOf(), "");
        if (c.cause == Cause::SaveFolderGone) {
            EXPECT_FALSE(exists(save)) << "the folder is not made again";
        }

        // The folder takes files again: the same save lands, once, under the picture's own name.
        if (failing) failing->store(0);
        objCacheSetWriteHook(nullptr);
        if (c.cause == Cause::SaveFolderGone) std::filesystem::rename(away, save);
        failure = {};
        EXPECT_EQ(save_(&failure), save + "//" + name);
        EXPECT_EQ(failure.error, 0);
        EXPECT_EQ(listing(save), std::vector<std::string>{name});
        EXPECT_EQ(readFile(save + "/" + name), bytesOf);
        // The next run finds it as this object's download: its record file notes it.
        objCacheReset();
        openAt(cache, save);
        EXPECT_EQ(pathOf(), save + "//" + name);
    }
}

// A record file that could not note the download leaves no trace of it: the next run owes it still, and an earlier
// download of the name (another object's) is kept as it was.
TEST_F(StoreTest, ADownloadItsRecordFileCouldNotNoteIsForgottenAndTheNameStaysAsItWas) {
    openAt(cache, save);
    const PtpObjectInfoStruct older = picture(0x10, "IMG_0001.JPG", 300);
    ASSERT_EQ(objCacheSaveImage(&older, bytes(std::string(300, 'o')), 300), save + "//IMG_0001.JPG");
    const PtpObjectInfoStruct newer = picture(0x20, "IMG_0001.JPG", 400);
    ASSERT_TRUE(objCacheStoreObjectInfo(&newer));
    auto failing = failWritesUnder(cache, ENOSPC);
    ObjCacheWriteFailure failure;
    EXPECT_EQ(objCacheSaveImage(&newer, bytes(std::string(400, 'n')), 400, &failure), "");
    EXPECT_EQ(failure.error, ENOSPC);
    EXPECT_EQ(everything(save), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(readFile(save + "/IMG_0001.JPG"), std::string(300, 'o'));
    EXPECT_EQ(objCacheGetImagePath(&newer), "");
    objCacheSetWriteHook(nullptr);
    objCacheReset();
    openAt(cache, save);
    EXPECT_EQ(objCacheGetImagePath(&newer), "");
    EXPECT_EQ(listing(save), std::vector<std::string>{"IMG_0001.JPG"});
}

// A picture saved again (its own download already there) whose record file cannot be written this time is not
// saved, and its earlier good file stays under its name, still its own, in this run and the next: the image and the
// JPEG extracted from a raw file alike.
TEST_F(StoreTest, AFailedSaveAgainKeepsTheEarlierGoodFile) {
    const struct {
        const char* what;
        bool extracted;
    } cases[] = {{"the image", false}, {"the extracted JPEG", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openAt(cache, save);
        const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.CR2", 300);
        const std::string good(300, 'g');
        const auto saveIt = [&](ObjCacheWriteFailure* failure) {
            return c.extracted ? objCacheSaveExtractedJpeg(&r, "", bytes(good), good.size(), failure)
                               : objCacheSaveImage(&r, bytes(good), good.size(), failure);
        };
        const std::string path = saveIt(nullptr);
        ASSERT_NE(path, "");
        const auto own = [&] { return c.extracted ? objCacheGetExtractedJpegPath(&r) : objCacheGetImagePath(&r); };
        auto failing = failWritesUnder(cache, ENOSPC);
        ObjCacheWriteFailure failure;
        EXPECT_EQ(saveIt(&failure), "");
        EXPECT_EQ(failure.error, ENOSPC);
        EXPECT_EQ(failure.folder, cache);
        EXPECT_EQ(readFile(path), good);
        EXPECT_EQ(own(), path);
        objCacheSetWriteHook(nullptr);
        objCacheReset();
        openAt(cache, save);
        EXPECT_EQ(own(), path);
        EXPECT_EQ(everything(save).size(), 1u);
    }
}

// The disk fills in the middle of a picture: the write that fails after some bytes fails the save. No file under
// the picture's name (a truncated one would be called saved), no temporary, and the picture still owed. Run in a
// child process under a file size limit, which the kernel enforces as a full disk would: the first write stops
// short at the limit, the next one fails.
TEST_F(StoreTest, ADiskThatFillsInTheMiddleOfAPictureSavesNothing) {
    openAt(cache, save);
    const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.JPG", 200000);
    const std::string whole(200000, 'w');
    const std::string record = cache + "/IMG_0001.JPG.obj";
    ASSERT_TRUE(objCacheStoreObjectInfo(&r));  // its record file is written before the limit
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG rather than ending the process
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ObjCacheWriteFailure failure;
        const std::string path = objCacheSaveImage(&r, bytes(whole), whole.size(), &failure);
        int verdict = 0;
        if (!path.empty()) verdict |= 1;
        if (failure.error != EFBIG) verdict |= 2;
        if (failure.folder != save) verdict |= 4;
        if (!objCacheGetImagePath(&r).empty()) verdict |= 8;
        ::_exit(verdict);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int verdict = WEXITSTATUS(status);
    EXPECT_EQ(verdict & 1, 0) << "called saved";
    EXPECT_EQ(verdict & 2, 0) << "the cause told is not the write's";
    EXPECT_EQ(verdict & 4, 0) << "the folder told is not the save folder";
    EXPECT_EQ(verdict & 8, 0) << "found as its download";
    EXPECT_EQ(everything(save), std::vector<std::string>{}) << "no file, whole or cut, and no temporary";
    // Owed: this run, with the limit gone, saves it whole under its name.
    EXPECT_EQ(objCacheGetImagePath(&r), "");
    EXPECT_EQ(objCacheSaveImage(&r, bytes(whole), whole.size()), save + "//IMG_0001.JPG");
    EXPECT_EQ(readFile(save + "/IMG_0001.JPG"), whole);
}

// A run that ended between writing a file and naming it left a hidden temporary in the save folder or the cache
// folder: the next opening deletes it. A temporary this run is writing (a save staged on another thread) stays.
TEST_F(StoreTest, TemporariesAnEarlierRunLeftAreSweptAtOpening) {
    const std::vector<std::string> leftovers = {save + "/.vxtmp.IMG_0001.JPG.a1B2c3",
                                                cache + "/.vxtmp.IMG_0001.JPG.obj.d4E5f6"};
    for (const std::string& path : leftovers) {
        writeFile(path, "cut short");
        setModified(path, 1000000);  // long before this run began
    }
    const std::string current = save + "/.vxtmp.IMG_0002.JPG.g7H8i9";  // this run's own
    writeFile(current, "being written");
    writeFile(save + "/.hidden", "the user's");
    openAt(cache, save);
    for (const std::string& path : leftovers) EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(exists(current));
    EXPECT_EQ(readFile(save + "/.hidden"), "the user's");
}

// A custom file name's number goes to a picture once it is saved: one the folder did not take leaves no gap.
TEST_F(StoreTest, AFailedSaveLeavesTheCustomNumberForTheNextPicture) {
    openAt(cache, save, "Trip");
    const PtpObjectInfoStruct first = picture(0x10, "IMG_0001.JPG", 100);
    auto failing = failWritesUnder(save, ENOSPC);
    EXPECT_EQ(objCacheSaveImage(&first, bytes(std::string(100, 'a')), 100), "");
    failing->store(0);
    EXPECT_EQ(objCacheSaveImage(&first, bytes(std::string(100, 'a')), 100), save + "//Trip_1.JPG");
}

TEST_F(StoreTest, AThumbnailTheCacheFolderDoesNotTakeIsReportedWithItsFolder) {
    openAt(cache, save);
    const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.JPG", 100);
    ASSERT_TRUE(objCacheStoreObjectInfo(&r));
    auto failing = failWritesUnder(cache, ENOSPC);
    ObjCacheWriteFailure failure;
    EXPECT_FALSE(objCacheSaveThumbnail(&r, bytes("thumb"), 5, &failure));
    EXPECT_EQ(failure.error, ENOSPC);
    EXPECT_EQ(failure.folder, cache);
    EXPECT_FALSE(exists(cache + "/IMG_0001.JPG.thumb"));
    failing->store(0);
    EXPECT_TRUE(objCacheSaveThumbnail(&r, bytes("thumb"), 5, &failure));
    EXPECT_EQ(readFile(cache + "/IMG_0001.JPG.thumb"), "thumb");
}

}  // namespace

// A long shoot holds at most a bounded number of entries in memory. An object let go is read back by its name with
// the downloads made for it, so that it is still known as downloaded (its file, not a second copy, is its image),
// and a new object of its name still downloads beside it under a free name.
TEST_F(StoreTest, ObjectsLetGoFromMemoryKeepTheirDownloads) {
    configure(cache, save);
    const size_t total = kObjCacheResidentLimit + 50;
    const auto nameOf = [](size_t i) { return "IMG_" + std::to_string(10000 + i) + ".JPG"; };
    for (size_t i = 0; i < total; ++i) {
        const PtpObjectInfoStruct r = sized(uint32_t(0x1000 + i), nameOf(i).c_str(), 4);
        ASSERT_TRUE(objCacheStoreObjectInfo(&r));
        ASSERT_EQ(objCacheSaveImage(&r, bytes("abcd"), 4), save + "//" + nameOf(i)) << i;
        ASSERT_TRUE(objCacheSaveThumbnail(&r, bytes("t"), 1));
    }
    {
        std::lock_guard<std::mutex> lock(objCacheMutex());
        EXPECT_LE(objCacheState().count, kObjCacheResidentLimit);
        EXPECT_LE(objCacheState().downloads.size(), kObjCacheResidentLimit);
    }
    const PtpObjectInfoStruct first = sized(0x1000, nameOf(0).c_str(), 4);
    PtpObjectInfoStruct copy{};
    ASSERT_TRUE(objCacheCopyObjectInfo(&first, &copy));
    EXPECT_EQ(copy.objectId, 0x1000u);
    EXPECT_EQ(objCacheGetImagePath(&first), save + "//" + nameOf(0));
    EXPECT_EQ(readAll([&](HeapBlock* d) { return objCacheReadImage(&first, d); }), "abcd");
    // Its image saved again (a name let go from memory) is written again over its own download, whose file was
    // damaged in place meanwhile: the whole picture is there afterwards, and nothing is written beside it.
    const PtpObjectInfoStruct second = sized(0x1001, nameOf(1).c_str(), 4);
    writeFile(save + "/" + nameOf(1), "abzz");
    ASSERT_EQ(objCacheSaveImage(&second, bytes("abcd"), 4), save + "//" + nameOf(1));
    EXPECT_EQ(readFile(save + "/" + nameOf(1)), "abcd");
    EXPECT_FALSE(exists(save + "/IMG_10001-1.JPG"));
    // Another object of a let-go name downloads under a free name; the older picture stays.
    const PtpObjectInfoStruct other = sized(0x9000, nameOf(2).c_str(), 5);
    ASSERT_TRUE(objCacheStoreObjectInfo(&other));
    EXPECT_EQ(objCacheGetImagePath(&other), "");
    EXPECT_EQ(objCacheSaveImage(&other, bytes("12345"), 5), save + "//IMG_10002-1.JPG");
    EXPECT_EQ(readFile(save + "/" + nameOf(2)), "abcd");
    // Removal reaches an object let go as well: its record file goes, its download stays.
    const PtpObjectInfoStruct fourth = sized(0x1004, nameOf(4).c_str(), 4);
    EXPECT_TRUE(objCacheRemove(&fourth));
    EXPECT_FALSE(exists(cache + "/" + nameOf(4) + ".obj"));
    EXPECT_TRUE(exists(save + "/" + nameOf(4)));
    // A reload reads every picture of a long session back (its thumbnail, its image or its path), each a name let go
    // and read back from its record file: what memory holds stays within the limit however many come back that way.
    const struct {
        const char* what;
        std::function<bool(PtpObjectInfoStruct&)> read;
    } reads[] = {
        {"thumbnail", [](PtpObjectInfoStruct& r) { HeapBlock d; return objCacheReadThumbnail(&r, &d); }},
        {"image", [](PtpObjectInfoStruct& r) { HeapBlock d; return objCacheReadImage(&r, &d); }},
        {"image path", [](PtpObjectInfoStruct& r) { return !objCacheGetImagePath(&r).empty(); }},
        {"best path", [](PtpObjectInfoStruct& r) { return !objCacheGetBestImagePath(&r, false).empty(); }},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.what);
        for (size_t i = 5; i < 50; ++i) {  // the oldest ones, let go again by the reads before
            PtpObjectInfoStruct r = sized(uint32_t(0x1000 + i), nameOf(i).c_str(), 4);
            ASSERT_TRUE(read.read(r)) << i;
        }
        std::lock_guard<std::mutex> lock(objCacheMutex());
        EXPECT_LE(objCacheState().count, kObjCacheResidentLimit + 1);
        EXPECT_LE(objCacheState().downloads.size(), kObjCacheResidentLimit + 1);
    }
}

// A picture's bytes are written and synced under a temporary name without the cache's mutex, then renamed to
// their own name: staged while another thread holds the cache, they land whole under the name objCacheWriteFile
// would give them; staged and never committed, or committed to another folder, they leave nothing behind.
TEST_F(StoreTest, StagedBytesNeedNoLockAndLeaveNothingBehindUncommitted) {
    configure(cache, save);
    const std::string picture(70000, 'p');  // more than one write of a small buffer
    {
        ObjCacheStagedFile staged;
        {
            std::unique_lock<std::mutex> held(objCacheMutex());
            auto staging = std::async(std::launch::async, [&] {
                return staged.stage(save, "IMG_0001.JPG", bytes(picture), picture.size());
            });
            // Generous: a blocked stage would never finish while the mutex is held here.
            ASSERT_EQ(staging.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            ASSERT_TRUE(staging.get());
        }
        // Nothing under the picture's name yet; the temporary hides from the folder's listings.
        ASSERT_EQ(listing(save).size(), 1u);
        EXPECT_EQ(listing(save)[0].rfind(".", 0), 0u);
        EXPECT_EQ(staged.commit(save, "IMG_0001.JPG", ""), save + "//IMG_0001.JPG");
        EXPECT_EQ(staged.commit(save, "IMG_0001.JPG", ""), "");  // committed once only
    }
    EXPECT_EQ(readFile(save + "/IMG_0001.JPG"), picture);
    EXPECT_EQ(listing(save), std::vector<std::string>{"IMG_0001.JPG"});

    struct Case {
        const char* what;
        std::string folder;  // committed to, after staging in the save folder
        const char* name;
    };
    const Case cases[] = {{"never committed", "", "IMG_0002.JPG"},
                          {"another folder", cache, "IMG_0002.JPG"},
                          {"an unsafe name", save, "../IMG_0002.JPG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ObjCacheStagedFile staged;
            ASSERT_TRUE(staged.stage(save, "IMG_0002.JPG", bytes("abc"), 3));
            if (!c.folder.empty()) {
                EXPECT_EQ(staged.commit(c.folder, c.name, ""), "");
            }
        }
        EXPECT_EQ(listing(save), std::vector<std::string>{"IMG_0001.JPG"});
        EXPECT_TRUE(listing(cache).empty());
        EXPECT_FALSE(exists(root + "/IMG_0002.JPG"));
    }
    // An unsafe label stages nothing.
    ObjCacheStagedFile refused;
    EXPECT_FALSE(refused.stage(save, "../x", bytes("abc"), 3));
    EXPECT_FALSE(refused.stage(save, "", bytes("abc"), 3));
}

// Pictures saved from several threads at once (the thumbnail queue, the download queue, a second download), some
// under one name, each land whole once under a name of their own and leave no temporary file in either folder;
// their downloads are noted in their records for the next run.
TEST_F(StoreTest, PicturesSavedFromSeveralThreadsLandOnceEachUnderTheirOwnName) {
    configure(cache, save);
    constexpr int kThreads = 4, kEach = 12;
    // Thread t saves objects t*100+i; objects i of threads 0 and 1 share a file name (another card's picture).
    auto nameOf = [](int t, int i) {
        return "IMG_" + std::to_string(t == 1 ? 0 : t) + "_" + std::to_string(i) + ".JPG";
    };
    auto contentOf = [](int t, int i) { return std::string(3000 + 7 * i + t, char('a' + t)) + std::to_string(i); };
    auto objectOf = [&](int t, int i) {
        const std::string name = nameOf(t, i);
        return sized(uint32_t(0x1000 + t * 100 + i), name.c_str(), uint32_t(contentOf(t, i).size()), 1000 + t);
    };
    std::vector<std::thread> savers;
    std::vector<std::vector<std::string>> paths(kThreads, std::vector<std::string>(kEach));
    for (int t = 0; t < kThreads; ++t) {
        savers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const PtpObjectInfoStruct r = objectOf(t, i);
                const std::string content = contentOf(t, i);
                objCacheStoreObjectInfo(&r);
                objCacheSaveThumbnail(&r, bytes("thumb" + content.substr(0, 1)), 6);
                paths[t][i] = objCacheSaveImage(&r, bytes(content), content.size());
            }
        });
    }
    for (std::thread& saver : savers) saver.join();

    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            SCOPED_TRACE(nameOf(t, i) + " of thread " + std::to_string(t));
            ASSERT_FALSE(paths[t][i].empty());
            EXPECT_EQ(readFile(paths[t][i]), contentOf(t, i));
            expected.push_back(paths[t][i].substr(save.size() + 2));
        }
    // Of a shared name, one object has the name itself and the other the first free one.
    for (int i = 0; i < kEach; ++i) {
        const std::string plain = nameOf(0, i), derived = "IMG_0_" + std::to_string(i) + "-1.JPG";
        const std::set<std::string> got{expected[size_t(i)], expected[size_t(kEach + i)]};
        EXPECT_EQ(got, (std::set<std::string>{plain, derived}));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(save), expected);  // every picture once, nothing else (no temporary)
    for (const std::string& name : listing(cache)) {
        EXPECT_NE(name.rfind(".", 0), 0u) << name;
    }

    // A name's record file holds its last object: the objects of a name of their own are found by their record.
    configure(cache, save);
    for (int t = 2; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            const PtpObjectInfoStruct r = objectOf(t, i);
            EXPECT_EQ(objCacheGetImagePath(&r), paths[t][i]);
        }
}

// Cards swapped in a long shoot give every name a second object (another handle): the older entry of each name no
// longer has its own record file and stays in memory. Past the limit, every request looked at each such name with a
// pass over every entry, and a reload that reads each picture back held the event thread for minutes. Each request
// costs about one pass now: counted in entries looked at, not in time, which a loaded machine or a sanitizer build
// stretches.
TEST_F(StoreTest, ObjectsOfNamesGivenAgainByAnotherCardCostOnePassPerRequest) {
    configure(cache, save);
    const size_t perCard = kObjCacheResidentLimit;
    const auto nameOf = [](size_t i) { return "IMG_" + std::to_string(10000 + i) + ".JPG"; };
    std::vector<PtpObjectInfoStruct> records;
    for (uint32_t card : {0u, 1u})
        for (size_t i = 0; i < perCard; ++i) {
            records.push_back(sized(uint32_t(0x10000 * (card + 1) + i), nameOf(i).c_str(), 4 + card, 1000 + card));
            ASSERT_TRUE(objCacheStoreObjectInfo(&records.back())) << card << " " << i;
        }
    // A few passes over the entries held (at most two cards' worth) per request; a pass per name is a thousand times
    // that, and the reads stop once past the budget.
    const uint64_t budget = records.size() * 4 * records.size();
    const uint64_t visitsBefore = objCacheState().trimVisits;
    PtpObjectInfoStruct copy{};
    size_t known = 0;
    for (const PtpObjectInfoStruct& r : records) {
        known += objCacheCopyObjectInfo(&r, &copy);
        if (objCacheState().trimVisits - visitsBefore > budget) break;
    }
    const uint64_t visits = objCacheState().trimVisits - visitsBefore;
    EXPECT_LE(visits, budget);
    EXPECT_EQ(known, records.size());  // the older objects are still known by their handles
}

// A card file's record stored again without its size (the thumbnail's orientation stored on a record named by its
// file alone) keeps the size the cache knew: stored as unknown, the record stood for any later picture of that
// name, and a card swapped later had its picture of the name taken for the one already downloaded.
TEST_F(StoreTest, ARecordStoredAgainWithoutItsSizeKeepsTheSizeKnown) {
    configure(cache, save);
    PtpObjectInfoStruct first = sized(kObjectIdByName, "DSC00575.JPG", 49152, 0);
    ASSERT_TRUE(objCacheStoreObjectInfo(&first));
    ASSERT_EQ(objCacheSaveImage(&first, bytes("abcd"), 4), save + "//DSC00575.JPG");
    PtpObjectInfoStruct nameOnly = sized(kObjectIdByName, "DSC00575.JPG", 0, 0);
    nameOnly.orientation = 6;
    ASSERT_TRUE(objCacheStoreObjectInfo(&nameOnly));
    PtpObjectInfoStruct copy{};
    ASSERT_TRUE(objCacheCopyObjectInfo(&nameOnly, &copy));
    EXPECT_EQ(copy.objectCompressedSize, 49152u);
    EXPECT_EQ(copy.orientation, 6);
    // A later picture of the name, on another card, is another object: not downloaded yet.
    const PtpObjectInfoStruct later = sized(kObjectIdByName, "DSC00575.JPG", 52224, 0);
    ASSERT_TRUE(objCacheStoreObjectInfo(&later));
    EXPECT_EQ(objCacheGetImagePath(&later), "");
    EXPECT_EQ(readFile(save + "/DSC00575.JPG"), "abcd");
}
