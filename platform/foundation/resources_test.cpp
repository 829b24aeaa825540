/*
 * Checks the bundled DefaultValues plist: it exists, parses, and registers defaults of the
 * expected types. Also checks that string lookup falls back to the key, that withValues fills "%@"
 * places in order, that the documents folder is the AppDataLocation, and that log lines reach a
 * sink only while one is set.
 */
#include "platform/foundation/resources.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include "platform/foundation/localized_strings.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/test_application.h"
#include "platform/foundation/user_defaults.h"

namespace platform {
namespace {

TEST(ResourcesTest, BundledDefaultsLoadAndRegister) {
    // Fails when the resource library's objects are not linked in.
    ASSERT_TRUE(resourceExists("DefaultValues", "plist"));
    auto bytes = resourceData("DefaultValues", "plist");
    ASSERT_TRUE(bytes.has_value());
    PropertyList::Result r = PropertyList::parse(bytes->data(), bytes->size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(resourceExists("NoSuchResource", "plist"));
    EXPECT_FALSE(resourceData("NoSuchResource", "plist").has_value());

    ensureTestApplication();
    UserDefaults defaults(UserDefaults::standardPath());
    // An empty string means success. A missing resource gives a non-empty error (see 321).
    ASSERT_EQ(defaults.registerDefaultsFromResource(), "");
    struct Expected {
        const char* key;
        Value::Type type;
    };
    const Expected keys[] = {
        {"ipAddress", Value::Type::String},           {"AutoReconnect", Value::Type::Bool},
        {"ControlsVisibility", Value::Type::Bool},    {"ThumbnailStripVisibility", Value::Type::Bool},
        {"JWSetting_TetherOnlyMode", Value::Type::Bool}, {"HostMode", Value::Type::Bool},
        {"AutoViewImages", Value::Type::Integer},     {"QuickRawMode", Value::Type::Bool},
        {"SequenceDelay", Value::Type::Real},
    };
    // Streaming e.key into the failure message names the key whose registered type differs.
    for (const Expected& e : keys) EXPECT_EQ(defaults.objectForKey(e.key).type(), e.type) << e.key;
    EXPECT_EQ(defaults.stringForKey("ipAddress"), "");
    EXPECT_NE(defaults.registerDefaultsFromResource("NoSuchResource"), "");
}

TEST(ResourcesTest, StringTableFallsBackToTheKey) {
    EXPECT_EQ(localizedString("FailedStartSession"), "Failed to start the camera session.");
    // A key with no text comes back unchanged.
    EXPECT_EQ(localizedString("NoTextForThisKey"), "NoTextForThisKey");
    StringTable table;
    // A missing table yields an error text. Lookups in it then return the key, or the given second
    // argument when there is one (330).
    EXPECT_NE(table.load(":/NoSuchTable.strings"), "");
    EXPECT_EQ(table.lookup("FailedStartSession"), "FailedStartSession");
    EXPECT_EQ(table.lookup("Anything", ""), "");
}

TEST(ResourcesTest, ValuesFillATextsPlacesInOrder) {
  EXPECT_EQ(withValues("%@ of %@ shots", {"2", "5"}), "2 of 5 shots");
  // Places left over after the values run out stay as "%@".
  EXPECT_EQ(withValues("%@: %@", {"a %@ b"}), "a %@ b: %@");  // a value's own "%@" is not filled
  // Values beyond the places are ignored.
  EXPECT_EQ(withValues("no places", {"x"}), "no places");
}

TEST(ResourcesTest, DocumentsFolderIsTheApplicationDataFolder) {
    // The check at 344 relies on this setup pointing the data location at the test's own folder.
    ensureTestApplication();
    std::string docs = documentsFolder();
    ASSERT_FALSE(docs.empty());
    EXPECT_EQ(docs, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    EXPECT_NE(docs.find("XDG_DATA_HOME"), std::string::npos);  // the test's private folder, not the user's
}

TEST(ResourcesTest, SystemLogLinesReachTheSink) {
    std::vector<std::string> lines;
    setSystemLogSink([&](LogLevel level, const std::string& line) {
        // Only warnings are collected, and the check at 355 expects exactly one.
        if (level == LogLevel::Warning) lines.push_back(line);
    });
    systemLogf(LogLevel::Warning, "switch: cannot push %s (%d)", "value", 7);
    // With the sink cleared, the next warning must not reach `lines`.
    setSystemLogSink(nullptr);
    systemLog("not watched", LogLevel::Warning);
    EXPECT_EQ(lines, (std::vector<std::string>{"switch: cannot push value (7)"}));
}

}  // namespace
}  // namespace platform
