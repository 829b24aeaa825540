// Sony focus-area icons: the viewfinder outline, bracket and cell marks, the flexible-spot pictogram with its
// size letter, and the tracking forms (the base pictogram shrunk to the upper left with a tracking mark).
#include <cmath>

#include "icons/properties/bracket_marks.h"
#include "icons/properties/icon_art.h"
#include "icons/properties/vorlaxent_properties_style_kit.h"

using icons::IconArt;
using platform::Path;
using platform::Rect;
using PK = VorlaxentPropertiesStyleKit;

namespace {

// Where the tracking forms put their shrunk pictogram (fractions of the frame).
struct Region {
  // x0, y0 is the lower-left corner and x1, y1 the upper-right corner, as fractions of the frame
  // with y rising upward. This matches the outline notch, whose cut box starts at y 0 at the
  // bottom.
  double x0, y0, x1, y1;
};
// Used by the Center and Zone tracking forms. Read as a linear map, the outline's bottom edge
// (0.15333) lands at 0.19334 + 0.15333 × 0.82666 ≈ 0.320 of the frame, where fillTrackingMark's
// sub-frame ends (0.32), so the shrunk pictogram sits just above the mark. y1 passes 1, but the
// outline's top (0.85333) maps to about 0.899, still inside the frame.
constexpr Region kTrackingRing{0.01334, 0.19334, 0.84, 1.02};
// The same span as kTrackingRing moved right by 0.00666 at both ends, for the Wide tracking form.
constexpr Region kTrackingWideRing{0.02, 0.19334, 0.84666, 1.02};
// Used by trackingSpot for the three tracking flexible-spot forms, whose mark sits lower
// (bottomFraction 0.04).
constexpr Region kTrackingSpot{0.02905, 0.16587, 0.85027, 1.02601};
// Used by the tracking expand form: 0.83333 by 0.83334 of the frame, ending exactly at the frame's
// top edge.
constexpr Region kTrackingExpand{0.0, 0.16666, 0.83333, 1.0};

// Everything filled after this call uses the region until resetRegion. The tracking forms that
// draw their mark afterwards call resetRegion first, while trackingSpot draws its mark before
// entering the region and never resets it.
void enter(IconArt& a, const Region& r) { a.setRegion(r.x0, r.y0, r.x1, r.y1); }

// The viewfinder as a rectangular ring: outer box x 0.01333–0.98667, y 0.15333–0.85333, inner box
// x 0.07417–0.92583, y 0.2086–0.79807. This gives side walls 0.06084 thick and top and bottom
// walls 0.05527 thick.
Path outline(const IconArt& a) {
  return a.ring(0.01333, 0.15333, 0.98667, 0.85333, 0.07417, 0.2086, 0.92583, 0.79807);
}

// The outline with its lower-right corner cut away for a letter: the bottom wall ends at notchX, the right wall at
// notchY.
Path notchedOutline(const IconArt& a, double notchX, double notchY) {
  // With notchX 0.76667 and notchY 0.34667, the cut box removes the bottom wall (y 0.15333–0.2086)
  // right of x 0.76667 and the right wall (x 0.92583–0.98667) below y 0.34667. The opening left
  // behind holds letterL's box (x 0.84–0.96667, y 0.13333–0.31333) clear of the walls.
  return IconArt::cutOut(outline(a), a.rect(notchX, 0.0, 1.0, notchY));
}

void fillSpot(IconArt& a) {
  a.fillOval(0.38667, 0.38667, 0.61333, 0.61333);
  a.fill(a.polygon({{0.5, 0.75667}, {0.4134, 0.64167}, {0.5866, 0.64167}}));
  a.fill(a.polygon({{0.5, 0.24333}, {0.5866, 0.35833}, {0.4134, 0.35833}}));
  a.fill(a.polygon({{0.76, 0.5}, {0.64667, 0.58667}, {0.64667, 0.42}}));
  a.fill(a.polygon({{0.24, 0.5}, {0.35333, 0.42}, {0.35333, 0.58667}}));
}

// An L drawn as a fixed polygon in x 0.84–0.96667, y 0.13333–0.31333; its upright is 0.04471 wide
// and its foot 0.0432 tall.
Path letterL(const IconArt& a) {
  return a.polygon({{0.84, 0.31333}, {0.84, 0.13333}, {0.96667, 0.13333}, {0.96667, 0.17653}, {0.88471, 0.17653},
                    {0.88471, 0.31333}});
}

// An M drawn as a fixed polygon in x 0.79667–0.99, y 0.13–0.31. It starts further left than
// letterL, yet still right of the 0.76667 where the notch begins.
Path letterM(const IconArt& a) {
  return a.polygon({{0.79667, 0.13}, {0.79667, 0.31}, {0.845, 0.31}, {0.89, 0.19667}, {0.935, 0.31}, {0.99, 0.31},
                    {0.99, 0.13}, {0.95, 0.13}, {0.95, 0.25}, {0.905, 0.15}, {0.875, 0.15}, {0.83667, 0.25},
                    {0.83667, 0.13}});
}

// Unlike L and M, the S comes from glyph outlines of the text, placed in the box x 0.819–0.964, y
// 0.124–0.313.
Path letterS(const IconArt& a) { return a.glyphs(QStringLiteral("S"), 0.819, 0.124, 0.964, 0.313); }

// Selects the letter the flexible-spot forms put into the outline's notch.
enum class SpotSize { Small, Medium, Large };

void fillFlexibleSpot(IconArt& a, SpotSize size) {
  // Large picks L, Medium picks M, and any other value picks S.
  const Path letter = size == SpotSize::Large ? letterL(a) : size == SpotSize::Medium ? letterM(a) : letterS(a);
  // Both branches fill the same three shapes in one colour and differ only in order: Large fills
  // the letter first and the outline last.
  if (size == SpotSize::Large) {
    a.fill(letter);
    fillSpot(a);
    a.fill(notchedOutline(a, 0.76667, 0.34667));
  } else {
    a.fill(notchedOutline(a, 0.76667, 0.34667));
    fillSpot(a);
    a.fill(letter);
  }
}

// Left and right brackets lie at x 0.12–0.28667 and 0.70667–0.87333 and share the y stops 0.34,
// 0.40223, 0.60444 and 0.66667. Top and bottom brackets lie at y 0.6–0.76667 and 0.23333–0.4 and
// use nearly the same x stops, so the four frame one square around the centre.
void fillWideMarks(IconArt& a) {
  a.fill(icons::rightBracket(a, 0.70667, 0.79926, 0.87333, 0.34, 0.40223, 0.60444, 0.66667));
  a.fill(icons::leftBracket(a, 0.12, 0.19407, 0.28667, 0.34, 0.40223, 0.60444, 0.66667));
  a.fill(icons::topBracket(a, 0.34, 0.40222, 0.60445, 0.66667, 0.6, 0.69259, 0.76667));
  a.fill(icons::bottomBracket(a, 0.34, 0.40222, 0.60445, 0.66667, 0.23333, 0.30741, 0.4));
}

void fillZoneMarks(IconArt& a) {
  // leg is each bracket's inner offset: top(0.38, 0.60667) passes the x stops 0.38, 0.44667, 0.54
  // and 0.60667.
  constexpr double leg = 0.06667;
  // Top brackets span y 0.59333–0.76; the bottom ones below span y 0.25333–0.42.
  auto top = [&](double x0, double x1) { a.fill(icons::topBracket(a, x0, x0 + leg, x1 - leg, x1, 0.59333, 0.69333, 0.76)); };
  auto bottom = [&](double x0, double x1) {
    a.fill(icons::bottomBracket(a, x0, x0 + leg, x1 - leg, x1, 0.25333, 0.32, 0.42));
  };
  // Three columns, each 0.22667 wide; in every column the bottom bracket sits 0.00667 right of the
  // top one.
  top(0.38, 0.60667);
  bottom(0.38667, 0.61333);
  top(0.11333, 0.34);
  bottom(0.12, 0.34667);
  top(0.65333, 0.88);
  bottom(0.66, 0.88667);
}

void fillCenterMarks(IconArt& a) {
  a.fill(icons::rightBracket(a, 0.59333, 0.72, 0.8, 0.29333, 0.37333, 0.63333, 0.71333));
  a.fill(icons::leftBracket(a, 0.2, 0.28, 0.40667, 0.29333, 0.37333, 0.63333, 0.71333));
}

// Draws the expanded spot without the full outline. It uses the same centre disc as fillSpot, the
// four triangles pushed out to the edges, a 3 × 3 grid of small squares and four corner pieces of
// the outline.
void fillExpandFlexibleSpot(IconArt& a) {
  a.fillOval(0.38667, 0.38667, 0.61333, 0.61333);
  // The tips sit at 0.87, 0.13, 1.0 and 0.0 instead of fillSpot's 0.75667, 0.24333, 0.76 and 0.24,
  // with the same base sizes.
  a.fill(a.polygon({{0.5, 0.87}, {0.4134, 0.755}, {0.5866, 0.755}}));
  a.fill(a.polygon({{0.5, 0.13}, {0.5866, 0.245}, {0.4134, 0.245}}));
  a.fill(a.polygon({{1.0, 0.5}, {0.88667, 0.58667}, {0.88667, 0.42}}));
  a.fill(a.polygon({{0.0, 0.5}, {0.11333, 0.42}, {0.11333, 0.58667}}));
  // Column and row bands are each 0.06667 wide. The loop skips only c == 1 with r == 1, the middle
  // cell where the disc is, so eight squares are filled.
  const double cols[3][2] = {{0.22667, 0.29333}, {0.46667, 0.53333}, {0.7, 0.76667}};
  const double rows[3][2] = {{0.28, 0.34667}, {0.47333, 0.54}, {0.65333, 0.72}};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (c != 1 || r != 1) a.fillRect(cols[c][0], rows[r][0], cols[c][1], rows[r][1]);
  // 0.06083 ≈ 0.07417 − 0.01333 and 0.05527 = 0.2086 − 0.15333, the side and top/bottom walls of
  // outline(), so each corner piece is as thick as the full outline.
  constexpr double tx = 0.06083, ty = 0.05527;  // the outline's wall thickness
  // The four corner pieces are gathered into one path and filled once, each an L along the outline
  // (y rising upward). The top-left runs right to x 0.38667 and down to y 0.62; the top-right runs
  // left to 0.61333 and down to 0.61333. The bottom-right runs left to 0.61333 and up to 0.38667;
  // the bottom-left runs right to 0.38667 and up to 0.39333.
  QPainterPath marks;
  marks.addPath(a.polygon({{0.01333, 0.85333}, {0.01333, 0.62}, {0.01333 + tx, 0.62}, {0.01333 + tx, 0.85333 - ty},
                           {0.38667, 0.85333 - ty}, {0.38667, 0.85333}}).qtPath());
  marks.addPath(a.polygon({{0.98667, 0.85333}, {0.61333, 0.85333}, {0.61333, 0.85333 - ty}, {0.98667 - tx, 0.85333 - ty},
                           {0.98667 - tx, 0.61333}, {0.98667, 0.61333}}).qtPath());
  marks.addPath(a.polygon({{0.98667, 0.15333}, {0.98667, 0.38667}, {0.98667 - tx, 0.38667}, {0.98667 - tx, 0.15333 + ty},
                           {0.61333, 0.15333 + ty}, {0.61333, 0.15333}}).qtPath());
  marks.addPath(a.polygon({{0.01333, 0.15333}, {0.38667, 0.15333}, {0.38667, 0.15333 + ty}, {0.01333 + tx, 0.15333 + ty},
                           {0.01333 + tx, 0.39333}, {0.01333, 0.39333}}).qtPath());
  a.fill(Path::fromQt(marks));
}

// The tracking mark: an arrow pointing down into a box on a base bar, in a sub-frame at the lower right that
// reaches just past the frame's right edge.
void fillTrackingMark(IconArt& a, double bottomFraction) {
  // Every caller runs this with no region entered: trackingSpot before enter, the other tracking
  // forms after resetRegion.
  const Rect f = a.frame();
  const double w = f.width(), h = f.height();
  const double left = icons::snapOffset(0.68667, w);
  const double bottom = icons::snapOffset(bottomFraction, h);
  // The sub-frame spans x from 0.68667 of the width to floor(1.00333 × w) + 0.5, and y from
  // bottomFraction to 0.32 of the height. For w = 150 its right edge is floor(150.4995) + 0.5 =
  // 150.5, half a unit past the frame.
  const Rect sub{f.x() + left, f.y() + bottom, std::floor(1.00333 * w) - left + 0.5, icons::snapOffset(0.32, h) - bottom};
  // A frame too small for the sub-frame to have area gets no mark; every part below is sized from
  // the sub-frame.
  if (sub.isEmpty()) return;
  const double sw = sub.width(), sh = sub.height();
  // Maps fractions of the sub-frame to a rectangle, snapping each edge on its own, so a width is
  // the difference of two snapped edges.
  auto snappedIn = [&](double x0, double y0, double x1, double y1) {
    const double l = icons::snapOffset(x0, sw), b = icons::snapOffset(y0, sh);
    return Rect{sub.x() + l, sub.y() + b, icons::snapOffset(x1, sw) - l, icons::snapOffset(y1, sh) - b};
  };
  // The arrowhead's points are placed without snapping.
  auto pt = [&](double x, double y) { return platform::Point{sub.x() + x * sw, sub.y() + y * sh}; };
  // The box spans x 0.25263–0.8 and y 0.09524–0.45238 of the sub-frame, so its bottom meets the
  // base bar's top.
  const Rect boxRect = snappedIn(0.25263, 0.09524, 0.8, 0.45238);
  if (!boxRect.isEmpty()) a.fill(Path::rect(boxRect));
  // The base bar covers the sub-frame's full width and 0.09524 of its height, rounded to a whole
  // unit: for sh = 42, floor(4.0 + 0.5) = 4.
  const Rect bar{sub.x(), sub.y(), std::floor(sw) + 0.5, std::floor(0.09524 * sh + 0.5)};
  if (!bar.isEmpty()) a.fill(Path::rect(bar));
  // The head points down. Its tip at y 0.41071 lies inside the box, below the box top at 0.45238,
  // and its base at 0.65179 is above the box.
  Path head;
  head.moveTo(pt(0.52632, 0.41071));
  head.lineTo(pt(0.67673, 0.65179));
  head.lineTo(pt(0.3759, 0.65179));
  head.close();
  a.fill(head);
  // The stem is 0.04211 of the sub-frame wide and runs from the box top to the sub-frame's top,
  // passing through the head.
  const double sl = icons::snapOffset(0.50526, sw), sr = icons::snapOffset(0.54737, sw);
  const double sb = icons::snapOffset(0.45238, sh);
  const Rect stem{sub.x() + sl, sub.y() + sb, sr - sl, sh - sb};
  if (!stem.isEmpty()) a.fill(Path::rect(stem));
}

// The mark goes on the full frame before enter, and nothing follows the region, so no resetRegion
// is needed. Its bottom here is 0.04, lower than the 0.06667 the other tracking forms use.
void trackingSpot(const Rect& frame, double r, double g, double b, SpotSize size) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  fillTrackingMark(a, 0.04);
  enter(a, kTrackingSpot);
  // Unlike fillFlexibleSpot, every size is drawn in the order outline, spot, letter.
  a.fill(notchedOutline(a, 0.76667, 0.34667));
  fillSpot(a);
  a.fill(size == SpotSize::Large ? letterL(a) : size == SpotSize::Medium ? letterM(a) : letterS(a));
}

