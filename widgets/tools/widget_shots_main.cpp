// vorlaxent-widget-shots <folder>: renders each widget of the kit into PNG files in the folder, so that a
// reviewer can look at them. Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise; time is
// advanced by hand so that animations are caught where wanted.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/graphics/canvas.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/presenter.h"
#include "platform/ui/testing/manual_time_source.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "platform/ui/window_shadow.h"
#include "widgets/adjustable_font_size_text_field.h"
#include "widgets/bezier_path_quartz_utilities.h"
#include "widgets/color_view.h"
#include "widgets/i_carousel.h"
#include "widgets/it_switch.h"
#include "widgets/jw_alert.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"
#include "widgets/toggle_button.h"
#include "widgets/text_color_button.h"
#include "widgets/yrk_spinning_progress_indicator.h"

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// The manual clock every shot advances by hand; main creates it and installs it as the time source
// before any shoot function runs, so animations move only when a shot calls advance or
// advanceInSteps.
std::shared_ptr<platform::testing::ManualTimeSource> gClock;
// The folder named by the first argument; main creates it before the first shot, and save joins
// each shot's name onto it.
QDir gOut;
// Counts the PNGs that were written; main exits with 1 when it is still zero, while a single
// failed write only prints a message and the run goes on.
int gWritten = 0;

// Writes img as NAME.png in gOut and prints the path on stdout, so the list of files written can
// be read from the output; a failure goes to stderr and does not stop later shots.
void save(const QImage& img, const QString& name) {
  const QString path = gOut.filePath(name + QStringLiteral(".png"));
  if (img.save(path)) {
    ++gWritten;
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  }
}

// A top-level panel of w by h in the given window colour with light text; the background is filled
// automatically, so a grab shows the colour rather than transparency. The caller owns the panel
// and deletes it, which also deletes the children built on it.
QWidget* darkPanel(int w, int h, QColor colour = QColor(28, 28, 30)) {
  auto* panel = new QWidget();
  panel->resize(w, h);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, colour);
  pal.setColor(QPalette::WindowText, QColor(229, 229, 234));
  panel->setPalette(pal);
  panel->setAutoFillBackground(true);
  return panel;
}

// A window-sized grab of a top-level widget and the child windows lying over it.
QImage grabWithChildren(QWidget* window) {
  // Premultiplied ARGB, so that the child windows can be painted over the grab with a QPainter.
  QImage img = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  // Children are painted in the order childWindowsOf gives them, so a later one covers an earlier
  // one where they overlap.
  for (platform::Window* child : platform::childWindowsOf(window)) {
    if (!child->isVisible()) continue;
    // The opacity is set once per child and so applies both to its shadow and to the window drawn
    // after it.
    p.setOpacity(child->alphaValue());
    // Its shadow first, as the screen shows it behind the window.
    if (QWidget* shadow = child->shadowWindow(); shadow && shadow->isVisible()) {
      // Positions are taken relative to the top-level window: a shadow at screen (150, 130) over a
      // window at (100, 100) lands at (50, 30) in the image.
      p.drawImage(shadow->geometry().topLeft() - window->geometry().topLeft(), shadow->grab().toImage());
    }
    p.drawImage(child->geometry().topLeft() - window->geometry().topLeft(), child->grab().toImage());
  }
  return img;
}

// A black camera body with a cut-out lens ring, drawn at size by size; every measure is a share of
// the side, so a 22-point glyph has a body 19.36 wide and an 8.8-wide bar below it.
Image cameraGlyph(double size) {
  return Image::withSize({size, size}, [](platform::Canvas& c, const Rect& r) {
    const double s = r.width();
    c.setFillColor(Color::blackColor());
    c.fillPath(platform::Path::roundedRect({s * 0.06, s * 0.18, s * 0.88, s * 0.58}, s * 0.1, s * 0.1));
    c.fillRect({s * 0.34, s * 0.72, s * 0.32, s * 0.12});
    // Clear erases what is already drawn, opening a transparent hole; switching back to Normal
    // before the smaller disc paints it black again inside that hole, leaving a transparent ring
    // around the lens.
    c.setBlendMode(platform::BlendMode::Clear);
    c.fillEllipse({s * 0.32, s * 0.26, s * 0.36, s * 0.36});
    c.setBlendMode(platform::BlendMode::Normal);
    c.fillEllipse({s * 0.4, s * 0.34, s * 0.2, s * 0.2});
    return true;
  });
}

// A video-camera glyph: a rounded body and a triangle; when on is false, a round-capped diagonal
// stroke is drawn across it from corner to corner.
Image liveGlyph(double size, bool on) {
  return Image::withSize({size, size}, [on](platform::Canvas& c, const Rect& r) {
    const double s = r.width();
    c.setFillColor(Color::blackColor());
    c.fillPath(platform::Path::roundedRect({s * 0.08, s * 0.25, s * 0.6, s * 0.5}, s * 0.08, s * 0.08));
    platform::Path tri;
    tri.moveTo({s * 0.7, s * 0.5});
    tri.lineTo({s * 0.95, s * 0.7});
    tri.lineTo({s * 0.95, s * 0.3});
    tri.close();
    c.fillPath(tri);
    if (!on) {
      c.setStrokeColor(Color::blackColor());
      c.setLineWidth(s * 0.08);
      c.setLineCap(platform::LineCap::Round);
      c.strokeLine({s * 0.1, s * 0.1}, {s * 0.9, s * 0.9});
    }
    return true;
  });
}

