// Flat and toggle buttons driven by real pointer events through their window, and checked by what they draw.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPointer>

#include "widgets/sy_flat_button.h"
#include "testing/ui_tagged_buttons_form.h"
#include "widgets/testing/widget_fixture.h"
#include "widgets/toggle_button.h"

using platform::Color;
using platform::Image;
using platform::Rect;
using widgets_testing::near;

namespace {

// Records delegate calls in order, so tests see both their order and that none came from a deleted
// button.
struct Recorder : SYFlatButtonDelegate {
  std::vector<std::string> events;
  void buttonDown(SYFlatButton*) override { events.push_back("down"); }
  void buttonUp(SYFlatButton*) override { events.push_back("up"); }
};

// A plain widget that counts the presses it gets.
struct ClickTarget : QWidget {
  using QWidget::QWidget;
  int presses = 0;
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    e->accept();
  }
};

// A black filled circle; its transparent corners let tests tell the mask's shape from its bounding
// square.
Image disc(double size) {
  return Image::withSize({size, size}, [](platform::Canvas& c, const Rect& r) {
    c.setFillColor(Color::blackColor());
    c.fillEllipse(r);
    return true;
  });
}

class FlatButtonTest : public widgets_testing::WidgetFixture {
 protected:
  // A 120 by 40 button with blue normal and red highlight backgrounds. Advancing the clock a
  // second lets the setters' colour animations finish, so each test starts from settled colours.
  SYFlatButton* makeButton(bool momentary) {
    auto* b = new SYFlatButton(Rect{50, 100, 120, 40}, window());
    b->setOnAnimateDuration(0.25);
    b->setOffAnimateDuration(0.25);
    b->setBackgroundNormalColor(Color::rgb(0, 0, 1));
    b->setBackgroundHighlightColor(Color::redColor());
    b->setTitleNormalColor(Color::whiteColor());
    b->setTitleHighlightColor(Color::whiteColor());
    b->setTitle(QStringLiteral("Capture"));
    b->setMomentary(momentary);
    b->setDelegate(&recorder_);
    b->setAction([this](SYFlatButton*) { ++actions_; });
    b->show();
    clock_->advance(1);
    return b;
  }
  QColor background(SYFlatButton* b) {
    clock_->advance(1);  // let the colour animation end
    return pixel(grabWindow(), b, {3, 3});
  }
  Recorder recorder_;
  int actions_ = 0;
};

TEST_F(FlatButtonTest, MomentaryIsOnWhilePressedToggleKeepsThePressesState) {
  // Runs once momentary and once as a toggle. Each pass deletes its button, so the next pass's
  // button is the only one at that spot.
  for (bool momentary : {true, false}) {
    SCOPED_TRACE(momentary ? "momentary" : "toggle");
    recorder_.events.clear();
    actions_ = 0;
    SYFlatButton* b = makeButton(momentary);
    showWindow();
    EXPECT_TRUE(near(background(b), Qt::blue));
    press(inWindow(b));
    // The press alone turns the button on.
    EXPECT_EQ(b->state(), 1);
    EXPECT_TRUE(b->isMouseDown());
    EXPECT_TRUE(near(background(b), Qt::red)) << "highlight colours while on";
    release(inWindow(b));
    // A momentary button flips back on release; a toggle keeps the 1 its press set.
    EXPECT_EQ(b->state(), momentary ? 0 : 1);
    EXPECT_TRUE(near(background(b), momentary ? QColor(Qt::blue) : QColor(Qt::red)));
    EXPECT_EQ(actions_, 1);
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"down", "up"}));
    // A second press of the toggle turns it off again.
    click(inWindow(b));
    // Momentary: the press gives 1 and the release gives 0 again. Toggle: the press flips 1 to 0
    // and the release keeps it.
    EXPECT_EQ(b->state(), 0);
    EXPECT_EQ(actions_, 2);
    delete b;
  }
}

