#pragma once
// What the program has seen on each camera's cards, so that what is new on a card is known by what the card held,
// never by a clock: per camera (by serial number) the cards met in it, each with the handles or names it listed and
// the identity of the pictures read on it, which card is in the body now, and whether the program stayed tethered
// to the body since it last looked at that card.
//
// A look at the card (after the camera window opens, never holding the session start) lists it and decides, with a
// read or two of pictures whose identity the ledger knows, whether it is the card seen last, another card seen
// before (swapped back; a body may have given its pictures new handles), or a card never met. On a known card only
// what it did not hold before is read; on a new card the newest pictures are read, newest first, until one is older
// than what can be this run's. Each new picture is then one the body took while this program was tethered to it
// (fetched whatever the settings say) or one it took, or a card brought, while no program was (fetched only as
// "LoadMissedImages" says). A lost link, another body between and a quit while reconnecting leave the tether open:
// a second copy is better than a lost picture. The body's clock only helps where the ledger cannot tell: on a card
// never met, across the gap after a tether that ended, and, as the body tells it at the look, on a known card that
// went into another body and came back with that body's pictures.
//
// Plain values, not thread-safe: the session controller holds the ledger under its monitor; the look's reads of the
// device go through a reader the caller gives, outside the monitor.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/ptp/datasets.h"
#include "session/images_wanted_file.h"
#include "session/picture_fate.h"
#include "session/tether_liveness.h"

class CardLedger {
 public:
  // A picture of a card by where it sits: "#<handle>" for a camera object, "@<name>" for a file of the device's card
  // (as the card lists it).
  using Key = std::string;
  static Key keyOf(const PtpObjectInfoStruct& record);
  // The record a key stands for: its handle, or its name (as the key holds it).
  static PtpObjectInfoStruct recordOf(const Key& key);

  // Past this many reads of a card never met that tell nothing (no date, no clock), its other pictures are taken for
  // what it held: a full card put in is not read picture by picture.
  static constexpr size_t kNewCardReadsMost = 32;
  // A card met while tethered is read newest first until this many in a row are older than what can be this run's.
  static constexpr size_t kOlderInARowMost = 4;
  // The margins of a judgement by the body's clock (see picture_fate.h).
  static constexpr int64_t kClockMarginSeconds = picture_fate::kClockMarginSeconds;
  static constexpr int64_t kUnknownClockMarginSeconds = picture_fate::kUnknownClockMarginSeconds;
  static constexpr int64_t kAliveSlackSeconds = picture_fate::kAliveSlackSeconds;
  // Cards are forgotten, oldest first, once no look has found them for this long, and beyond this many in the whole
  // ledger (a card formatted between sessions comes back as a new card each time): never the card of a tether that is
  // open or ended without a word and not looked past since, nor one the caller says a picture is owed on.
  static constexpr int64_t kForgetCardAfterSeconds = int64_t{180} * 24 * 3600;
  static constexpr size_t kCardsMost = 32;

  using TetherEnd = picture_fate::TetherEnd;
  struct Card {
    uint64_t id = 0;
    std::set<Key> keys;                      // what it held when last looked at, with what joined since
    std::map<Key, OwedIdentity> identities;  // of the pictures read on it (a look's, or joined)
    int64_t confirmedAt = 0;                 // host seconds when a look last found it in the body
  };
  struct Camera {
    std::map<uint64_t, Card> cards;
    uint64_t current = 0;  // the card a look last found in the body (0: none looked at)
    // How the last tether ended, while no look has found the card since; kept on disk as the tether's state (open,
    // or ended at `endedAt`).
    TetherEnd gap = TetherEnd::None;
    int64_t endedAt = 0;
    bool open = false;           // a tether with the body is open (on disk: a run that ends without a word left it so)
    int64_t lastSeenAt = 0;      // host seconds of the last news of the body (its tether's end, at worst)
    std::optional<int64_t> clockOffset;  // the body's clock minus the computer's, seconds, as last known
    // What the card in the body listed as the last tether ended cleanly, while no look has found the card since (none:
    // not listed). On that card, what it listed then was there while tethered; what appeared since, while no program
    // ran, whatever its date says.
    std::optional<std::set<Key>> heldAtEnd;
    // Pictures shown since the last look, with the card they were shown from where a look had told it (the identity's
    // `card`), put onto their card by the next look.
    std::vector<std::pair<Key, OwedIdentity>> joinedSinceLook;
  };

