#pragma once
// The program's side of a soak: the session controller as the application runs it, headless, with a new user's
// settings. The connection view is stood in for (3: ask for the camera, 5: start the session, a failed link or start:
// connect again after a pause, as the automatic reconnection does; a new camera window at each session start, and
// the host mode set for Nikon and Fujifilm bodies), so is the camera window (opened anew at each session start: the
// session checked and the event gate opened; every new object's thumbnail fetched, each picture shown or asked for
// in the background downloaded into the save folder) and the user at the alerts (each one answered or closed with
// its OK button: the offer to load the session with "Load Session"). Downloads go into a temporary save folder
// through the object cache; the session file lives in the temporary documents folder. Main thread only, unless said
// otherwise.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/presenter.h"
#include "session/session_harness.h"
#include "tools/soak/process_readings.h"
#include "tools/soak/run_log.h"
#include "tools/soak/watchdog.h"

namespace soak {

struct HostOptions {
    uint16_t port = 0;                      // the stand-in device's loopback port
    double scale = 0.1;                     // every engine wait scaled by this
    std::chrono::milliseconds readTimeout;  // the link's read time-out, real time (after the scale); the resync
                                            // wait follows it in the product's proportion
    Watchdog* watchdog = nullptr;           // steps are registered with it when given
    bool keepFolders = false;               // leave the temporary folders behind
    // The camera window's background download starts from the main queue rather than on the posting thread (the
    // window as written calls the command runner where the notification arrives, which waits for the main queue:
    // posted by the session reload under its lock, that meets the main thread waiting for the same lock).
    bool downloadsFromMain = false;
    // A restart of the program: the folders of an earlier host (its save folder, object cache and session file)
    // and the settings it left are used again rather than made anew.
    std::string root;
    // Saves under "<name>_<n>.<ext>" ("CustomFileName" set, "PrependOriginalName" off), as the settings do.
    std::string customFileName;
    // Of the pictures downloaded, this share is then deleted through the program's own delete (the user's answer
    // to "Delete?" taken as given): gone from the body, while the file in the save folder must stay as it is. Which
    // ones follows from the seed and the picture's name.
    double deleteShare = 0;
    uint64_t seed = 0;
    // Where what becomes of each picture, the connection statuses and the session starts are logged (none: not).
    RunLog* log = nullptr;
    // Cards are swapped: a name is given again to another picture, so the traces are kept with their times too.
    bool cardsSwapped = false;
};

// What became of one picture on the program's side, by its file name.
enum PictureTrace : uint8_t {
    kAnnounced = 1,       // "JWNotification_NewObject"
    kThumbnail = 2,       // "JWNotification_ThumbnailDownloaded"
    kDownloadAsked = 4,   // "JWNotification_DownloadImageInBackground"
    kDownloaded = 8,      // the download put the image in the save folder
    kDownloadFailed = 16, // the download failed
};

// What a session start showed: the property records the window had, and whether the link was still up.
struct SessionStart {
    size_t properties = 0;
    bool linkUp = false;
};

// Closes every alert with its OK button, as a user would; counts them by text.
class SoakPresenter : public platform::Presenter {
public:
    int runModal(platform::Window& window) override;
    void present(platform::Window& window, bool makeKey) override;
    uint64_t count() const { return count_.load(); }
    // The texts seen most often, with their counts (file names taken out so that one text counts once).
    std::vector<std::pair<std::string, uint64_t>> texts() const;

private:
    void note(platform::Window& window);
    mutable std::mutex mutex_;
    std::map<std::string, uint64_t> texts_;
    std::atomic<uint64_t> count_{0};
};

class SoakHost {
public:
    explicit SoakHost(HostOptions options);
    ~SoakHost();
    SoakHost(const SoakHost&) = delete;
    SoakHost& operator=(const SoakHost&) = delete;

    // The first connection round.
    void begin();
    // Ends the session: event thread stopped, link closed, queued work drained.
    void end();