// Builds a flat button on parent with the shared dark look: grey border and background normally,
// an orange background with black title and image when highlighted.
SYFlatButton* styledButton(QWidget* parent, Rect frame, const QString& title) {
  auto* b = new SYFlatButton(frame, parent);
  b->setCornerRadius(6);
  b->setBorderWidth(1);
  b->setBorderNormalColor(Color::white(0.39));
  b->setBorderHighlightColor(Color::white(0.56));
  b->setBackgroundNormalColor(Color::white(0.17));
  b->setBackgroundHighlightColor(Color::rgb(1.0, 0.62, 0.04));
  b->setTitleNormalColor(Color::white(0.9));
  b->setTitleHighlightColor(Color::blackColor());
  b->setImageNormalColor(Color::white(0.9));
  b->setImageHighlightColor(Color::blackColor());
  b->setFont(Font::named(QStringLiteral("AvenirNext-Medium"), 14));
  b->setTitle(title);
  b->setOnAnimateDuration(0.1);
  b->setOffAnimateDuration(0.25);
  return b;
}

// One panel with six flat buttons in two rows and four toggle buttons above them, grabbed once
// after the clock has moved on.
void shootButtons() {
  QWidget* panel = darkPanel(520, 250);
  auto* caption = new QLabel(QStringLiteral("SYFlatButton / ToggleButton"), panel);
  caption->move(16, 10);
  styledButton(panel, {20, 170, 120, 36}, QStringLiteral("Capture"));
  SYFlatButton* on = styledButton(panel, {160, 170, 120, 36}, QStringLiteral("Pressed"));
  // State 1 shows the highlighted look, beside the normal Capture button.
  on->setState(1);
  SYFlatButton* withImage = styledButton(panel, {300, 170, 200, 36}, QStringLiteral("Live View"));
  withImage->setImage(cameraGlyph(22));
  withImage->setImagePosition(NSImageLeft);
  withImage->setSpacing(4);
  SYFlatButton* disabled = styledButton(panel, {20, 110, 120, 36}, QStringLiteral("Disabled"));
  disabled->setEnabled(false);
  // The title is wider than the 120-point button, so the shot shows how the button treats a title
  // that does not fit.
  SYFlatButton* shrunk = styledButton(panel, {160, 110, 120, 36}, QStringLiteral("A much too long title"));
  (void)shrunk;
  SYFlatButton* red = styledButton(panel, {300, 110, 200, 36}, QStringLiteral("Cancel"));
  red->setBorderWidth(0);
  red->setCornerRadius(4);
  red->setBackgroundNormalColor(Color::rgb(0.8, 0, 0));
  red->setBackgroundHighlightColor(Color::rgb(1, 0, 0));
  red->setTitleNormalColor(Color::whiteColor());
  red->setTitleHighlightColor(Color::whiteColor());
  red->setFont(Font::named(QStringLiteral("AvenirNext-Medium"), 16));
  // Three square toggles at x = 20, 90 and 160: the first left off, the second turned on, the
  // third disabled.
  for (int i = 0; i < 3; ++i) {
    auto* t = new ToggleButton(Rect{20.0 + i * 70, 24, 54, 54}, panel);
    t->setImagePosition(NSImageOnly);
    t->setCornerRadius(10);
    t->setOnImage(liveGlyph(30, true), liveGlyph(30, false));
    gClock->advance(0.2);
    if (i == 1) t->setState(1);
    if (i == 2) t->setEnabled(false);
  }
  auto* circle = new ToggleButton(Rect{240, 24, 54, 54}, panel);
  circle->setImagePosition(NSImageOnly);
  // A radius of 27 is half the 54-point side, which makes this toggle a circle.
  circle->setCornerRadius(27);
  circle->setOnImage(cameraGlyph(28), cameraGlyph(28));
  gClock->advance(0.2);
  circle->setState(1);
  panel->show();
  // A second of clock time lets the state changes made above play out before the grab.
  gClock->advance(1);
  // A plain grab of the panel is enough here, since every control is a child widget rather than a
  // window of its own.
  save(panel->grab().toImage(), QStringLiteral("flat_buttons"));
  delete panel;
}

// Three white indicators side by side: one spinning, one never started, and one with a value of
// 62.
void shootSpinner() {
  QWidget* panel = darkPanel(300, 120, QColor(40, 40, 40));
  auto* spinning = new YRKSpinningProgressIndicator(Rect{20, 20, 80, 80}, panel);
  spinning->setColor(Color::whiteColor());
  spinning->setUsesThreadedAnimation(false);
  auto* stopped = new YRKSpinningProgressIndicator(Rect{110, 20, 80, 80}, panel);
  stopped->setColor(Color::whiteColor());
  auto* pie = new YRKSpinningProgressIndicator(Rect{200, 20, 80, 80}, panel);
  pie->setColor(Color::whiteColor());
  pie->setDoubleValue(62);
  panel->show();
  spinning->startAnimation();
  // 0.45 s of clock time, written as nine steps of 0.05, so the spinning indicator is caught
  // part-way round rather than at its start.
  gClock->advance(0.05 * 9);
  save(panel->grab().toImage(), QStringLiteral("spinner"));
  // The animation is stopped and the clock moved on before the panel is deleted.
  spinning->stopAnimation();
  gClock->advance(1);
  delete panel;
}

