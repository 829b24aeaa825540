// A body whose card already holds thousands of pictures when the stand-in starts: per vendor they are where that body
// keeps its pictures (listed by GetObjectHandles, or on the device's card), named and sized as its own shots, dated
// before now by its clock, announced by nothing; the body's next shot is named after them, and copies leave them out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "devicesim/camera_factory.h"
#include "devicesim/camera_operation_testing.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/generic_camera.h"
#include "devicesim/picture_copies.h"
#include "devicesim/sd_card.h"
#include "devicesim/sony_camera.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

using devicesim_testing::run;

// A camera as the stand-in's command line makes it: a body that hands its pictures over to the device keeps them
// on the device's card.
struct Body {
    std::shared_ptr<Camera> camera;
    std::shared_ptr<SdCard> card = std::make_shared<SdCard>();
};
Body bodyOf(const std::string& vendor, int64_t clockOffset) {
    Body b;
    b.camera = makeCamera(vendor);
    std::dynamic_pointer_cast<GenericCamera>(b.camera)->setClockOffset(clockOffset);
    if (auto fuji = std::dynamic_pointer_cast<FujiCamera>(b.camera)) fuji->useCard(b.card);
    if (auto sony = std::dynamic_pointer_cast<SonyCamera>(b.camera)) sony->setCard(b.card);
    return b;
}

// A picture as the body holds it: a camera object, or a file on the device's card.
struct Held {
    std::string name;
    FileBytes bytes;
    std::string captureDate;  // a camera object's record; empty for a card file
};
std::vector<Held> heldBy(const Body& b) {
    std::vector<Held> out;
    auto& camera = dynamic_cast<GenericCamera&>(*b.camera);
    for (uint32_t h : camera.handles())
        if (auto o = camera.object(h)) out.push_back({o->name, o->bytes, o->captureDate});
    for (const std::string& name : b.card->names()) out.push_back({name, b.card->file(name)->bytes, {}});
    return out;
}

// Takes one picture on the body and waits until it is where the body keeps it.
void shootOnce(Body& b) {
    ASSERT_TRUE(shootOnBody(*b.camera));
    if (auto sony = std::dynamic_pointer_cast<SonyCamera>(b.camera)) sony->waitForPictures();
    if (std::dynamic_pointer_cast<FujiCamera>(b.camera)) b.camera->pollEvents(0);  // the device takes it over
}

// The names of a body's pictures, from one of them: its file number (its run of digits) replaced, as wide.
struct FileNames {
    std::string prefix, suffix;
    int width = 0;
    explicit FileNames(const std::string& name) {
        std::smatch m;
        if (!std::regex_search(name, m, std::regex("[0-9]+"))) return;
        prefix = m.prefix().str();
        suffix = m.suffix().str();
        width = int(m.length(0));
    }
    std::string operator()(int number) const {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*d", width, number);
        return prefix + digits + suffix;
    }
};

// The EXIF date in the first bytes of a picture, as seconds (local time); -1 when there is none.
int64_t exifSeconds(const FileBytes& bytes) {
    const std::vector<uint8_t> head = bytes.range(0, 16 * 1024);
    const std::string text(head.begin(), head.end());
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(\\d{4}):(\\d\\d):(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)"))) return -1;
    std::tm f{};
    f.tm_year = std::stoi(m[1]) - 1900;
    f.tm_mon = std::stoi(m[2]) - 1;
    f.tm_mday = std::stoi(m[3]);
    f.tm_hour = std::stoi(m[4]);
    f.tm_min = std::stoi(m[5]);
    f.tm_sec = std::stoi(m[6]);
    f.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&f));
}

