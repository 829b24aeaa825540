#pragma once
// An owed picture's record as the owed log, and the list of pictures waiting for their card, identify it: what tells
// it from a later picture under its handle or name (its name, size, capture date and first bytes' mark).
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/ptp/datasets.h"
#include "engine/store/image_files.h"
#include "session/images_wanted_file.h"
#include "session/object_record_values.h"

namespace owed_records {

// What the log keeps of a picture to tell it from a later one under its handle or name.
inline OwedIdentity owedIdentityOf(const PtpObjectInfoStruct& record) {
  OwedIdentity identity;
  if (record.objectId != kObjectIdByName) identity.name = object_record::fileNameOf(record);
  identity.size = record.objectCompressedSize;
  identity.captureDate = record.captureDate;
  identity.mark = record.contentMark;
  return identity;
}

// An owed picture as a message names it: its file name, or for a camera object whose name was never known (a line
// of an earlier version's log) its handle.
inline std::string owedPictureName(const PtpObjectInfoStruct& record) {
  const std::string name = object_record::fileNameOf(record);
  return name.empty() ? "#" + std::to_string(record.objectId) : name;
}

// The record of an owed picture as the log identifies it (what an earlier version's line left untold stays 0).
inline PtpObjectInfoStruct identifiedRecord(PtpObjectInfoStruct record, const OwedIdentity* identity) {
  if (identity == nullptr) return record;
  if (record.objectId != kObjectIdByName && !identity->name.empty() && identity->name.size() < sizeof record.fileName) {
    std::memcpy(record.fileName, identity->name.data(), identity->name.size());
    record.fileNameLength = static_cast<uint16_t>(identity->name.size() + 1);
  }
  record.objectCompressedSize = identity->size;
  record.captureDate = identity->captureDate;
  record.contentMark = identity->mark;
  return record;
}

// A waiting picture's record, as its line identifies it.
inline PtpObjectInfoStruct waitingRecord(const OwedWaiting& picture) {
  PtpObjectInfoStruct record{};
  if (picture.byName) {
    record.objectId = kObjectIdByName;
    const size_t n = std::min(picture.fileName.size(), sizeof record.fileName - 1);
    std::memcpy(record.fileName, picture.fileName.data(), n);
    record.fileNameLength = static_cast<uint16_t>(n + 1);
    record.objectFormat = fileFormatForName(record.fileName);
  } else {
    record.objectId = picture.handle;
  }
  return identifiedRecord(record, &picture.identity);
}

// Its line (`card`: the card that holds it, 0 not known).
inline OwedWaiting waitingLine(const PtpObjectInfoStruct& record, const std::string& owner, uint64_t card) {
  OwedWaiting picture;
  picture.camera = owner;
  picture.byName = record.objectId == kObjectIdByName;
  if (picture.byName)
    picture.fileName = object_record::fileNameOf(record);
  else
    picture.handle = record.objectId;
  picture.identity = owedIdentityOf(record);
  picture.identity.card = card;
  return picture;
}

}  // namespace owed_records
