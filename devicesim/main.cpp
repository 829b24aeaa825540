// vorlaxent-devicesim: the stand-in device on 127.0.0.1, for the demo and for manual use (see kUsage).
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "devicesim/automation_device.h"
#include "devicesim/body_clock.h"
#include "devicesim/camera_factory.h"
#include "devicesim/device.h"
#include "devicesim/device_commands.h"
#include "devicesim/fault_schedule.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/generic_camera.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/mdns_responder.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/picture_copies.h"
#include "devicesim/sony_camera.h"
#include "devicesim/tripod_head.h"
#include "packaging/version_notice.h"

namespace {

const char kUsage[] =
    "usage: vorlaxent-devicesim [--port N] [--camera canon|nikon|sony|fuji]\n"
    "           [--announce] [--log] [--faults KINDS] [--fault-every EXCHANGES]\n"
    "           [--seed N] [--time-scale F] [--copies FOLDER] [--picture-seed N]\n"
    "           [--serial TEXT] [--clock-offset SECONDS] [--card-pictures N]\n"
    "           [--link-rate RATE] [--link-latency MS] [--help] [--version]\n"
    "The stand-in Vorlaxent device, with a simulated camera, on 127.0.0.1.\n"
    "  --port N           listen on 127.0.0.1:N (default 8382; 0 picks a free port)\n"
    "  --camera VENDOR    the simulated camera on the device's USB port\n"
    "                     (default none)\n"
    "  --announce         answer discovery queries on the mDNS group\n"
    "                     (224.0.0.251:5353)\n"
    "  --log              one line on stderr per request received, decoded\n"
    "  --fault-every N    a fault about every N exchanges (default 0: none), on a\n"
    "                     schedule fixed by --seed\n"
    "  --faults KINDS     the kinds of fault, comma-separated, of: cut-reply,\n"
    "                     cut-object, busy-storm, late-reply, malformed, restart,\n"
    "                     detach, cut-event (the poll answer that hands out a new\n"
    "                     picture's event) (default all)\n"
    "  --seed N           the seed of the fault schedule (default 1)\n"
    "  --time-scale F     the pace of the device's HDR, time-lapse and bulb\n"
    "                     sequences: F times the delays, intervals and exposures\n"
    "                     the program asks for (default 1)\n"
    "  --copies FOLDER    write a copy of every picture the camera holds into\n"
    "                     FOLDER, under its own name\n"
    "  --picture-seed N   other pictures under the same names and at the same sizes\n"
    "                     for each N (default 0), as a new card in the same body\n"
    "                     holds\n"
    "  --serial TEXT      the body's serial number (default the model's own):\n"
    "                     another body of the same model\n"
    "  --clock-offset S   the body's clock runs S seconds (may be negative) ahead\n"
    "                     of this computer's (default 0); the pictures it takes are\n"
    "                     dated by it\n"
    "  --card-pictures N  the body's card holds N pictures (at most 9999) when the\n"
    "                     device starts, taken before: named and sized as the\n"
    "                     body's own, dated before now by its clock, its next\n"
    "                     picture numbered after them (default 0); --copies leaves\n"
    "                     them out\n"
    "  --link-rate RATE   the link to the program carries RATE bits per second each\n"
    "                     way, as the device's WiFi does (default: the loopback's\n"
    "                     own speed): a number, a fraction allowed, with k, M or G\n"
    "                     for thousands, millions, billions, and bit, bit/s or bps\n"
    "                     after it if wished: 20M, 20Mbit, 2.5Mbit/s, 512k, 20000000\n"
    "  --link-latency MS  every packet on that link, either way, arrives MS\n"
    "                     milliseconds late (a fraction allowed; default 0): a\n"
    "                     request is handled MS after it came, an answer leaves MS\n"
    "                     late\n"
    "  --help             show this text\n"
    "  --version          show the version and the license\n"
    "Signals: SIGUSR1 takes a picture on the camera body (as its own shutter button\n"
    "does); SIGUSR2 swaps the body's card for the other of two (first a new, empty\n"
    "one, whose pictures are numbered from the first again; then back and forth,\n"
    "each card holding what it held); each says on stderr when it is done. SIGINT\n"
    "or SIGTERM stops the device.\n";

constexpr long long kMostClockOffset = 100LL * 366 * 24 * 3600;

int usage(const std::string& why) {
    std::fprintf(stderr, "vorlaxent-devicesim: %s\n%s", why.c_str(), kUsage);
    return 2;
}

struct Options {
    long port = 8382;
    std::string vendor;
    bool announce = false;
    bool log = false;
    devicesim::FaultPlan faults;
    double timeScale = 1.0;
    std::string copies;
    uint32_t pictureSeed = 0;
    std::optional<std::string> serial;
    int64_t clockOffset = 0;
    int cardPictures = 0;
    devicesim::LinkPace pace;
};

// Parses the command line; a message when it is wrong.
std::optional<std::string> parse(int argc, char** argv, Options& o) {
    o.faults.everyExchanges = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "--port" || arg == "--camera" || arg == "--faults" || arg == "--fault-every" ||
                                arg == "--seed" || arg == "--time-scale" || arg == "--copies" ||
                                arg == "--picture-seed" || arg == "--serial" || arg == "--clock-offset" ||
                                arg == "--card-pictures" || arg == "--link-rate" || arg == "--link-latency";
        if (takesValue && i + 1 >= argc) return "missing value for " + arg;
        const std::string value = takesValue ? argv[++i] : "";
        char* end = nullptr;
        if (arg == "--port") {
            o.port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || o.port < 0 || o.port > 65535) return "bad port";
        } else if (arg == "--camera") {
            o.vendor = value;
            if (!devicesim::isCameraVendorName(value)) return "unknown camera " + value;
        } else if (arg == "--announce") {
            o.announce = true;
        } else if (arg == "--log") {
            o.log = true;
        } else if (arg == "--faults") {
            o.faults.kinds.clear();
            std::stringstream list(value);
            for (std::string k; std::getline(list, k, ',');) {
                auto kind = devicesim::faultKindNamed(k);
                if (!kind) return "unknown fault kind " + k;
                o.faults.kinds.push_back(*kind);
            }
        } else if (arg == "--fault-every") {
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n > 1000000) return "bad --fault-every";
            o.faults.everyExchanges = uint32_t(n);
        } else if (arg == "--seed") {
            o.faults.seed = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0') return "bad --seed";
        } else if (arg == "--time-scale") {
            o.timeScale = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(o.timeScale > 0) || o.timeScale > 1000) return "bad --time-scale";
        } else if (arg == "--picture-seed") {
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n > 0xFFFFFFFFul) return "bad --picture-seed";
            o.pictureSeed = uint32_t(n);
        } else if (arg == "--serial") {
            // A device info string holds at most 254 characters; an empty one is a body that tells none.
            if (value.size() > 254) return "bad --serial";
            o.serial = value;
        } else if (arg == "--clock-offset") {
            // Within a century either way: a body's clock set wrong, still a time its date texts can hold.
            const long long n = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < -kMostClockOffset || n > kMostClockOffset)
                return "bad --clock-offset";
            o.clockOffset = n;
        } else if (arg == "--card-pictures") {
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0 || n > devicesim::kMostEarlierPictures)
                return "bad --card-pictures";
            o.cardPictures = int(n);
        } else if (arg == "--link-rate") {
            const auto rate = devicesim::parseLinkRate(value);
            if (!rate) return "bad --link-rate " + value + " (bits per second, e.g. 20M or 20Mbit)";
            o.pace.bitsPerSecond = *rate;
        } else if (arg == "--link-latency") {
            const auto latency = devicesim::parseLinkLatency(value);
            if (!latency) return "bad --link-latency " + value + " (milliseconds, 0 to 60000)";
            o.pace.latency = *latency;
        } else if (arg == "--copies") {
            if (value.empty()) return "empty --copies folder";
            o.copies = value;
        } else {
            return "unknown argument " + arg;
        }
    }
    return std::nullopt;
}

