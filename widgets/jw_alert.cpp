#include "widgets/jw_alert.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QIcon>
#include <QShortcut>
#include <QStyleOption>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/event_keep_alive.h"
#include "platform/ui/modal_session.h"
#include "platform/ui/presenter.h"
#include "platform/ui/time_source.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "platform/ui/window_placement.h"
#include "platform/ui/window_stacking.h"
#include "ui_JW_Alert.h"
#include "widgets/alert_icons.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

using platform::Color;
using platform::Font;
using platform::FontWeight;

namespace {

constexpr double kHelpWidth = 260;

QPixmap pixmapOf(const platform::Image& image, QSize size, double ratio) {
  platform::Image scaled = platform::Image::withSize({double(size.width()), double(size.height())},
                                                     [image](platform::Canvas& c, const platform::Rect& r) {
                                                       c.drawImage(image, r);
                                                       return true;
                                                     });
  return QPixmap::fromImage(scaled.render(ratio));
}

// The icons as the image views show them, by what was drawn and at which size and scale. Drawing an icon anew
// for every alert took a third of a millisecond of the main thread while the alert opened, often while a worker
// that had just started needed the processor. The application's icon is told apart by its window icon, which may
// be set at any time. Main thread only.
QPixmap cachedPixmapOf(const QString& name, qint64 iconKey, const std::function<platform::Image()>& image, QSize size,
                       double ratio) {
  struct Made {
    QString name;
    qint64 iconKey;
    QSize size;
    double ratio;
    QPixmap pixmap;
  };
  static std::vector<Made> made;
  for (const Made& m : made)
    if (m.name == name && m.iconKey == iconKey && m.size == size && m.ratio == ratio) return m.pixmap;
  QPixmap pixmap = pixmapOf(image(), size, ratio);
  // Three styles and the application's icon at one or two scales: a handful, unless the icon keeps changing.
  if (made.size() >= 16) made.erase(made.begin());
  made.push_back({name, iconKey, size, ratio, pixmap});
  return pixmap;
}

QFont qtFont(const Font& f) { return f.qfont(); }

}  // namespace

// --- the root view ---

void JW_AlertView::okAction() {
  if (alert) alert->okAction(sender());
}
void JW_AlertView::cancelAction() {
  if (alert) alert->cancelAction(sender());
}
void JW_AlertView::thirdAction() {
  if (alert) alert->thirdAction(sender());
}
void JW_AlertView::helpAction() {
  if (alert) alert->helpAction(sender());
}

void JW_AlertView::paintEvent(QPaintEvent*) {
  // Lets the style sheet paint the background of this custom widget.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// --- construction ---

std::shared_ptr<JW_Alert> JW_Alert::jwAlertWithStyle(std::uint64_t style) {
  auto alert = initWithWindowNibName(QStringLiteral("JW_Alert"), style);
  alert->setStyle(style);
  return alert;
}

std::shared_ptr<JW_Alert> JW_Alert::initWithWindowNibName(const QString& windowNibName, std::uint64_t alertStyle) {
  // Widgets live and die on the main thread: when a worker lets the last reference go, the alert is deleted
  // there.
  return std::shared_ptr<JW_Alert>(new JW_Alert(windowNibName, alertStyle), [](JW_Alert* a) {
    if (platform::isMainThread() || !QCoreApplication::instance()) {
      delete a;
    } else {
      platform::mainQueue().async([a] { delete a; });
    }
  });
}

JW_Alert::JW_Alert(const QString& windowNibName, std::uint64_t alertStyle)
    : platform::WindowController(windowNibName), mAlertStyle(alertStyle) {}

JW_Alert::~JW_Alert() { delete oHelpPopover; }

platform::Window* JW_Alert::makeWindow() {
  auto* window = new platform::Window(false);
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* view = new JW_AlertView();
  view->alert = this;
  Ui::JW_Alert ui;
  ui.setupUi(view);
  oOkButton = ui.oOkButton;
  oCancelButton = ui.oCancelButton;
  oThirdButton = ui.oThirdButton;
  oHelpButton = ui.oHelpButton;
  oTitleTextField = ui.oTitleTextField;
  oInformationTextField = ui.oInformationTextField;
  oCheckButton = ui.oCheckButton;
  oImageView = ui.oImageView;
  oLogoImageView = ui.oLogoImageView;
  oHelpTextField = ui.oHelpTextField;
  oProgressIndicator = ui.oProgressIndicator;
  for (SYFlatButton* b : {oOkButton, oCancelButton, oThirdButton, oHelpButton}) b->awakeFromNib();
  // The help text lives in a popover of its own, not in the window.
  helpContentView_ = ui.oHelpContentView;
  ui.mainLayout->removeWidget(helpContentView_);
  helpContentView_->setParent(nullptr);
  helpContentView_->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; }"));  // out of the window's sheet
  helpContentView_->resize(int(kHelpWidth), 60);
  window->setContentView(view);
  window->resize(view->size());
  window->setCloseRequestHandler([this] { return closeRequested(); });
  // Return and Enter press the default (first) button, as in every dialog; Escape answers as the close box does.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
    QObject::connect(new QShortcut(key, window), &QShortcut::activated, this, [this] { defaultButtonKey(); });
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, this,
                   [this] { escapeKey(); });
  window->setHasShadow(true);
  // A window of the program that opens after it (a new session's camera window) never covers it.
  platform::keepAboveProgramWindows(window);
  return window;
}

