#include "session/card_ledger_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/foundation/files.h"
#include "session/session_file.h"

namespace {

// The ledger file is read this much at a time; a line longer than any of the ledger's is dropped.
constexpr size_t kReadPiece = 1024 * 1024;
constexpr size_t kLongestLine = 64 * 1024;

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

bool takeSigned(std::string_view text, int64_t* out) {
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t n = 0;
  if (!takeDecimalNumber(negative ? text.substr(1) : text, &n) || n > static_cast<uint64_t>(INT64_MAX)) return false;
  *out = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  return true;
}

// A key as the file writes it: "#<handle>" as it is, "@<name in hexadecimal>".
std::string keyText(const CardLedger::Key& key) {
  if (key.empty() || key[0] != '@') return key;
  const std::string hex = hexNameOrNone(key.substr(1));
  return hex == "-" ? std::string() : "@" + hex;
}

bool takeKey(std::string_view text, CardLedger::Key* out) {
  if (text.size() < 2) return false;
  if (text[0] == '#') {
    uint32_t handle = 0;
    if (!takeDecimalNumber(text.substr(1), &handle)) return false;
    *out = "#" + std::to_string(handle);
    return true;
  }
  if (text[0] != '@') return false;
  std::string name;
  if (!takeHexNameOrNone(text.substr(1), &name) || name.empty() || name.size() >= sizeof(PtpObjectInfoStruct{}.fileName))
    return false;
  *out = "@" + name;
  return true;
}

bool takeIdentity(const std::vector<std::string_view>& fields, size_t at, OwedIdentity* identity) {
  return takeDecimalNumber(fields[at], &identity->size) && takeDecimalNumber(fields[at + 1], &identity->captureDate) &&
         takeDecimalNumber(fields[at + 2], &identity->mark) && takeHexNameOrNone(fields[at + 3], &identity->name);
}

std::string identityText(const OwedIdentity& identity) {
  return std::to_string(identity.size) + " " + std::to_string(identity.captureDate) + " " +
         std::to_string(identity.mark) + " " + hexNameOrNone(identity.name);
}

// A joined picture's line: its identity, and the card it was shown from where known.
std::string joinedText(const std::string& cam, const std::string& key, const OwedIdentity& identity) {
  return "j " + cam + " " + key + " " + identityText(identity) +
         (identity.card != 0 ? " " + std::to_string(identity.card) : std::string()) + "\n";
}

char gapLetter(CardLedger::TetherEnd gap) {
  switch (gap) {
    case CardLedger::TetherEnd::Clean:
      return 'c';
    case CardLedger::TetherEnd::Unclean:
      return 'u';
    case CardLedger::TetherEnd::None:
      break;
  }
  return 'n';
}

std::string cameraLine(const std::string& camera, const CardLedger::Camera& c) {
  const std::string cam = hexNameOrNone(camera);
  std::string out = "c " + cam + " " + std::to_string(c.current) + " " + (c.open ? "1" : "0") + " " +
                    gapLetter(c.gap) + " " + std::to_string(c.endedAt) + " " + std::to_string(c.lastSeenAt) + " " +
                    (c.clockOffset ? std::to_string(*c.clockOffset) : std::string("-")) + "\n";
  // What the card listed as the tether ended cleanly, after the state line (which lets the one before go).
  if (c.heldAtEnd) {
    out += "b " + cam + "\n";
    for (const CardLedger::Key& key : *c.heldAtEnd)
      if (const std::string k = keyText(key); !k.empty()) out += "h " + cam + " " + k + "\n";
  }
  return out;
}

// One line into the cameras; false when it is none of the ledger's.
bool applyLine(std::string_view line, std::map<std::string, CardLedger::Camera>* cameras) {
  const std::vector<std::string_view> f = fieldsOf(line);
  if (f.size() < 2 || f[0].size() != 1) return false;
  std::string camera;
  if (!takeHexNameOrNone(f[1], &camera)) return false;
  const char kind = f[0][0];
  if (kind == 'c') {
    if (f.size() != 8 || f[3].size() != 1 || f[4].size() != 1) return false;
    CardLedger::Camera state;
    int64_t offset = 0;
    if (!takeDecimalNumber(f[2], &state.current) || (f[3][0] != '0' && f[3][0] != '1') ||
        !takeSigned(f[5], &state.endedAt) || !takeSigned(f[6], &state.lastSeenAt))
      return false;
    if (f[7] != "-") {
      if (!takeSigned(f[7], &offset)) return false;
      state.clockOffset = offset;
    }
    switch (f[4][0]) {
      case 'n':
        state.gap = CardLedger::TetherEnd::None;
        break;
      case 'c':
        state.gap = CardLedger::TetherEnd::Clean;
        break;
      case 'u':
        state.gap = CardLedger::TetherEnd::Unclean;
        break;
      default:
        return false;
    }
    state.open = f[3][0] == '1';
    CardLedger::takeTetherState((*cameras)[camera], state);
    return true;
  }
  if (kind == 'd') {
    uint64_t card = 0;
    int64_t confirmed = 0;
    if (f.size() != 4 || !takeDecimalNumber(f[2], &card) || card == 0 || !takeSigned(f[3], &confirmed)) return false;
    CardLedger::Card& c = (*cameras)[camera].cards[card];
    c.id = card;
    c.confirmedAt = confirmed;
    return true;
  }
  if (kind == 'k' || kind == 'i') {
    uint64_t card = 0;
    CardLedger::Key key;
    OwedIdentity identity;
    if (f.size() != (kind == 'k' ? 4u : 8u) || !takeDecimalNumber(f[2], &card) || card == 0 || !takeKey(f[3], &key))
      return false;
    if (kind == 'i' && !takeIdentity(f, 4, &identity)) return false;
    CardLedger::Card& c = (*cameras)[camera].cards[card];
    c.id = card;
    c.keys.insert(key);
    if (kind == 'i') c.identities[key] = identity;
    return true;
  }
  if (kind == 'j') {
    CardLedger::Key key;
    OwedIdentity identity;
    if ((f.size() != 7 && f.size() != 8) || !takeKey(f[2], &key) || !takeIdentity(f, 3, &identity)) return false;
    if (f.size() == 8 && (!takeDecimalNumber(f[7], &identity.card) || identity.card == 0)) return false;
    // A later line of the same picture tells more of it; one of another picture under the key (a card swapped since)
    // stands beside it.
    auto& joined = (*cameras)[camera].joinedSinceLook;
    std::erase_if(joined, [&](const auto& j) {
      return j.first == key && CardLedger::samePicture(j.second, identity) != std::optional<bool>(false);
    });
    joined.emplace_back(key, identity);
    return true;
  }
  if (kind == 'a') {
    // The tether's sign of life: the body was last heard of no earlier than this.
    int64_t alive = 0;
    if (f.size() != 3 || !takeSigned(f[2], &alive)) return false;
    CardLedger::Camera& c = (*cameras)[camera];
    c.lastSeenAt = std::max(c.lastSeenAt, alive);
    return true;
  }
  if (kind == 'r' || kind == 'f') {
    uint64_t card = 0;
    CardLedger::Key key;
    if (f.size() != (kind == 'r' ? 4u : 3u) || !takeDecimalNumber(f[2], &card) || card == 0 ||
        (kind == 'r' && !takeKey(f[3], &key)))
      return false;
    CardLedger::Camera& c = (*cameras)[camera];
    auto held = c.cards.find(card);
    if (kind == 'f') {
      if (held != c.cards.end()) c.cards.erase(held);
      return true;
    }
    if (held != c.cards.end()) {
      held->second.keys.erase(key);
      held->second.identities.erase(key);
    }
    return true;
  }
  if (kind == 'b') {
    if (f.size() != 2) return false;
    (*cameras)[camera].heldAtEnd.emplace();
    return true;
  }
  if (kind == 'h') {
    CardLedger::Key key;
    if (f.size() != 3 || !takeKey(f[2], &key)) return false;
    CardLedger::Camera& c = (*cameras)[camera];
    if (!c.heldAtEnd) return false;
    c.heldAtEnd->insert(key);
    return true;
  }
  if (kind == 'e') {
    if (f.size() != 2) return false;
    (*cameras)[camera].joinedSinceLook.clear();
    return true;
  }
  if (kind == 'x') {
    CardLedger::Key key;
    if (f.size() != 3 || !takeKey(f[2], &key)) return false;
    CardLedger::Camera& c = (*cameras)[camera];
    std::erase_if(c.joinedSinceLook, [&key](const auto& j) { return j.first == key; });
    if (auto card = c.cards.find(c.current); card != c.cards.end()) {
      card->second.keys.erase(key);
      card->second.identities.erase(key);
    }
    return true;
  }
  return false;
}

}  // namespace

