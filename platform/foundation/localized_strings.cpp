/*
 * Keeps the application's texts, read once from a property-list resource, and looks them up by
 * key, with a fallback when a key is missing or its value is not a string; withValues fills "%@"
 * places in order.
 */
#include "platform/foundation/localized_strings.h"

#include <mutex>

#include "platform/foundation/property_list.h"
#include "platform/foundation/resources.h"
#include "platform/foundation/system_log.h"

namespace platform {

std::string withValues(std::string text, std::initializer_list<std::string> values) {
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // Searching resumes after the inserted value, so a value's own "%@" stays: "%@ of %@" with
        // {"1", "2"} gives "1 of %@" with from 1, then "1 of 2".
        from = at + value.size();
    }
    return text;
}

const StringTable& StringTable::mainTable() {
    // Built once, even when first calls race; a failed load is only logged, so every lookup then
    // gives its fallback.
    static const StringTable* table = [] {
        auto* t = new StringTable;  // never destroyed: texts are looked up until exit
        std::string error = t->load(resourcePath("Localizable", "strings"));
        if (!error.empty()) systemLog("string table: " + error, LogLevel::Error);
        return t;
    }();
    return *table;
}

std::string StringTable::load(const std::string& path) {
    texts_.clear();
    PropertyList::Result r = PropertyList::read(path);
    if (!r.ok()) return r.error;
    if (r.value.type() != Value::Type::Dictionary) return path + ": the string table is not a dictionary";
    texts_ = r.value.toDictionary();
    return {};
}

std::string StringTable::lookup(const std::string& key) const { return lookup(key, key); }

std::string StringTable::lookup(const std::string& key, const std::string& fallback) const {
    auto it = texts_.find(key);
    if (it == texts_.end() || it->second.type() != Value::Type::String) return fallback;
    return it->second.toString();
}

}  // namespace platform
