#include "session/tether_liveness.h"

#include "engine/timing.h"
#include "platform/foundation/dispatch.h"

namespace tether_liveness {

std::atomic<int64_t>& testSkewSeconds() {
  static std::atomic<int64_t> skew{0};
  return skew;
}

HostTime now() { return std::chrono::system_clock::now() + std::chrono::seconds(testSkewSeconds().load()); }

}  // namespace tether_liveness

void TetherHeartbeat::start(Beat beat) {
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // A timer of its own each time: one that ran may be just about to stop for want of an open tether.
    mBeat = std::move(beat);
    mRunning = true;
    generation = ++mGeneration;
  }
  schedule(generation);
}

void TetherHeartbeat::stop() {
  std::lock_guard<std::mutex> lock(mLock);
  mRunning = false;
  mBeat = nullptr;
  ++mGeneration;
}

bool TetherHeartbeat::running() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mRunning;
}

void TetherHeartbeat::schedule(uint64_t generation) {
  platform::dispatchAfter(engineWait(tether_liveness::kAliveEvery), platform::globalQueue(), [this, generation] {
    Beat beat;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (generation != mGeneration || !mRunning) return;
      beat = mBeat;
    }
    const bool goOn = beat && beat();
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (generation != mGeneration) return;
      if (!goOn) {
        mRunning = false;
        return;
      }
    }
    schedule(generation);
  });
}

TetherHeartbeat& tetherHeartbeat() {
  // Never destroyed: a beat queued on a worker may still come after the program's static objects went.
  static TetherHeartbeat* heartbeat = new TetherHeartbeat;
  return *heartbeat;
}
