// The user is told of pictures their folder did not take: which folder, the system's reason, and that they will be
// fetched once it takes files again; once per cause, not once per picture.
#include "session/write_failure_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/test_application.h"
#include "session/utilities_alert_recorder.h"

namespace {

class WriteFailureNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ensureTestApplication();
    forgetWriteFailuresSaid();
  }
  void TearDown() override { forgetWriteFailuresSaid(); }
  // Runs the main queue until the alerts said so far are up (`count` of them) and the last has been answered.
  bool settle(size_t count) {
    bool queued = false;
    platform::mainQueue().async([&queued] { queued = true; });
    return platform::runMainUntil(
        [&] {
          if (!queued || recorder_.count() != count) return false;
          if (count == 0) return true;
          const session_testing::ShownAlert last = recorder_.shown().back();
          return last.window.isNull() || !last.window->isVisible();
        },
        std::chrono::seconds(10));
  }
  session_testing::AlertRecorder recorder_;
  platform::ScopedPresenter scoped_{recorder_};
};

TEST_F(WriteFailureNoticeTest, TheMessageNamesTheFolderTheReasonAndWhatHappensNext) {
  const struct {
    int error;
    const char* reason;
  } cases[] = {{ENOSPC, "the disk is full"},
               {EDQUOT, "the disk is full"},
               {EACCES, "the folder cannot be written"},
               {EPERM, "the folder cannot be written"},
               {EROFS, "the folder cannot be written"},
               {ENOENT, "the folder is no longer there"},
               {ENOTDIR, "the folder is no longer there"},
               {ENODEV, "the folder is no longer there"},  // its drive changed under it
               {EIO, "Input/output error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_TRUE(writeFailureClearsByWaiting(writeFailureCause(c.error)));
    EXPECT_EQ(writeFailureMessage({c.error, "/media/card/Pictures"}),
              std::string("Pictures could not be saved in \u201C/media/card/Pictures\u201D: ") + c.reason +
                  ". The pictures not saved will be fetched once the folder takes files again.");
  }
  // A name the folder cannot take stays so however long one waits: no promise of a later fetch.
  const struct {
    int error;
    const char* reason;
  } byName[] = {{EINVAL, "the picture's name cannot be used as a file name"},
                {EEXIST, "every name the picture could take is used by another file"},
                {ENAMETOOLONG, "the picture's name is too long for the folder"}};
  for (const auto& c : byName) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(writeFailureClearsByWaiting(writeFailureCause(c.error)));
    EXPECT_EQ(writeFailureMessage({c.error, "/p"}),
              std::string("Pictures could not be saved in \u201C/p\u201D: ") + c.reason +
                  ". They are not fetched again by themselves: they stay on the camera's card.");
  }
  // With the pictures not saved (the card browser's download): ten named at most.
  std::vector<std::string> files;
  for (int i = 1; i <= 12; ++i) files.push_back("DSC0000" + std::to_string(i) + ".ARW");
  const std::string withFiles = writeFailureMessage({ENOSPC, "/p"}, files);
  EXPECT_NE(withFiles.find("files again. Not saved: DSC00001.ARW, DSC00002.ARW, "), std::string::npos) << withFiles;
  EXPECT_NE(withFiles.find("DSC000010.ARW, \u2026."), std::string::npos) << withFiles;
  EXPECT_EQ(withFiles.find("DSC000011.ARW"), std::string::npos) << withFiles;
}

// A cause (a folder and the kind of reason) is said once; again only after a file was written into that folder: its
// record files and thumbnails for the cache folder, its pictures for the save folder.
TEST_F(WriteFailureNoticeTest, ACauseIsSaidOnceUntilItsFolderTookAFile) {
  struct Step {
    const char* what;
    int error;            // 0: a file written at `where` instead
    const char* where;    // the folder of a failure, the path of a file written
    bool said;
  };
  const Step steps[] = {
      {"a full disk", ENOSPC, "/save", true},
      {"the next picture, still full", ENOSPC, "/save", false},
      {"a quota, as full", EDQUOT, "/save", false},
      {"a file written elsewhere", 0, "/cache//IMG.obj", false},
      {"a folder whose name begins the same", 0, "/saved//IMG.JPG", false},
      {"still full", ENOSPC, "/save", false},
      {"the folder pulled out", ENOENT, "/save", true},
      {"full again: said already, another cause between or not", ENOSPC, "/save", false},
      {"the cache folder full", ENOSPC, "/cache", true},
      {"the cache folder took a record file", 0, "/cache//IMG_0007.JPG.obj", false},
      {"the cache folder full again", ENOSPC, "/cache", true},
      {"no folder known", EIO, "", true},
      {"still none, at the next try", EIO, "", false},
      {"a picture landed in it", 0, "/save//IMG_0007.JPG", false},
      {"full once more", ENOSPC, "/save", true},
      {"the folder pulled out once more", ENOENT, "/save", true},
  };
  size_t expected = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.error == 0) {
      noteFileWritten(s.where);
      continue;
    }
    EXPECT_EQ(sayWriteFailure({s.error, s.where}), s.said);
    expected += s.said;
    ASSERT_TRUE(settle(expected)) << recorder_.count();
    if (s.said) {
      EXPECT_EQ(recorder_.shown().back().message, writeFailureMessage({s.error, s.where}));
    }
  }
  // The answer to a download the user asked for is said whatever was said before.
  sayWriteFailureOfFiles({ENOSPC, "/cache"}, {"IMG_0001.JPG"});
  ASSERT_TRUE(settle(expected + 1)) << recorder_.count();
  EXPECT_EQ(recorder_.shown().back().message, writeFailureMessage({ENOSPC, "/cache"}, {"IMG_0001.JPG"}));
  EXPECT_FALSE(recorder_.shown().back().modal);
}

}  // namespace