  // --- the tether ---
  // A session with the body begins: its tether is open from now on (`now`: host seconds).
  void noteSessionOpen(const std::string& camera, int64_t now);
  // The tether ends: `clean` when the program was connected to the body (a quit, the window closed by the user).
  void noteTetherEnd(const std::string& camera, bool clean, int64_t now);
  // The program ends: every tether still open ends, cleanly for `connected` (the body connected now; "" none).
  void noteRunEnd(const std::string& connected, int64_t now);
  // What the card in the body listed as its tether ended cleanly at `endedAt` (see Camera::heldAtEnd). False, and
  // nothing noted, when that is not how its last tether ended (another began or ended since).
  bool noteHeldAtEnd(const std::string& camera, int64_t endedAt, std::set<Key> listing);
  void noteClockOffset(const std::string& camera, int64_t offset);
  // The tethers open now are alive at `now`: the cameras whose tether is open (none: nothing to note).
  std::vector<std::string> noteAlive(int64_t now);

  // --- what joined ---
  // A picture shown in the strip (or its image asked for): the card it is on holds it, no new picture there. `card`:
  // the card a look of this connection found in the body (0: none yet, the next look decides). True when the picture
  // is another than one that key held on that card, or than one shown under it since the last look: the card in the
  // body is not the one the look found (swapped or formatted since), and what joins next is left to the next look.
  bool noteJoined(const std::string& camera, const PtpObjectInfoStruct& record, int64_t now, uint64_t card = 0);
  // What tells a picture the ledger holds (shown since the last look, or on the card the body holds) learnt since:
  // its mark, its date. Nothing for a picture it does not hold.
  void noteIdentity(const std::string& camera, const PtpObjectInfoStruct& record);
  // A picture deleted through the program or on the body.
  void noteDeleted(const std::string& camera, const PtpObjectInfoStruct& record);
  // A picture a look judged on the card `card` that the program never took up (the link went first): the card holds
  // nothing under its key as far as the ledger knows, and the next look judges what it finds there.
  void forgetUnclaimed(const std::string& camera, uint64_t card, const PtpObjectInfoStruct& record);

  // --- the look ---
  // Gone: nothing under the key now; NotAPicture: a folder, which the card holds but no look judges.
  enum class ReadResult { Ok, Gone, NotAPicture, Failed };
  // Reads the picture under a key as the device has it now: a camera object's record (with its date), a card file's
  // name and size; with `mark`, also its first bytes' mark (and a card file's date, which they tell).
  using Reader = std::function<ReadResult(const Key& key, bool mark, PtpObjectInfoStruct* out)>;
  struct LookInput {
    std::vector<Key> listing;  // the card's pictures, oldest first
    int64_t now = 0;           // host seconds
    // Where this run's session with the body began, on the body's clock (none: not known), and whether it began in
    // this connection (else the program has been tethered to the body since an earlier one).
    std::optional<int64_t> sessionBeganOnBody;
    bool sessionBeganNow = true;
    // The body told its clock at this look: a clock set back during the session is known as it is now.
    bool clockToldNow = false;
    // The body's clock was read in this run, not only estimated from its announced pictures (see picture_fate).
    bool clockRead = false;
    // Pictures the body announced at the session's opening that may be of pictures it kept from before.
    std::vector<PtpObjectInfoStruct> announcedAtOpening;
    // What the card in the body listed as the tether opened (before its first poll), while no look has found the card
    // since (none: not listed). What it did not hold appeared since, while tethered, whatever its date says (unless a
    // known clock dates it before the tether began: a card put in since); what it held was there before.
    std::optional<std::set<Key>> heldAtOpen;
    // New pictures on the card seen last read at most this many in one look (0: every one); the rest, the next look.
    size_t newReadsMost = 0;
  };
  // Each new picture's fate (see picture_fate.h).
  using Taken = picture_fate::Fate;
  struct LookResult {
    bool complete = false;  // false: a read failed; what was decided stands, the rest is looked at again
    uint64_t card = 0;
    bool cardChanged = false;  // another card than the one looked at last (or the first met)
    std::vector<PtpObjectInfoStruct> tethered;  // taken while this program was tethered: fetched whatever the settings
    std::vector<PtpObjectInfoStruct> missed;    // taken (or brought) while no program was: only with "LoadMissedImages"
    size_t reads = 0;
    // The look ran on a part that holds only the card seen last, and the card in the body is not it (or none was seen
    // last): nothing was decided; looked at again on the whole camera's part.
    bool needsAllCards = false;
    // A picture new on the card seen last is dated before the session by the clock as known before this look: the
    // clock the body tells now decides whether the card brought it (looked at again with it).
    bool clockWanted = false;
    // Of the tethered ones, those taken for this run's only because nothing tells them from pictures taken moments
    // before the session began (picture_fate::sinceSessionUnsure): said in the log.
    std::vector<Key> tetheredUnsure;
    // Stopped at newReadsMost (not complete): what it read is decided and claimed, the next look reads on.
    bool more = false;
  };
  // Looks at the body's card: which card it is, and what on it is new, each judged. `skip` tells keys to pass by
  // (announced already and on their way): neither judged nor taken for seen.
  LookResult look(const std::string& camera, const LookInput& input, const Reader& read,
                  const std::function<bool(const Key&)>& skip = nullptr);

