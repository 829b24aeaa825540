#pragma once
// Whether an object on the device is the picture the object cache knows under its name or handle. Name and size do
// not tell: pictures of one body often have one size shot after shot (uncompressed and fixed-rate raw files), so
// after a card swap, a format or a counter reset a new picture bears an old picture's name and size, and a camera
// may give it the old one's handle too. Its record's capture date tells most of them apart, and its first bytes,
// which hold the capture time and the body's counters, tell: read from the device and compared with the mark the
// cache keeps for the known picture, or with its download. Every decision that an object is "already had" goes
// through here, and what nothing tells is never taken for the known picture: a second copy is better than a lost
// one.
#include <optional>
#include <string>

#include "engine/ptp/datasets.h"

enum class CardFileIdentity {
    Same,     // the known picture
    Another,  // another picture under that name or handle, or nothing of the known one to compare with
    Unknown,  // the device did not answer (its record, its size or its first bytes): ask again later
};

// `known` is the cache's record, `now` the device's object as announced or listed (a card file: name and size; a
// camera object: handle, name and size). When they agree so far, `now` is given what tells them apart: a camera
// object its record (the capture date), then either its first bytes' mark. Reads the device: never called with the
// session's monitor held. A device that leaves one object unanswered again and again, with the link up, gets an
// answer of Another in the end, so that its name is not looked at for ever. Another picture that nothing in its
// record tells from the known one (no mark to compare) makes the cache let the known picture's entry go (its saved
// files stay): its own entry, thumbnail and download then stand apart, and it is fetched.
CardFileIdentity cardFileIdentity(const PtpObjectInfoStruct& known, PtpObjectInfoStruct* now);
// An owed picture (its record as the log and the cache keep it) against the object the device holds under its
// handle or name now (`now`: a camera object's handle, completed here with its record; a card file as
// cardFileRecord gives it), decided as for a claim. `untold` is set when an answer of Another rests on nothing that
// tells the two apart (no mark of the owed picture to compare with, or the device never gave the object's first
// bytes): the object may be the owed picture or another, and is to be fetched as itself, never as the owed one.
CardFileIdentity owedPictureIdentity(const PtpObjectInfoStruct& owed, PtpObjectInfoStruct* now, bool* untold);
// The same for a card file whose name the cache holds no record of (its records cleared), against a file of the
// downloads folder of its name and size.
CardFileIdentity cardFileIdentityWithFile(PtpObjectInfoStruct* now, const std::string& path);
// The card file of a name the session stored, as the device has it now, against what the cache knows of that name
// (its record, or without one the downloads folder's file of its name and size). Same also for a file gone from the
// card since it was listed: nothing of it is to be fetched.
CardFileIdentity storedCardFileIdentity(const std::string& name);
// Gives a card file's record the mark of its first bytes on the device, when it has none (a new picture, so that a
// later one of its name and size is told from it whether or not it is downloaded). False when the device did not
// give them.
bool learnCardFileMark(PtpObjectInfoStruct* now);
// The same for any object, a camera object's first bytes read by handle: a picture whose image is owed keeps them
// in the owed log, so that a later picture under its handle, name and size is told from it.
bool learnObjectMark(PtpObjectInfoStruct* now);
// A card file about to be shown without its mark (the read when it was claimed went unanswered) is given it now,
// and the cache's record of it keeps it: shown and never downloaded (a movie, or no image wanted), nothing else would
// tell it from a later picture of its name and size, and every later look at the card would take it for another
// picture. False when the link failed before the first bytes came: it is not shown now, and the next session shows
// it, reading them again. A device that refuses them with the link up has it shown without them (true).
bool markShownCardFile(PtpObjectInfoStruct* record);
// A camera object announced without its date (a Canon body's event tells handle, name and size) is given the date
// its record on the camera tells, before it is shown: shown with handle, name and size alone and its link lost before
// any later read, the next look at the card had nothing to tell the card by, took it for another, and the picture,
// owed, waited for "its card" while that card was in the body. False when the link failed before the record came: it
// is not shown now, and is asked for again after the reconnect. Another picture under the handle by now, or a record
// refused with the link up, leaves it as announced (true).
bool dateAnnouncedCameraObject(PtpObjectInfoStruct* record);
// Whether the picture's image is in the save folder already, as itself: the cache knows a picture under its handle or
// name with its image, whose identity agrees with the picture's by a date or a mark both give (another body's session
// landed it from this card, or it landed before the ledger learnt it). Where the two tell nothing in common, the
// picture's first bytes are read (once, for a picture the cache knows with its image); what nothing tells apart is not
// it.
bool landedAsItself(PtpObjectInfoStruct& record);
// A camera object a look claimed (the reload's, the pick-up's, the look at the card) takes the place of what the cache
// knew of its handle, with the mark of its first bytes where it has none: its announcement, let through the gate
// later, is then told to be this picture, not taken for another and shown twice.
void storeClaimedCameraObject(PtpObjectInfoStruct& record);
// Within its scope, card files read on this thread for their mark are read no further than it: a picture looked at
// only to tell the card by (one the ledger knows), whose download does not follow. Elsewhere a card file that one
// range holds, its image not landed, is read whole and kept for its download (card_file_bytes.h).
class CardFileMarkOnly {
 public:
  CardFileMarkOnly();
  ~CardFileMarkOnly();
  CardFileMarkOnly(const CardFileMarkOnly&) = delete;
  CardFileMarkOnly& operator=(const CardFileMarkOnly&) = delete;

 private:
  bool mWas;
};

// Within its scope, a camera object read on this thread for its mark is read whole as a card file is (one range
// holding it, its image not landed) and kept for its download: an owed picture told by it (owedPictureIdentity), or
// a picture a reconnect's look claims. Over a link that drops every few dozen exchanges a picture's check and its
// download were two reads, and a session that lived for the check alone landed nothing, reconnect after reconnect.
// Elsewhere a camera object's download (a picture just taken, its thumbnail first) asks the camera itself.
class CameraObjectReadWhole {
 public:
  CameraObjectReadWhole();
  ~CameraObjectReadWhole();
  CameraObjectReadWhole(const CameraObjectReadWhole&) = delete;
  CameraObjectReadWhole& operator=(const CameraObjectReadWhole&) = delete;

 private:
  bool mWas;
};

// Forgets how often the device left each object unanswered (a new program run; tests).
void cardFileIdentityReset();

// The record of a card file as the device has it now: by name, with its size, which tells it from a later picture
// of the same name (a card swapped or formatted, the numbering begun again): a record without one stood for any
// picture of that name, and such a later one was never fetched. None for an unusable name, or a file gone since
// the card was listed (deleted on the body or through the program: no failure of the device); `failed` when the
// device did not answer.
std::optional<PtpObjectInfoStruct> cardFileRecord(const std::string& name, bool* failed);

// A card file's record as a browser of the card shows it: the cache's record of its name when the file is that
// picture (its thumbnail and download are this file's), else the device's, which takes the name's place in the
// cache so that nothing of the older picture stands for it. None as for cardFileRecord, and `failed` also when the
// device did not answer the read of its first bytes.
std::optional<PtpObjectInfoStruct> currentCardFileRecord(const std::string& name, bool* failed);