// An action may close the button's window and the button with it (an alert's OK letting go of its alert): the
// release touches nothing of the button after the action, and its delegate hears no "up" from a button gone.
TEST_F(FlatButtonTest, AButtonItsActionDeletesIsNotTouchedAfterTheAction) {
  SYFlatButton* b = makeButton(true);
  // Taken before the button can be deleted, since the release still needs it.
  const QPoint where = inWindow(b);
  QPointer<SYFlatButton> watched(b);
  b->setAction([](SYFlatButton* button) { delete button; });
  showWindow();
  press(where);
  release(where);
  EXPECT_TRUE(watched.isNull());
  // mouseUp checks that the button outlived sendAction before calling buttonUp, so only the press
  // was reported.
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"down"}));
}

TEST_F(FlatButtonTest, MouseDownBlockRunsAfterTheDelegate) {
  SYFlatButton* b = makeButton(true);
  std::vector<std::string> order;
  struct D : SYFlatButtonDelegate {
    std::vector<std::string>* order;
    void buttonDown(SYFlatButton*) override { order->push_back("delegate"); }
  } d;
  d.order = &order;
  b->setDelegate(&d);
  b->setMouseDownBlock([&] { order.push_back("block"); });
  showWindow();
  press(inWindow(b));
  release(inWindow(b));
  // mouseDown calls the delegate's buttonDown first and only then the copied block.
  EXPECT_EQ(order, (std::vector<std::string>{"delegate", "block"}));
}

TEST_F(FlatButtonTest, DraggingOutCancelsThePress) {
  SYFlatButton* b = makeButton(true);
  b->awakeFromNib();  // as loaded from an interface file: it follows the pointer in and out
  showWindow();
  press(inWindow(b));
  EXPECT_EQ(b->state(), 1);
  // Two points short of the right edge the pointer is still inside, so nothing changes.
  move(inWindow(b, {b->width() - 2, 10}));
  EXPECT_EQ(b->state(), 1) << "still inside";
  move(inWindow(b, {b->width() + 30, 10}));
  // Leaving runs mouseExited, which undoes the press's flip, clears mouseDown_ and reports "up".
  EXPECT_EQ(b->state(), 0) << "state restored on the way out";
  EXPECT_FALSE(b->isMouseDown());
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"down", "up"}));
  move(inWindow(b));  // coming back does not resume the press
  EXPECT_EQ(b->state(), 0);
  // mouseDown_ is already clear, so mouseUp returns at once: no action and no third delegate
  // event.
  release(inWindow(b, {b->width() + 30, 10}));
  EXPECT_EQ(actions_, 0) << "no action after a cancelled press";
  EXPECT_EQ(recorder_.events.size(), 2u);
  EXPECT_TRUE(near(background(b), Qt::blue));
}

TEST_F(FlatButtonTest, ButtonMadeInCodeDoesNotFollowThePointerOut) {
  SYFlatButton* b = makeButton(true);
  showWindow();
  press(inWindow(b));
  move(inWindow(b, {b->width() + 30, 10}));
  // trackingArea_ is off without awakeFromNib, so the move out is ignored and the button stays on.
  EXPECT_EQ(b->state(), 1);
  release(inWindow(b, {b->width() + 30, 10}));
  // The release outside still runs mouseUp: the momentary button flips back and the action fires.
  EXPECT_EQ(b->state(), 0);
  EXPECT_EQ(actions_, 1);
}