// The custom areas: the outline open at the lower right for the mark, four corner brackets round the centre.
void customArea(const Rect& frame, double r, double g, double b, const QString& mark) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  // The notch starts at x 0.64, further left than the spot forms' 0.76667, to hold a two-character
  // mark in x 0.67–0.94.
  a.fill(notchedOutline(a, 0.64, 0.34667));
  // Each bracket's corner sits at lo or hi on both axes; arm is the leg length and t the leg
  // thickness.
  constexpr double lo = 0.33333, hi = 0.66667, arm = 0.14, t = 0.05333;
  // Corner 0 is top-left, 1 top-right, 2 bottom-right and 3 bottom-left; sx and sy send both legs
  // toward the centre. For corner 1, cx = cy = 0.66667 and sx = sy = −1, giving an L from
  // (0.66667, 0.66667) left to 0.52667 and down to 0.52667, 0.05333 thick.
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner == 1 || corner == 2, top = corner < 2;
    const double cx = right ? hi : lo, cy = top ? hi : lo;
    const double sx = right ? -1 : 1, sy = top ? -1 : 1;
    a.fill(a.polygon({{cx, cy}, {cx + sx * arm, cy}, {cx + sx * arm, cy + sy * t}, {cx + sx * t, cy + sy * t},
                      {cx + sx * t, cy + sy * arm}, {cx, cy + sy * arm}}));
  }
  a.fill(a.glyphs(mark, 0.67, 0.13333, 0.94, 0.306));
}

}  // namespace

