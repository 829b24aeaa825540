// A body whose card already holds thousands of pictures when the stand-in starts: per vendor they are where that body
// keeps its pictures (listed by GetObjectHandles, or on the device's card), named and sized as its own shots, dated
// before now by its clock, announced by nothing; the body's next shot is named after them, and copies leave them out.
// A card swapped for another and put back, as the stand-in's SIGUSR2 does: the new card's pictures are numbered from
// the first again, the card put back holds what it held, and copies keep both pictures of one name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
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

// A folder of this process's own under the system's temporary folder, empty.
std::filesystem::path emptyFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    return folder;
}

TEST(EarlierPictures, CopiesLeaveOutWhatTheCardHeldAtTheStart) {
    for (const std::string vendor : {"canon", "sony"}) {  // a camera's objects, the device's card
        SCOPED_TRACE(vendor);
        const std::filesystem::path folder = emptyFolder("vx-earlier-copies-" + vendor);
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

// The pictures a body holds, by name: their bytes, the handles of camera objects (0 for a card file).
std::map<std::string, std::pair<FileBytes, uint32_t>> byName(const Body& b) {
    std::map<std::string, std::pair<FileBytes, uint32_t>> out;
    auto& camera = dynamic_cast<GenericCamera&>(*b.camera);
    for (uint32_t h : camera.handles())
        if (auto o = camera.object(h)) out[o->name] = {o->bytes, h};
    for (const std::string& name : b.card->names()) out[name] = {b.card->file(name)->bytes, 0};
    return out;
}

TEST(CardSwap, ANewCardNumbersFromTheFirstAndTheCardPutBackHoldsWhatItHeld) {
    for (const std::string vendor : {"canon", "nikon", "sony", "fuji"}) {
        SCOPED_TRACE(vendor);
        Body b = bodyOf(vendor, 0);
        shootOnce(b);
        shootOnce(b);
        const auto first = byName(b);
        ASSERT_EQ(first.size(), 2u);
        const FileNames numbered(first.begin()->first);
        b.camera->pollEvents(0);  // the shots' announcements, taken

        CardOutOfBody out = swapCardInBody(*b.camera, b.card.get(), {});
        EXPECT_EQ(out.objects.size() + out.files.size(), 2u);
        EXPECT_TRUE(byName(b).empty()) << "the new card is empty";
        // Announced by nothing: a card swapped tells the program nothing by itself.
        EXPECT_FALSE(b.camera->pollAnnouncesObject(b.camera->pollEvents(0)));
        // A second later: the new card's pictures are dated apart from the first card's.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        shootOnce(b);
        shootOnce(b);
        const auto second = byName(b);
        ASSERT_EQ(second.size(), 2u);
        for (int n : {1, 2}) {
            const std::string name = numbered(n);
            ASSERT_TRUE(first.count(name) && second.count(name)) << name << " on both cards";
            EXPECT_NE(*second.at(name).first, *first.at(name).first) << name << ": another picture under its name";
            if (second.at(name).second != 0) EXPECT_NE(second.at(name).second, first.at(name).second) << name;
        }

        // The first card back: its pictures as they were, under their handles; the next picture after them.
        b.camera->pollEvents(0);
        CardOutOfBody secondCard = swapCardInBody(*b.camera, b.card.get(), std::move(out));
        const auto back = byName(b);
        ASSERT_EQ(back.size(), 2u);
        for (const auto& [name, held] : first) {
            ASSERT_TRUE(back.count(name)) << name;
            EXPECT_EQ(*back.at(name).first, *held.first) << name;
            EXPECT_EQ(back.at(name).second, held.second) << name;
        }
        EXPECT_FALSE(b.camera->pollAnnouncesObject(b.camera->pollEvents(0)));
        shootOnce(b);
        EXPECT_EQ(byName(b).size(), 3u);
        EXPECT_TRUE(byName(b).count(numbered(3)));

        // And the second card again, as it was taken out: its next picture is its third.
        swapCardInBody(*b.camera, b.card.get(), std::move(secondCard));
        const auto again = byName(b);
        ASSERT_EQ(again.size(), 2u);
        for (const auto& [name, held] : second) EXPECT_EQ(*again.at(name).first, *held.first) << name;
        shootOnce(b);
        EXPECT_TRUE(byName(b).count(numbered(3)));
    }
}

TEST(CardSwap, CopiesKeepBothPicturesOfOneNameAndNoneTwice) {
    for (const std::string vendor : {"canon", "sony"}) {  // a camera's objects, the device's card
        SCOPED_TRACE(vendor);
        const std::filesystem::path folder = emptyFolder("vx-swap-copies-" + vendor);
        Body b = bodyOf(vendor, 0);
        PictureCopies copies(folder.string(), b.camera, b.card);
        shootOnce(b);
        EXPECT_EQ(copies.update(), 1);
        const std::string name = byName(b).begin()->first;
        const std::vector<uint8_t> firstBytes = *byName(b).begin()->second.first;
        CardOutOfBody out = swapCardInBody(*b.camera, b.card.get(), {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        shootOnce(b);
        EXPECT_EQ(copies.update(), 1);
        const std::vector<uint8_t> secondBytes = *byName(b).at(name).first;
        // The first card back, and the second again: what was copied is not copied twice.
        CardOutOfBody second = swapCardInBody(*b.camera, b.card.get(), std::move(out));
        EXPECT_EQ(copies.update(), 0);
        swapCardInBody(*b.camera, b.card.get(), std::move(second));
        EXPECT_EQ(copies.update(), 0);

        std::map<std::string, std::vector<uint8_t>> written;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            written[e.path().filename()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }
        const size_t dot = name.rfind('.');
        const std::string beside = name.substr(0, dot) + "~2" + name.substr(dot);
        ASSERT_EQ(written.size(), 2u);
        ASSERT_TRUE(written.count(name) && written.count(beside)) << written.begin()->first;
        EXPECT_EQ(written[name], firstBytes);
        EXPECT_EQ(written[beside], secondBytes);
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace devicesim
