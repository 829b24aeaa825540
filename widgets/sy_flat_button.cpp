/*
 * Draws a flat push or toggle button from layers: a root layer whose border and fill colours
 * animate, an image layer tinted by its own background and shaped by a mask holding the image, and
 * a text layer for the title. Setters store a value and re-run setupImageLayer, setupTitleLayer or
 * animateColorWithState. The two layout methods place the sublayers from the widget's size,
 * spacing_ and imagePosition_, and animateColorWithState moves every colour towards the current
 * state's normal or highlight value. Qt pointer events feed mouseDown, mouseUp, mouseEntered and
 * mouseExited, which flip state_ between 0 and 1, tell the delegate and run the action. Dragging
 * out cancels a press only after awakeFromNib has set trackingArea_.
 */
#include "widgets/sy_flat_button.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <cmath>

#include "platform/ui/view_geometry.h"

using platform::Font;
using platform::Image;
using platform::Layer;
using platform::Rect;
using platform::roundHalfAway;
using platform::Size;
using platform::TextLayer;

namespace {
constexpr double kSmallestTitleSize = 1.0;  // the title stops shrinking here
constexpr double kTitleInset = 2.0;         // the title shrinks until its left edge is this far in
}  // namespace

SYFlatButton::SYFlatButton(QWidget* parent) : LayerHostWidget(parent) {
  setup();
  setupImageLayer();
  setupTitleLayer();
}

// Gives the root layer the frame's size at origin 0,0, so layout works in local coordinates before
// any resize event arrives.
SYFlatButton::SYFlatButton(const Rect& frame, QWidget* parent) : LayerHostWidget(parent) {
  platform::setFrame(this, frame);
  layer().setFrame({0, 0, frame.width(), frame.height()});
  setup();
  setupImageLayer();
  setupTitleLayer();
}

SYFlatButton::~SYFlatButton() = default;

// The red background stays until a colour setter or state change first animates backgroundColor.
// Alpha and mouse transparency follow the enabled flag, as changeEvent keeps them later.
void SYFlatButton::setup() {
  layer().setMasksToBounds(true);
  layer().setBackgroundColor(platform::Color::redColor());
  platform::setAlphaValue(this, isEnabled() ? 1.0 : 0.5);
  setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
  setMouseTracking(false);
}

// Without trackingArea_, pointerInside drops every crossing, so a press cannot be cancelled by
// dragging away. pointerInside_ starts from the real pointer position, so the first crossing is
// not counted twice.
void SYFlatButton::awakeFromNib() {
  trackingArea_ = true;
  setAttribute(Qt::WA_Hover, true);
  pointerInside_ = underMouse();
}

// Width is the summed glyph advances and height is ascent plus descent. A negative advance sum
// gives a zero size.
Size SYFlatButton::frameSizeForString(const QString& string, const Font& font) {
  const double advance = font.glyphAdvanceSum(string);
  if (advance < 0) return {0, 0};
  return {advance, font.ascent() + font.descent()};
}

// Created on first use, so animateColorWithState and callers get a layer even before it is laid
// out or attached.
Layer& SYFlatButton::imageLayer() {
  if (!imageLayer_) imageLayer_ = Layer::make();
  return *imageLayer_;
}

TextLayer& SYFlatButton::titleLayer() {
  if (!titleLayer_) {
    titleLayer_ = TextLayer::make();
    titleLayer_->setWrapped(true);
  }
  return *titleLayer_;
}

