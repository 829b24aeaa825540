#pragma once
// What this run of the program knows of its session with each camera body: when the session began, on the
// computer's clock and, once it is known, on the body's own. What is new on the body's card is known by what the card
// held (the card ledger); the body's clock only helps where the ledger cannot tell alone (a card met while tethered,
// the gap after a tether that ended), so its estimate errs on the side of "taken since": a second copy is better
// than a lost picture.
//
// The body's clock is known from a read of it (bodies that have a clock property) and, bounded from below, from
// every picture announced as the body took it (it was taken no later than its announcement came).
//
// Plain values, not thread-safe: the session controller holds them under its monitor.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

using HostTime = std::chrono::system_clock::time_point;

class CameraRunSession {
 public:
  CameraRunSession(std::string camera, HostTime began, uint64_t connection);

  const std::string& camera() const { return mCamera; }
  HostTime began() const { return mBegan; }
  // The connection whose start began it.
  uint64_t beganIn() const { return mBeganIn; }

  // --- the body's clock ---
  // The body's clock read at host time `at` (the frame of PtpObjectInfoStruct::captureDate). It replaces what was
  // known: the body's clock may have been set since.
  void noteClockRead(uint64_t cameraNow, HostTime at);
  // A picture announced as the body took it, at host time `at`. Until a read tells the clock, the latest such
  // picture bounds it from below (the latest, not the highest: a clock set back on the body shows in the next
  // picture). Returns whether the estimate moved down.
  bool notePictureAnnounced(uint64_t captureDate, HostTime at);
  // The body's clock minus the computer's in whole seconds, when known.
  std::optional<int64_t> clockOffset() const { return mOffset; }
  bool clockRead() const { return mClockRead; }

 private:
  std::string mCamera;
  HostTime mBegan;
  uint64_t mBeganIn = 0;
  std::optional<int64_t> mOffset;
  bool mClockRead = false;
};

// Each camera's run session, by serial number ("" for a body that tells none: such bodies cannot be told apart).
class CameraRunSessions {
 public:
  // The run's session with this body; begun now, in `connection`, unless it began earlier in the run.
  CameraRunSession& begin(const std::string& camera, HostTime now, uint64_t connection);
  CameraRunSession* find(const std::string& camera);
  const CameraRunSession* find(const std::string& camera) const;
  void clear() { mSessions.clear(); }

 private:
  std::map<std::string, CameraRunSession> mSessions;
};
