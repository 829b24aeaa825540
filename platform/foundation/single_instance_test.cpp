// One program at a time on a data folder: the lock a second start finds taken (with the holder's process id), a
// folder of its own for each test program, the lock free again once its holder goes, and a later start's request to
// come forward reaching the running one.
#include "platform/foundation/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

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

// A local process's connection to the running program's socket that sends nothing (yet); -1 when it failed.
int connectToRunning(const std::string& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SingleInstance::socketPath(folder);
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the running program has let the connection go (what it reads next is the end).
bool letGo(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Local processes that connect and send nothing, then a later start: the running one answers the later start at
// once, however many silent connections came before it (a read that waited a moment for each held the main thread
// that long, connection after connection), and lets the silent ones go after a while. One that sends its request
// only after a while is answered then.
TEST(SingleInstanceTest, ConnectionsThatSendNothingOrSendLateHoldNothingUp) {
  platform::ensureTestApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  SingleInstance running(folder);
  ASSERT_EQ(running.status(), Status::Held) << running.error();
  std::atomic<int> asked{0};
  running.listen([&asked] { ++asked; });

  // Sixteen of them: a main thread that waited even 200 ms for each would answer the later start after 3.2 s, well
  // past the bound, which holds on a loaded machine all the same.
  constexpr int kSilent = 16;
  constexpr auto kAnsweredWithin = std::chrono::milliseconds(1500);
  std::vector<int> silent;
  std::atomic<bool> secondAsked{false};
  const auto begun = std::chrono::steady_clock::now();
  // Connections are queued while the main thread takes them: they are made beside it.
  std::thread others([&] {
    for (int i = 0; i < kSilent; ++i) silent.push_back(connectToRunning(folder));
    SingleInstance second(folder);
    secondAsked = second.status() == Status::Running && second.askRunningToComeForward();
  });
  const bool answered = platform::runMainUntil([&asked] { return asked == 1; }, std::chrono::seconds(20));
  const auto took = std::chrono::steady_clock::now() - begun;
  others.join();
  ASSERT_TRUE(answered) << "the later start was not answered";
  EXPECT_TRUE(secondAsked);
  EXPECT_LT(took, kAnsweredWithin) << "answered after "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  for (int fd : silent) ASSERT_GE(fd, 0);

  // Let go once they have been silent for the limit: the running program keeps no descriptor for them.
  EXPECT_TRUE(platform::runMainUntil(
      [&] {
        for (int fd : silent)
          if (!letGo(fd)) return false;
        return true;
      },
      std::chrono::seconds(20)))
      << "silent connections kept";
  EXPECT_EQ(running.connectionsWaiting(), 0u);
  for (int fd : silent) ::close(fd);

  // A request sent only once its connection was taken.
  const int late = connectToRunning(folder);
  ASSERT_GE(late, 0);
  ASSERT_TRUE(platform::runMainUntil([&] { return running.connectionsWaiting() == 1; }, std::chrono::seconds(20)));
  const char request = 'F';
  ASSERT_EQ(::send(late, &request, 1, MSG_NOSIGNAL), 1);
  EXPECT_TRUE(platform::runMainUntil([&asked] { return asked == 2; }, std::chrono::seconds(20)))
      << "a request sent late was not answered";
  EXPECT_TRUE(platform::runMainUntil([&] { return letGo(late); }, std::chrono::seconds(20)));
  ::close(late);
  EXPECT_EQ(running.connectionsWaiting(), 0u);
}

}  // namespace
