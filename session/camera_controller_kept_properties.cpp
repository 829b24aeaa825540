// A reconnect's session start: the properties the body last told are shown while its polls are held.
#include <mutex>
#include <string>
#include <vector>

#include "engine/ptp/property_store.h"
#include "engine/ptp/standard_operations.h"
#include "session/camera_controller.h"

namespace {

// Owned copies of the store's records.
std::vector<PropertyCopy> copiesOfStore() {
  std::vector<PropertyCopy> copies;
  for (size_t i = 0; i < propCount(); ++i) {
    const PropertyStruct* record = propAt(i);
    if (record == nullptr) continue;
    if (PropertyCopy copy = propCopyValues(record->code.load())) copies.push_back(std::move(copy));
  }
  return copies;
}

// The records the store lacks, filled from the copies.
void fillStoreFrom(const std::vector<PropertyCopy>& copies) {
  for (const PropertyCopy& kept : copies) {
    if (propExists(kept->code.load())) continue;
    if (propCreateFrom(*kept) == nullptr) return;  // the store is full
  }
}

}  // namespace

void CameraController::beginOpening() {
  // The device information still names the body of the last connection: the store is that body's.
  KeptProperties kept{camSerialNumber(), copiesOfStore()};
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mKeptProperties = std::move(kept);
  mOpeningConnection = mConnection;
  mOpeningPolls = OpeningPolls::Undecided;
}

void CameraController::endOpening() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mOpeningConnection = 0;
}

bool CameraController::openingPollHeld() {
  // The event thread's polls, between session starts, pass without the monitor.
  if (mOpeningConnection.load() == 0) return false;
  std::vector<PropertyCopy> shown;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (mOpeningConnection.load() != mConnection) return false;
    if (mOpeningPolls == OpeningPolls::Undecided) {
      // By the first poll the body has told who it is.
      const std::string camera = camSerialNumber();
      const bool held = runSessionBeganEarlierLocked(camera) && mKeptProperties.camera == camera &&
                        !mKeptProperties.records.empty();
      mOpeningPolls = held ? OpeningPolls::Held : OpeningPolls::Polled;
      if (held) shown.swap(mKeptProperties.records);
    }
    if (mOpeningPolls != OpeningPolls::Held) return false;
  }
  fillStoreFrom(shown);
  return true;
}
