#pragma once
// Whether a file on the device's card is the picture the object cache knows under its name. Name and size do not
// tell: pictures of one body often have one size shot after shot (uncompressed and fixed-rate raw files), so after
// a card swap, a format or a counter reset a new picture bears an old picture's name and size. Its first bytes,
// which hold the capture time, tell: read once from the card and compared with the mark of the downloaded file.
// Every decision that a card file is "already had" goes through here.
#include <optional>
#include <string>

#include "engine/ptp/datasets.h"

enum class CardFileIdentity {
    Same,     // the known picture, or nothing tells it apart (no download of it to compare with)
    Another,  // another picture under that name
    Unknown,  // the device did not answer the read of its first bytes
};

// `known` is the cache's record of the name, `now` the card's file as announced or listed (name and size). For a
// file known by name whose name and size agree, its first bytes are read from the device and `now` is given their
// mark; a camera object (known by handle) is told apart by its record alone. Reads the device: never called with
// the session's monitor held.
CardFileIdentity cardFileIdentity(const PtpObjectInfoStruct& known, PtpObjectInfoStruct* now);
// The same for a card file whose name the cache holds no record of (its records cleared), against a file of the
// downloads folder of its name and size.
CardFileIdentity cardFileIdentityWithFile(PtpObjectInfoStruct* now, const std::string& path);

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
