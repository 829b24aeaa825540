// The bodies' clocks: every picture a body takes carries its clock's time at the shot (its record's dates and the
// dates inside its file), a picture put on a camera or a card without a shot a date long before, each its own, and
// the bodies that have a clock property report their clock through it.
#include "devicesim/body_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "devicesim/body_shots.h"
#include "devicesim/camera_operation_testing.h"
#include "devicesim/canon_camera.h"
#include "devicesim/card_contents.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

using devicesim_testing::run;

// A time's local wall-clock fields, as the texts a body writes: "2026:07:14 12:34:56" and "20260714T123456".
std::tm localFields(int64_t t) {
    const std::time_t s = static_cast<std::time_t>(t);
    std::tm f{};
    localtime_r(&s, &f);
    return f;
}
std::string exifTextOf(int64_t t) {
    const std::tm f = localFields(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                  f.tm_hour, f.tm_min, f.tm_sec);
    return text;
}
std::string ptpTextOf(int64_t t) {
    const std::tm f = localFields(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour,
                  f.tm_min, f.tm_sec);
    return text;
}
// A PTP date text back to seconds (local time).
int64_t secondsOfPtpText(const std::string& text) {
    std::tm f{};
    if (text.size() < 15 || sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d", &f.tm_year, &f.tm_mon, &f.tm_mday, &f.tm_hour,
                                   &f.tm_min, &f.tm_sec) != 6)
        return -1;
    f.tm_year -= 1900;
    f.tm_mon -= 1;
    f.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&f));
}

size_t occurrences(const std::vector<uint8_t>& bytes, const std::string& text) {
    size_t n = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), text.begin(), text.end())) != bytes.end(); ++at) ++n;
    return n;
}

// The host's time in whole seconds, from the same clock the bodies' run on (time() may lag it by a tick).
int64_t hostNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A picture a body took: its file and the capture date of its record (empty for a file only the card holds).
struct TakenPicture {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string captureDate;
};

std::vector<TakenPicture> objectsOf(const GenericCamera& camera, const std::vector<uint32_t>& handles) {
    std::vector<TakenPicture> out;
    for (uint32_t h : handles)
        if (auto o = camera.object(h)) out.push_back({o->name, o->bytes.whole(), o->captureDate});
    return out;
}

// The moment of the shot, t in [before, after]: its file holds only that date (at least in its three EXIF places)
// and its record says the same.
void expectDatedWithin(const TakenPicture& p, int64_t before, int64_t after) {
    SCOPED_TRACE(p.name);
    int64_t found = -1;
    for (int64_t t = before; t <= after && found < 0; ++t)
        if (occurrences(p.bytes, exifTextOf(t)) >= 3) found = t;
    ASSERT_GE(found, 0) << "no date of the shot in the file";
    EXPECT_EQ(occurrences(p.bytes, kUndatedExifDate), 0u);
    if (!p.captureDate.empty()) EXPECT_EQ(p.captureDate, ptpTextOf(found));
}

TEST(BodyClock, EveryBodysShotsCarryItsClock) {
    const int64_t offset = 2 * 3600 + 5;
    struct Body {
        const char* name;
        std::function<std::vector<TakenPicture>()> shoot;  // sets the offset, shoots once (RAW and JPEG where it can)
    };
    const std::vector<uint8_t> rawAndJpeg = canonFormatRecord({{6, 0, 4}, {1, 0, 3}});
    auto canonSet = [&](CanonCamera& c) {
        std::vector<uint8_t> d;
        wire::put32(d, uint32_t(8 + rawAndJpeg.size()));
        wire::put32(d, 0xD120);
        wire::putBytes(d, rawAndJpeg);
        return run(c, 0x9110, {}, d).code;
    };
    auto canonShot = [&](CanonBody body) {
        CanonCameraOptions o;
        o.body = body;
        CanonCamera c(o);
        c.setClockOffset(offset);
        EXPECT_EQ(canonSet(c), 0x2001);
        c.shootOnCamera();
        return objectsOf(c, c.captured());
    };
    const Body bodies[] = {
        {"Canon mirrorless (CR3)", [&] { return canonShot(CanonBody::Mirrorless); }},
        {"Canon DSLR (CR2)", [&] { return canonShot(CanonBody::DslrJpegLiveView); }},
        {"Nikon",
         [&] {
             NikonCamera c;
             c.setClockOffset(offset);
             c.shootOnCamera();
             return objectsOf(c, c.captured());
         }},
        {"Fujifilm (RAF)",
         [&] {
             FujiCamera c;
             c.setClockOffset(offset);
             std::vector<uint8_t> quality;
             wire::put16(quality, 4);  // RAW and JPEG
             EXPECT_EQ(run(c, 0x1016, {0xD018}, quality).code, 0x2001);
             c.shootOnCamera();
             return objectsOf(c, c.handles());  // not handed over yet
         }},
        {"Sony",
         [&] {
             auto card = std::make_shared<SdCard>();
             SonyCameraOptions o;
             o.card = card;
             SonyCamera c(o);
             c.setClockOffset(offset);
             c.shootOnCamera();
             c.waitForPictures();
             std::vector<TakenPicture> out;
             for (const std::string& name : c.pictures()) out.push_back({name, card->file(name)->bytes.whole(), {}});
             return out;
         }},
    };
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.name);
        const int64_t before = hostNow() + offset;
        const std::vector<TakenPicture> taken = b.shoot();
        const int64_t after = hostNow() + offset;
        ASSERT_FALSE(taken.empty());
        for (const TakenPicture& p : taken) expectDatedWithin(p, before, after);
    }
}