// The outline and the four wide brackets, both drawn on the full frame.
void PK::drawSony_FocusArea_WideWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  a.fill(outline(a));
  fillWideMarks(a);
}

void PK::drawSony_FocusArea_ZoneWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  a.fill(outline(a));
  fillZoneMarks(a);
}

void PK::drawSony_FocusArea_CenterWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  a.fill(outline(a));
  fillCenterMarks(a);
}

// fillFlexibleSpot picks the letter and the fill order from the size.
void PK::drawSony_FocusArea_FlexibleSpotLargeWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  fillFlexibleSpot(a, SpotSize::Large);
}

void PK::drawSony_FocusArea_FlexibleSpotMediumWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  fillFlexibleSpot(a, SpotSize::Medium);
}

void PK::drawSony_FocusArea_FlexibleSpotSmallWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  fillFlexibleSpot(a, SpotSize::Small);
}

// The expanded spot replaces the outline with its corner pieces, so no outline is filled here.
void PK::drawSony_FocusArea_ExpandFlexibleSpotWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  fillExpandFlexibleSpot(a);
}

void PK::drawSony_FocusArea_Tracking_ExpandFlexibleSpotWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  // The pictogram fills kTrackingExpand, then resetRegion returns drawing to the full frame for
  // the mark.
  enter(a, kTrackingExpand);
  fillExpandFlexibleSpot(a);
  a.resetRegion();
  // This form lays its tracking mark out on the frame itself.
  const Rect f = a.frame();
  // The mark's box spans x 0.76667–0.94, y 0.07333–0.17333; its bottom meets the bar's top at
  // 0.07333.
  a.fillRect(0.76667, 0.07333, 0.94, 0.17333);
  // The bar is built like fillTrackingMark's sub-frame, from 0.68667 of the width to half a unit
  // past floor(1.00333 × width), here between y 0.04667 and 0.07333.
  const double barLeft = icons::snapOffset(0.68667, f.width()), barBottom = icons::snapOffset(0.04667, f.height());
  const Rect bar{f.x() + barLeft, f.y() + barBottom, std::floor(1.00333 * f.width()) + 0.5 - barLeft,
                 icons::snapOffset(0.07333, f.height()) - barBottom};
  if (!bar.isEmpty()) a.fill(Path::rect(bar));
  // The head's tip at y 0.16167 lies inside the box below its top 0.17333, and its base sits at
  // 0.22917. The stem then runs from the box top up to y 0.32667.
  a.fill(a.polygon({{0.85333, 0.16167}, {0.90096, 0.22917}, {0.8057, 0.22917}}));
  a.fillRect(0.84667, 0.17333, 0.86, 0.32667);
}

