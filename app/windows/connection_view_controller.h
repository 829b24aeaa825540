#pragma once
// The connection window: the Connect button, the settings (gear) button and the transfer-only check box. It follows
// the connection status that the session controller posts, asks it for the next step (find the camera, start the
// session), reports failures, reconnects by itself when "AutoReconnect" says so, and opens the camera window or
// the tether-only window once the session has started.
//
// When the device finds no camera on a first connection (the user's own Connect, not an automatic reconnection or
// a camera lost during a session) and a tripod head answers on the device, tripod-only use is offered; otherwise
// the missing camera is reported with what the device sees on its USB port. Both exchanges run on a worker.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/windows/document_window_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/seam.h"
#include "platform/ui/time_source.h"
#include "platform/ui/view_controller.h"

class QCheckBox;
class QLabel;
class QPushButton;
class SYFlatButton;
namespace platform {
class ImageView;
class Window;
}  // namespace platform
namespace pictures_not_saved {
class Watcher;
}

// What the connection view asks of the session controller and of the device. The plain one calls the session
// controller and the engine; a test may put its own in place to watch the state machine alone.
//
// Each step is asked for by one connection attempt, whose number (never 0) it is given. An attempt the view gives up
// (dropAttempts) is answered no more: every status the view hears is its present attempt's or the session's own.
class ConnectionSession {
 public:
  virtual ~ConnectionSession() = default;
  virtual void connectToVorlaxent(uint64_t attempt);
  virtual void connectToCamera(uint64_t attempt);
  virtual void startSession(uint64_t attempt);
  // The attempts numbered up to `attempt` are given up: nothing of theirs is reported any more, and what they open
  // after all is let go.
  virtual void dropAttempts(uint64_t attempt);
  virtual void toggleHostMode(bool on);
  // Worker thread: whether a tripod head on the device answers (its battery is read).
  virtual bool tripodHeadAnswers();
  // Worker thread: what the device sees on its USB port (device command 0xD7); none when the exchange fails.
  virtual std::optional<std::string> usbPortReport();
  // Worker thread: whether a model name belongs to a camera that some vendor module knows.
  virtual bool isKnownModel(const std::string& model);
  // Closes the device link (and stops a session's event thread started on it): what a stopped reconnection
  // attempt opened after all is let go.
  virtual void closeLink();
};
using ScopedConnectionSession = platform::Seam<ConnectionSession>::Scoped;

class ConnectionViewController : public platform::ViewController {
  Q_OBJECT

 public:
  explicit ConnectionViewController(platform::Window* parentWindow);
  ~ConnectionViewController() override;

  // Actions.
  void connectAction();
  void settingsAction();
  // One automatic reconnection attempt (timed by the view).
  void reconnect();
  // The Stop button beside "Reconnecting…": no further automatic attempt, and an attempt already dialling is given
  // up (a link it has opened is closed; no session starts).
  void stopReconnectAction();

  // The state machine for one posted status.
  void connectionStatusChanged(int32_t status);
  // The tripod-only offer: YES when the user takes "Use Tripod".
  bool shouldShowTripodOnlyControls();
  void showTripodControls();
  void sessionStartedNotification();
  void connectionStatusChangedNotification(const platform::Notification& notification);
  void windowDidBecomeKey();
  void refreshMenu();

  // State, for the window's owner and tests.
  int32_t currentConnectionStatus() const { return mCurrentConnectionStatus; }
  bool runsAutoReconnect() const { return mRunAutoReconnect; }
  bool checksCameraStatus() const { return mCheckingCameraStatus; }
  bool isReconnectPending() const { return mReconnectTimer.isValid(); }
  // Automatic attempts made since the link was lost (0 once a session has started again).
  int reconnectAttempts() const { return mReconnectAttempts; }
  // The camera, tether-only or tripod window the view opened last (null once it has gone).
  DocumentWindowController* sessionWindowController() const { return mSessionWindow; }

  // Outlets.
  SYFlatButton* oConnectButton = nullptr;
  SYFlatButton* oSettingsButton = nullptr;
  QCheckBox* oTransferOnlyCheckButton = nullptr;
  QLabel* oHintLabel = nullptr;
  QLabel* oReconnectStatusLabel = nullptr;
  QPushButton* oStopReconnectButton = nullptr;
  platform::ImageView* oDeviceImageView = nullptr;
  QPointer<platform::Window> oParentWindow;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear() override;

 private:
  enum class MissingCameraAnswer { OfferTripod, KnownModel, NotConnected };
  void cameraMissing(bool checkingCamera);
  void missingCameraAnswered(MissingCameraAnswer answer, bool eligible);
  void showMessage(const std::string& message, const std::string& help, bool reconnectEligible,
                   bool saidBySession = false);
  void enterState(int32_t state);
  // The next automatic attempt, after a wait that grows with the attempts made; one at a time.
  void scheduleReconnect();
  // Ends the automatic reconnection (a session started, Connect or Stop pressed, the setting turned off).
  void endAutoReconnect();
  // The time in which failures go by themselves: from the lost link the view reports while it reconnects by itself,
  // to the new session's first look (its window open a while, and the session's start-up work over), or to the end
  // of the reconnection without a session (Connect or Stop pressed, the setting turned off, an error that stays).
  void beginReconnectionSpan();
  void awaitFirstLook();
  void endReconnectionSpan();
  // "Reconnecting… (attempt N)" with the count of pictures not saved yet, and Stop, while automatic reconnection
  // runs; otherwise the hint to join the device's network and press Connect.
  void refreshReconnectStatus();
  // A new attempt: numbered, and under way until a status ends it.
  void beginAttempt();

  int32_t mCurrentConnectionStatus;
  bool mRunAutoReconnect = false;
  bool mCheckingCameraStatus = false;
  platform::Timer mReconnectTimer;
  int mReconnectAttempts = 0;
  // While the span above is this view's: the first look it waits for, and how long it has waited.
  bool mReconnectionSpan = false;
  platform::Timer mFirstLookTimer;
  double mFirstLookWaited = 0;
  // The number of the present connection attempt (Connect or an automatic one); 0 once Stop was pressed.
  uint64_t mAttempt = 0;
  // The present attempt is on its way (dialled, and no status has ended it yet).
  bool mAttemptDialling = false;
  // Counts the statuses and Connect presses: an answer worked out on a worker for an older one is dropped.
  uint64_t mGeneration = 0;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  QPointer<DocumentWindowController> mSessionWindow;
  // The pictures not saved yet (of every camera), said on the reconnection's line.
  size_t mPicturesNotSaved = 0;
  std::unique_ptr<pictures_not_saved::Watcher> mNotSavedWatcher;
  std::vector<platform::ObserverToken> mObservers;
};

// The main window, whose content is the connection view.
class ConnectionWindowController : public DocumentWindowController {
  Q_OBJECT

 public:
  ConnectionWindowController();
  ConnectionViewController* connectionViewController() const;

 protected:
  void windowDidLoad() override;
};
