/*
 * Checks the Sony model lookup, which matches a model text against a table of patterns, ignoring
 * case, and takes the first pattern the text contains. The lookup yields an index, button-control
 * and extended-format flags, and a RAW + JPEG substitute code. The first test runs whole model
 * names, the second runs every table row, and the third checks that identifying a body writes
 * those facts into the shared Sony state.
 */
#include "engine/vendors/sony/sony_models.h"

#include <gtest/gtest.h>

#include "engine/ptp/vendor_state.h"
#include "engine/vendors/sony/sony_state.h"

namespace {

// These are the expected lookup results for one model text. An index of 0 with both flags false
// and no substitute stands for a text that no row matches, and this includes the empty text.
struct SonyModelCase {
    const char* text;
    uint8_t index;
    bool buttonControl, extendedFormat;
    uint8_t substitute;
};

// clang-format off
const SonyModelCase kSonyCases[] = {
    {"ILCE-7M3",        163, true,  false, 0},
    {"ILCE-7RM4",       171, true,  true,  0},
    {"ILCE-7RM4A",      171, true,  true,  0},
    {"ILCE-6300",       166, false, false, 19},
    {"ILCE-1",          180, true,  true,  0},
    {"DSC-RX100M7",       0, false, false, 0},   // no row names it: not supported
    {"ZV-E10",          187, true,  true,  0},   // before "ZV-E1"
    {"ZV-E1",           188, true,  true,  0},
    {"ZV-1",            179, true,  true,  0},
    {"ILCE-7RM2",       160, false, false, 19},  // holds "7RM2", not "7M2"
    {"ILCE-7M2",        162, false, false, 0},
    {"ILCE-7SM3",       177, true,  true,  0},   // before "7S"
    {"ILCE-7SM2",       169, false, false, 0},
    {"ILCE-7S",         173, false, false, 0},
    {"ILCE-7CR",        186, true,  true,  0},   // before "ILCE-7C"
    {"ILCE-7CM2",       185, true,  true,  0},
    {"ILCE-7C",         178, true,  true,  0},
    {"ILCE-9M2",        176, true,  true,  0},
    {"ILCE-9",          164, true,  false, 0},
    {"ilce-7m4",        182, true,  true,  0},   // case does not matter
    {"SLT-A99V",        165, false, false, 19},
    {"ILCA-99M2",       170, false, false, 0},
    {"ILCA-77M2",       172, false, false, 0},
    {"ILCE-6700",       184, true,  true,  0},
    {"ILCE-6100",       175, true,  false, 0},
    {"ILCE-6600",       174, true,  false, 0},
    {"ILCE-6500",       168, false, false, 0},
    {"ILCE-6400",       167, true,  false, 0},
    {"ILCE-FX3",        181, true,  true,  0},
    {"",                  0, false, false, 0},
};
// clang-format on

TEST(SonyModels, TheFirstContainedPatternWins) {
    // The order of the table matters because one pattern can sit inside a longer model name. For
    // example, "ILCE-7SM3" also contains "7S" but must give 177 rather than 173, and "ZV-E10"
    // contains "ZV-E1" but must give 187 rather than 188.
    for (const SonyModelCase& c : kSonyCases) {
        SCOPED_TRACE(c.text);
        SonyModelFacts f = sonyLookupModel(c.text);
        EXPECT_EQ(f.modelIndex, c.index);
        EXPECT_EQ(f.buttonControl, c.buttonControl);
        EXPECT_EQ(f.extendedFormat, c.extendedFormat);
        EXPECT_EQ(f.rawJpegSubstitute, c.substitute);
    }
}

// The whole model table, row by row: each pattern is found as the model text of its own row, with that row's index
// and flags (B button control, X extended format, R the RAW + JPEG substitute 19).
TEST(SonyModels, EveryRowOfTheTable) {
    // The flags are letters, so each row states its expected facts in one short string.
    struct Row {
        const char* pattern;
        uint8_t index;
        const char* flags;
    };
    // clang-format off
    const Row kRows[] = {
        {"SLT-A99V", 165, "R"},   {"77M2", 172, ""},        {"99M2", 170, ""},        {"7M2", 162, ""},
        {"7RM2", 160, "R"},       {"7SM2", 169, ""},        {"7SM3", 177, "BX"},      {"FX3", 181, "BX"},
        {"7S", 173, ""},          {"7M4", 182, "BX"},       {"7M3", 163, "B"},        {"7RM3", 161, "B"},
        {"7RM4", 171, "BX"},      {"7RM5", 183, "BX"},      {"ILCE-7M5", 190, "BX"},  {"ILCE-7CM2", 185, "BX"},
        {"ILCE-7CR", 186, "BX"},  {"ILCE-7C", 178, "BX"},   {"ZV-1", 179, "BX"},      {"ZV-E10", 187, "BX"},
        {"ZV-E1", 188, "BX"},     {"ILCE-9M2", 176, "BX"},  {"ILCE-9M3", 189, "BX"},  {"ILCE-9", 164, "B"},
        {"ILCE-1", 180, "BX"},    {"6300", 166, "R"},       {"6400", 167, "B"},       {"6500", 168, ""},
        {"6600", 174, "B"},       {"6700", 184, "BX"},      {"6100", 175, "B"},
    };
    // clang-format on
    for (const Row& row : kRows) {
        const std::string flags = row.flags;
        // Each pattern is tried on its own and again wrapped in other words, which proves the
        // match works by containment and not by equality. For example, "Sony 6300 body" must still
        // give 166 with substitute 19.
        for (const std::string& text : {std::string(row.pattern), "Sony " + std::string(row.pattern) + " body"}) {
            SCOPED_TRACE(text);
            SonyModelFacts f = sonyLookupModel(text);
            EXPECT_EQ(f.modelIndex, row.index);
            EXPECT_EQ(f.buttonControl, flags.find('B') != std::string::npos);
            EXPECT_EQ(f.extendedFormat, flags.find('X') != std::string::npos);
            // The substitute is either 19, for rows marked R, or 0.
            EXPECT_EQ(f.rawJpegSubstitute, flags.find('R') != std::string::npos ? 19 : 0);
        }
    }
}

// Both states are reset before and after the test, so the body identified here cannot leak into
// other tests.
TEST(SonyModels, IdentifyingClearsTheFlagsOfTheLastBody) {
    vendorStateReset();
    sonyResetState();
    ASSERT_TRUE(sonyIdentifyModelText("ILCE-7RM4"));
    EXPECT_EQ(camModelIndex(), 171);
    EXPECT_TRUE(sonyState().extendedFormat);
    // A text with no matching row returns false and must also drop the extended-format and
    // button-control flags left by the previous body, here the ILCE-7RM4.
    EXPECT_FALSE(sonyIdentifyModelText("DSC-RX100M7"));
    EXPECT_FALSE(sonyState().extendedFormat);
    EXPECT_FALSE(sonyState().buttonControl);
    ASSERT_TRUE(sonyIdentifyModelText("ILCE-6300"));
    EXPECT_EQ(sonyState().rawJpegSubstitute, 19);
    EXPECT_FALSE(sonyState().buttonControl);
    vendorStateReset();
    sonyResetState();
}

}  // namespace