void PK::drawSony_FocusArea_Tracking_FlexibleSpotSmallWithFrame(const Rect& frame, double r, double g, double b) {
  trackingSpot(frame, r, g, b, SpotSize::Small);
}

void PK::drawSony_FocusArea_Tracking_FlexibleSpotMediumWithFrame(const Rect& frame, double r, double g, double b) {
  trackingSpot(frame, r, g, b, SpotSize::Medium);
}

void PK::drawSony_FocusArea_Tracking_FlexibleSpotLargeWithFrame(const Rect& frame, double r, double g, double b) {
  trackingSpot(frame, r, g, b, SpotSize::Large);
}

// The pictogram is drawn in the region, then resetRegion comes before fillTrackingMark, whose mark
// bottom here is 0.06667.
void PK::drawSony_FocusArea_Tracking_CenterWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  enter(a, kTrackingRing);
  a.fill(outline(a));
  fillCenterMarks(a);
  a.resetRegion();
  fillTrackingMark(a, 0.06667);
}

void PK::drawSony_FocusArea_Tracking_WideWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  enter(a, kTrackingWideRing);
  a.fill(outline(a));
  fillWideMarks(a);
  a.resetRegion();
  fillTrackingMark(a, 0.06667);
}

void PK::drawSony_FocusArea_Tracking_ZoneWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  enter(a, kTrackingRing);
  a.fill(outline(a));
  fillZoneMarks(a);
  a.resetRegion();
  fillTrackingMark(a, 0.06667);
}

