#include "session/camera_run_session.h"

namespace {

// Whole seconds of a host time, rounded up.
int64_t secondsUp(HostTime t) { return std::chrono::ceil<std::chrono::seconds>(t.time_since_epoch()).count(); }

// Dates of a camera's clock stay within what a signed second count holds: a date beyond is no date.
std::optional<int64_t> dateSeconds(uint64_t captureDate) {
  if (captureDate == 0 || captureDate > static_cast<uint64_t>(INT64_MAX / 2)) return std::nullopt;
  return static_cast<int64_t>(captureDate);
}

}  // namespace

CameraRunSession::CameraRunSession(std::string camera, HostTime began, uint64_t connection)
    : mCamera(std::move(camera)), mBegan(began), mBeganIn(connection) {}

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
