#include "session/camera_run_session.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/store/object_cache.h"
#include "session/object_record_values.h"
#include "session/owed_records.h"

namespace {

// Whole seconds of a host time, rounded down or up.
int64_t secondsDown(HostTime t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}
int64_t secondsUp(HostTime t) { return std::chrono::ceil<std::chrono::seconds>(t.time_since_epoch()).count(); }

// Dates of a camera's clock stay within what a signed second count holds: a date beyond is no date.
std::optional<int64_t> dateSeconds(uint64_t captureDate) {
  if (captureDate == 0 || captureDate > static_cast<uint64_t>(INT64_MAX / 2)) return std::nullopt;
  return static_cast<int64_t>(captureDate);
}

bool agreeing(uint64_t a, uint64_t b) { return a == 0 || b == 0 || a == b; }

}  // namespace

CameraRunSession::CameraRunSession(std::string camera, HostTime began, uint64_t connection)
    : mCamera(std::move(camera)), mBegan(began), mBeganIn(connection) {}

int64_t CameraRunSession::beganSeconds() const { return secondsDown(mBegan); }

void CameraRunSession::noteClockRead(uint64_t cameraNow, HostTime at) {
  const std::optional<int64_t> now = dateSeconds(cameraNow);
  if (!now) return;
  // The body read its clock no later than the answer came: the offset from the answer's time is a lower bound.
  mOffset = *now - secondsUp(at);
  mClockRead = true;
}

bool CameraRunSession::notePictureAnnounced(uint64_t captureDate, HostTime at) {
  // A clock read tells more than any picture: only a new read changes it.
  if (mClockRead) return false;
  const std::optional<int64_t> date = dateSeconds(captureDate);
  if (!date) return false;
  const int64_t bound = *date - secondsUp(at);
  const bool down = mOffset && bound < *mOffset;
  mOffset = bound;
  return down;
}

TakenWhen CameraRunSession::taken(uint64_t captureDate) const {
  const std::optional<int64_t> date = dateSeconds(captureDate);
  if (!date || !mOffset) return TakenWhen::Unknown;
  return *date >= beganSeconds() + *mOffset ? TakenWhen::Since : TakenWhen::Before;
}

TakenWhen CameraRunSession::takenOrAssumed(uint64_t captureDate) const {
  const TakenWhen known = taken(captureDate);
  if (known != TakenWhen::Unknown || !dateSeconds(captureDate)) return known;
  const int64_t from = beganSeconds() - kUnknownClockMargin.count();
  return static_cast<int64_t>(captureDate) >= from ? TakenWhen::Since : TakenWhen::Before;
}

std::string CameraRunSession::keyOf(const PtpObjectInfoStruct& record) {
  if (record.objectId != kObjectIdByName) return "#" + std::to_string(record.objectId);
  // A card's file system does not tell names apart by letter case.
  std::string name = object_record::fileNameOf(record);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "@" + name;
}

CameraRunSession::Identity CameraRunSession::identityOf(const PtpObjectInfoStruct& record) {
  return owed_records::owedIdentityOf(record);
}

bool CameraRunSession::sameIdentity(const Identity& a, const Identity& b) {
  if (!a.name.empty() && !b.name.empty() &&
      (a.name.size() != b.name.size() || strncasecmp(a.name.c_str(), b.name.c_str(), a.name.size()) != 0))
    return false;
  return agreeing(a.size, b.size) && agreeing(a.captureDate, b.captureDate) && agreeing(a.mark, b.mark);
}

void CameraRunSession::join(const PtpObjectInfoStruct& record) {
  const std::string key = keyOf(record);
  if (key == "@") return;
  const Identity identity = identityOf(record);
  std::vector<Identity>& pictures = mJoined[key];
  for (Identity& known : pictures) {
    if (!sameIdentity(known, identity)) continue;
    // The same picture, told more of now (its mark, its date).
    if (known.name.empty()) known.name = identity.name;
    if (known.size == 0) known.size = identity.size;
    if (known.captureDate == 0) known.captureDate = identity.captureDate;
    if (known.mark == 0) known.mark = identity.mark;
    return;
  }
  pictures.push_back(identity);
}

void CameraRunSession::leave(const PtpObjectInfoStruct& record) {
  const auto it = mJoined.find(keyOf(record));
  if (it == mJoined.end()) return;
  // Only what the record is: another card's picture of that name stays this session's.
  const Identity identity = identityOf(record);
  std::erase_if(it->second, [&identity](const Identity& known) { return sameIdentity(known, identity); });
  if (it->second.empty()) mJoined.erase(it);
}

bool CameraRunSession::hasJoined(const PtpObjectInfoStruct& record) const {
  const auto it = mJoined.find(keyOf(record));
  if (it == mJoined.end()) return false;
  const Identity identity = identityOf(record);
  return std::any_of(it->second.begin(), it->second.end(),
                     [&identity](const Identity& known) { return sameIdentity(known, identity); });
}

bool CameraRunSession::joinedUnder(const PtpObjectInfoStruct& record) const { return mJoined.count(keyOf(record)) != 0; }

size_t CameraRunSession::joinedCount() const {
  size_t n = 0;
  for (const auto& [key, pictures] : mJoined) n += pictures.size();
  return n;
}

CameraRunSession& CameraRunSessions::begin(const std::string& camera, HostTime now, uint64_t connection) {
  auto it = mSessions.find(camera);
  if (it == mSessions.end()) it = mSessions.emplace(camera, CameraRunSession(camera, now, connection)).first;
  return it->second;
}

CameraRunSession* CameraRunSessions::find(const std::string& camera) {
  const auto it = mSessions.find(camera);
  return it == mSessions.end() ? nullptr : &it->second;
}

const CameraRunSession* CameraRunSessions::find(const std::string& camera) const {
  const auto it = mSessions.find(camera);
  return it == mSessions.end() ? nullptr : &it->second;
}
