#include "session/card_ledger_file.h"

#include <string_view>
#include <vector>

#include "platform/foundation/files.h"
#include "session/session_file.h"

namespace {

// Larger than the ledger of many full cards: a file past it is not read (its cards are then met anew).
constexpr size_t kMaxLedgerFileSize = 64 * 1024 * 1024;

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
  return "c " + hexNameOrNone(camera) + " " + std::to_string(c.current) + " " + (c.open ? "1" : "0") + " " +
         gapLetter(c.gap) + " " + std::to_string(c.endedAt) + " " + std::to_string(c.lastSeenAt) + " " +
         (c.clockOffset ? std::to_string(*c.clockOffset) : std::string("-")) + "\n";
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
    CardLedger::Camera& c = (*cameras)[camera];
    c.current = state.current;
    c.open = state.open;
    c.gap = state.gap;
    c.endedAt = state.endedAt;
    c.lastSeenAt = state.lastSeenAt;
    c.clockOffset = state.clockOffset;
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

std::map<std::string, CardLedger::Camera> parseCardLedger(const void* data, size_t size) {
  std::map<std::string, CardLedger::Camera> cameras;
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  size_t start = 0;
  // Only whole lines: the last one, without its end, was cut short and never reported as written.
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1)
    applyLine(bytes.substr(start, end - start), &cameras);
  // A current card the file never described is none.
  for (auto& [camera, c] : cameras)
    if (c.current != 0 && !c.cards.count(c.current)) c.current = 0;
  return cameras;
}

std::map<std::string, CardLedger::Camera> readCardLedger(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto bytes = platform::readWholeFile(path, kMaxLedgerFileSize, &error);
  if (!bytes) return {};
  return parseCardLedger(bytes->data(), bytes->size());
}

std::string formatCardLedger(const CardLedger& ledger) {
  std::string out;
  for (const auto& [camera, c] : ledger.cameras()) {
    const std::string cam = hexNameOrNone(camera);
    // The cards before the state that names one of them as the body's.
    for (const auto& [id, card] : c.cards) {
      const std::string prefix = cam + " " + std::to_string(id) + " ";
      out += "d " + prefix + std::to_string(card.confirmedAt) + "\n";
      for (const CardLedger::Key& key : card.keys) {
        const std::string k = keyText(key);
        if (k.empty()) continue;
        const auto identity = card.identities.find(key);
        if (identity == card.identities.end())
          out += "k " + prefix + k + "\n";
        else
          out += "i " + prefix + k + " " + identityText(identity->second) + "\n";
      }
    }
    out += cameraLine(camera, c);
    for (const auto& [key, identity] : c.joinedSinceLook) {
      const std::string k = keyText(key);
      if (!k.empty()) out += joinedText(cam, k, identity);
    }
  }
  return out;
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