TEST(BodyClock, TheSoakShootersPicturesCarryTheBodysClock) {
    const int64_t offset = -5 * 3600;
    for (Vendor v : {Vendor::Canon, Vendor::Nikon, Vendor::Sony, Vendor::Fuji}) {
        std::shared_ptr<GenericCamera> camera;
        switch (v) {
            case Vendor::Canon: camera = std::make_shared<CanonCamera>(); break;
            case Vendor::Nikon: camera = std::make_shared<NikonCamera>(); break;
            case Vendor::Sony: camera = std::make_shared<SonyCamera>(); break;
            case Vendor::Fuji: camera = std::make_shared<FujiCamera>(); break;
        }
        camera->setClockOffset(offset);
        auto card = std::make_shared<SdCard>();
        ShotPlan plan;
        plan.jpegSize = 20 * 1024;
        plan.rawSize = 40 * 1024;
        BodyShooter shooter(v, camera, card, plan);
        for (ShotKind kind : {ShotKind::Jpeg, ShotKind::Raw}) {
            const int64_t before = hostNow() + offset;
            const BodyPicture p = shooter.take(kind);
            const int64_t after = hostNow() + offset;
            TakenPicture taken{p.name, *p.bytes, {}};
            if (v == Vendor::Canon || v == Vendor::Nikon) taken.captureDate = camera->object(p.handle)->captureDate;
            if (v == Vendor::Sony || v == Vendor::Fuji) EXPECT_EQ(card->file(p.name)->bytes.whole(), *p.bytes);
            expectDatedWithin(taken, before, after);
        }
        if (v == Vendor::Canon || v == Vendor::Nikon) {  // a movie's record too
            const int64_t before = hostNow() + offset;
            const BodyPicture movie = shooter.take(ShotKind::Movie);
            const int64_t after = hostNow() + offset;
            const int64_t at = secondsOfPtpText(camera->object(movie.handle)->captureDate);
            EXPECT_GE(at, before);
            EXPECT_LE(at, after);
        }
    }
}