void JW_Alert::windowDidLoad() {
  window()->setWindowTitle(mTitleText);
  oTitleTextField->setText(mTitleText);
  oTitleTextField->setTextInteractionFlags(Qt::NoTextInteraction);
  oTitleTextField->setFont(qtFont(Font::systemFont(15, FontWeight::Bold)));
  oInformationTextField->setText(mInformationText);
  oInformationTextField->setTextInteractionFlags(Qt::NoTextInteraction);
  oInformationTextField->setFont(qtFont(Font::systemFont(13)));
  oCheckButton->setHidden(mIsCheckBoxHidden);

  oOkButton->setTitle(mOkButtonText);
  oOkButton->setTitleNormalColor(Color::whiteColor());
  oOkButton->setFont(Font::systemFont(13, FontWeight::Semibold));
  oCancelButton->setFont(Font::systemFont(13, FontWeight::Semibold));
  oThirdButton->setFont(Font::systemFont(13, FontWeight::Semibold));
  oHelpButton->setFont(Font::systemFont(14, FontWeight::Bold));
  oHelpTextField->setFont(qtFont(Font::systemFont(12, FontWeight::Semibold)));

  oCancelButton->setHidden(mCancelButtonText.isEmpty());
  oCancelButton->setTitle(mCancelButtonText);
  oThirdButton->setHidden(mThirdButtonText.isEmpty());
  oThirdButton->setTitle(mThirdButtonText);
  oHelpButton->setHidden(mHelpText.isEmpty());

  oProgressIndicator->setHidden(!mShowProgressIndicator);
  oProgressIndicator->setRange(0, 0);  // indeterminate and running

  oHelpPopover = new SFBPopover(helpContentView_);
  oHelpPopover->setPosition(SFBPopoverPositionTop);
  oHelpPopover->setBorderColor(Color::white(1.0, 0.15));
  oHelpPopover->setBorderWidth(1);
  oHelpPopover->setDistance(4);
  oHelpPopover->setBackgroundColor(Color::white(0.08, 0.95));

  setStyle(mAlertStyle);
  window()->contentView()->adjustSize();
  window()->resize(window()->contentView()->sizeHint().expandedTo(window()->contentView()->minimumSize()));
}

// --- configuration ---

void JW_Alert::setTitleText(const std::optional<QString>& text) {
  if (!text) return;
  mTitleText = *text;
  if (isWindowLoaded()) {
    window()->setWindowTitle(mTitleText);
    oTitleTextField->setText(mTitleText);
  }
}

void JW_Alert::setInformationText(const std::optional<QString>& text) {
  if (!text) return;
  mInformationText = *text;
  if (!isWindowLoaded()) return;
  oInformationTextField->setText(mInformationText);
  // A longer text set while the window is up (a progress, a message said instead) is read whole, not cut off at the
  // height the earlier text needed.
  window()->contentView()->adjustSize();
  window()->resize(window()->contentView()->sizeHint().expandedTo(window()->contentView()->minimumSize()));
}

void JW_Alert::setOkButtonText(const QString& text, ActionHandler handler) {
  mOkButtonText = text;
  mOkHandler = std::move(handler);
}

void JW_Alert::setCancelButtonText(const QString& text, ActionHandler handler) {
  mCancelButtonText = text;
  mCancelHandler = std::move(handler);
}

void JW_Alert::setThirdButtonText(const QString& text, ActionHandler handler) {
  mThirdButtonText = text;
  mThirdHandler = std::move(handler);
}