// Each entry builds one alert: its style, title, text and the texts of its three buttons; an empty
// help string skips the help shot.
void shootAlerts() {
  struct Shot {
    const char* name;
    std::uint64_t style;
    const char* title;
    const char* text;
    const char* ok;
    const char* cancel;
    const char* third;
    const char* help;
  };
  const Shot shots[] = {
      {"alert_warning", 0, "Warning", "The card in the camera is almost full. Only 12 shots remain.", "OK", "", "", ""},
      {"alert_info", 1, "Vorlaxent Sharing Detected",
       "The Vorlaxent is currently configured to automatically transfer or print images. Do you want to cancel "
       "this transfer/printing?",
       "Keep Sharing", "Cancel Sharing", "", ""},
      // A message shown without waiting with two more waiting their turn behind it.
      {"alert_error_waiting", 2, "Error",
       "Pictures could not be saved in \u201C/home/photographer/Pictures\u201D: the disk is full. The pictures not "
       "saved will be fetched once the folder takes files again.",
       "Next (2)", "", "", ""},
      {"alert_error", 2, "Error", "Connection failure.", "Retry", "Cancel", "Disconnect",
       "Check that the camera is switched on, that its cable is plugged in, and that the Vorlaxent is in reach."},
  };
  for (const Shot& s : shots) {
    auto alert = JW_Alert::jwAlertWithStyle(s.style);
    alert->setTitleText(QString::fromUtf8(s.title));
    alert->setInformationText(QString::fromUtf8(s.text));
    alert->setOkButtonText(QString::fromUtf8(s.ok), {});
    alert->setCancelButtonText(QString::fromUtf8(s.cancel), {});
    alert->setThirdButtonText(QString::fromUtf8(s.third), {});
    alert->setHelpText(QString::fromUtf8(s.help));
    // Shown without a modal loop, so this function keeps control and can advance the clock and
    // grab the window.
    alert->showNonModal();
    gClock->advance(1);
    save(alert->window()->grab().toImage(), QString::fromLatin1(s.name));
    // Only an alert with help text gets the second, _help shot.
    if (*s.help) {
      // helpAction is called with no sender, as the help button would call it; the popover it
      // opens is then read from oHelpPopover.
      alert->helpAction(nullptr);
      gClock->advance(1);
      // The alert and its help popover above the help button, on a dark desktop.
      platform::Window* w = alert->window();
      SFBPopoverWindow* pw = alert->oHelpPopover->popoverWindow();
      // The union of the alert and its popover, grown by 12 on each side: a union of 400 by 260
      // becomes a 424 by 284 image.
      const QRect all = w->geometry().united(pw->geometry()).adjusted(-12, -12, 12, 12);
      QImage img(all.size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(QColor(58, 58, 60));
      QPainter p(&img);
      // Both windows are placed relative to the union's top-left, so their positions on screen are
      // kept.
      p.drawImage(w->geometry().topLeft() - all.topLeft(), w->grab().toImage());
      p.drawImage(pw->geometry().topLeft() - all.topLeft(), pw->grab().toImage());
      // The painter is ended before save so that every drawing is in the image when it is written.
      p.end();
      save(img, QString::fromLatin1(s.name) + QStringLiteral("_help"));
    }
    // okAction is called with no sender, as a click on the first button would, before the next
    // alert is built.
    alert->okAction(nullptr);
  }
}

// A QLabel showing a diagonal gradient with lines at the thirds, owned by the caller.
QWidget* photoLikeContent(int w, int h) {
  // Something to lay an overlay over: a dim gradient "live view" with a grid.
  auto* content = new QLabel();
  QImage bg(w, h, QImage::Format_ARGB32_Premultiplied);
  {
    platform::Canvas c(bg);
    // The gradient runs from one corner to the opposite one, and both flags extend its end colours
    // past the two points.
    c.drawLinearGradient(platform::Gradient(Color::rgb(0.16, 0.22, 0.3), Color::rgb(0.45, 0.38, 0.3)), {0, 0},
                         {double(w), double(h)}, platform::kGradientDrawsBeforeStart | platform::kGradientDrawsAfterEnd);
    c.setStrokeColor(Color::white(1, 0.25));
    c.setLineWidth(1);
    // i takes 1 and 2, so for a width of 560 the vertical lines fall at 186.67 and 373.33.
    for (int i = 1; i < 3; ++i) {
      c.strokeLine({w * i / 3.0, 0}, {w * i / 3.0, double(h)});
      c.strokeLine({0, h * i / 3.0}, {double(w), h * i / 3.0});
    }
  }
  content->setPixmap(QPixmap::fromImage(bg));
  content->resize(w, h);
  return content;
}

// A window whose content is the dim "live view", on the screen.
std::unique_ptr<platform::Window> liveViewWindow(int w, int h, QWidget** content) {
  // A window of w by h at (100, 100) that shows the live view; the content widget is handed back
  // through content so that overlays can be added to it.
  auto window = std::make_unique<platform::Window>();
  window->setFrame({100, 100, double(w), double(h)});
  *content = photoLikeContent(w, h);
  window->setContentView(*content);
  window->orderFront();
  return window;
}

// Two live-view windows in turn, each destroyed at the end of its block; the first shows an
// indeterminate HUD, the second one HUD shot in two modes.
void shootHud() {
  QWidget* content = nullptr;
  {
    auto window = liveViewWindow(560, 380, &content);
    MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(content, true);
    hud->setLabelText(QStringLiteral("Connecting to camera"));
    hud->setDetailsLabelText(QStringLiteral("Camera on 192.168.1.20"));
    // 0.35 s of clock time, written as seven steps of 0.05, before the grab.
    gClock->advance(0.05 * 7);
    save(window->grab().toImage(), QStringLiteral("hud_indeterminate"));
    // The HUD is hidden before its window goes out of scope.
    hud->hide(false);
  }
  {
    auto window = liveViewWindow(560, 380, &content);
    MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(content, false);
    hud->setMode(MBProgressHUDModeDeterminateHorizontalBar);
    hud->setLabelText(QStringLiteral("64%"));
    hud->setProgress(0.64f);
    hud->setupButton(QStringLiteral("Cancel"), [] {});
    gClock->advance(1);
    save(window->grab().toImage(), QStringLiteral("hud_bar_with_button"));
    // The same HUD is switched to text mode with a dimmed background and grabbed again after
    // another second.
    hud->setMode(MBProgressHUDModeText);
    hud->setDimBackground(true);
    gClock->advance(1);
    save(window->grab().toImage(), QStringLiteral("hud_text_dimmed"));
    hud->hide(false);
  }
}

// Four popovers in turn, each anchored to the same point of one live-view window; the red mark in
// every image shows that point.
void shootPopovers() {
  QWidget* content = nullptr;
  auto window = liveViewWindow(640, 420, &content);
  platform::Window& parent = *window;
  struct Shot {
    unsigned long position;
    const char* name;
  };
  for (const Shot& s : {Shot{SFBPopoverPositionBottom, "popover_below"}, Shot{SFBPopoverPositionTopLeft, "popover_above_left"},
                        Shot{SFBPopoverPositionBottomLeft, "popover_below_left"}, Shot{SFBPopoverPositionRight, "popover_right"}}) {
    auto* panel = new QWidget();
    panel->resize(220, 120);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(QStringLiteral("Focus stacking\n12 shots, step 3"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    layout->addWidget(label);
    auto* go = new SYFlatButton();
    go->setMinimumSize(100, 30);
    go->setCornerRadius(5);
    go->setBackgroundNormalColor(Color::rgb(1.0, 0.62, 0.04));
    go->setTitleNormalColor(Color::blackColor());
    go->setFont(Font::named(QStringLiteral("AvenirNext-DemiBold"), 13));
    go->setTitle(QStringLiteral("Start"));
    layout->addWidget(go);
    // The popover lives on the stack for one pass of the loop and is closed before the next one
    // opens.
    SFBPopover popover(panel);
    popover.setPosition(s.position);
    popover.setBorderColor(Color::clear());
    popover.setBorderWidth(0);
    popover.setDistance(12);
    popover.setBackgroundColor(Color::blackColor().withAlpha(0.75));
    popover.setAnimates(true);
    // The anchor (320, 210) lies inside the 640 by 420 window.
    popover.displayPopoverInWindow(&parent, {320, 210});
    gClock->advance(1);
    // The popover is a window of its own, so it is painted over the parent's grab with
    // grabWithChildren.
    QImage img = grabWithChildren(&parent);
    QPainter p(&img);
    p.setPen(QPen(QColor(255, 60, 60), 2));
    // The anchor is given with y counted upward, so its y in the image is the window height minus
    // 210: 420 - 210 = 210.
    p.drawEllipse(QPointF(320, 420 - 210), 3, 3);  // the point the arrow points at
    p.end();
    save(img, QString::fromLatin1(s.name));
    popover.closePopover();
    // The clock moves on after closing so that the closing animation is over before the next
    // popover is shown.
    gClock->advance(1);
  }
}

// Switches off, on, pressed, disabled (off and on), a custom tint, and a large one.
void shootSwitches() {
  // The light panel, unlike the dark ones used elsewhere, sets the switches against a pale ground.
  QWidget* panel = darkPanel(420, 110, QColor(236, 236, 236));
  struct S {
    int x, y, w, h;
    bool on, enabled, pressed;
    bool customTint;
  };
  // Seven switches: off, on, pressed, disabled off, disabled on, on with a blue tint, and a larger
  // one that is on.
  const S specs[] = {{20, 20, 52, 30, false, true, false, false},  {90, 20, 52, 30, true, true, false, false},
                     {160, 20, 52, 30, false, true, true, false},  {230, 20, 52, 30, false, false, false, false},
                     {300, 20, 52, 30, true, false, false, false}, {20, 65, 52, 30, true, true, false, true},
                     {90, 60, 90, 40, true, true, false, false}};
  for (const S& s : specs) {
    auto* sw = new ITSwitch(panel);
    sw->setGeometry(s.x, s.y, s.w, s.h);
    if (s.customTint) sw->setTintColor(Color::rgb(0.2, 0.45, 0.95));
    sw->setChecked(s.on);
    sw->setEnabled(s.enabled);
    // Only a press is sent, through sendEvent so it is handled at once; no release follows, so the
    // switch is still held when grabbed.
    if (s.pressed) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), sw->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(sw, &press);
    }
  }
  panel->show();
  // One second of clock time before the grab.
  gClock->advance(1);
  save(panel->grab().toImage(), QStringLiteral("switches"));
  delete panel;
}

// Numbered cards, and the custom turn the pickers give (pi/8 about the vertical axis, then towards the viewer).
struct ShotCards : iCarouselDataSource, iCarouselDelegate {
  // Every carousel shows 15 cards, numbered 0 to 14.
  std::int64_t numberOfItemsInCarousel(iCarousel*) override { return 15; }
  // A reused QLabel keeps the size and font it was given when created; its colour and number are
  // set on every call, so a reused card shows its new index. The hue steps by 24 degrees: card 7
  // gets 168 and card 14 gets 336.
  QWidget* viewForItemAtIndex(iCarousel*, std::int64_t index, QWidget* reusing) override {
    auto* label = qobject_cast<QLabel*>(reusing);
    if (!label) {
      label = new QLabel();
      label->resize(90, 60);
      label->setAlignment(Qt::AlignCenter);
      label->setAutoFillBackground(true);
      QFont f = label->font();
      f.setPointSize(20);
      f.setBold(true);
      label->setFont(f);
    }
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor::fromHsv(int(index * 24 % 360), 140, 200));
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setText(QString::number(index));
    return label;
  }
  // Matches the 90-point width of each card.
  double carouselItemWidth(iCarousel*) override { return 90; }
  // Combines a depth shift of 90 per unit of offset (an offset of 2 gives 180) with a pi/8 turn
  // about the vertical axis and the carousel's base transform.
  platform::Transform3D itemTransformForOffset(iCarousel*, double offset, platform::Transform3D base) override {
    return platform::Transform3D::translation(0, 0, offset * 90)
        .concat(platform::Transform3D::rotation(3.14159265358979 / 8, 0, 1, 0))
        .concat(base);
  }
  // Only the spacing option is changed, by a factor of 1.1; every other option keeps the value
  // passed in.
  double valueForOption(iCarousel*, std::int64_t option, double value) override {
    return option == iCarouselOptionSpacing ? value * 1.1 : value;
  }
};