    const std::string& saveFolder() const { return save_; }
    const std::string& root() const { return root_; }
    // The program is about to start again: its settings stay when this host goes.
    void leaveSettings() { leaveSettings_ = true; }
    // Files in the save folder (temporary files left out).
    size_t onDisk() const;
    uint64_t reconnects() const { return reconnects_.load(); }
    uint64_t sessions() const { return sessions_.load(); }
    uint64_t downloadsFailed() const { return failed_.load(); }
    // Background downloads that answered the image (a cheap count to wait on; onDisk() lists the folder).
    uint64_t downloadsDone() const { return done_.load(); }
    uint64_t downloadsInFlight() const { return inFlight_.load(); }
    // Pictures the program deleted after their download (the deletion answered OK).
    uint64_t deletions() const { return deletions_.load(); }
    bool sessionLive() const;
    const SoakPresenter& presenter() const { return presenter_; }
    // Readings taken at each session start (once its start-up work is over).
    std::vector<ProcessReadings> levels() const;
    // Each session start, in order, as its window found it.
    std::vector<SessionStart> sessionStarts() const;
    // The traces of the names given (0 for a name never seen).
    uint8_t trace(const std::string& name) const;
    // With cards swapped: the traces of the picture of that name on card `card` (0 for the first), as far as the
    // times tell: what happened to that name between the card's going in and its going out (`swapTimes`, as
    // announcedTwice takes them). A card's pictures have all landed before it goes out, or are lost with it.
    uint8_t traceOnCard(const std::string& name, size_t card, const std::vector<int64_t>& swapTimes) const;
    // The pictures "JWNotification_NewObject" announced more than once, each as "NAME (n times)": the strip shows
    // a picture once per announcement. A picture is its card and its name: `swapTimes` are when the cards were
    // swapped (SoakBody::swapTimes), and a name announced on each of three cards is three pictures.
    std::vector<std::string> announcedTwice(const std::vector<int64_t>& swapTimes) const;
    // Whether the session file reads back, and how many entries it holds.
    bool sessionFileReadsBack(size_t* entries) const;

private:
    void onStatus(int32_t status);
    void onSessionStarted();
    void onDownloadAsked(const platform::Notification& n);
    void startDownload(const PtpObjectInfoClass& object, const std::string& name, const std::string& queued);
    void connectAgainLater();
    bool chosenForDeletion(const std::string& name) const;
    // `record`, when given, is told in the log (its handle and size).
    void mark(const std::string& name, uint8_t flag, const PtpObjectInfoStruct* record = nullptr);
    void stepBegin(const char* what);
    void stepEnd();

    HostOptions options_;
    std::string root_, cache_, save_;
    SoakPresenter presenter_;
    std::unique_ptr<platform::ScopedPresenter> scoped_;
    std::unique_ptr<session_testing::CameraWindowStandIn> window_;
    std::vector<platform::ObserverToken> tokens_;
    std::shared_ptr<platform::DispatchQueue> downloads_;
    std::atomic<bool> askedForCamera_{false};
    std::atomic<uint64_t> reconnects_{0}, sessions_{0}, failed_{0}, done_{0}, inFlight_{0}, deletions_{0};
    std::atomic<bool> ended_{false};
    // Set with ended_, and kept by the blocks that run later on a timer: a host ended and gone (a restart) is then
    // never touched by them.
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    bool leaveSettings_ = false;
    std::atomic<bool> reconnectPending_{false};
    std::optional<uint64_t> reconnectStep_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, uint8_t> traces_;
    // Each announcement: the name and when (steady clock, nanoseconds). Counted per card when the run is judged: a
    // swapped card gives its names again, to other pictures, and with one size for every picture nothing else in
    // the record tells them apart.
    std::vector<std::pair<std::string, int64_t>> announcements_;
    struct Traced {
        int64_t at;  // steady clock, nanoseconds
        std::string name;
        uint8_t flag;
    };
    std::vector<Traced> timeline_;  // with cards swapped only
    std::unordered_set<std::string> queued_;  // downloads queued and not yet returned, as the camera window keeps them
    std::vector<ProcessReadings> levels_;
    std::vector<SessionStart> starts_;
};

}  // namespace soak
