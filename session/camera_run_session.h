#pragma once
// What this run of the program knows of its session with each camera body: when the session began, on the
// computer's clock and, once it is known, on the body's own; the pictures that joined it since. A picture the body
// took since then is fetched whatever the settings say and whatever became of the link; one it took before (while
// no program was connected, or a card put in brought it) is a missed picture, fetched only as "LoadMissedImages"
// says. Which is which is decided by what the picture is, its capture date on the body's clock, never by a handle or
// a name read once: cards are swapped, formatted and put in while connected, and handles and names begin again.
//
// The body's clock is known from a read of it (bodies that have a clock property) and, bounded from below, from
// every picture announced as the body took it (it was taken no later than its announcement came). Every estimate is
// a lower bound of the body's clock: a session taken to begin earlier on it than it did makes more pictures count as
// taken since, never fewer; a second copy is better than a lost picture.
//
// Plain values, not thread-safe: the session controller holds them under its monitor.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ptp/datasets.h"
#include "session/images_wanted_file.h"

using HostTime = std::chrono::system_clock::time_point;

enum class TakenWhen {
  Since,    // taken since the session began: this run's, fetched whatever the settings
  Before,   // taken before it: a missed picture
  Unknown,  // no capture date, or the body's clock is not known
};

class CameraRunSession {
 public:
  // Where the body's clock is not known at all, a picture up to this long before the session's start on the
  // computer's clock still counts as taken since (a body's clock a little behind the computer's).
  static constexpr std::chrono::seconds kUnknownClockMargin{600};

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
  // picture). Returns whether the estimate moved down: a look made before may have taken a picture of this session
  // for an older one.
  bool notePictureAnnounced(uint64_t captureDate, HostTime at);
  // The body's clock minus the computer's in whole seconds, when known.
  std::optional<int64_t> clockOffset() const { return mOffset; }
  bool clockRead() const { return mClockRead; }

  // Whether a picture of this capture date was taken since the session began; Unknown without a date or without the
  // body's clock.
  TakenWhen taken(uint64_t captureDate) const;
  // The same, where the body's clock is not known taking it for the computer's, kUnknownClockMargin toward "since".
  // Unknown only without a date.
  TakenWhen takenOrAssumed(uint64_t captureDate) const;

  // --- announcements the body kept from before the session ---
  // A body keeps the announcements of pictures it took while no program was connected and hands them out at the first
  // poll of the session, before its first window opens: those held behind the gate of the session's first connection
  // may be of such pictures, and are worth a read of their date where they came without one. Later ones are of
  // pictures taken now, and wait for no read (a read waits behind any download on the device).
  void setTakingHeldAnnouncements(bool taking) { mTakingHeldAnnouncements = taking; }
  bool takingHeldAnnouncements() const { return mTakingHeldAnnouncements; }

  // --- the pictures that joined ---
  // A picture shown in this session (its thumbnail in the strip): its identity as the record has it. Several may
  // share a handle or a name (a card swapped, its numbering begun again); each is kept.
  void join(const PtpObjectInfoStruct& record);
  // A picture deleted (on the body or through the program): it is no longer this session's; another picture of its
  // handle or name that joined (another card's) still is.
  void leave(const PtpObjectInfoStruct& record);
  // Whether the device's object is a picture that joined: the same handle (or name, letter case aside), and a
  // record that agrees in file name, size, capture date and first bytes' mark where both tell them.
  bool hasJoined(const PtpObjectInfoStruct& record) const;
  // Whether a picture of that handle or name joined, whatever it is (the name or handle was shown in this session).
  bool joinedUnder(const PtpObjectInfoStruct& record) const;
  size_t joinedCount() const;

 private:
  // What tells a picture from a later one under its handle or name, as the owed log keeps it (a camera object's file
  // name as it was told, empty when not told; its size, capture date and first bytes' mark).
  using Identity = OwedIdentity;
  static std::string keyOf(const PtpObjectInfoStruct& record);
  static Identity identityOf(const PtpObjectInfoStruct& record);
  static bool sameIdentity(const Identity& a, const Identity& b);
  int64_t beganSeconds() const;

  std::string mCamera;
  HostTime mBegan;
  uint64_t mBeganIn = 0;
  std::optional<int64_t> mOffset;
  bool mClockRead = false;
  bool mTakingHeldAnnouncements = false;
  std::map<std::string, std::vector<Identity>> mJoined;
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