void SYFlatButton::setupImageLayer() {
  // The layer is only detached here. resizeEvent and setFrame then skip it until an image is
  // placed again.
  if (image_.isNull() || imagePosition_ == NSNoImage) {
    imageLayer().removeFromSuperlayer();
    return;
  }
  const double W = width(), H = height();
  const double iw = image_.size().width, ih = image_.size().height;
  const Size t = font_.sizeOfString(title_);
  const double tw = t.width, th = t.height, s = spacing_;
  // Each case offsets the image from the centre by half the title size plus spacing. Example:
  // W=200, image 20 wide, title 30 wide, spacing 5: NSImageLeft gives x=(200-20-30)/2-5=70, and
  // the default case gives 90.
  double x = 0, y = 0;
  switch (imagePosition_) {
    case NSImageLeft:
    case NSImageLeading:
      x = (W - iw - tw) / 2 - s;
      y = (H - ih) / 2;
      break;
    case NSImageRight:
    case NSImageTrailing:
      x = (W - iw + tw) / 2 + s;
      y = (H - ih) / 2;
      break;
    case NSImageBelow:
      x = (W - iw) / 2;
      y = (H - ih + th) / 2 + s;
      break;
    case NSImageAbove:
      x = (W - iw) / 2;
      y = (H - ih - th) / 2 - s;
      break;
    default:  // image only, overlaps, anything else
      x = (W - iw) / 2;
      y = (H - ih) / 2;
      break;
  }
  platform::DisableActions immediate;
  Layer& il = imageLayer();
  // The image layer covers the whole button, and only the mask moves. The mask holds the image at
  // the rounded origin, so the layer's animated backgroundColor shows through the image's shape as
  // its tint.
  il.setFrame({0, 0, W, H});
  auto mask = Layer::make();
  mask->setFrame({roundHalfAway(x), roundHalfAway(y), iw, ih});
  mask->setContents(image_);
  il.setMask(mask);
  layer().addSublayer(imageLayer_);
}

void SYFlatButton::setupTitleLayer() {
  if (title_.isEmpty() || imagePosition_ == NSImageOnly) {
    titleLayer().removeFromSuperlayer();
    return;
  }
  const double W = width(), H = height();
  // A null image counts as 0 by 0, so each position then centres the title, shifted only by the
  // spacing.
  const double iw = image_.isNull() ? 0 : image_.size().width;
  const double ih = image_.isNull() ? 0 : image_.size().height;
  const double s = spacing_;
  double x = 0, y = 0;
  Size t;
  // Measures, places and, while the left edge is short of kTitleInset, tries one point smaller.
  // Example: W=200, title 220 wide, no image: x=(200-220)/2=-10, so the font drops a point and the
  // title is measured again. The loop stops at the first size giving x of 2 or more, or when one
  // point less would go under kSmallestTitleSize.
  for (;;) {
    t = frameSizeForString(title_, font_);
    const double tw = t.width, th = t.height;
    switch (imagePosition_) {
      case NSImageLeft:
      case NSImageLeading:
        x = (W + iw - tw) / 2 + s;
        y = (H - th) / 2;
        break;
      case NSImageRight:
      case NSImageTrailing:
        x = (W - iw - tw) / 2 - s;
        y = (H - th) / 2;
        break;
      case NSImageBelow:
        x = (W - tw) / 2;
        y = (H - ih - th) / 2 - s;
        break;
      case NSImageAbove:
        x = (W - tw) / 2;
        y = (H + ih - th) / 2 + s;
        break;
      default:  // no image, overlaps
        x = (W - tw) / 2;
        y = (H - th) / 2;
        break;
    }
    if (x >= kTitleInset || font_.pointSize() - 1 < kSmallestTitleSize) break;
    // One point smaller, stored without starting the layout again.
    font_ = font_.withSize(font_.pointSize() - 1);
  }
  platform::DisableActions immediate;
  TextLayer& tl = titleLayer();
  // Uses the loop's last measurement, with the origin rounded half away from zero and the size
  // rounded up. The layer gets the shrunk font_, so the text matches its frame.
  tl.setFrame({roundHalfAway(x), roundHalfAway(y), std::ceil(t.width), std::ceil(t.height)});
  tl.setString(title_);
  tl.setFont(font_);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Renders at the primary screen's pixel ratio, or 1 without a screen.
  tl.setContentsScale(screen ? screen->devicePixelRatio() : 1.0);
  layer().addSublayer(titleLayer_);
}

// Cuts running animations on the root and each attached sublayer, so the colours they were heading
// to show at once.
void SYFlatButton::removeAllAnimations() {
  layer().removeAllAnimations();
  for (const auto& sub : layer().sublayers()) sub->removeAllAnimations();
}