std::string cardLedgerPath(const std::string& sessionFile) {
  return sessionFile.empty() ? std::string() : sessionFile + ".cards";
}

namespace {

// The whole lines of `bytes` applied in order; returns where the first line not ended yet begins.
size_t applyLines(std::string_view bytes, std::map<std::string, CardLedger::Camera>* cameras, size_t* skipped) {
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1)
    if (!applyLine(bytes.substr(start, end - start), cameras) && end > start) ++*skipped;
  return start;
}

// A current card the file never described (or forgot) is none.
void settleCurrentCards(std::map<std::string, CardLedger::Camera>* cameras) {
  for (auto& [camera, c] : *cameras)
    if (c.current != 0 && !c.cards.count(c.current)) c.current = 0;
}

}  // namespace

std::map<std::string, CardLedger::Camera> parseCardLedger(const void* data, size_t size, size_t* skipped) {
  std::map<std::string, CardLedger::Camera> cameras;
  size_t bad = 0;
  // Only whole lines: the last one, without its end, was cut short and never reported as written.
  applyLines(std::string_view(static_cast<const char*>(data), data ? size : 0), &cameras, &bad);
  settleCurrentCards(&cameras);
  if (skipped) *skipped = bad;
  return cameras;
}

CardLedgerRead readCardLedgerFile(const std::string& path) {
  CardLedgerRead out;
  if (path.empty()) return out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.unreadable = errno != ENOENT;
    return out;
  }
  // Read a piece at a time, whatever its size: a file grown past what the ledger ever should be (or damaged) still
  // tells its open tethers and unclean ends, which its last lines hold; what a line that is none of the ledger's
  // held is left out.
  std::string carry;
  std::vector<char> piece(kReadPiece);
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.unreadable = true;
      break;
    }
    if (n == 0) break;
    out.bytes += static_cast<size_t>(n);
    carry.append(piece.data(), static_cast<size_t>(n));
    const size_t used = applyLines(carry, &out.cameras, &out.skippedLines);
    carry.erase(0, used);
    // A "line" that never ends is no line of the ledger's: dropped, and the lines after it read.
    if (carry.size() > kLongestLine) carry.clear();
  }
  ::close(fd);
  settleCurrentCards(&out.cameras);
  return out;
}