// The notch starts at 0.65333 to make room for the glyphs X and S side by side.
void PK::drawSony_FocusArea_FlexibleSpotXSmallWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  a.fill(notchedOutline(a, 0.65333, 0.34667));
  fillSpot(a);
  a.fill(a.glyphs(QStringLiteral("X"), 0.67877, 0.13333, 0.84601, 0.31));
  a.fill(a.glyphs(QStringLiteral("S"), 0.85, 0.13, 0.999, 0.313));
}

// X is a glyph, and the L is a polygon shaped like letterL but moved right to x 0.86821–0.99278.
void PK::drawSony_FocusArea_FlexibleSpotXLargeWithFrame(const Rect& frame, double r, double g, double b) {
  IconArt a(frame, r, g, b);
  if (!a.ok()) return;
  a.fill(notchedOutline(a, 0.64, 0.34667));
  fillSpot(a);
  a.fill(a.glyphs(QStringLiteral("X"), 0.68543, 0.13333, 0.85267, 0.31));
  a.fill(a.polygon({{0.86821, 0.31}, {0.86821, 0.13333}, {0.99278, 0.13333}, {0.99278, 0.16589}, {0.90694, 0.16589},
                    {0.90694, 0.31}}));
}

// The three custom forms differ only in the mark text.
void PK::drawSony_FocusArea_Custom1WithFrame(const Rect& frame, double r, double g, double b) {
  customArea(frame, r, g, b, QStringLiteral("C1"));
}

void PK::drawSony_FocusArea_Custom2WithFrame(const Rect& frame, double r, double g, double b) {
  customArea(frame, r, g, b, QStringLiteral("C2"));
}

void PK::drawSony_FocusArea_Custom3WithFrame(const Rect& frame, double r, double g, double b) {
  customArea(frame, r, g, b, QStringLiteral("C3"));
}