void JW_Alert::setHelpText(const QString& text) { mHelpText = text; }

void JW_Alert::setShowProgressIndicator(bool show) {
  mShowProgressIndicator = show;
  if (isWindowLoaded()) oProgressIndicator->setHidden(!show);
}

void JW_Alert::setStyle(std::uint64_t style) {
  mAlertStyle = style;
  if (!oImageView) return;  // not loaded yet: loading applies it
  const double ratio = oImageView->devicePixelRatioF();
  const QString icon = alertIconNameForStyle(style);
  oImageView->setPixmap(cachedPixmapOf(icon, 0, [&icon] { return alertIconNamed(icon); }, oImageView->minimumSize(), ratio));
  oLogoImageView->setPixmap(cachedPixmapOf(QStringLiteral("application"), QGuiApplication::windowIcon().cacheKey(),
                                           applicationIconImage, oLogoImageView->minimumSize(), ratio));
}

void JW_Alert::setCheckBoxHidden(bool hidden) {
  mIsCheckBoxHidden = hidden;
  if (isWindowLoaded()) oCheckButton->setHidden(hidden);
}

void JW_Alert::setCancelHidden(bool hidden) {
  window();
  oCancelButton->setHidden(hidden);
}

QProgressBar* JW_Alert::progressIndicator() {
  window();
  return oProgressIndicator;
}

void JW_Alert::setProgress(double value, const QString& progressLabelText) {
  window();
  oProgressIndicator->setRange(0, 100);
  oProgressIndicator->setValue(int(value));
  setInformationText(progressLabelText);
}

// --- showing ---

void JW_Alert::placeOverFrontWindow() { platform::placeOverFrontWindow(window()); }

void JW_Alert::show() {
  mIsModal = true;
  platform::Window* w = window();
  auto keep = shared_from_this();  // alive until the session is over
  placeOverFrontWindow();
  platform::currentPresenter().runModal(*w);
}

void JW_Alert::showNonModal(bool takeKeyboard) {
  mIsModal = false;
  platform::Window* w = window();
  w->setAttribute(Qt::WA_ShowWithoutActivating, !takeKeyboard);
  w->setWindowFlag(Qt::WindowDoesNotAcceptFocus, !takeKeyboard);
  placeOverFrontWindow();
  platform::currentPresenter().present(*w, takeKeyboard);
}

bool JW_Alert::closeRequested() {
  // The answer may let go of the last hold on the alert, and so of this window, while its close event is still being
  // delivered: the alert stays until that is over.
  platform::keepAliveThroughEvent(shared_from_this());
  return answerDismissal();
}

bool JW_Alert::answerDismissal() {
  // Closing answers like the second button; an alert with one button answers with it; otherwise the user must
  // choose a button, and the request is refused. Either way a waiting session or worker is not left hanging.
  if (!oCancelButton->isHidden()) {
    cancelAction(window());
    return true;
  }
  if (oThirdButton->isHidden()) {
    okAction(window());
    return true;
  }
  return false;
}

void JW_Alert::defaultButtonKey() {
  if (!isWindowLoaded() || !window()->isVisible() || oOkButton->isHidden() || !oOkButton->isEnabled()) return;
  // The answer may let go of the last hold on the alert while the key's shortcut, its window's, is still delivering.
  platform::keepAliveThroughEvent(shared_from_this());
  okAction(oOkButton);
}

void JW_Alert::escapeKey() {
  if (!isWindowLoaded() || !window()->isVisible()) return;
  // The help popover open: Escape is for it.
  if (oHelpPopover && oHelpPopover->isVisible()) {
    oHelpPopover->closePopover();
    return;
  }
  platform::keepAliveThroughEvent(shared_from_this());  // as for Return
  answerDismissal();
}

void JW_Alert::showAndDismiss(double seconds) {
  dismissAfter(seconds);
  showNonModal();
}

void JW_Alert::dismissAfter(double seconds) {
  const std::uint64_t dismissal = ++mDismissals;
  auto keep = shared_from_this();
  platform::currentTimeSource()->schedule(seconds, [keep, dismissal] {
    if (keep->mDismissals != dismissal) return;
    if (keep->isWindowLoaded() && keep->window()->isVisible()) platform::currentPresenter().dismiss(*keep->window());
  });
}