// State 1 picks the highlight colours and onAnimateDuration_; any other value picks the normal
// colours and offAnimateDuration_.
void SYFlatButton::animateColorWithState(int state) {
  removeAllAnimations();
  const bool on = state == 1;
  const double duration = on ? onAnimateDuration_ : offAnimateDuration_;
  animateLayer(layer(), on ? borderHighlightColor_ : borderNormalColor_, "borderColor", duration);
  animateLayer(layer(), on ? backgroundHighlightColor_ : backgroundNormalColor_, "backgroundColor", duration);
  animateLayer(imageLayer(), on ? imageHighlightColor_ : imageNormalColor_, "backgroundColor", duration);
  animateLayer(titleLayer(), on ? titleHighlightColor_ : titleNormalColor_, "foregroundColor", duration);
}

// Starts from the layer's stored colour, not its on-screen one; after removeAllAnimations that is
// the target of any cut animation. An equal colour starts nothing. The model value is set with
// actions off, so the explicit animation is the only one.
void SYFlatButton::animateLayer(Layer& target, const OptionalColor& color, const std::string& keyPath, double duration) {
  const OptionalColor stored = target.colorForKeyPath(keyPath);
  if (stored == color) return;
  platform::BasicAnimation a;
  a.keyPath = keyPath;
  a.fromValue = stored;
  a.toValue = color;
  a.duration = duration;
  a.timing = platform::TimingFunction::Linear;
  a.removedOnCompletion = false;
  target.addAnimation(a, keyPath);
  platform::DisableActions immediate;
  target.setColorForKeyPath(keyPath, color);
}

// --- the press ---

void SYFlatButton::mouseDown() {
  // Every press flips state_, so a toggle that is on shows off while held. The delegate hears
  // buttonDown before mouseDownBlock_ runs.
  if (!isEnabled()) return;
  mouseDown_ = true;
  setState(state_ == 1 ? 0 : 1);
  if (delegate_) delegate_->buttonDown(this);
  if (mouseDownBlock_) {
    auto block = mouseDownBlock_;  // the block may replace itself
    block();
  }
}

// Reached only when trackingArea_ is set. This undoes the press's flip and clears mouseDown_, so a
// later mouseUp sends no action and re-entering does not resume the press.
void SYFlatButton::mouseExited() {
  if (!isEnabled()) return;
  if (!mouseDown_) return;
  mouseDown_ = false;
  setState(state_ == 1 ? 0 : 1);
  if (delegate_) delegate_->buttonUp(this);
}

void SYFlatButton::mouseEntered() {
  if (!isEnabled()) return;
  if (mouseDown_) setState(state_ == 1 ? 0 : 1);
}

// The release need not be inside the button: without trackingArea_, a press dragged away still
// sends the action.
void SYFlatButton::mouseUp() {
  if (!isEnabled()) return;
  if (!mouseDown_) return;
  mouseDown_ = false;
  if (momentary_) setState(state_ == 1 ? 0 : 1);
  // The action may close the button's window and take the button with it (an alert's OK): nothing of it is
  // touched once it is gone.
  const QPointer<SYFlatButton> alive(this);
  sendAction();
  if (alive && delegate_) delegate_->buttonUp(this);
}

void SYFlatButton::sendAction() {
  // The action is copied before the call so it may replace action_. clicked is emitted only if the
  // button outlived the action.
  const QPointer<SYFlatButton> alive(this);
  if (action_) {
    auto action = action_;
    action(this);
  }
  if (alive) emit clicked();
}

void SYFlatButton::pointerInside(bool inside) {
  // Repeated values and any crossing before awakeFromNib are dropped.
  if (!trackingArea_ || inside == pointerInside_) return;
  pointerInside_ = inside;
  if (inside) mouseEntered();
  else mouseExited();
}

void SYFlatButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Marked inside before the press, so the next move inside is not taken as an entry.
  pointerInside_ = true;
  mouseDown();
}

