/*
 * Reads and writes the log of pictures still owed and the file of pictures waiting for their card.
 * Parsing replays '+' and '-' lines in order into per-camera lists that keep first arrival order.
 * It attaches '=' identity lines only to entries already in that camera's list, then drops cameras
 * left owing nothing; parseImagesWanted merges all cameras into one list. ImagesWantedLog formats
 * lines with entryLine and identityLine and appends them through its AppendLog, and rewriteOwed
 * replaces the log with one '+' line, plus any identity, per entry still owed. The waiting file
 * holds identity lines only, read back without repeats and written whole, or removed when empty.
 */
#include "session/images_wanted_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/store/object_cache.h"
#include "platform/foundation/files.h"

namespace {

// Larger than any list a shoot leaves: a file past it is not read (what it held is then not fetched on its own).
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

template <typename T>
void takeOut(std::vector<T>* list, const T& entry) {
  // Erases every copy, though putIn never lets a second one in.
  list->erase(std::remove(list->begin(), list->end(), entry), list->end());
}

template <typename T>
bool owedListHolds(const std::vector<T>& list, const T& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

template <typename T>
void putIn(std::vector<T>* list, const T& entry) {
  // Keeps each entry once, at its first arrival: "+h 7\n+h 7\n" leaves one 7.
  if (!owedListHolds(*list, entry)) list->push_back(entry);
}

}  // namespace

std::string imagesWantedPath(const std::string& sessionFile) {
  // An empty session file yields an empty path, for which the read functions return nothing.
  return sessionFile.empty() ? std::string() : sessionFile + ".wanted";
}

namespace {

// An identity line (without its "="): the entry it is for into `entry`, its camera and what identifies the picture.
bool takeIdentityLine(std::string_view text, SessionFileContents* entry, std::string* camera, OwedIdentity* identity) {
  std::vector<std::string_view> fields;
  // Splits at each single blank, so two blanks in a row give an empty field instead of being
  // merged.
  for (size_t start = 0;;) {
    const size_t blank = text.find(' ', start);
    fields.push_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  // Seven fields without a card, eight with one: kind, value, camera, size, date, mark, name and
  // the optional card.
  if (fields.size() != 7 && fields.size() != 8) return false;
  // Rejoins kind and value so the entry is read exactly as a '+' or '-' line's entry is.
  if (!takeSessionJournalLine(std::string(fields[0]) + " " + std::string(fields[1]), entry)) return false;
  if (fields.size() == 8 && !takeDecimalNumber(fields[7], &identity->card)) return false;
  return takeHexNameOrNone(fields[2], camera) && takeDecimalNumber(fields[3], &identity->size) &&
         takeDecimalNumber(fields[4], &identity->captureDate) && takeDecimalNumber(fields[5], &identity->mark) &&
         takeHexNameOrNone(fields[6], &identity->name);
}

}  // namespace

OwedByCamera parseOwedByCamera(const void* data, size_t size) {
  OwedByCamera wanted;
  // Null data reads as empty whatever size is given.
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  size_t start = 0;
  // Only whole lines: the last one, without its end, was cut short and never reported as written.
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = bytes.substr(start, end - start);
    // A line of fewer than two characters cannot hold a sign and a kind, so blank lines and a lone
    // "+" are skipped.
    if (line.size() < 2) continue;
    if (line[0] == '=') {
      // What identifies an entry in the list; one that is not in it (any more) takes nothing from it.
      SessionFileContents entry;
      std::string camera;
      OwedIdentity identity;
      // The camera field goes through takeHexNameOrNone, so "-" means no camera, and an identity
      // given as "-" never reaches an entry owed by "A1".
      if (!takeIdentityLine(line.substr(1), &entry, &camera, &identity)) continue;
      auto owed = wanted.find(camera);
      // An identity before any entry of its camera, or for a camera owing nothing, is dropped
      // rather than kept for later.
      if (owed == wanted.end()) continue;
      // Only entries in the list right now take it, and a later identity line replaces an earlier
      // one, as when a mark is learnt after the entry came in.
      for (uint32_t h : entry.handles)
        if (owedListHolds(owed->second.handles, h)) owed->second.handleIdentities[h] = identity;
      for (const std::string& n : entry.fileNames)
        if (owedListHolds(owed->second.fileNames, n)) owed->second.nameIdentities[n] = identity;
      continue;
    }
    if (line[0] != '+' && line[0] != '-') continue;
    std::string_view text = line.substr(1);
    std::string camera;
    // The camera's serial number after the entry's own text, which holds no blank past its kind's.
    if (const size_t blank = text.find(' ', 2); blank != std::string_view::npos) {
      SessionFileContents serial;
      // The serial is decoded as if it were a card file's name; one the parser rejects, such as
      // odd hex, skips the whole line instead of filing the entry under no camera.
      if (!takeSessionJournalLine("n " + std::string(text.substr(blank + 1)), &serial) || serial.fileNames.empty())
        continue;
      camera = serial.fileNames.front();
      // Leaves only the entry, "h 7" in the example above.
      text = text.substr(0, blank);
    }
    SessionFileContents entry;
    if (!takeSessionJournalLine(std::string(text), &entry)) continue;
    const bool in = line[0] == '+';
    // operator[] creates the camera's list even for a removal; the erase_if at the end drops it
    // again if it stays empty.
    OwedPictures& owed = wanted[camera];
    for (uint32_t h : entry.handles) {
      if (in) {
        putIn(&owed.handles, h);
      } else {
        takeOut(&owed.handles, h);
        // The identity goes with the entry, so one that leaves and comes back starts of unknown
        // identity.
        owed.handleIdentities.erase(h);
      }
    }
    for (const std::string& n : entry.fileNames) {
      if (in) {
        putIn(&owed.fileNames, n);
      } else {
        takeOut(&owed.fileNames, n);
        owed.nameIdentities.erase(n);
      }
    }
  }
  // Dropping empty cameras makes a list read back after a rewrite compare equal to the one
  // written, where empty cameras leave no lines.
  std::erase_if(wanted, [](const auto& entry) {
    return entry.second.handles.empty() && entry.second.fileNames.empty();
  });
  return wanted;
}

SessionFileContents parseImagesWanted(const void* data, size_t size) {
  SessionFileContents all;
  // Map order puts the "" camera first, and an entry owed by two cameras keeps the place it had in
  // the first of them.
  for (const auto& [camera, owed] : parseOwedByCamera(data, size)) {
    for (uint32_t h : owed.handles) putIn(&all.handles, h);
    for (const std::string& n : owed.fileNames) putIn(&all.fileNames, n);
  }
  return all;
}

OwedByCamera readOwedByCamera(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  // A file past kMaxFileSize, or one that cannot be read, gives an empty result, and the error
  // text is dropped.
  const auto bytes = platform::readWholeFile(path, kMaxFileSize, &error);
  if (!bytes) return {};
  return parseOwedByCamera(bytes->data(), bytes->size());
}

SessionFileContents readImagesWanted(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto bytes = platform::readWholeFile(path, kMaxFileSize, &error);
  if (!bytes) return {};
  return parseImagesWanted(bytes->data(), bytes->size());
}

namespace {

// The camera's part of a line: a blank and its serial number in hexadecimal, or nothing for no camera in particular.
std::string cameraPart(const std::string& camera) {
  if (camera.empty()) return {};
  const std::string entry = sessionJournalEntry(camera);
  // A name's entry reads "n <hex>"; dropping the "n " leaves the hex, so "A1" becomes " 4131".
  return entry.empty() ? std::string() : " " + entry.substr(2);
}


// The line of an entry ("h 7", "n 41...") coming in or going out, with its camera and its end.
std::string entryLine(char sign, const std::string& entry, const std::string& camera) {
  // For example '+', "h 7" and "A1" give "+h 7 4131\n".
  return sign + entry + cameraPart(camera) + "\n";
}

// The identity line of an entry.
std::string identityLine(const std::string& entry, const std::string& camera, const OwedIdentity& identity) {
  // A card of 0 writes no eighth field, and a card file's name field is always "-", since its
  // entry is its name.
  return "=" + entry + " " + hexNameOrNone(camera) + " " + std::to_string(identity.size) + " " +
         std::to_string(identity.captureDate) + " " + std::to_string(identity.mark) + " " +
         (entry[0] == 'h' ? hexNameOrNone(identity.name) : std::string("-")) +
         (identity.card != 0 ? " " + std::to_string(identity.card) : std::string()) + "\n";
}

}  // namespace

bool ImagesWantedLog::appendName(char sign, const std::string& name, const std::string& camera) {
  const std::string entry = sessionJournalEntry(name);
  if (entry.empty()) return false;
  // Splits "n <hex>" into the kind 'n' and the hex after its blank.
  return append(sign, entry[0], entry.substr(2), camera);
}

bool ImagesWantedLog::append(char sign, char kind, const std::string& text, const std::string& camera) {
  return appendLines(entryLine(sign, std::string(1, kind) + " " + text, camera));
}

bool ImagesWantedLog::add(uint32_t handle, const std::string& camera, const OwedIdentity& identity) {
  const std::string entry = sessionJournalEntry(handle);
  // The identity line follows its entry in the same string, since parsing attaches identities only
  // to entries already in the list.
  return appendLines(entryLine('+', entry, camera) + identityLine(entry, camera, identity));
}

bool ImagesWantedLog::add(const std::string& name, const std::string& camera, const OwedIdentity& identity) {
  const std::string entry = sessionJournalEntry(name);
  if (entry.empty()) return false;
  return appendLines(entryLine('+', entry, camera) + identityLine(entry, camera, identity));
}

bool ImagesWantedLog::identify(uint32_t handle, const std::string& camera, const OwedIdentity& identity) {
  return appendLines(identityLine(sessionJournalEntry(handle), camera, identity));
}

bool ImagesWantedLog::identify(const std::string& name, const std::string& camera, const OwedIdentity& identity) {
  const std::string entry = sessionJournalEntry(name);
  if (entry.empty()) return false;
  return appendLines(identityLine(entry, camera, identity));
}

bool ImagesWantedLog::appendLines(const std::string& lines) { return mLog.appendLines(lines); }

std::string ImagesWantedLog::rewriteOwed(const OwedByCamera& wanted) {
  std::string bytes;
  // Each entry is written as one '+' line, with its identity only where one is recorded; cameras
  // owing nothing write no lines.
  for (const auto& [camera, owed] : wanted) {
    for (uint32_t h : owed.handles) {
      const std::string entry = sessionJournalEntry(h);
      bytes += entryLine('+', entry, camera);
      if (auto it = owed.handleIdentities.find(h); it != owed.handleIdentities.end())
        bytes += identityLine(entry, camera, it->second);
    }
    for (const std::string& n : owed.fileNames) {
      const std::string entry = sessionJournalEntry(n);
      // A name with no journal entry is left out of the rewritten list.
      if (entry.empty()) continue;
      bytes += entryLine('+', entry, camera);
      if (auto it = owed.nameIdentities.find(n); it != owed.nameIdentities.end())
        bytes += identityLine(entry, camera, it->second);
    }
  }
  return mLog.rewrite(bytes);
}

// --- owed pictures waiting for their card ---

std::string owedWaitingPath(const std::string& sessionFile) {
  return sessionFile.empty() ? std::string() : sessionFile + ".waiting";
}

std::vector<OwedWaiting> parseOwedWaiting(const void* data, size_t size) {
  std::vector<OwedWaiting> waiting;
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = bytes.substr(start, end - start);
    // Only identity lines count; '+' and '-' lines are skipped.
    if (line.size() < 2 || line[0] != '=') continue;
    SessionFileContents entry;
    OwedWaiting picture;
    if (!takeIdentityLine(line.substr(1), &entry, &picture.camera, &picture.identity)) continue;
    // A line must name exactly one handle or exactly one card file; any other entry is skipped.
    if (entry.handles.size() == 1 && entry.fileNames.empty()) {
      picture.handle = entry.handles.front();
    } else if (entry.fileNames.size() == 1 && entry.handles.empty()) {
      picture.byName = true;
      picture.fileName = entry.fileNames.front();
      // Clearing the name makes two lines for the same card file compare equal whatever their name
      // field holds.
      picture.identity.name.clear();  // a card file's name is its entry
    } else {
      continue;
    }
    // Each picture once: the same identity twice (a write repeated) is one picture.
    if (std::find(waiting.begin(), waiting.end(), picture) == waiting.end()) waiting.push_back(std::move(picture));
  }
  return waiting;
}