TEST_F(FlatButtonTest, DisabledButtonIsHalfTransparentAndPassesTheClickToTheSiblingBelow) {
  auto* below = new ClickTarget(window());
  below->setGeometry(40, 140, 200, 80);
  below->setAutoFillBackground(true);
  QPalette pal = below->palette();
  pal.setColor(QPalette::Window, Qt::black);
  below->setPalette(pal);
  SYFlatButton* b = makeButton(true);
  b->raise();
  // The button must lie wholly over the target for the pass-through check to mean anything.
  ASSERT_TRUE(below->geometry().contains(b->geometry()));
  showWindow();
  click(inWindow(b));
  EXPECT_EQ(below->presses, 0) << "an enabled button takes the click";
  EXPECT_EQ(actions_, 1);
  b->setEnabled(false);
  click(inWindow(b));
  // A disabled button is transparent for mouse events, so the press lands below and neither the
  // action nor the state changes.
  EXPECT_EQ(below->presses, 1) << "the disabled button lets it through";
  EXPECT_EQ(actions_, 1);
  EXPECT_EQ(b->state(), 0);
  const QColor c = background(b);
  // At alpha 0.5, blue 255 over black gives about 128 blue, within a tolerance of 4.
  EXPECT_TRUE(near(c, QColor(0, 0, 128), 4)) << "blue at half opacity over black";
  b->setEnabled(true);
  EXPECT_TRUE(near(background(b), Qt::blue));
  click(inWindow(b));
  EXPECT_EQ(actions_, 2);
}

TEST_F(FlatButtonTest, SameColourTwiceStartsNoAnimation) {
  SYFlatButton* b = makeButton(false);
  b->setBorderNormalColor(Color::whiteColor());
  // The first white differs from the stored border colour, so an animation is added.
  EXPECT_FALSE(b->layer().animationKeys().empty());
  clock_->advance(1);
  b->setBorderNormalColor(Color::whiteColor());
  // The same white again: animateColorWithState cuts every animation, and then each animateLayer
  // call finds its colour already stored, so no layer gets a new one.
  EXPECT_TRUE(b->layer().animationKeys().empty());
  EXPECT_TRUE(b->imageLayer().animationKeys().empty());
  EXPECT_TRUE(b->titleLayer().animationKeys().empty());
}

TEST_F(FlatButtonTest, StateChangeMidAnimationStartsFromTheCutAnimationsTarget) {
  SYFlatButton* b = makeButton(false);
  b->setOnAnimateDuration(1.0);
  b->setOffAnimateDuration(1.0);
  b->setBackgroundNormalColor(Color::blackColor());
  b->setBackgroundHighlightColor(Color::whiteColor());
  clock_->advance(2);
  b->setState(1);
  clock_->advance(0.5);
  // A linear one-second animation from black to white: halfway, red is about 0.5.
  EXPECT_NEAR(b->layer().presentationColor("backgroundColor")->red, 0.5, 0.03);
  b->setState(0);
  // Setting state 0 cuts that animation, so the on-screen colour jumps to its target, white, and
  // the new animation starts there.
  EXPECT_EQ(b->layer().presentationColor("backgroundColor"), Color::whiteColor());
  clock_->advance(0.5);
  EXPECT_NEAR(b->layer().presentationColor("backgroundColor")->red, 0.5, 0.03);
  clock_->advance(0.6);
  // At 1.1 seconds the one-second animation has ended at black.
  EXPECT_EQ(b->layer().presentationColor("backgroundColor"), Color::blackColor());
}

TEST_F(FlatButtonTest, StartsRedUntilTheFirstColourChange) {
  auto* b = new SYFlatButton(Rect{0, 0, 40, 20}, window());
  // setup's red stays until a colour setter animates backgroundColor.
  EXPECT_EQ(b->layer().backgroundColor(), Color::redColor());
  b->setBackgroundNormalColor(Color::blackColor());
  EXPECT_EQ(b->layer().backgroundColor(), Color::blackColor());
}