TEST(BodyClock, PicturesPlacedWithoutAShotAreDatedLongBeforeEachItsOwn) {
    GenericCamera camera;
    camera.setClockOffset(3600);  // the body's clock does not date them
    const uint32_t a = camera.addJpegObject(20 * 1024), b = camera.addJpegObject(20 * 1024);
    const int64_t at = secondsOfPtpText(camera.object(a)->captureDate), bt = secondsOfPtpText(camera.object(b)->captureDate);
    EXPECT_LT(at, hostNow() - 24 * 3600);
    EXPECT_EQ(bt - at, 60);
    EXPECT_EQ(camera.object(a)->modificationDate, camera.object(a)->captureDate);
    for (uint32_t h : {a, b}) expectDatedWithin({"placed", *camera.object(h)->bytes, camera.object(h)->captureDate},
                                                secondsOfPtpText(camera.object(h)->captureDate),
                                                secondsOfPtpText(camera.object(h)->captureDate));
    // A date the caller gives.
    const uint32_t given = camera.addJpegObject(20 * 1024, 1, "GIVEN.JPG", 0, std::nullopt, 1'700'000'000);
    expectDatedWithin({"given", *camera.object(given)->bytes, camera.object(given)->captureDate}, 1'700'000'000,
                      1'700'000'000);
    SimObject own;
    own.name = "OWN.JPG";
    own.bytes = std::make_shared<const std::vector<uint8_t>>(100, 0x11);
    own.captureDate = "20250301T080910";
    EXPECT_EQ(camera.object(camera.addObject(own))->modificationDate, "20250301T080910");

    // On the device's card.
    SdCard card;
    ASSERT_TRUE(card.addJpeg("A.JPG", 20 * 1024));
    ASSERT_TRUE(card.addJpeg("B.JPG", 20 * 1024));
    ASSERT_TRUE(card.addJpeg("C.JPG", 20 * 1024, 1, 1, 1'700'000'000));
    // The next minutes after the camera's pictures: placed pictures are dated in the order they are placed.
    expectDatedWithin({"A.JPG", card.file("A.JPG")->bytes.whole(), {}}, bt + 60, bt + 60);
    expectDatedWithin({"B.JPG", card.file("B.JPG")->bytes.whole(), {}}, bt + 120, bt + 120);
    expectDatedWithin({"C.JPG", card.file("C.JPG")->bytes.whole(), {}}, 1'700'000'000, 1'700'000'000);

    // A card of thousands shares its images, yet each picture's first bytes are its own.
    CardFill fill;
    fill.count = 3;
    fill.distinct = 1;
    fill.jpegSize = 20 * 1024;
    GenericCamera filled;
    const std::vector<uint32_t> handles = fillCameraCard(filled, fill);
    ASSERT_EQ(handles.size(), 3u);
    std::set<std::vector<uint8_t>> heads;
    for (uint32_t h : handles) heads.insert(filled.object(h)->bytes.range(0, 64 * 1024));
    EXPECT_EQ(heads.size(), 3u);
}

// The PTP string of a property value as text.
std::string ptpStringValue(const std::vector<uint8_t>& d) {
    std::string s;
    if (d.empty()) return s;
    for (size_t i = 0; i + 1 < d[0] && 1 + 2 * i < d.size(); ++i) s.push_back(char(d[1 + 2 * i]));
    return s;
}

TEST(BodyClock, ClockPropertiesTellTheBodysTime) {
    const int64_t offset = 9 * 3600 + 30;
    // Nikon and Fujifilm: DateTime (0x5011), read-only, listed in the DeviceInfo.
    NikonCamera nikon;
    FujiCamera fuji;
    for (PropertyCamera* c : {static_cast<PropertyCamera*>(&nikon), static_cast<PropertyCamera*>(&fuji)}) {
        c->setClockOffset(offset);
        const std::vector<uint16_t> listed = c->config().properties;
        EXPECT_NE(std::find(listed.begin(), listed.end(), 0x5011), listed.end());
        const int64_t before = hostNow() + offset;
        const PtpResult value = run(*c, 0x1015, {0x5011});
        const int64_t after = hostNow() + offset;
        ASSERT_TRUE(value.dataIn);
        const std::string text = ptpStringValue(*value.dataIn);
        EXPECT_TRUE(text == ptpTextOf(before) || text == ptpTextOf(after)) << text;
        const PtpResult desc = run(*c, 0x1014, {0x5011});
        ASSERT_TRUE(desc.dataIn);
        EXPECT_EQ(wire::get16(desc.dataIn->data() + 2), 0xFFFF);  // a text
        EXPECT_EQ((*desc.dataIn)[4], 0);                          // not to be set
        EXPECT_EQ(run(*c, 0x1016, {0x5011}, std::vector<uint8_t>{0}).code, 0x200F);
    }
    // Canon: 0xD113, the wall clock in seconds counted as if UTC, with the other properties and when asked.
    CanonCamera canon;
    canon.setClockOffset(offset);
    auto reported = [&](const std::vector<uint8_t>& events) {
        std::vector<uint32_t> values;
        for (size_t at = 0; at + 8 <= events.size();) {
            const uint32_t length = wire::get32(events.data() + at);
            if (length < 8) break;
            if (wire::get32(events.data() + at + 4) == 0xC189 && length >= 16 &&
                wire::get32(events.data() + at + 8) == 0xD113)
                values.push_back(wire::get32(events.data() + at + 12));
            at += length;
        }
        return values;
    };
    auto asIfUtc = [](int64_t t) {
        std::tm f = localFields(t);
        return static_cast<uint32_t>(timegm(&f));
    };
    for (uint16_t operation : {0x9115, 0x9127}) {
        const int64_t before = hostNow() + offset;
        ASSERT_EQ(run(canon, operation, {operation == 0x9115 ? 1u : 0xD113u}).code, 0x2001);
        const std::vector<uint32_t> values = reported(canon.pollEvents(0));
        const int64_t after = hostNow() + offset;
        ASSERT_EQ(values.size(), 1u) << operation;
        EXPECT_GE(values[0], asIfUtc(before)) << operation;
        EXPECT_LE(values[0], asIfUtc(after)) << operation;
    }
}

}  // namespace
}  // namespace devicesim