int64_t hostSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(EarlierPictures, TheCardHoldsThemAsTheBodysOwnPicturesPerVendor) {
    constexpr int kCount = 5000;
    // The body's clock three years behind the computer's: "before now" is by the body's clock.
    const int64_t offset = -3LL * 365 * 24 * 3600;
    for (const std::string vendor : {"canon", "nikon", "sony", "fuji"}) {
        SCOPED_TRACE(vendor);
        // What the body's own shot is called and how large it is, on a card that held nothing.
        Body fresh = bodyOf(vendor, offset);
        shootOnce(fresh);
        const std::vector<Held> own = heldBy(fresh);
        ASSERT_EQ(own.size(), 1u);
        const FileNames numbered(own[0].name);
        ASSERT_GT(numbered.width, 0) << own[0].name;

        Body b = bodyOf(vendor, offset);
        ASSERT_TRUE(holdEarlierPictures(*b.camera, kCount));
        const int64_t bodyNow = hostSecondsNow() + offset;
        // Where the body keeps its pictures: its handle list (Canon, Nikon) or the device's card (Sony, Fujifilm).
        auto& camera = dynamic_cast<GenericCamera&>(*b.camera);
        ASSERT_EQ(run(camera, 0x1002, {1}).code, 0x2001);
        const PtpResult listed = run(camera, 0x1007, {0xFFFFFFFF, 0, 0});
        ASSERT_EQ(listed.code, 0x2001);
        ASSERT_TRUE(listed.dataIn);
        const uint32_t handles = wire::get32(listed.dataIn->data());
        const bool onDeviceCard = vendor == "sony" || vendor == "fuji";
        EXPECT_EQ(handles, onDeviceCard ? 0u : uint32_t(kCount));
        EXPECT_EQ(b.card->names().size(), onDeviceCard ? size_t(kCount) : 0u);
        // Announced by nothing: they were there before.
        EXPECT_FALSE(b.camera->pollAnnouncesObject(b.camera->pollEvents(0)));

        const std::vector<Held> held = heldBy(b);
        ASSERT_EQ(held.size(), size_t(kCount));
        std::set<std::vector<uint8_t>> heads;
        int64_t previous = -1;
        for (int i = 0; i < kCount; ++i) {
            const Held& p = held[size_t(i)];
            ASSERT_EQ(p.name, numbered(i + 1));
            ASSERT_EQ(p.bytes.size(), own[0].bytes.size()) << p.name;
            if (i % 97 != 0 && i != kCount - 1) continue;  // the dates of a sample: each read costs a search
            const int64_t at = exifSeconds(p.bytes);
            EXPECT_LT(at, bodyNow - 24 * 3600) << p.name;
            EXPECT_GT(at, bodyNow - 365 * 24 * 3600) << p.name;
            EXPECT_GT(at, previous) << p.name;  // in the order they were taken
            previous = at;
            if (!p.captureDate.empty()) {
                char text[32];
                const std::time_t t = static_cast<std::time_t>(at);
                std::tm f{};
                localtime_r(&t, &f);
                std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &f);
                EXPECT_EQ(p.captureDate, text) << p.name;
            }
            heads.insert(p.bytes.range(0, 4096));
        }
        EXPECT_EQ(heads.size(), size_t(kCount / 97 + 2)) << "two pictures of the card begin alike";

        // The body's next shot is named after them, and is a picture of its own.
        shootOnce(b);
        const std::vector<Held> after = heldBy(b);
        ASSERT_EQ(after.size(), size_t(kCount + 1));
        EXPECT_EQ(after.back().name, numbered(kCount + 1));
        EXPECT_GT(exifSeconds(after.back().bytes), bodyNow - 60);
    }
}

TEST(EarlierPictures, CopiesLeaveOutWhatTheCardHeldAtTheStart) {
    for (const std::string vendor : {"canon", "sony"}) {  // a camera's objects, the device's card
        SCOPED_TRACE(vendor);
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vx-earlier-copies-" + vendor + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        Body b = bodyOf(vendor, 0);
        ASSERT_TRUE(holdEarlierPictures(*b.camera, 30));
        PictureCopies copies(folder.string(), b.camera, b.card);
        copies.leaveOutPresent();
        EXPECT_EQ(copies.update(), 0);
        shootOnce(b);
        EXPECT_EQ(copies.update(), 1);
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(folder)) written.push_back(e.path().filename());
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], heldBy(b).back().name);
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace devicesim