TEST_F(FlatButtonTest, TitleIsCentredAndShrinksUntilItFits) {
  auto* b = new SYFlatButton(Rect{0, 0, 200, 40}, window());
  b->setFont(platform::Font::named(QStringLiteral("ArialMT"), 20));
  b->setTitle(QStringLiteral("OK"));
  const platform::Size ts = SYFlatButton::frameSizeForString(QStringLiteral("OK"), b->font());
  const Rect f = b->titleLayer().frame();
  // At 20 points "OK" fits in 200 points, so it is centred, with its origin rounded and its width
  // rounded up, and the font keeps its size.
  EXPECT_EQ(f.x(), std::round((200 - ts.width) / 2));
  EXPECT_EQ(f.y(), std::round((40 - ts.height) / 2));
  EXPECT_EQ(f.width(), std::ceil(ts.width));
  EXPECT_EQ(b->font().pointSize(), 20);

  b->setTitle(QStringLiteral("A title far too wide for this button"));
  // The long title puts x under the 2-point inset, so the font shrinks.
  EXPECT_LT(b->font().pointSize(), 20);
  EXPECT_GE(b->titleLayer().frame().x(), 2.0);
  const platform::Font bigger = b->font().withSize(b->font().pointSize() + 1);
  const double wider = SYFlatButton::frameSizeForString(b->title(), bigger).width;
  // Checks that shrinking stopped at the first size that fits: one point more would put the left
  // edge under 2.
  EXPECT_LT((200 - wider) / 2, 2.0) << "one point more would not fit: it shrank no further than needed";
  // The title layer draws with the shrunk font, not the one first set.
  EXPECT_EQ(b->titleLayer().fontSize(), b->font().pointSize());
}

TEST_F(FlatButtonTest, TitleWithAnUnmappableCharacterHasNoSize) {
  // A character the font cannot map measures as a zero size, so a title made of it gets a 0 by 0
  // frame.
  EXPECT_EQ(SYFlatButton::frameSizeForString(QStringLiteral("A\u4e2d"), platform::Font::named("ArialMT", 12)),
            (platform::Size{0, 0}));
  auto* b = new SYFlatButton(Rect{0, 0, 100, 30}, window());
  b->setTitle(QStringLiteral("\u4e2d"));
  EXPECT_EQ(b->titleLayer().frame().size, (platform::Size{0, 0}));
}