// A line of the --log, with the moment it was said on the system's monotonic clock: a test orders it against what
// the program said it did (its own log lines carry the same clock).
void logLine(const std::string& text) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "devicesim: %s (at %lld.%06ld)\n", text.c_str(), static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kUsage);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(versionNotice("vorlaxent-devicesim", VX_VERSION).c_str(), stdout);
            return 0;
        }
    }
    Options o;
    if (auto wrong = parse(argc, argv, o)) return usage(*wrong);
    devicesim::setPictureSeed(o.pictureSeed);

    // The signals are taken by the main thread alone (sigtimedwait below): every thread started from here on
    // inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // These outlive the device, whose handlers refer to them. The automation runner goes in after the command set:
    // it takes over the cancel command.
    devicesim::DeviceCommandSet commands;
    devicesim::AutomationDevice automation;
    devicesim::TripodHead tripod;
    devicesim::Device device;
    devicesim::FaultSchedule schedule(o.faults);
    commands.install(device);
    automation.install(device);
    tripod.install(device);
    automation.setRequestPace(o.timeScale);
    std::shared_ptr<devicesim::Camera> camera;
    if (!o.vendor.empty()) {
        camera = devicesim::makeCamera(o.vendor);
        if (auto body = std::dynamic_pointer_cast<devicesim::GenericCamera>(camera)) {
            if (o.serial) {
                devicesim::GenericCameraConfig config = body->config();
                config.serialNumber = *o.serial;
                body->setConfig(config);
            }
            body->setClockOffset(o.clockOffset);
        }
        // Fujifilm and Sony bodies hand their pictures to the device's card.
        if (auto fuji = std::dynamic_pointer_cast<devicesim::FujiCamera>(camera)) fuji->useCard(commands.cardPointer());
        if (auto sony = std::dynamic_pointer_cast<devicesim::SonyCamera>(camera)) sony->setCard(commands.cardPointer());
        // The body's mode dial stands at manual exposure with a fixed ISO, where every automation panel works (a
        // Nikon body's exposure program is set on the body only).
        if (auto nikon = std::dynamic_pointer_cast<devicesim::NikonCamera>(camera)) {
            nikon->changeOnCamera(0x500E, 1);
            nikon->changeOnCamera(0xD16A, 1);  // automatic ISO off
        }
        if (o.cardPictures > 0 && !devicesim::holdEarlierPictures(*camera, o.cardPictures)) {
            std::fprintf(stderr, "vorlaxent-devicesim: the card does not hold %d pictures\n", o.cardPictures);
            return 1;
        }
        device.setCamera(camera);  // the device opens the camera's session and holds it
        // Each shot of a sequence is a real picture, taken and announced by the body.
        automation.setShutter([camera] { devicesim::shootOnBody(*camera); });
    }
    if (o.log) device.setLogListener([](const devicesim::LoggedPacket& p) { logLine(p.text); });
    if (o.faults.everyExchanges > 0) schedule.install(device);
    if (o.faults.everyExchanges > 0 && o.log)
        // Each fault as it strikes, among the requests: what the program met, and when.
        device.setFaultSource([&schedule, &device](const devicesim::Exchange& e) {
            const auto before = schedule.injected();
            auto fault = schedule.decide(&device, e);
            const auto after = schedule.injected();
            for (size_t k = 0; k < devicesim::kFaultKinds; ++k)
                if (after[k] != before[k])
                    logLine(std::string("fault ") + devicesim::faultKindName(devicesim::FaultKind(k)) +
                            " at exchange " + std::to_string(e.number));
            return fault;
        });
    devicesim::DeviceOptions deviceOptions;
    deviceOptions.pace = o.pace;
    if (!device.start(static_cast<uint16_t>(o.port), deviceOptions)) {
        std::fprintf(stderr, "vorlaxent-devicesim: cannot listen on 127.0.0.1:%ld: %s\n", o.port, std::strerror(errno));
        return 1;
    }
    // The device listens on the loopback only, so it announces itself there: discovery on this computer finds it.
    devicesim::MdnsAnnouncement announcement;
    announcement.address = "127.0.0.1";
    announcement.port = device.port();
    devicesim::MdnsResponder responder(announcement);
    if (o.announce && !responder.startMulticast()) {
        std::fprintf(stderr, "vorlaxent-devicesim: cannot answer on 224.0.0.251:5353: %s\n", std::strerror(errno));
        device.stop();
        return 1;
    }
    std::printf("vorlaxent-devicesim listening on 127.0.0.1:%u (pid %ld)\n", device.port(), long(::getpid()));
    if (o.pace.paced())
        std::printf("its link carries %s, each packet %.3f ms late either way\n",
                    o.pace.bitsPerSecond ? (std::to_string(o.pace.bitsPerSecond) + " bit/s").c_str() : "at full speed",
                    double(o.pace.latency.count()) / 1000.0);
    if (o.announce)
        std::printf("announced as \"%s\" (_vorlaxent._tcp.local) on 224.0.0.251:5353\n",
                    announcement.instanceName.c_str());
    std::fflush(stdout);

    std::unique_ptr<devicesim::PictureCopies> copies;
    if (!o.copies.empty()) {
        copies = std::make_unique<devicesim::PictureCopies>(o.copies, camera, commands.cardPointer());
        if (o.cardPictures > 0) copies->leaveOutPresent();  // the card's earlier pictures: no program fetches them
    }
    // The body's second card, out of it: a new, empty one until the first swap.
    devicesim::CardOutOfBody otherCard;
    int cardIn = 1;
    int shotsBySignal = 0;
    for (;;) {
        if (copies) copies->update();
        const timespec tick{0, 100 * 1000 * 1000};
        const int s = sigtimedwait(&signals, nullptr, &tick);
        if (s == SIGINT || s == SIGTERM) break;
        if (s == SIGUSR1) {
            // Said once taken: signals sent together count once, so whoever sends them waits for this line.
            if (camera && devicesim::shootOnBody(*camera))
                std::fprintf(stderr, "vorlaxent-devicesim: picture %d taken on the body\n", ++shotsBySignal);
            else
                std::fprintf(stderr, "vorlaxent-devicesim: no camera to take a picture with\n");
        }
        if (s == SIGUSR2) {
            if (!camera) {
                std::fprintf(stderr, "vorlaxent-devicesim: no camera to swap the card of\n");
                continue;
            }
            // Every picture of the card taken out is copied first: its copies are what it held.
            if (copies) copies->update();
            otherCard = devicesim::swapCardInBody(*camera, commands.cardPointer().get(), std::move(otherCard));
            cardIn = 3 - cardIn;
            const size_t held = otherCard.objects.size() + otherCard.files.size();
            // Said once the swap is done: a picture taken after this line is on the card put in.
            std::fprintf(stderr,
                         "vorlaxent-devicesim: card %d put in the body; card %d, holding %zu pictures, taken out\n",
                         cardIn, 3 - cardIn, held);
        }
    }
    responder.stop();
    automation.stop();  // a sequence still running reports to the device: it ends first
    device.stop();
    if (copies) copies->update();
    return 0;
}
