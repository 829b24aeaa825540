/*
 * Keeps, per camera body and under one mutex, the reads that an unfinished card look made, so that
 * the next look can reuse them. leave merges a look's reads in. take hands them back only after
 * re-reading the newest still-listed picture and finding it the same. readingOnce wraps a device
 * reader so that each key and mark pair is asked of the device at most once.
 */
#include "session/card_look_carry.h"

#include <optional>
#include <set>

namespace {

using ReadResult = CardLedger::ReadResult;

}  // namespace

CardLookCarry::Reads CardLookCarry::take(const std::string& camera, const std::vector<CardLedger::Key>& listing,
                                         const CardLedger::Reader& device) {
  Reads carried;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Another body's reads are not handed over, but they stay stored until leave or clear replaces
    // them.
    if (mCamera != camera) return {};
    carried = mReads;
  }
  // Of pictures the card still lists only.
  const std::set<CardLedger::Key> listed(listing.begin(), listing.end());
  std::erase_if(carried, [&listed](const auto& read) { return !listed.count(read.first.first); });
  // The newest of them read as itself (with its first bytes' mark where it was read so), read again the same way.
  std::optional<std::pair<CardLedger::Key, bool>> witness;
  // Walks the listing from its end as newest first, trying the marked read before the unmarked
  // one; the first Ok read found becomes the witness.
  for (auto it = listing.rbegin(); it != listing.rend() && !witness; ++it)
    for (const bool mark : {true, false})
      if (const auto told = carried.find({*it, mark});
          !witness && told != carried.end() && told->second.first == ReadResult::Ok)
        witness = told->first;
  if (!witness) {
    clear();
    return {};
  }
  PtpObjectInfoStruct now = CardLedger::recordOf(witness->first);
  const ReadResult r = device(witness->first, witness->second, &now);
  // A failed fresh read keeps what was carried, so the next look can try again.
  if (r == ReadResult::Failed) return {};
  const PtpObjectInfoStruct& then = carried[*witness].second;
  // An answer other than Ok, or a picture that cannot be told to be the same, drops everything
  // carried; only the fresh read is returned.
  if (r != ReadResult::Ok ||
      !CardLedger::samePicture(CardLedger::identityOf(then), CardLedger::identityOf(now)).value_or(false)) {
    clear();
    Reads fresh;
    fresh[*witness] = {r, now};
    return fresh;
  }
  carried[*witness] = {r, now};
  return carried;
}

void CardLookCarry::leave(const std::string& camera, Reads reads) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mCamera != camera) {
    mCamera = camera;
    mReads.clear();
  }
  for (auto& [key, read] : reads) mReads[key] = std::move(read);
}

void CardLookCarry::clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCamera.clear();
  mReads.clear();
}

CardLedger::Reader CardLookCarry::readingOnce(Reads& reads, CardLedger::Reader device) {
  return [&reads, device = std::move(device)](const CardLedger::Key& key, bool mark, PtpObjectInfoStruct* out) {
    auto it = reads.find({key, mark});
    if (it == reads.end() && !mark) it = reads.find({key, true});
    if (it != reads.end()) {
      *out = it->second.second;
      return it->second.first;
    }
    const ReadResult r = device(key, mark, out);
    // Failures are not stored, so asking for that key again reaches the device again.
    if (r != ReadResult::Failed) reads[{key, mark}] = {r, *out};
    return r;
  };
}