std::map<std::string, CardLedger::Camera> readCardLedger(const std::string& path) {
  return readCardLedgerFile(path).cameras;
}

namespace {

// A picture a card holds: its key, with what identifies it where known.
void appendHeld(std::string* out, const std::string& prefix, const CardLedger::Key& key, const CardLedger::Card& card) {
  const std::string k = keyText(key);
  if (k.empty()) return;
  const auto identity = card.identities.find(key);
  if (identity == card.identities.end())
    *out += "k " + prefix + k + "\n";
  else
    *out += "i " + prefix + k + " " + identityText(identity->second) + "\n";
}

void appendJoined(std::string* out, const std::string& cam, const CardLedger::Camera& c) {
  for (const auto& [key, identity] : c.joinedSinceLook) {
    const std::string k = keyText(key);
    if (!k.empty()) *out += joinedText(cam, k, identity);
  }
}

}  // namespace

std::string formatCardLedger(const CardLedger& ledger) {
  std::string out;
  for (const auto& [camera, c] : ledger.cameras()) {
    const std::string cam = hexNameOrNone(camera);
    // The cards before the state that names one of them as the body's.
    for (const auto& [id, card] : c.cards) {
      const std::string prefix = cam + " " + std::to_string(id) + " ";
      out += "d " + prefix + std::to_string(card.confirmedAt) + "\n";
      for (const CardLedger::Key& key : card.keys) appendHeld(&out, prefix, key, card);
    }
    out += cameraLine(camera, c);
    appendJoined(&out, cam, c);
  }
  return out;
}