namespace {

struct HandedOverAlert {
  std::shared_ptr<JW_Alert> alert;
  std::function<void()> closed;
};

// Alerts handed over to be shown outside the main queue's blocks, in the order they came (main thread only).
std::deque<HandedOverAlert>& handedOverAlerts() {
  static std::deque<HandedOverAlert> alerts;
  return alerts;
}

bool& showingHandedOverAlerts() {
  static bool showing = false;
  return showing;
}

// From an event of its own: each alert in turn, the next once the one before has closed, as the blocks they came
// from would have shown them; a second message never opens over the first one's session.
void showHandedOverAlerts() {
  if (showingHandedOverAlerts()) return;
  showingHandedOverAlerts() = true;
  while (!handedOverAlerts().empty()) {
    HandedOverAlert next = std::move(handedOverAlerts().front());
    handedOverAlerts().pop_front();
    next.alert->show();
    if (next.closed) next.closed();
  }
  showingHandedOverAlerts() = false;
}

void handOverAlert(HandedOverAlert alert) {
  handedOverAlerts().push_back(std::move(alert));
  QTimer::singleShot(0, QCoreApplication::instance(), [] { showHandedOverAlerts(); });
}

}  // namespace

void JW_Alert::showOutsideQueueBlocks(std::function<void()> closed) {
  auto keep = shared_from_this();
  if (!platform::isMainThread()) {
    platform::runOnMainThread([keep, closed = std::move(closed)]() mutable { handOverAlert({keep, std::move(closed)}); });
    return;
  }
  if (platform::isRunningMainQueueBlock()) {
    handOverAlert({keep, std::move(closed)});
    return;
  }
  show();
  if (closed) closed();
}

std::int64_t JW_Alert::blockingShow() {
  if (platform::isMainThread()) return kBlockingOnMainThread;
  auto keep = shared_from_this();
  // Not from a main-queue block: a modal session inside one holds every later block (a new picture's download
  // among them) until the answer. From an event of its own on the main thread, the session's loop runs them; and
  // not inside the hand-over itself, whose other calls (a timer's start, the end of a session) must not wait for it.
  platform::runOnMainThread([keep] { QTimer::singleShot(0, keep.get(), [keep] { keep->show(); }); });
  return waitForButton();
}

std::int64_t JW_Alert::waitForButton() {
  mSemaphore.wait();
  return mResponse;
}

void JW_Alert::close() {
  if (isWindowLoaded()) {
    if (oHelpPopover && oHelpPopover->isVisible()) {
      oHelpPopover->setAnimates(false);
      oHelpPopover->closePopover();
    }
    platform::WindowController::close();
  }
  // Its own session, wherever it lies: one that a later alert stands over returns once that one has.
  if (mIsModal && isWindowLoaded()) platform::stopModalForWindow(window(), 0);
}

// --- buttons ---

void JW_Alert::finishButton(std::int64_t response, const ActionHandler& handler, QObject* sender, bool stopsModal) {
  auto keep = shared_from_this();  // a block may let the alert go
  mResponse = response;
  if (handler) handler(sender);
  close();
  if (stopsModal && mIsModal) platform::stopModalForWindow(window(), 0);
  mSemaphore.signal();
}

void JW_Alert::okAction(QObject* sender) { finishButton(kOkResponse, mOkHandler, sender, false); }
void JW_Alert::cancelAction(QObject* sender) { finishButton(kCancelResponse, mCancelHandler, sender, true); }
void JW_Alert::thirdAction(QObject* sender) { finishButton(kThirdResponse, mThirdHandler, sender, true); }

void JW_Alert::helpAction(QObject*) {
  if (mHelpText.isEmpty()) return;
  if (oHelpPopover->isVisible()) {
    oHelpPopover->closePopover();
    return;
  }
  oHelpTextField->setText(mHelpText);
  oHelpTextField->setFixedWidth(int(kHelpWidth) - 24);
  helpContentView_->adjustSize();
  const QSize size(int(kHelpWidth), helpContentView_->sizeHint().height());
  helpContentView_->resize(size);
  oHelpPopover->popoverWindow()->setContentSize({double(size.width()), double(size.height())});
  oHelpPopover->popoverWindow()->popoverWindowFrame()->placeContentView(
      helpContentView_, oHelpPopover->popoverWindow()->contentRectForFrameRect(
                            {{0, 0}, oHelpPopover->popoverWindow()->frame().size}));
  // Above the help button, its arrow on the middle of the button's top edge.
  const platform::Rect b = platform::boundsOf(oHelpButton);
  const platform::Point top = platform::convertPoint({b.midX(), b.maxY()}, oHelpButton, nullptr);
  oHelpPopover->displayPopoverInWindow(window(), top);
}