std::vector<OwedWaiting> readOwedWaiting(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto bytes = platform::readWholeFile(path, kMaxFileSize, &error);
  if (!bytes) return {};
  return parseOwedWaiting(bytes->data(), bytes->size());
}

std::string writeOwedWaiting(const std::string& path, const std::vector<OwedWaiting>& waiting) {
  if (path.empty()) return "no documents folder";
  std::string bytes;
  for (const OwedWaiting& picture : waiting) {
    const std::string entry = picture.byName ? sessionJournalEntry(picture.fileName) : sessionJournalEntry(picture.handle);
    // A picture whose name has no journal entry is left out of the file.
    if (entry.empty()) continue;
    bytes += identityLine(entry, picture.camera, picture.identity);
  }
  // A nonzero error number from objCacheWriteHookError stops before the file is touched and comes
  // back as text.
  if (const int refused = objCacheWriteHookError(path)) return path + ": " + std::strerror(refused);
  if (bytes.empty()) {
    // Nothing waits: no file (one left by a failed removal reads back as nothing waiting once rewritten).
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    // If removal fails, an empty file is written instead, which reads back as nothing waiting.
    if (writeWholeFile(path, nullptr, 0)) return {};
    // An errno of 0 is reported as EIO, so the returned error is never empty.
    return path + ": " + std::strerror(errno ? errno : EIO);
  }
  if (!writeWholeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    return path + ": " + std::strerror(errno ? errno : EIO);
  return {};
}