void shootCarousels() {
  // The same data source and delegate serve every carousel and outlive each panel, since they are
  // declared before the loop.
  ShotCards cards;
  const struct {
    std::int64_t type;
    const char* name;
  } types[] = {{0, "linear"}, {1, "ring"}, {3, "cylinder"}, {5, "wheel"}, {7, "tilted_flow"}, {9, "receding_stack"},
               {11, "custom"}};
  // Each pass builds a carousel of the listed type on a fresh panel and saves it as carousel_
  // followed by the entry's name.
  for (const auto& t : types) {
    QWidget* panel = darkPanel(520, 220);
    auto* carousel = new iCarousel(panel);
    carousel->setGeometry(0, 0, 520, 220);
    carousel->setType(t.type);
    carousel->setDelegate(&cards);
    carousel->setDataSource(&cards);
    // Card 7 is the middle of the fifteen, so each layout is shown with cards on both sides.
    carousel->setCurrentItemIndex(7);
    panel->show();
    // One second of clock time, advanced in steps of 1/60.
    gClock->advanceInSteps(1, 1.0 / 60);
    save(panel->grab().toImage(), QStringLiteral("carousel_") + QString::fromLatin1(t.name));
    delete panel;
  }
}

// A coloured-title button, colour views as selection borders (filled, and a layer's rounded border), shrinking
// name fields (off, on, at the minimum), and a Hermite curve through points.
void shootSmallViews() {
  // Builds all the small views on one panel and grabs them in a single image.
  QWidget* panel = darkPanel(460, 200);
  auto* button = new TextColorButton(panel);
  button->setGeometry(20, 20, 140, 32);
  button->setTitle(QStringLiteral("Start"));
  button->setTextColor(Color::rgb(0.85, 0.1, 0.1));
  // Three colour views at x = 180, 270 and 360: the first two are filled frames with a dark inner
  // view inset by 3 (80 - 6 = 74 wide, 50 - 6 = 44 high); the third is the bordered ring.
  for (int i = 0; i < 3; ++i) {
    auto* border = new ColorView(panel);
    border->setGeometry(180 + i * 90, 12, 80, 50);
    if (i == 2) {
      // The thumbnail cells' selection ring: clear, with the layer's yellow border and rounded corners.
      border->setBorderWidth(3);
      border->setBorderColor(Color::rgb(1, 1, 0));
      border->setCornerRadius(5);
      continue;
    }
    border->setBackgroundColor(i == 1 ? Color::rgb(0.2, 0.5, 1.0) : Color::white(0.3));
    auto* inner = new ColorView(border);
    inner->setGeometry(3, 3, 74, 44);
    inner->setBackgroundColor(Color::white(0.12));
  }
  // A file name longer than the 135-point fields, so the fitting differences show.
  const QString name = QStringLiteral("IMG_20261210_180455_HDR_03.CR3");
  const struct {
    bool adjusts;
    double minimum;
  } fields[] = {{false, 1}, {true, 1}, {true, 10}};
  for (int i = 0; i < 3; ++i) {
    auto* field = new AdjustableFontSizeTextField(panel);
    QFont f = field->font();
    f.setPointSizeF(13);
    field->setFont(f);
    QPalette pal = field->palette();
    pal.setColor(QPalette::WindowText, QColor(229, 229, 234));
    field->setPalette(pal);
    field->setMinimumFontSize(fields[i].minimum);
    field->setAdjustsFontSizeToFit(fields[i].adjusts);
    field->setStringValue(name);
    field->setGeometry(20 + i * 145, 80, 135, 30);
    // A one-point grey line just under each field (80 + 30 = 110), marking the field's lower edge.
    auto* outline = new ColorView(panel);
    outline->setGeometry(20 + i * 145, 111, 135, 1);
    outline->setBackgroundColor(Color::white(0.5));
  }
  struct Curve : QWidget {
    using QWidget::QWidget;
    // Draws the Hermite curve through six points and a white dot on each point, so it can be seen
    // whether the curve passes through them.
    void paintEvent(QPaintEvent*) override {
      BezierPath path;
      path.interpolatePointsWithHermite({{5, 10}, {60, 60}, {120, 20}, {200, 70}, {260, 40}, {410, 65}}, 6, 0.6);
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      // The translate and flip make y count upward from the bottom: in the 75-high widget the
      // point (5, 10) is drawn at widget y 65.
      p.translate(0, height());
      p.scale(1, -1);  // y-up
      p.setPen(QPen(QColor(90, 200, 250), 2));
      p.drawPath(QuartzPath(path.elements()).path().qtPath());  // as built: the curve stays open
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      for (Point q : {Point{5, 10}, Point{60, 60}, Point{120, 20}, Point{200, 70}, Point{260, 40}, Point{410, 65}})
        p.drawEllipse(QPointF(q.x, q.y), 3, 3);
    }
  };
  auto* curve = new Curve(panel);
  curve->setGeometry(20, 120, 420, 75);
  panel->show();
  // Pending events are handled before the clock moves and the panel is grabbed.
  QCoreApplication::processEvents();
  gClock->advance(1);
  save(panel->grab().toImage(), QStringLiteral("small_views"));
  delete panel;
}


