#pragma once
// The tether's sign of life on disk. While a tether with a body is open (connected, or reconnecting) the card ledger
// gets a short "alive" line every few seconds, so that after a crash, a SIGKILL or a power cut the next start knows
// the tether lasted until the last such line (and one period more at most), not until the ledger's last news: what
// the body took up to then was taken while tethered, what it took later while no program ran. Nothing is written
// while no tether is open.
//
// The beat runs on the global queue, on its own timer, independent of the link: it goes on while the program
// reconnects and no session exists.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "session/camera_run_session.h"

namespace tether_liveness {
// Between two alive lines (nominal; scaled by the test scale like every wait).
inline constexpr std::chrono::milliseconds kAliveEvery{5000};
// The same in whole seconds, rounded up: how long past its last alive line a tether may have lasted.
inline constexpr int64_t kAliveEverySeconds = (kAliveEvery.count() + 999) / 1000;

// The computer's clock as the ledger and the run's sessions read it: the system clock, moved by `testSkewSeconds`
// (0 in the product; a test moves it, and the stand-in body's clock with it, to let minutes pass at once).
std::atomic<int64_t>& testSkewSeconds();
HostTime now();
}  // namespace tether_liveness

// Calls a beat every period while the beat says a tether is still open. `start` begins a timer anew (the one before
// it, if any, ends); `stop` ends it (a beat already begun may still run once).
class TetherHeartbeat {
 public:
  // The beat returns whether to go on (false: no tether is open; the next `start` begins again).
  using Beat = std::function<bool()>;
  void start(Beat beat);
  void stop();
  bool running() const;

 private:
  void schedule(uint64_t generation);

  mutable std::mutex mLock;
  Beat mBeat;
  uint64_t mGeneration = 0;
  bool mRunning = false;
};

// The program's one heartbeat (the session controller's).
TetherHeartbeat& tetherHeartbeat();