void SYFlatButton::mouseMoveEvent(QMouseEvent* event) {
  // While a button is held the pointer is grabbed and Qt holds back leave events: follow it here.
  pointerInside(rect().contains(event->position().toPoint()));
  event->accept();
}

void SYFlatButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const QPointer<SYFlatButton> alive(this);
  mouseUp();
  // Re-synced to the real pointer position, so the next enter or leave is judged from where the
  // release happened.
  if (alive) pointerInside_ = rect().contains(event->position().toPoint());
}

void SYFlatButton::enterEvent(QEnterEvent* event) {
  LayerHostWidget::enterEvent(event);
  pointerInside(true);
}

void SYFlatButton::leaveEvent(QEvent* event) {
  LayerHostWidget::leaveEvent(event);
  pointerInside(false);
}

void SYFlatButton::changeEvent(QEvent* event) {
  LayerHostWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    platform::setAlphaValue(this, isEnabled() ? 1.0 : 0.5);
    // A disabled button is not hit: a click goes to whatever lies below it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    enabledChanged();
  }
}

void SYFlatButton::resizeEvent(QResizeEvent* event) {
  LayerHostWidget::resizeEvent(event);
  // A layout may size the button long after its image was set: the image follows every size.
  if (imageLayer_ && imageLayer_->superlayer()) setupImageLayer();
  setupTitleLayer();
}

// --- setters ---

void SYFlatButton::setMomentary(bool m) {
  momentary_ = m;
  animateColorWithState(state_);
}

void SYFlatButton::setCornerRadius(double r) {
  cornerRadius_ = r;
  layer().setCornerRadius(r);
}

void SYFlatButton::setBorderWidth(double w) {
  borderWidth_ = w;
  layer().setBorderWidth(w);
}

void SYFlatButton::setSpacing(double s) {
  spacing_ = s;
  setupImageLayer();
  setupTitleLayer();
}

// Each colour setter stores the colour and re-animates to the current state, so a change to the
// colour now shown animates at once.
#define VX_COLOR_SETTER(Name, field)            \
  void SYFlatButton::set##Name(const OptionalColor& c) { \
    field = c;                                   \
    animateColorWithState(state_);               \
  }
VX_COLOR_SETTER(BorderNormalColor, borderNormalColor_)
VX_COLOR_SETTER(BorderHighlightColor, borderHighlightColor_)
VX_COLOR_SETTER(BackgroundNormalColor, backgroundNormalColor_)
VX_COLOR_SETTER(BackgroundHighlightColor, backgroundHighlightColor_)
VX_COLOR_SETTER(ImageNormalColor, imageNormalColor_)
VX_COLOR_SETTER(ImageHighlightColor, imageHighlightColor_)
VX_COLOR_SETTER(TitleNormalColor, titleNormalColor_)
VX_COLOR_SETTER(TitleHighlightColor, titleHighlightColor_)
#undef VX_COLOR_SETTER

void SYFlatButton::setState(int state) {
  // Any int is stored; only 1 counts as on.
  state_ = state;
  animateColorWithState(state);
}

void SYFlatButton::setTitle(const QString& title) {
  title_ = title;
  setupTitleLayer();
}

void SYFlatButton::setFont(const Font& font) {
  font_ = font;
  setupTitleLayer();
}

void SYFlatButton::setImage(const Image& image) {
  // Only the image is laid out again; the title keeps the place it got from the old image size.
  image_ = image;
  setupImageLayer();
}

void SYFlatButton::setImagePosition(int position) {
  imagePosition_ = position;
  setupImageLayer();
  setupTitleLayer();
}

Rect SYFlatButton::frame() const { return platform::frameOf(this); }

void SYFlatButton::setFrame(const Rect& frame) {
  platform::setFrame(this, frame);
  if (!isVisible()) {
    // Hidden widgets get their resize event only when shown; the layout follows the frame at once.
    platform::DisableActions immediate;
    layer().setFrame({0, 0, frame.width(), frame.height()});
    if (imageLayer_ && imageLayer_->superlayer()) setupImageLayer();
    setupTitleLayer();
  }
}