std::string formatCardChanges(const std::string& camera, const std::map<uint64_t, CardLedger::Card>& before,
                              const std::map<uint64_t, CardLedger::Card>& after, bool afterIsPart) {
  std::string out;
  const std::string cam = hexNameOrNone(camera);
  if (!afterIsPart)
    for (const auto& [id, was] : before)
      if (!after.count(id)) out += "f " + cam + " " + std::to_string(id) + "\n";
  for (const auto& [id, card] : after) {
    const std::string prefix = cam + " " + std::to_string(id) + " ";
    const auto old = before.find(id);
    if (old == before.end() || old->second.confirmedAt != card.confirmedAt)
      out += "d " + prefix + std::to_string(card.confirmedAt) + "\n";
    if (old == before.end()) {
      for (const CardLedger::Key& key : card.keys) appendHeld(&out, prefix, key, card);
      continue;
    }
    const CardLedger::Card& was = old->second;
    // Both key sets in order, side by side: what left, what came, what is told otherwise now.
    auto a = was.keys.begin();
    auto b = card.keys.begin();
    while (a != was.keys.end() || b != card.keys.end()) {
      if (b == card.keys.end() || (a != was.keys.end() && *a < *b)) {
        if (const std::string k = keyText(*a); !k.empty()) out += "r " + prefix + k + "\n";
        ++a;
        continue;
      }
      if (a == was.keys.end() || *b < *a) {
        appendHeld(&out, prefix, *b, card);
        ++b;
        continue;
      }
      const auto told = card.identities.find(*b);
      const auto knew = was.identities.find(*a);
      const bool hasNow = told != card.identities.end(), hadThen = knew != was.identities.end();
      if (hadThen && !hasNow) {
        // What told it is let go: the key alone again.
        if (const std::string k = keyText(*b); !k.empty()) out += "r " + prefix + k + "\n";
        appendHeld(&out, prefix, *b, card);
      } else if (hasNow && (!hadThen || !(knew->second == told->second))) {
        appendHeld(&out, prefix, *b, card);
      }
      ++a;
      ++b;
    }
  }
  return out;
}

std::string formatCameraState(const std::string& camera, const CardLedger::Camera& c, bool withJoined) {
  std::string out = cameraLine(camera, c);
  if (!withJoined) return out;
  const std::string cam = hexNameOrNone(camera);
  out += "e " + cam + "\n";
  appendJoined(&out, cam, c);
  return out;
}

std::string formatAlive(const std::vector<std::string>& cameras, int64_t now) {
  std::string out;
  for (const std::string& camera : cameras) out += "a " + hexNameOrNone(camera) + " " + std::to_string(now) + "\n";
  return out;
}

std::string formatForgotten(const std::vector<std::pair<std::string, uint64_t>>& cards) {
  std::string out;
  for (const auto& [camera, id] : cards) out += "f " + hexNameOrNone(camera) + " " + std::to_string(id) + "\n";
  return out;
}

std::string formatLetGo(const std::string& camera, uint64_t card, const CardLedger::Key& key) {
  const std::string k = keyText(key);
  if (k.empty()) return {};
  return "r " + hexNameOrNone(camera) + " " + std::to_string(card) + " " + k + "\n";
}

bool CardLedgerFile::note(const std::string& lines) { return lines.empty() || mLog.appendLines(lines); }

bool CardLedgerFile::needsRewrite() const {
  if (mLog.failed() || mCompactSoon) return true;
  // Compacted once what was appended since the file was last written whole outgrows a share of it.
  return mLog.bytesSinceRewrite() > std::max(kCompactFloorBytes, mLog.bytesAtRewrite() / kCompactShare);
}

std::string CardLedgerFile::rewrite(const CardLedger& ledger) {
  std::string error = mLog.rewrite(formatCardLedger(ledger));
  if (error.empty()) mCompactSoon = false;
  return error;
}

bool CardLedgerFile::noteCamera(const std::string& camera, const CardLedger::Camera& state) {
  return mLog.appendLines(cameraLine(camera, state));
}

bool CardLedgerFile::noteJoined(const std::string& camera, const CardLedger::Key& key, const OwedIdentity& identity) {
  const std::string k = keyText(key);
  if (k.empty()) return false;
  return mLog.appendLines(joinedText(hexNameOrNone(camera), k, identity));
}

bool CardLedgerFile::noteDeleted(const std::string& camera, const CardLedger::Key& key) {
  const std::string k = keyText(key);
  if (k.empty()) return false;
  return mLog.appendLines("x " + hexNameOrNone(camera) + " " + k + "\n");
}
