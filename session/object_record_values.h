#pragma once
// An engine object record as the session's notifications and file names take it.
#include <cstring>
#include <memory>
#include <string>

#include "engine/ptp/datasets.h"
#include "platform/foundation/value.h"
#include "session/ptp_object_info_class.h"

namespace object_record {

// The record's file name, which need not end in a terminator within its field.
inline std::string fileNameOf(const PtpObjectInfoStruct& record) {
  return std::string(record.fileName, strnlen(record.fileName, sizeof record.fileName));
}

// The record as the object of a notification.
inline platform::Value wrap(const PtpObjectInfoStruct& record) {
  return platform::Value::object(std::make_shared<PtpObjectInfoClass>(record));
}

}  // namespace object_record