// Shape layers: caps, joins, dash patterns and phases, fill under stroke, and a stroke colour caught half-way
// through an ease-out animation (already well past the middle colour).
void shootShapeLayers() {
  // A layer host with a dark ground; every shape layer spans the whole 460 by 200 host, so path
  // coordinates are host coordinates.
  auto* host = new platform::LayerHostWidget();
  host->resize(460, 200);
  host->layer().setBackgroundColor(Color::rgb(28 / 255.0, 28 / 255.0, 30 / 255.0));
  // Adds a shape layer for path with an optional fill, a stroke and a line width, and returns it
  // so the caller can set more on it.
  auto add = [&](const platform::Path& path, platform::OptionalColor fill, const Color& stroke, double width) {
    auto shape = platform::ShapeLayer::make();
    shape->setFrame({0, 0, 460, 200});
    shape->setPath(path);
    shape->setFillColor(fill);
    shape->setStrokeColor(stroke);
    shape->setLineWidth(width);
    host->layer().addSublayer(shape);
    return shape;
  };
  auto line = [](double x0, double y0, double x1, double y1) {
    platform::Path p;
    p.moveTo({x0, y0});
    p.lineTo({x1, y1});
    return p;
  };
  // Caps: butt, round, square on the same length (the thin line marks the ends).
  const platform::LineCap caps[] = {platform::LineCap::Butt, platform::LineCap::Round, platform::LineCap::Square};
  // Rows at y = 170, 145 and 120; a square or round cap reaches half the 12-point width, 6 points,
  // past each end of the thin white marker line.
  for (int i = 0; i < 3; ++i) {
    const double y = 170 - i * 25;
    add(line(30, y, 130, y), std::nullopt, Color::rgb(0.35, 0.78, 0.98), 12)->setLineCap(caps[i]);
    add(line(30, y, 130, y), std::nullopt, Color::white(1), 1);
  }
  // Dashes in points, the same at every width, and a phase that shifts them.
  const struct {
    double width, phase;
    std::vector<double> pattern;
  } dashes[] = {{1, 0, {6, 4}}, {3, 0, {6, 4}}, {3, 5, {6, 4}}, {2, 0, {12, 3, 2, 3}}, {4, 0, {1, 6}}};
  // Rows at y = 175, 157, 139, 121 and 103; the third row has the same pattern as the second,
  // shifted by a phase of 5.
  for (int i = 0; i < 5; ++i) {
    auto s = add(line(170, 175 - i * 18, 290, 175 - i * 18), std::nullopt, Color::white(0.9), dashes[i].width);
    s->setLineDashPattern(dashes[i].pattern);
    s->setLineDashPhase(dashes[i].phase);
    // Round caps on one-point dashes with six-point gaps draw a row of dots.
    if (i == 4) s->setLineCap(platform::LineCap::Round);
  }
  // A dashed frame with round caps, and a filled triangle stroked with round joins.
  auto frame = add(platform::Path::rect({320, 110, 110, 70}), std::nullopt, Color::rgb(0.2, 0.85, 0.3), 2);
  // The rectangle is stroked with ten-point dashes and six-point gaps, each given round caps.
  frame->setLineDashPattern({10, 6});
  frame->setLineCap(platform::LineCap::Round);
  platform::Path triangle;
  triangle.moveTo({330, 20});
  triangle.lineTo({420, 30});
  triangle.lineTo({360, 95});
  triangle.close();
  add(triangle, Color::rgb(1, 0.62, 0.04).withAlpha(0.5), Color::rgb(1, 0.62, 0.04), 6)
      ->setLineJoin(platform::LineJoin::Round);
  // Ease-out: the left bar is caught at half the duration, the right one shows the middle colour for comparison.
  auto eased = add(line(30, 40, 140, 40), std::nullopt, Color::rgb(1, 0, 0), 20);
  // The stroke colour animates from white to red over 1 s with ease-out, while the layer's own
  // colour is already red.
  platform::BasicAnimation a;
  a.keyPath = "strokeColor";
  a.fromValue = platform::OptionalColor(Color::rgb(1, 1, 1));
  a.toValue = platform::OptionalColor(Color::rgb(1, 0, 0));
  a.duration = 1.0;
  a.timing = platform::TimingFunction::EaseOut;
  eased->addAnimation(a, "demo");
  // The reference bar uses the colour a linear blend would reach half-way from white to red: green
  // and blue at 0.5.
  add(line(160, 40, 270, 40), std::nullopt, Color::rgb(1, 0.5, 0.5), 20);
  host->show();
  // Events are handled before the clock moves, so the animation starts at the current clock time,
  // and again after, so the layer is drawn at its 0.5 s state.
  QCoreApplication::processEvents();
  gClock->advance(0.5);
  QCoreApplication::processEvents();
  save(host->grab().toImage(), QStringLiteral("shape_layers"));
  delete host;
}