  // The look runs outside the monitor that guards the ledger: on a copy of the camera's part (which numbers new cards
  // as this ledger would), taken back once it ended. What changed meanwhile (pictures joined, a tether that ended)
  // stays as it changed.
  // `before`: the camera's state as extracted, its cards aside (stateOf). The look's cards are moved in, not copied.
  // With `lastCardOnly` the part holds the card seen last alone, which is all a look that finds that card again needs
  // (a reconnect's, as a rule): what the monitor's holder copies then does not grow with the cards the ledger keeps.
  CardLedger extract(const std::string& camera, bool lastCardOnly = false) const;
  void takeLook(const std::string& camera, CardLedger&& looked, const Camera& before);
  // A camera's state without its cards (what takeLook compares with).
  static Camera stateOf(const Camera& c);
  // The card in the body, the tether's state and the clock's offset of `from` (not its cards, nor what was shown).
  static void takeTetherState(Camera& into, const Camera& from);
  bool partial() const { return mPartial; }

  // Forgets cards met long ago, and the oldest beyond kCardsMost (see there); `owes` tells a card a picture is owed on.
  // Returns the cards forgotten, by camera.
  std::vector<std::pair<std::string, uint64_t>> forgetOldCards(
      int64_t now, const std::function<bool(const std::string& camera, uint64_t card)>& owes);

  // --- questions ---
  const Camera* camera(const std::string& camera) const;
  // The same, for what the caller learnt of its pictures elsewhere (the cache) before a look.
  Camera* cameraToLearn(const std::string& camera) {
    auto it = mCameras.find(camera);
    return it == mCameras.end() ? nullptr : &it->second;
  }
  // The card a look last found in the body (0: none).
  uint64_t currentCard(const std::string& camera) const;
  // Whether a picture of this identity under this key is on the card `card` as the ledger knows it.
  bool cardHolds(const std::string& camera, uint64_t card, const Key& key) const;

  // --- whole state (the file) ---
  const std::map<std::string, Camera>& cameras() const { return mCameras; }
  // A ledger read back from its file (an earlier run's): a tether it shows open ended without a word.
  void replace(std::map<std::string, Camera> cameras);
  // The next card number not taken (cards are numbered per ledger, never again).
  uint64_t nextCardId() const { return mNextCard; }

  // Whether two identities are of one picture, as far as they tell: names and sizes agree where both give them,
  // and a date or a mark given by both agrees; none when no date or mark is given by both (nothing tells).
  static std::optional<bool> samePicture(const OwedIdentity& a, const OwedIdentity& b);
  static OwedIdentity identityOf(const PtpObjectInfoStruct& record);

 private:
  Camera& cameraFor(const std::string& camera);
  Card& newCard(Camera& c);
  // What is known of a picture new on the card, for its judgement: `cardKnown`, the card seen last;
  // `previousConfirmed`, when a look last found that card in the body (0: none).
  static picture_fate::Evidence evidenceOf(const Camera& c, bool cardKnown, int64_t previousConfirmed,
                                           const LookInput& input, const PtpObjectInfoStruct& record);
  // A card of this camera (other than `except`) that holds a picture of this identity; 0 none.
  uint64_t cardHoldingPicture(const Camera& c, const OwedIdentity& identity, Key* key) const;
  // What joined since the last look onto its card: the card a look told when it joined; else the card found now, where
  // it is listed and no read there found another picture; else the card seen before it (it was taken while that one
  // was in the body, and the card swapped since).
  void putJoined(Camera& c, Card& card, uint64_t previous, const std::vector<Key>& listing,
                 const std::map<Key, OwedIdentity>& readNow);

  std::map<std::string, Camera> mCameras;
  uint64_t mNextCard = 1;
  bool mPartial = false;  // a part taken out with its last card only, while the camera has others
};
