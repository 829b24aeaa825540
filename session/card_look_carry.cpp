#include "session/card_look_carry.h"

#include <set>

namespace {

using ReadResult = CardLedger::ReadResult;

}  // namespace

CardLookCarry::Reads CardLookCarry::take(const std::string& camera, const std::vector<CardLedger::Key>& listing,
                                         const CardLedger::Reader& device) {
  Reads carried;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCamera != camera) return {};
    carried = mReads;
  }
  // Of pictures the card still lists only.
  const std::set<CardLedger::Key> listed(listing.begin(), listing.end());
  std::erase_if(carried, [&listed](const auto& read) { return !listed.count(read.first.first); });
  // The newest of them whose read told what it is.
  const CardLedger::Key* witness = nullptr;
  for (auto it = listing.rbegin(); it != listing.rend() && witness == nullptr; ++it) {
    const auto told = carried.find({*it, true});
    if (told != carried.end() && told->second.first == ReadResult::Ok) witness = &*it;
  }
  if (witness == nullptr) {
    clear();
    return {};
  }
  PtpObjectInfoStruct now = CardLedger::recordOf(*witness);
  const ReadResult r = device(*witness, true, &now);
  if (r == ReadResult::Failed) return {};
  const PtpObjectInfoStruct& then = carried[{*witness, true}].second;
  if (r != ReadResult::Ok ||
      !CardLedger::samePicture(CardLedger::identityOf(then), CardLedger::identityOf(now)).value_or(false)) {
    clear();
    Reads fresh;
    fresh[{*witness, true}] = {r, now};
    return fresh;
  }
  carried[{*witness, true}] = {r, now};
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
    if (r != ReadResult::Failed) reads[{key, mark}] = {r, *out};
    return r;
  };
}