// A stand-in thumbnail: a coloured landscape picture with its number, so that order and turning show.
Image demoThumbnail(int number, double width = 160, double height = 106) {
  // The hue steps by 37 degrees per number (picture 3 gets 111): the whole picture is filled with
  // the darker colour, the lighter one then covers the half from half height on, and a pale disc
  // and the number are drawn on top.
  return Image::withSize({width, height}, [number](platform::Canvas& c, const Rect& r) {
    const double hue = (number * 37 % 360) / 360.0;
    const QColor top = QColor::fromHsvF(hue, 0.55, 0.95), bottom = QColor::fromHsvF(hue, 0.8, 0.45);
    c.setFillColor(Color::fromQColor(bottom));
    c.fillRect(r);
    c.setFillColor(Color::fromQColor(top));
    c.fillRect({0, r.height() / 2, r.width(), r.height() / 2});
    c.setFillColor(Color::white(1, 0.85));
    c.fillEllipse({r.width() * 0.7, r.height() * 0.62, r.height() * 0.25, r.height() * 0.25});
    c.drawString(QString::number(number), {8, 6, r.width() - 16, r.height() * 0.45},
                 Font::named(QStringLiteral("AvenirNext-Medium"), r.height() * 0.3), Color::whiteColor());
    return true;
  });
}

