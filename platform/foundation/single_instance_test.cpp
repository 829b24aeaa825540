// One program at a time on a data folder: the lock a second start finds taken (with the holder's process id), a
// folder of its own for each test program, the lock free again once its holder goes, and a later start's request to
// come forward reaching the running one.
#include "platform/foundation/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/test_application.h"

namespace {

using platform::SingleInstance;
using Status = SingleInstance::Status;

// Two holders in one process stand for two programs: the lock is one per open file, as it is one per process.
TEST(SingleInstanceTest, TheFolderIsHeldByOneAtATimeAndFreeOnceItsHolderGoes) {
  platform::ensureTestApplication();
  QTemporaryDir one, other;
  ASSERT_TRUE(one.isValid() && other.isValid());
  const std::string folder = one.path().toStdString();
  auto first = std::make_unique<SingleInstance>(folder);
  ASSERT_EQ(first->status(), Status::Held) << first->error();
  int asked = 0;
  first->listen([&asked] { ++asked; });

  {
    SingleInstance second(folder);
    EXPECT_EQ(second.status(), Status::Running);
    EXPECT_EQ(second.holder(), static_cast<long>(getpid()));
    EXPECT_TRUE(second.askRunningToComeForward());
    EXPECT_TRUE(platform::runMainUntil([&asked] { return asked == 1; }, std::chrono::seconds(10)))
        << "the running one was not asked";
  }
  SingleInstance elsewhere(other.path().toStdString());
  EXPECT_EQ(elsewhere.status(), Status::Held) << "another folder is another lock";

  first.reset();
  SingleInstance next(folder);
  EXPECT_EQ(next.status(), Status::Held) << "the lock outlived its holder";
  EXPECT_FALSE(next.askRunningToComeForward()) << "it asks no one while it holds the folder itself";
  EXPECT_EQ(asked, 1);

  SingleInstance none("");
  EXPECT_EQ(none.status(), Status::Unavailable);
  EXPECT_FALSE(none.error().empty());
}

}  // namespace
