#pragma once
// For tests (header only): the lists of allowed values a body gave the program once its session is open, read as a
// user meets them. A value of a property whose values the vendor's table names must have a name (a value the program
// does not know shows as a bare number: no real body of the model offers one), and every value the exposure
// compensation scale offers between the body's limits must be one the body takes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ptp/property_store.h"
#include "engine/ptp/property_values.h"
#include "engine/ptp/session_open.h"
#include "engine/vendors/dispatch.h"

namespace stand_in_lists {

// "0x500D 8000" for each allowed value left unnamed: neither in the vendor's value-name table of its property nor
// given another name than its number by the vendor's own naming.
inline std::vector<std::string> unnamedValues() {
    std::vector<std::string> out;
    for (size_t i = 0; i < propCount(); ++i) {
        const PropertyStruct* slot = propAt(i);
        if (!slot) continue;
        PropertyCopy copy = propCopyValues(slot->code.load());
        if (!copy || copy->kind == kPropKindText) continue;
        const PropertyNameStruct* row = propNameEntry(copy->code.load());
        if (!row || !row->valueNames) continue;
        for (uint16_t v = 0; v < copy->valueCount && copy->values; ++v) {
            const uint32_t value = copy->values[v].value;
            if (propValueNameInTable(row->valueNames, value)) continue;
            const std::string name = copy->values[v].name;
            if (!name.empty() && name != std::to_string(value) && name != std::to_string(int32_t(value))) continue;
            char text[48];
            std::snprintf(text, sizeof text, "0x%04X %u", unsigned(copy->code.load()), unsigned(value));
            out.push_back(text);
        }
    }
    return out;
}

// The allowed values of a record, in the order the body listed them.
inline std::vector<uint32_t> allowedValues(uint32_t code) {
    std::vector<uint32_t> out;
    PropertyCopy copy = propCopyValues(code);
    for (uint16_t v = 0; copy && v < copy->valueCount && copy->values; ++v) out.push_back(copy->values[v].value);
    return out;
}

// The stops the exposure compensation scale offers (from the body's smallest to its largest value, in the vendor's
// steps per stop) whose value the body's list does not hold: a Set of any of them would be refused.
inline std::vector<std::string> compensationStepsRefused() {
    std::vector<std::string> out;
    const int steps = camExposureCompCount();
    const uint32_t code = camVendorPropertyCodes().exposureCompensation;
    if (steps <= 0 || code == 0) return out;
    std::vector<uint32_t> list = allowedValues(code);
    // Compared at the property's width: a 16-bit value goes to the body as its low 16 bits.
    const PropertyCopy record = propCopyValues(code);
    const size_t width = record ? ptpValueSize(record->kind) : 4;
    const uint32_t mask = width >= 4 || width == 0 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    for (uint32_t& v : list) v &= mask;
    const float lowest = camExposureCompMin(0), highest = camExposureCompMax(0);
    const float step = 1.0f / float(steps);
    for (float stops = lowest; double(stops) < double(highest) + 0.1; stops += step) {
        const uint32_t value = camExposureCompSelected(stops) & mask;
        bool listed = false;
        for (uint32_t v : list) listed = listed || v == value;
        if (listed) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%+.2f stops (value %u)", double(stops), unsigned(value));
        out.push_back(text);
    }
    return out;
}

}  // namespace stand_in_lists