// A thumbnail item: a picture fitted into the item with a yellow rounded border while selected; every
// seventh picture stands turned a quarter (as a portrait shot from its orientation), every eleventh is faded.
class DemoThumbnailItem : public platform::CollectionViewItem {
 public:
  // Fits the picture at 10 points narrower than the item while keeping the 160:106 ratio, centred
  // in the item: a 170 by 120 item gives a 160 by 106 frame at (5, 7); a 120-wide item gives 110
  // by about 72.9.
  void show(int number, const Size& itemSize) {
    const Size fitted{itemSize.width - 10, (itemSize.width - 10) * 106 / 160};
    image_->setImage(demoThumbnail(number));
    const Rect frame{(itemSize.width - fitted.width) / 2, (itemSize.height - fitted.height) / 2, fitted.width,
                     fitted.height};
    platform::setFrame(image_, frame);
    // Pictures 3, 10, 17 and so on are turned by 3pi/2 about z; the layer's position is put at the
    // frame's centre before the turn.
    const bool turned = number % 7 == 3;
    image_->layer().setPosition({frame.midX(), frame.midY()});
    image_->layer().setTransform(turned ? platform::Transform3D::rotation(3 * M_PI / 2, 0, 0, 1)
                                        : platform::Transform3D());
    // A turned picture swaps its width and height about the same centre, so its border follows it:
    // 160 by 106 becomes 106 by 160, and the outset of 4 makes it 114 by 168.
    const Rect outline = turned ? Rect{frame.midX() - fitted.height / 2, frame.midY() - fitted.width / 2,
                                       fitted.height, fitted.width}
                                : frame;
    platform::setFrame(border_, outline.insetBy(-4, -4));
    // Pictures 5, 16, 27 and so on are drawn at half opacity.
    platform::setAlphaValue(image_, number % 11 == 5 ? 0.5 : 1.0);
  }
  // border_ stays null until loadView has run, so the selection is only shown once the view
  // exists.
  void setSelected(bool selected) override {
    CollectionViewItem::setSelected(selected);
    if (border_) border_->setVisible(selected);
  }

 protected:
  // Builds the root at kItem's size with the picture and a yellow rounded border that stays hidden
  // until the item is selected.
  void loadView() override {
    auto* root = new platform::View();
    root->resize(int(kItem.width), int(kItem.height));
    image_ = new platform::ImageView(root);
    image_->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    border_ = new platform::View(root);
    border_->layer().setBorderWidth(3);
    border_->layer().setBorderColor(Color::rgb(1, 1, 0));
    border_->layer().setCornerRadius(5);
    border_->hide();
    setView(root);
  }

 public:
  // The default item size; a source can give another, and the item's view is resized to it each
  // time an item is made.
  static constexpr Size kItem{170, 120};

 private:
  platform::ImageView* image_ = nullptr;
  platform::View* border_ = nullptr;
};

class DemoThumbnails : public platform::CollectionViewDataSource {
 public:
  int count = 0;
  Size itemSize = DemoThumbnailItem::kItem;
  int collectionViewNumberOfItemsInSection(platform::CollectionView*, int) override { return count; }
  platform::CollectionViewItem* collectionViewItemForRepresentedObjectAtIndexPath(
      platform::CollectionView* view, const platform::IndexPath& path) override {
    // The static_cast holds because makeView registers a factory of DemoThumbnailItem under this
    // identifier.
    auto* item = static_cast<DemoThumbnailItem*>(view->makeItemWithIdentifier("DemoThumbnail", path));
    item->view()->resize(int(itemSize.width), int(itemSize.height));
    // Index paths count from 0 while pictures are numbered from 1, so item 2405 shows picture
    // 2406.
    item->show(path.item + 1, itemSize);
    // Selection is read from the view each time an item is made, so a reused item shows or hides
    // its border to match.
    item->setSelected(view->selectionIndexPaths().count(path) > 0);
    return item;
  }
};

