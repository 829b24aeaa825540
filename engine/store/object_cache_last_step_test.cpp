// The last steps of a save: the sync of the file's bytes, its rename to its name, the sync of the folder's names.
// A disk that cannot sync fails the save as a write that failed does; a picture saved again whose last step fails
// keeps its earlier download, the file and its note, in this run and the next.
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/object_cache.h"
#include "engine/store/store_test_fixture.h"

namespace {

enum class SyncStep { FileBytes, FolderNames };

// The file layer's syncs of what is meant for `folder` fail with EIO at the step given (the bytes of a file, or the
// names of the folder after a rename), until the returned switch is set to false.
std::shared_ptr<std::atomic<bool>> failSyncsIn(const std::string& folder, SyncStep step) {
    auto failing = std::make_shared<std::atomic<bool>>(true);
    objCacheSetSyncHook([inside = folder + "/", step, failing](const std::string& path) {
        if (!failing->load() || path.compare(0, inside.size(), inside) != 0) return 0;
        const bool ofFolder = !path.empty() && path.back() == '/';
        return ofFolder == (step == SyncStep::FolderNames) ? EIO : 0;
    });
    return failing;
}

// The downloads a record file notes, as the next run reads them.
std::vector<std::string> notedIn(const std::string& recordFile) {
    const std::string bytes = StoreTest::readFile(recordFile);
    std::vector<ObjCacheDownload> list;
    objCacheParseDownloads(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &list);
    std::vector<std::string> names;
    for (const ObjCacheDownload& d : list) names.push_back(d.fileName);
    return names;
}

// A disk that takes the bytes but cannot sync them, or cannot sync the folder's names after the rename: the save
// fails, with the error and its folder; nothing stays under the picture's name, no temporary is left, and the
// picture is not found as saved, in this run or the next; once the disk syncs again the same save lands. The
// picture, the JPEG extracted from a raw file and the record file that notes the download alike.
TEST_F(StoreTest, AFileTheDiskCouldNotSyncIsNotSaved) {
    enum class What { Image, Extracted, RecordFile };
    const struct {
        const char* what;
        What kind;
        SyncStep step;
    } cases[] = {
        {"the picture's bytes", What::Image, SyncStep::FileBytes},
        {"the save folder's names", What::Image, SyncStep::FolderNames},
        {"an extracted JPEG's bytes", What::Extracted, SyncStep::FileBytes},
        {"the record file's bytes", What::RecordFile, SyncStep::FileBytes},
        {"the cache folder's names", What::RecordFile, SyncStep::FolderNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openAt(cache, save);
        const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.CR2", 700);
        const std::string bytesOf(500, 'p');
        const bool extracted = c.kind == What::Extracted;
        const auto saveIt = [&](ObjCacheWriteFailure* failure) {
            return extracted ? objCacheSaveExtractedJpeg(&r, "", bytes(bytesOf), bytesOf.size(), failure)
                             : objCacheSaveImage(&r, bytes(bytesOf), bytesOf.size(), failure);
        };
        const auto found = [&] { return extracted ? objCacheGetExtractedJpegPath(&r) : objCacheGetImagePath(&r); };
        const std::string folder = c.kind == What::RecordFile ? cache : save;
        auto failing = failSyncsIn(folder, c.step);

        ObjCacheWriteFailure failure;
        EXPECT_EQ(saveIt(&failure), "") << "called saved";
        EXPECT_EQ(failure.error, EIO);
        EXPECT_EQ(failure.folder, folder);
        EXPECT_EQ(everything(save), std::vector<std::string>{}) << "nothing under its name, no temporary";
        EXPECT_EQ(found(), "");
        objCacheReset();
        openAt(cache, save);
        EXPECT_EQ(found(), "") << "the next run";

        failing->store(false);
        const std::string name = extracted ? "IMG_0001.CR2.ext.jpg" : "IMG_0001.CR2";
        EXPECT_EQ(saveIt(nullptr), save + "//" + name);
        EXPECT_EQ(readFile(save + "/" + name), bytesOf);
    }
}

// A movie's file, its bytes appended piece by piece: a sync that fails ends it with nothing left behind.
TEST_F(StoreTest, AMovieTheDiskCouldNotSyncIsNotSaved) {
    auto failing = failSyncsIn(save, SyncStep::FileBytes);
    ObjCacheStagedFile movie;
    ASSERT_TRUE(movie.begin(save, "MVI_0001.MOV"));
    ASSERT_TRUE(movie.append(bytes(std::string(300, 'm')), 300));
    errno = 0;
    EXPECT_FALSE(movie.finish());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(movie.commit(save, "MVI_0001.MOV", ""), "");
    EXPECT_EQ(everything(save), std::vector<std::string>{});
}

// A picture saved again (its own download there already), under its own name or under the next number of a custom
// file name, whose last step fails: its rename into the save folder refused, or the folder's names not synced after
// it. The save fails; the earlier download stays, whole, its own, and the only one noted for the picture, in this
// run and the next: neither lost, nor a note left of a file that is not there.
TEST_F(StoreTest, ASaveAgainWhoseLastStepFailsKeepsTheEarlierDownloadAndItsNote) {
    enum class LastStep { RenameRefused, FolderNotSynced };
    const struct {
        const char* what;
        const char* prefix;
        LastStep step;
        const char* earlier;  // the earlier download's name
    } cases[] = {
        {"its own name, the rename refused", "", LastStep::RenameRefused, "IMG_0001.JPG"},
        {"its own name, the folder not synced", "", LastStep::FolderNotSynced, "IMG_0001.JPG"},
        {"the next number, the rename refused", "Trip", LastStep::RenameRefused, "Trip_1.JPG"},
        {"the next number, the folder not synced", "Trip", LastStep::FolderNotSynced, "Trip_1.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openAt(cache, save, c.prefix);
        const PtpObjectInfoStruct r = picture(0x10, "IMG_0001.JPG", 600);
        const std::string good(600, 'g');
        const std::string earlier = save + "//" + c.earlier;
        ASSERT_EQ(objCacheSaveImage(&r, bytes(good), good.size()), earlier);
        const std::string recordFile = cache + "/IMG_0001.JPG.obj";
        ASSERT_EQ(notedIn(recordFile), std::vector<std::string>{c.earlier});

        std::shared_ptr<std::atomic<bool>> unsynced;
        if (c.step == LastStep::RenameRefused) {
            // The bytes are staged; the rename into the save folder (the second file step there) is refused.
            auto steps = std::make_shared<std::atomic<int>>(0);
            objCacheSetWriteHook([inside = save + "/", steps](const std::string& path) {
                return path.compare(0, inside.size(), inside) == 0 && ++*steps == 2 ? EIO : 0;
            });
        } else {
            unsynced = failSyncsIn(save, SyncStep::FolderNames);
        }
        ObjCacheWriteFailure failure;
        EXPECT_EQ(objCacheSaveImage(&r, bytes(good), good.size(), &failure), "");
        EXPECT_EQ(failure.error, EIO);
        EXPECT_EQ(failure.folder, save);
        objCacheSetWriteHook(nullptr);
        objCacheSetSyncHook(nullptr);

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run ? "the next run" : "this run");
            if (run) {
                objCacheReset();
                openAt(cache, save, c.prefix);
            }
            EXPECT_EQ(listing(save), std::vector<std::string>{c.earlier});
            EXPECT_EQ(readFile(earlier), good);
            EXPECT_EQ(objCacheGetImagePath(&r), earlier);
            EXPECT_EQ(notedIn(recordFile), std::vector<std::string>{c.earlier});
        }
    }
}

}  // namespace