TEST_F(FlatButtonTest, ImageAndTitlePlacesFollowTheImagePosition) {
  struct Case {
    int position;
    double x, y;  // expected image origin for W=200, H=100, image 20x20, spacing 5
  };
  const platform::Font font = platform::Font::named("ArialMT", 14);
  const platform::Size t = font.sizeOfString(QStringLiteral("Go"));
  // Centred cases: (200-20)/2=90 and (100-20)/2=40. Left and leading move the image half the title
  // width plus the spacing left of centre, and right moves it right. Below and above shift y by
  // half the title height plus the spacing.
  const Case cases[] = {
      {NSImageOnly, 90, 40},
      {NSImageOverlaps, 90, 40},
      {NSImageLeft, (200 - 20 - t.width) / 2 - 5, 40},
      {NSImageLeading, (200 - 20 - t.width) / 2 - 5, 40},
      {NSImageRight, (200 - 20 + t.width) / 2 + 5, 40},
      {NSImageBelow, 90, (100 - 20 + t.height) / 2 + 5},
      {NSImageAbove, 90, (100 - 20 - t.height) / 2 - 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    auto* b = new SYFlatButton(Rect{0, 0, 200, 100}, window());
    b->setFont(font);
    b->setTitle(QStringLiteral("Go"));
    b->setSpacing(5);
    b->setImage(disc(20));
    b->setImagePosition(c.position);
    ASSERT_TRUE(b->imageLayer().mask());
    EXPECT_EQ(b->imageLayer().frame(), Rect(0, 0, 200, 100));
    // The image layer spans the button; only its mask moves, to the rounded expected origin.
    EXPECT_EQ(b->imageLayer().mask()->frame(), Rect(std::round(c.x), std::round(c.y), 20, 20));
    // Only NSImageOnly removes the title layer.
    EXPECT_EQ(b->titleLayer().superlayer() != nullptr, c.position != NSImageOnly);
    delete b;
  }
  // Without an image (or at position 0) the image layer is not in the button.
  auto* b = new SYFlatButton(Rect{0, 0, 200, 100}, window());
  b->setImagePosition(NSImageLeft);
  EXPECT_EQ(b->imageLayer().superlayer(), nullptr);
}

TEST_F(FlatButtonTest, SettingAnImageLaysOutOnlyTheImage) {
  auto* b = new SYFlatButton(Rect{0, 0, 200, 60}, window());
  b->setTitle(QStringLiteral("Go"));
  b->setImage(disc(10));
  b->setImagePosition(NSImageLeft);
  const Rect before = b->titleLayer().frame();
  // setImage lays out only the image, so the title frame still reflects the 10-point image.
  b->setImage(disc(30));
  EXPECT_EQ(b->titleLayer().frame(), before) << "the title keeps its place until it is laid out again";
  b->setSpacing(0);
  // setSpacing lays out both, so the title moves for the new image width and spacing.
  EXPECT_NE(b->titleLayer().frame(), before);
}

TEST_F(FlatButtonTest, ImageFollowsTheSizeALayoutGivesTheButton) {
  // The image is set while the button is still small; the layout sizes it only when the window is shown.
  auto* b = new SYFlatButton(Rect{0, 0, 20, 20}, window());
  b->setImage(disc(30));
  b->setImagePosition(NSImageOnly);
  b->setBackgroundNormalColor(Color::rgb(0, 0, 1));
  b->setImageNormalColor(Color::rgb(0, 1, 0));
  b->setMinimumSize(160, 80);
  auto* layout = new QHBoxLayout(window());
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(b);
  showWindow();
  clock_->advance(1);
  // The layout grew the button, and resizeEvent re-ran setupImageLayer because the image layer was
  // attached.
  ASSERT_GE(b->width(), 160);
  const double bw = b->width(), bh = b->height();
  ASSERT_TRUE(b->imageLayer().mask());
  EXPECT_EQ(b->imageLayer().frame(), Rect(0, 0, bw, bh));
  // The 30-point disc is centred in the final size, not in the 20 by 20 frame it was set in.
  EXPECT_EQ(b->imageLayer().mask()->frame(), Rect(std::round((bw - 30) / 2), std::round((bh - 30) / 2), 30, 30));
  const QImage img = grabWindow();
  EXPECT_TRUE(near(pixel(img, b, b->rect().center()), Qt::green)) << "the disc is drawn in the button's middle";
  EXPECT_TRUE(near(pixel(img, b, {5, 5}), Qt::blue));
}

TEST_F(FlatButtonTest, ImageIsTintedByTheStatesImageColour) {
  SYFlatButton* b = makeButton(false);
  // With an empty title, only the image is laid out.
  b->setTitle(QString());
  b->setImage(disc(30));
  b->setImagePosition(NSImageOnly);
  b->setImageNormalColor(Color::rgb(0, 1, 0));
  b->setImageHighlightColor(Color::whiteColor());
  showWindow();
  clock_->advance(1);
  QImage img = grabWindow();
  // The disc is centred at 60,20 and spans 45 to 75 by 5 to 35. Point 47,7 is inside that square
  // but outside the circle, so there the blue background shows through the mask's transparent
  // corner.
  EXPECT_TRUE(near(pixel(img, b, {60, 20}), Qt::green)) << "inside the disc: image colour";
  EXPECT_TRUE(near(pixel(img, b, {47, 7}), Qt::blue)) << "outside the disc's shape: background";
  // State 1 animates the image tint to white and the background to red.
  b->setState(1);
  clock_->advance(1);
  img = grabWindow();
  EXPECT_TRUE(near(pixel(img, b, {60, 20}), Qt::white));
  EXPECT_TRUE(near(pixel(img, b, {47, 7}), Qt::red));
}

// One action shared by several buttons tells them apart by their tags, which their interface file sets (by the
// setter, or as a property set by name); toggle buttons carry tags too.
TEST_F(FlatButtonTest, ASharedActionReadsTheTagOfTheButtonClicked) {
  auto* form = new QWidget(window());
  Ui::TaggedButtonsForm ui;
  ui.setupUi(form);
  std::vector<qint64> seen;
  for (SYFlatButton* b : {ui.oNarrowButton, ui.oWidenButton, static_cast<SYFlatButton*>(ui.oLargeFartherButton),
                          ui.oUntaggedButton}) {
    b->setMomentary(true);
    b->setAction([&seen](SYFlatButton* sender) { seen.push_back(sender->tag()); });
  }
  showWindow();
  clock_->advance(1);  // the toggle button takes its look
  for (QWidget* b : {static_cast<QWidget*>(ui.oWidenButton), static_cast<QWidget*>(ui.oNarrowButton),
                     static_cast<QWidget*>(ui.oLargeFartherButton), static_cast<QWidget*>(ui.oUntaggedButton)})
    click(inWindow(b));
  // The clicks follow the second list's order. Each call of the shared action reads its own
  // sender's tag, and the untagged button reads 0.
  EXPECT_EQ(seen, (std::vector<qint64>{1, -1, 3, 0}));
  // Read by name, as code that handles plain and flat buttons alike reads it; and changed in code.
  EXPECT_EQ(ui.oWidenButton->property("tag").toLongLong(), 1);
  ui.oUntaggedButton->setTag(0x80000000LL);  // a camera value above the 32-bit signed range stays whole
  EXPECT_EQ(ui.oUntaggedButton->property("tag").toLongLong(), 0x80000000LL);
}

class ToggleButtonTest : public widgets_testing::WidgetFixture {};

TEST_F(ToggleButtonTest, TakesItsLookAfterATenthOfASecondAndSwapsImagesWithTheState) {
  auto* t = new ToggleButton(Rect{20, 20, 60, 60}, window());
  t->setImagePosition(NSImageOnly);
  t->setCornerRadius(8);
  t->setOnImage(disc(30), disc(20));
  // ToggleButton starts as a plain flat button and takes its look from a timer: nothing changes at
  // 0.099 seconds, and border width 2 appears by 0.101.
  EXPECT_EQ(t->borderWidth(), 0) << "plain until initialized";
  EXPECT_EQ(t->image().size().width, 20) << "off image already chosen by setOnImage";
  clock_->advance(0.099);
  EXPECT_EQ(t->borderWidth(), 0);
  clock_->advance(0.002);
  EXPECT_EQ(t->borderWidth(), 2);
  EXPECT_FALSE(t->momentary());
  // After that delay it is a non-momentary toggle with a white border, a clear fill and a white
  // image colour.
  EXPECT_EQ(t->borderNormalColor(), Color::whiteColor());
  EXPECT_EQ(t->backgroundNormalColor(), Color::clear());
  EXPECT_EQ(t->imageNormalColor(), Color::whiteColor());
  showWindow();
  click(inWindow(t));
  EXPECT_EQ(t->state(), 1);
  // Turning on swaps in the on image, 30 wide, and makes the image colour black.
  EXPECT_EQ(t->image().size().width, 30) << "on image";
  EXPECT_EQ(t->imageNormalColor(), Color::blackColor());
  clock_->advance(1);
  QImage img = grabWindow();
  EXPECT_TRUE(near(pixel(img, t, {30, 30}), Qt::black)) << "black image on a white fill";
  // Six points in from the left edge, outside the centred 30-point disc, the white fill shows.
  EXPECT_TRUE(near(pixel(img, t, {6, 30}), Qt::white));
  click(inWindow(t));
  EXPECT_EQ(t->state(), 0);
  EXPECT_EQ(t->image().size().width, 20);
  t->setEnabled(false);
  // Disabling turns the border and image colours gray.
  EXPECT_EQ(t->borderNormalColor(), Color::grayColor());
  EXPECT_EQ(t->imageNormalColor(), Color::grayColor());
}

}  // namespace
