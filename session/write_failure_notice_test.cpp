// The user is told of pictures their folder did not take: which folder, the system's reason, and that they will be
// fetched once it takes files again; once per cause, not once per picture.
#include "session/write_failure_notice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>
#include <chrono>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/test_application.h"
#include "session/utilities.h"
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
               // Its drive pulled: the folder there is the one the drive was mounted on. Why, and what to do.
               {ENODEV, "its drive is not connected (what stands at its place is the empty folder the drive was "
                        "mounted on, where nothing is saved); connect the drive again, or choose another folder in "
                        "Settings"},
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
  // With the pictures not saved (the card browser's download): ten named at most, and how many more.
  std::vector<std::string> files;
  for (int i = 1; i <= 12; ++i) files.push_back("DSC0000" + std::to_string(i) + ".ARW");
  const std::string withFiles = writeFailureMessage({ENOSPC, "/p"}, files);
  EXPECT_NE(withFiles.find("files again. Not saved: DSC00001.ARW, DSC00002.ARW, "), std::string::npos) << withFiles;
  EXPECT_NE(withFiles.find("DSC000010.ARW and 2 more."), std::string::npos) << withFiles;
  EXPECT_EQ(withFiles.find("DSC000011.ARW"), std::string::npos) << withFiles;
  EXPECT_NE(writeFailureMessage({ENOSPC, "/p"}, {files.begin(), files.begin() + 10}).find("DSC000010.ARW."),
            std::string::npos)
      << "ten are all named";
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

// A try refused while the disk was full but reporting after room was made and a picture landed says nothing: the
// folder takes files again. A write begun after that landing and refused says the cause again.
TEST_F(WriteFailureNoticeTest, AWriteRefusedBeforeItsFolderTookAFileSaysNothingAfterIt) {
  const ObjCacheWriteFailure full{ENOSPC, "/save"};
  ASSERT_TRUE(sayWriteFailure(full, writeBegins()));
  ASSERT_TRUE(settle(1));
  const uint64_t retry = writeBegins();  // a try again begins, the disk still full
  const uint64_t elsewhere = writeBegins();
  noteFileWritten("/cache//IMG_0002.JPG.obj");  // another folder's file clears nothing
  EXPECT_FALSE(sayWriteFailure(full, elsewhere));
  noteFileWritten("/save//IMG_0003.JPG");  // room made: a picture lands
  EXPECT_FALSE(sayWriteFailure(full, retry)) << "refused before the picture landed";
  EXPECT_TRUE(sayWriteFailure({ENOENT, "/save"}, retry)) << "another cause, never said, is said";
  ASSERT_TRUE(settle(2));
  EXPECT_TRUE(sayWriteFailure(full, writeBegins())) << "full again, for a write begun after the landing";
  ASSERT_TRUE(settle(3)) << recorder_.count();
  EXPECT_EQ(recorder_.shown().back().message, writeFailureMessage(full));
}

// A later message of the same kind never takes the notice's place: it waits behind it. The notice's cause counts as
// said once the user has read it; a notice let go unread (the window closed with the application) is said again by
// the next failure of its cause.
TEST_F(WriteFailureNoticeTest, TheNoticeStaysUpUnderALaterMessageAndCountsAsSaidOnceRead) {
  recorder_.answer = [](JW_Alert&, const session_testing::ShownAlert&) {};  // the user leaves it up
  const ObjCacheWriteFailure full{ENOSPC, "/save"};
  ASSERT_TRUE(sayWriteFailure(full));
  ASSERT_TRUE(platform::runMainUntil([&] { return recorder_.count() == 1; }, std::chrono::seconds(10)));
  QPointer<platform::Window> notice = recorder_.shown().back().window;
  ASSERT_FALSE(notice.isNull());
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0002.JPG");
  QCoreApplication::processEvents();
  auto* alert = qobject_cast<JW_Alert*>(notice->windowController());
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(alert->oInformationTextField->text().toStdString(), writeFailureMessage(full))
      << "the notice still says that pictures were not saved";
  EXPECT_FALSE(sayWriteFailure(full)) << "up, it says nothing new";
  // Let go unread: said again.
  Utilities::closeErrorsShownWithoutWaiting();
  EXPECT_TRUE(sayWriteFailure(full));
  ASSERT_TRUE(platform::runMainUntil([&] { return recorder_.count() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(recorder_.shown().back().message, writeFailureMessage(full));
  // Read: said, until its folder takes a file.
  notice = recorder_.shown().back().window;
  ASSERT_FALSE(notice.isNull());
  alert = qobject_cast<JW_Alert*>(notice->windowController());
  ASSERT_NE(alert, nullptr);
  alert->okAction(alert->oOkButton);
  EXPECT_FALSE(sayWriteFailure(full));
}

}  // namespace