// Collection views: a grid of 5,000 thumbnails on a grey ground scrolled well down, one selected; and a strip
// into which a picture was just appended, scrolled to its right end and caught half-way through fading in.
void shootCollectionViews() {
  // A tall vertical grid below and a horizontal strip above it on one panel.
  auto* panel = darkPanel(720, 560);
  DemoThumbnails gridSource, stripSource;
  // Builds a scroll view on parent holding a selectable collection view with a grey ground and a
  // flow layout of the source's item size, 4-point spacing and 6-point insets; only the scroller
  // along dir is shown.
  auto makeView = [](QWidget* parent, const Rect& frame, DemoThumbnails& source, platform::ScrollDirection dir) {
    auto* scroll = new platform::ScrollView(parent);
    platform::setFrame(scroll, frame);
    scroll->resize(int(frame.width()), int(frame.height()));
    auto* grid = new platform::CollectionView();
    grid->registerClass([] { return std::make_unique<DemoThumbnailItem>(); }, "DemoThumbnail");
    platform::CollectionViewFlowLayout layout;
    layout.itemSize = source.itemSize;
    layout.minimumInteritemSpacing = 4;
    layout.minimumLineSpacing = 4;
    layout.sectionInset = {6, 6, 6, 6};
    layout.scrollDirection = dir;
    grid->setCollectionViewLayout(layout);
    grid->setDataSource(&source);
    grid->setSelectable(true);
    auto* ground = new platform::View();
    ground->layer().setBackgroundColor(Color::rgb(0.5, 0.5, 0.5));
    grid->setBackgroundView(ground);
    scroll->setDocumentView(grid);
    scroll->setHasVerticalScroller(dir == platform::ScrollDirection::Vertical);
    scroll->setHasHorizontalScroller(dir == platform::ScrollDirection::Horizontal);
    scroll->setAutohidesScrollers(true);
    return grid;
  };
  gridSource.count = 5000;
  auto* grid = makeView(panel, {10, 150, 700, 400}, gridSource, platform::ScrollDirection::Vertical);
  grid->reloadData();
  // Selecting item 2405 also scrolls it to the middle of the grid's visible height.
  grid->selectItemsAtIndexPaths({platform::IndexPath::forItem(2405)}, platform::ScrollPosition::CenteredVertically);
  stripSource.count = 12;
  stripSource.itemSize = {120, 120};
  auto* strip = makeView(panel, {10, 10, 700, 132}, stripSource, platform::ScrollDirection::Horizontal);
  strip->reloadData();
  panel->show();
  // The strip lays out its first twelve items before the thirteenth is added.
  QCoreApplication::processEvents();
  // The count is raised before the insertion, so the source already reports the item at index 12.
  stripSource.count = 13;
  strip->insertItemsAtIndexPaths({platform::IndexPath::forItem(12)});
  strip->scrollToItemsAtIndexPaths({platform::IndexPath::forItem(12)}, platform::ScrollPosition::Right);
  // Half the collection view's default animation duration, so the new picture is caught part-way
  // through fading in.
  gClock->advanceInSteps(platform::CollectionView::kDefaultAnimationDuration / 2, 1.0 / 60);
  QCoreApplication::processEvents();
  save(panel->grab().toImage(), QStringLiteral("collection_views"));
  delete panel;
}

// A scroll view over a large picture, zoomed in: caught 0.2 s into the 0.6 s ease-out glide after a flick, with
// the open-hand cursor over the document and both scrollers shown.
void shootScrollView() {
  auto* panel = darkPanel(420, 280);
  auto* scroll = new platform::ScrollView(panel);
  scroll->setGeometry(10, 10, 400, 260);
  auto* picture = new platform::ImageView();
  picture->setImageScaling(platform::ImageScaling::AxesIndependently);
  // A map of the document: a grid every 100 points labelled with its y-up coordinates.
  picture->setImage(Image::withSize({1920, 1272}, [](platform::Canvas& c, const Rect& r) {
    c.setFillColor(Color::rgb(0.16, 0.3, 0.45));
    c.fillRect(r);
    c.setFillColor(Color::rgb(0.95, 0.6, 0.2));
    c.fillEllipse({700, 450, 500, 380});
    c.setStrokeColor(Color::white(1, 0.35));
    c.setLineWidth(1);
    for (int x = 0; x <= 1920; x += 100) c.strokeLine({x + 0.5, 0}, {x + 0.5, r.height()});
    for (int y = 0; y <= 1272; y += 100) c.strokeLine({0, y + 0.5}, {r.width(), y + 0.5});
    const Font font = Font::named(QStringLiteral("AvenirNext-Medium"), 12);
    for (int x = 0; x < 1920; x += 100) {
      for (int y = 0; y < 1272; y += 100) {
        c.drawString(QStringLiteral("%1,%2").arg(x).arg(y), Point{x + 6.0, y + 6.0}, font, Color::white(0.9));
      }
    }
    return true;
  }));
  // The view is sized to the image, so scaling the axes independently leaves the picture
  // undistorted.
  picture->resize(1920, 1272);
  scroll->setDocumentView(picture);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setAutohidesScrollers(true);
  scroll->setDocumentCursor(Qt::OpenHandCursor);
  // The glide starts with the view at (760, 500).
  scroll->contentView()->scrollToPoint({760, 500});
  panel->show();
  QCoreApplication::processEvents();
  // The glide moves the origin left by the view's 400-point width and by 250 along y, to (360,
  // 750), over 0.6 s with ease-out.
  platform::AnimationContext::run(0.6, platform::TimingFunction::EaseOut,
                                  [&] { scroll->contentView()->setBoundsOrigin({760 - 400, 500 + 250}); });
  // 0.2 s is a third of the duration; with ease-out the view has covered more than a third of the
  // way.
  gClock->advanceInSteps(0.2, 1.0 / 60);
  QCoreApplication::processEvents();
  save(panel->grab().toImage(), QStringLiteral("scroll_view_glide"));
  // The glide is finished before the panel is deleted.
  gClock->advance(1);
  delete panel;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is chosen before QApplication is built, since the platform is picked
  // while it starts; a value already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  gOut = QDir(QString::fromLocal8Bit(argv[1]));
  // Creates the folder itself when it does not exist; failing that, nothing is drawn.
  if (!gOut.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  gClock = std::make_shared<platform::testing::ManualTimeSource>();
  // The manual clock stays installed for the rest of main, so every shot below runs against it, in
  // this fixed order.
  platform::ScopedTimeSource clock(gClock);
  shootButtons();
  shootSpinner();
  shootAlerts();
  shootHud();
  shootPopovers();
  shootSwitches();
  shootCarousels();
  shootSmallViews();
  shootShapeLayers();
  shootCollectionViews();
  shootScrollView();
  // Success needs at least one written image; files that failed were already reported on stderr.
  return gWritten > 0 ? 0 : 1;
}
