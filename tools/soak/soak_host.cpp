#include "tools/soak/soak_host.h"

#include <QTimer>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/object_cache.h"
#include "engine/timing.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/camera_event_pump.h"
#include "session/command.h"
#include "session/session_file.h"
#include "session/utilities.h"
#include "tools/soak/seeded_draw.h"
#include "widgets/jw_alert.h"

namespace soak {
namespace {

using platform::defaults;

const char* const kSettings[] = {"ipAddress", "WatermarkText", "ShowWatermark", "JWSetting_HRHOME",
                                 "SdCardAutoTransfer", "SdPrefix", "HostMode", "ClassicFocusStacking",
                                 "LastSessionCameraId", "LastSessionTime", "AutoReloadSession", "LoadMissedImages",
                                 "AutoViewImages", "QuickRawMode", "VorlaxentShareEnabled", "AutoShareThumbnails",
                                 "SaveFujiRaws", "CustomFileName", "PrependOriginalName"};

// Before the link is tried again after a failure: the user's next click, in a hurry.
constexpr std::chrono::milliseconds kConnectAgainAfter{100};

std::string nameOf(const PtpObjectInfoStruct& record) {
    return std::string(record.fileName, strnlen(record.fileName, sizeof record.fileName));
}

std::shared_ptr<const PtpObjectInfoClass> objectOf(const platform::Value& v) {
    auto object = v.object<PtpObjectInfoClass>();
    if (!object) object = v["objectInfo"].object<PtpObjectInfoClass>();
    return object;
}

bool isTemporary(const std::string& name) { return name.rfind(".", 0) == 0; }

// Now on the steady clock, which the body's swap times are read on.
int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An alert's text with the file names in it (words with a dot and a letter after it) taken out.
std::string withoutNames(std::string text) {
    std::string out, word;
    auto flush = [&] {
        const size_t dot = word.rfind('.');
        const bool name = dot != std::string::npos && dot + 1 < word.size() &&
                          std::isalpha(static_cast<unsigned char>(word[dot + 1]));
        out += name ? "<file>" : word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

}  // namespace

// --- the user at the alerts ---

void SoakPresenter::note(platform::Window& window) {
    std::string text = "(window)";
    if (auto* alert = qobject_cast<JW_Alert*>(window.windowController())) {
        const std::string title = alert->oTitleTextField ? alert->oTitleTextField->text().toStdString() : "";
        const std::string message =
            alert->oInformationTextField ? alert->oInformationTextField->text().toStdString() : "";
        text = title + ": " + withoutNames(message);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++texts_[text];
    ++count_;
}

int SoakPresenter::runModal(platform::Window& window) {
    note(window);
    QTimer::singleShot(0, [&window] {
        if (auto* alert = qobject_cast<JW_Alert*>(window.windowController())) alert->okAction(alert->oOkButton);
    });
    return Presenter::runModal(window);
}

void SoakPresenter::present(platform::Window& window, bool makeKey) {
    note(window);
    Presenter::present(window, makeKey);
    QPointer<platform::Window> shown(&window);
    QTimer::singleShot(0, [shown] {
        if (!shown) return;
        if (auto* alert = qobject_cast<JW_Alert*>(shown->windowController())) alert->okAction(alert->oOkButton);
    });
}

std::vector<std::pair<std::string, uint64_t>> SoakPresenter::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::string, uint64_t>> out(texts_.begin(), texts_.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// --- the host ---

SoakHost::SoakHost(HostOptions options) : options_(options) {
    engine_timing::scale().store(options_.scale);
    session_testing::resetEngineState();
    // The link's waits as the product has them, to the read time-out given: the resync wait keeps its share of
    // the read time-out, so that a device silent after a failed exchange is known lost as soon, against the other
    // waits, as in the product.
    const std::chrono::milliseconds readTimeout(int64_t(double(options_.readTimeout.count()) / options_.scale));
    linkSetReadTimeout(readTimeout);
    linkSetResyncWait(readTimeout * engine_timing::kLinkResyncWait.count() / engine_timing::kReadTimeout.count());

    const bool restart = !options_.root.empty();
    if (!restart)
        for (const char* key : kSettings) defaults().removeObjectForKey(key);
    // A new user's settings, as the program's start registers them: the offer to load the session is a question
    // (answered with its default button), pictures taken while away are not picked up, each new picture is shown
    // (and so saved) as it comes.
    defaults().registerDefaultsFromResource("DefaultValues");
    defaults().setString("127.0.0.1", "ipAddress");
    const uint16_t port = options_.port;
    session_testing::dialStandIn([port] { return port; });
    CameraController::resetClassWideState();
    Utilities::setCurrentConnectionStatus(kConnectionStatusUnknown);

    char folder[] = "/tmp/vx_soak_XXXXXX";
    root_ = restart ? options_.root : ::mkdtemp(folder) ? folder : "/tmp";
    cache_ = root_ + "/Cache";
    save_ = root_ + "/Save";
    std::filesystem::create_directories(cache_);
    std::filesystem::create_directories(save_);
    objCacheReset();
    Utilities::openObjectCache(cache_, save_);
    if (!options_.customFileName.empty()) {
        // As the program's start sets the cache up from the settings.
        defaults().setString(options_.customFileName, "CustomFileName");
        defaults().setBool(false, "PrependOriginalName");
        objCacheSetSaveFolder(save_);
        objCacheSetFileNamePrefix(options_.customFileName, false);
    }
    std::error_code ec;
    if (!restart) std::filesystem::remove(sessionFilePath(), ec);

    scoped_ = std::make_unique<platform::ScopedPresenter>(presenter_);
    window_ = std::make_unique<session_testing::CameraWindowStandIn>();
    downloads_ = platform::createSerialQueue("soak.tether.downloads");
    auto& center = platform::NotificationCenter::defaultCenter();
    tokens_.push_back(center.addObserverForName(kVorlaxentConnectionStatusNotification, nullptr,
                                                [this](const platform::Notification& n) {
                                                    onStatus(static_cast<int32_t>(n.object.toInteger()));
                                                }));
    tokens_.push_back(center.addObserverForName(kSessionStartedNotification, nullptr,
                                                [this](const platform::Notification&) { onSessionStarted(); }));
    tokens_.push_back(center.addObserverForName(kDownloadImageInBackgroundNotification, nullptr,
                                                [this](const platform::Notification& n) { onDownloadAsked(n); }));
    // A picture shown in the image area as it comes ("AutoViewImages" 1) is downloaded into the save folder to be
    // shown: the same download, as far as the folder is concerned.
    tokens_.push_back(center.addObserverForName(kSelectMainThumbnailNotification, nullptr,
                                                [this](const platform::Notification& n) { onDownloadAsked(n); }));
    tokens_.push_back(center.addObserverForName(kNewObjectNotification, nullptr, [this](const platform::Notification& n) {
        auto o = objectOf(n.object);
        if (!o) return;
        const PtpObjectInfoStruct& record = *o->origObjectInfo();
        mark(nameOf(record), kAnnounced, &record);
        std::lock_guard<std::mutex> lock(mutex_);
        announcements_.emplace_back(nameOf(record), steadyNanoseconds());
    }));
    tokens_.push_back(center.addObserverForName(kThumbnailDownloadedNotification, nullptr,
                                                [this](const platform::Notification& n) {
                                                    if (auto o = objectOf(n.object))
                                                        mark(nameOf(*o->origObjectInfo()), kThumbnail);
                                                }));
}

SoakHost::~SoakHost() {
    end();
    for (const auto& token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    window_.reset();
    scoped_.reset();
    objCacheReset();
    if (!leaveSettings_)
        for (const char* key : kSettings) defaults().removeObjectForKey(key);
    CommsManager::resetEnvironment();
    if (!options_.keepFolders) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

void SoakHost::stepBegin(const char* what) {
    if (!options_.watchdog || reconnectStep_) return;
    // A reconnect waits through a restart or a detached camera and a few read time-outs at most.
    reconnectStep_ = options_.watchdog->begin(what, 6 * options_.readTimeout + std::chrono::seconds(60));
}

void SoakHost::stepEnd() {
    if (options_.watchdog && reconnectStep_) options_.watchdog->end(*reconnectStep_);
    reconnectStep_.reset();
}

void SoakHost::begin() {
    stepBegin("first connection");
    CameraController::instance().connectToVorlaxent();
}

void SoakHost::end() {
    if (ended_.exchange(true)) return;
    *gone_ = true;
    stepEnd();
    camStopEventThread(true);
    linkSetEventHandler(nullptr);
    linkDisconnect();
    // The downloads and thumbnails still queued end quickly on a closed link; their return blocks on the main queue.
    // So does the program's own work (its batches, the look at the card, the thumbnails it fetches): none of it may
    // still run when the host lets go of the cache and the folders it works on, nor at the process's end.
    platform::runMainUntil(
        [this] {
            return inFlight_.load() == 0 && Command::batchesUnfinished() == 0 &&
                   CameraController::sessionWorkInFlight() == 0 &&
                   CameraController::instance().thumbnailDownloadsInFlight() == 0;
        },
        std::chrono::seconds(60));
    bool drained = false;
    platform::mainQueue().async([&drained] { drained = true; });
    platform::runMainUntil([&drained] { return drained; }, std::chrono::seconds(60));
}

void SoakHost::connectAgainLater() {
    if (reconnectPending_.exchange(true)) return;  // one round at a time
    platform::dispatchAfter(kConnectAgainAfter, [this, gone = gone_] {
        if (*gone) return;
        reconnectPending_ = false;
        askedForCamera_ = false;
        CameraController::instance().connectToVorlaxent();
    });
}

void SoakHost::onStatus(int32_t status) {
    Utilities::setCurrentConnectionStatus(status);
    if (options_.log) options_.log->line("connection status " + std::to_string(status));
    if (ended_) return;
    switch (status) {
        case kConnectionStatusDeviceConnected:
            if (!askedForCamera_.exchange(true)) {
                CameraController::instance().connectToCamera(std::nullopt);
            } else {  // no camera on the device yet: ask again in a moment
                platform::dispatchAfter(kConnectAgainAfter, [gone = gone_] {
                    if (!*gone) CameraController::instance().connectToCamera(std::nullopt);
                });
            }
            break;
        case kConnectionStatusCameraConnected:
            CameraController::instance().startSession();
            break;
        case kConnectionStatusLinkFailed:
        case kConnectionStatusUnknown:  // the link failed, or the session did not start: connect again
            stepBegin("reconnect");
            ++reconnects_;
            connectAgainLater();
            break;
        default:
            break;
    }
}

void SoakHost::onSessionStarted() {
    if (ended_) return;
    const SessionStart start{propCount(), linkIsConnected() && !linkIsBroken()};
    ++sessions_;
    if (options_.log)
        options_.log->line("session started (" + std::to_string(start.properties) + " properties, link " +
                           (start.linkUp ? "up" : "lost") + ")");
    stepEnd();
    // Read before the windows start their work, so that the reload's files are not counted.
    const ProcessReadings r = readProcess();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        levels_.push_back(r);
        starts_.push_back(start);
    }
    // What the windows do once the session is there: a dropped link closed the camera window, and the connection
    // window opens a new one at every session start, which checks the session (the offer to load it answered with
    // its default button) and opens the gate; the connection window then sets Nikon and Fujifilm bodies' host mode
    // as the setting has it.
    CameraController::instance().checkSession();
    startCameraEventDispatch();
    if (camIsNikon() || camIsFuji()) CameraController::instance().toggleHostMode(defaults().boolForKey("HostMode"));
}

void SoakHost::onDownloadAsked(const platform::Notification& n) {
    auto object = objectOf(n.object);
    if (!object || ended_) return;
    const PtpObjectInfoClass copy(*object->origObjectInfo());
    const std::string name = nameOf(*copy.origObjectInfo());
    mark(name, kDownloadAsked, copy.origObjectInfo());
    // As the camera window does: a picture whose download is queued is not queued again.
    const std::string queued = std::to_string(copy.origObjectInfo()->objectId) + "/" + name + "/" +
                               std::to_string(copy.origObjectInfo()->objectCompressedSize);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queued_.insert(queued).second) return;
    }
    ++inFlight_;
    if (options_.downloadsFromMain && !platform::isMainThread()) {
        platform::mainQueue().async([this, copy, name, queued] { startDownload(copy, name, queued); });
        return;
    }
    startDownload(copy, name, queued);
}

void SoakHost::startDownload(const PtpObjectInfoClass& copy, const std::string& name, const std::string& queued) {
    // As the camera window does: one untitled batch on its download queue, the error shown on failure.
    auto ok = std::make_shared<std::atomic<bool>>(false);
    CommandBlockArray commands;
    commands.emplace_back(
        [this, copy, name, ok]() -> int32_t {
            std::optional<uint64_t> step;
            // A download may meet a busy storm and a late reply or two before it fails or succeeds.
            if (options_.watchdog)
                step = options_.watchdog->begin("download " + name, 8 * options_.readTimeout + std::chrono::seconds(60));
            *ok = !ended_ && CameraController::instance().downloadImageToSaveFolder(copy, false, false, true);
            if (*ok && !ended_ && chosenForDeletion(name) &&
                Utilities::deleteObject(copy.origObjectInfo(), false) == PTP_RC_OK)
                ++deletions_;
            if (step) options_.watchdog->end(*step);
            return 1;
        },
        std::nullopt);
    Command::runCommandsWithQueue(
        std::move(commands),
        [this, name, ok, queued](int32_t) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queued_.erase(queued);
            }
            mark(name, *ok ? kDownloaded : kDownloadFailed);
            if (!*ok) ++failed_;
            else ++done_;
            --inFlight_;
        },
        downloads_.get());
}

bool SoakHost::chosenForDeletion(const std::string& name) const {
    if (options_.deleteShare <= 0) return false;
    uint64_t state = options_.seed ^ std::hash<std::string>{}(name);
    return unitDraw(state) < options_.deleteShare;
}

void SoakHost::mark(const std::string& name, uint8_t flag, const PtpObjectInfoStruct* record) {
    if (options_.log) {
        const char* what = flag == kAnnounced       ? "announced"
                           : flag == kThumbnail     ? "thumbnail shown"
                           : flag == kDownloadAsked ? "image asked for"
                           : flag == kDownloaded    ? "downloaded"
                                                    : "download failed";
        options_.log->line(name + " " + what +
                           (record ? " (handle " + std::to_string(record->objectId) + ", " +
                                         std::to_string(record->objectCompressedSize) + " bytes)"
                                   : std::string()));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    traces_[name] |= flag;
    if (options_.cardsSwapped) timeline_.push_back({steadyNanoseconds(), name, flag});
}

uint8_t SoakHost::trace(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = traces_.find(name);
    return it == traces_.end() ? 0 : it->second;
}

uint8_t SoakHost::traceOnCard(const std::string& name, size_t card, const std::vector<int64_t>& swapTimes) const {
    const int64_t from = card == 0 ? INT64_MIN : card - 1 < swapTimes.size() ? swapTimes[card - 1] : INT64_MAX;
    const int64_t to = card < swapTimes.size() ? swapTimes[card] : INT64_MAX;
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t t = 0;
    for (const Traced& e : timeline_)
        if (e.at >= from && e.at < to && e.name == name) t |= e.flag;
    return t;
}

std::vector<std::string> SoakHost::announcedTwice(const std::vector<int64_t>& swapTimes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::pair<size_t, std::string>, uint32_t> perPicture;  // (card, name)
    for (const auto& [name, at] : announcements_) {
        const size_t card = size_t(std::upper_bound(swapTimes.begin(), swapTimes.end(), at) - swapTimes.begin());
        ++perPicture[{card, name}];
    }
    std::vector<std::string> out;
    for (const auto& [picture, count] : perPicture)
        if (count > 1)
            out.push_back(picture.second + " (card " + std::to_string(picture.first + 1) + ", " +
                          std::to_string(count) + " times)");
    return out;
}

std::vector<ProcessReadings> SoakHost::levels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_;
}

std::vector<SessionStart> SoakHost::sessionStarts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

size_t SoakHost::onDisk() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(save_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        n += !isTemporary(it->path().filename().string());
    return n;
}

bool SoakHost::sessionLive() const {
    return !ended_ && camEventThreadRunning() && CameraController::eventGate() && !reconnectStep_;
}

bool SoakHost::sessionFileReadsBack(size_t* entries) const {
    const SessionFileReadResult r = readSessionFile(sessionFilePath());
    if (entries) *entries = r.contents.handles.size() + r.contents.fileNames.size();
    return r.status == SessionFileReadResult::Ok;
}

}  // namespace soak
