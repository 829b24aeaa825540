// White-balance icons: each shape under the shadow its flag selects.
#include "icons/properties/icon_art.h"
#include "icons/properties/property_motifs.h"
#include "icons/properties/vorlaxent_properties_style_kit.h"

using icons::IconArt;
using platform::Rect;
using PK = VorlaxentPropertiesStyleKit;

void PK::drawWhiteBalance_AutoWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  // Every WithFrame method here builds its IconArt from the same five arguments. Shape coordinates
  // are written as fractions between 0 and 1.
  IconArt a(frame, r, g, showShadow, b);
  icons::fillAwbPlate(a);
}

void PK::drawWhiteBalance_AutoWWithFrame(const Rect& frame, double r, double g, bool showShadow, double b,
                                        double fontSize) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  // The plate is drawn inside this left region only. The region spans x 0.0 to 0.66, and the "W"
  // box below starts at 0.64, so the two overlap by 0.02.
  a.setRegion(0.0, 0.12, 0.66, 0.88);
  icons::fillAwbPlate(a);
  a.resetRegion();
  // The letter is drawn 6 points larger than the size passed in. For example, a fontSize of 12
  // gives 18.
  a.centredClippedText(QStringLiteral("W"), a.box(0.64, 0.1, 1.0, 0.9), QStringLiteral("AvenirNext-Regular"),
                       fontSize + 6, 2);
}

void PK::drawWhiteBalance_CloudyWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  platform::Path cloud = a.oval(0.08, 0.26, 0.42, 0.6);
  // The ovals are joined into one path, so the cloud is filled once as a single shape.
  cloud = IconArt::united(cloud, a.oval(0.28, 0.36, 0.74, 0.82));
  cloud = IconArt::united(cloud, a.oval(0.58, 0.26, 0.92, 0.6));
  // This bar spans x 0.25 to 0.75. It bridges the left oval, which ends at 0.42, and the right
  // oval, which starts at 0.58, so the cloud has no notch along its bottom edge.
  cloud = IconArt::united(cloud, a.rect(0.25, 0.26, 0.75, 0.43));
  a.fill(cloud);
}

void PK::drawWhiteBalance_ColorTemperatureWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  // The "K" glyphs are cut out of the square, so the letter shows as a hole in the filled plate.
  a.fill(IconArt::cutOut(a.rect(0.18, 0.18, 0.82, 0.82), a.glyphs(QStringLiteral("K"), 0.32, 0.3, 0.7, 0.7)));
}

void PK::drawWhiteBalance_CustomWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  icons::fillCustomSymbol(a);
}

void PK::drawWhiteBalance_DaylightWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  icons::fillSun(a, 0.26, 0.44);
}

void PK::drawWhiteBalance_FlashWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  a.fill(a.polygon({{0.6, 0.94}, {0.26, 0.46}, {0.47, 0.46}, {0.38, 0.06}, {0.76, 0.57}, {0.55, 0.57}, {0.72, 0.94}}));
}

void PK::drawWhiteBalance_FlourescentWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  icons::fillFluorescentTube(a);
}

void PK::drawWhiteBalance_ShadeWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  a.fill(a.polygon({{0.08, 0.2}, {0.5, 0.2}, {0.5, 0.56}, {0.29, 0.78}, {0.08, 0.56}}));
  a.fill(a.polygon({{0.5, 0.56}, {0.29, 0.78}, {0.92, 0.78}, {0.92, 0.72}, {0.56, 0.72}, {0.56, 0.56}}));
  // Three slanted stripes start at x 0.56, 0.66 and 0.76. Each is 0.05 wide and leans 0.11 to the
  // right. The last stripe's lower corner reaches 0.76 + 0.16 = 0.92, the same right edge as the
  // shape above.
  for (double x : {0.56, 0.66, 0.76}) a.fill(a.polygon({{x, 0.2}, {x + 0.05, 0.2}, {x + 0.16, 0.52}, {x + 0.11, 0.52}}));
}

void PK::drawWhiteBalance_TungstenWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  platform::Path bulb = a.oval(0.32, 0.4, 0.68, 0.76);
  // The neck polygon overlaps the oval from y 0.4 to 0.48, so the union has no seam.
  bulb = IconArt::united(bulb, a.polygon({{0.38, 0.48}, {0.62, 0.48}, {0.58, 0.26}, {0.42, 0.26}}));
  a.fill(bulb);
  // The base spans x 0.42 to 0.58, the same width as the neck's top edge at y 0.26. This leaves a
  // gap of 0.03 between the base and the neck.
  a.fillRect(0.42, 0.14, 0.58, 0.23);
  // Five rays are placed 45 degrees apart, spanning 0 to 180 degrees around the centre (0.5,
  // 0.58).
  for (double angle : {0.0, 45.0, 90.0, 135.0, 180.0}) a.fill(icons::ray(a, 0.5, 0.58, 0.26, 0.4, angle, 0.06));
}

void PK::drawWhiteBalance_FlourescentTextWithFrame(const Rect& frame, double r, double g, bool showShadow, double b,
                                                  double fontSize, const QString& bracketTopText) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  a.setRegion(0.0, 0.1, 0.58, 0.9);
  icons::fillFluorescentTube(a);
  a.resetRegion();
  // The text box starts at x 0.56, overlapping the tube's region, which ends at 0.58.
  a.centredClippedText(bracketTopText, a.box(0.56, 0.15, 1.0, 0.85), QStringLiteral("Arial-BoldMT"), fontSize, 1.5);
}

void PK::drawWhiteBalance_AutoUnderwaterWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  a.setRegion(0.0, 0.4, 1.0, 1.0);
  icons::fillAwbPlate(a);
  a.resetRegion();
  platform::Path fish = a.oval(0.18, 0.1, 0.64, 0.4);
  // The tail triangle starts at x 0.6, inside the body oval that ends at 0.64, so the union stays
  // joined.
  fish = IconArt::united(fish, a.polygon({{0.6, 0.25}, {0.84, 0.4}, {0.84, 0.1}}));
  // The small oval is cut out of the body, leaving the eye as a hole.
  a.fill(IconArt::cutOut(fish, a.oval(0.25, 0.24, 0.31, 0.3)));
}

void PK::drawWhiteBalance_CustomTextWithFrame(const Rect& frame, double r, double g, bool showShadow, double b,
                                             double fontSize, const QString& bracketTopText) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  a.setRegion(0.12, 0.3, 0.88, 1.0);
  icons::fillCustomSymbol(a);
  a.resetRegion();
  // The text band runs from y 0.0 to 0.36. It overlaps the top of the symbol's region, which
  // starts at 0.3.
  a.centredClippedText(bracketTopText, a.box(0.0, 0.0, 1.0, 0.36), QStringLiteral("Arial-BoldMT"), fontSize, 1.5);
}

void PK::drawWhiteBalance_AutoNaturalLightWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  if (!a.ok()) return;
  a.setRegion(0.0, 0.12, 0.7, 0.88);
  icons::fillSun(a, 0.26, 0.44);
  a.resetRegion();
  // The "A" is placed to the right of the sun's region, which ends at x 0.7.
  a.fill(a.glyphs(QStringLiteral("A"), 0.72, 0.32, 0.96, 0.68));
}

void PK::drawWhiteBalance_PresetWithFrame(const Rect& frame, double r, double g, bool showShadow, double b) {
  IconArt a(frame, r, g, showShadow, b);
  a.fill(a.glyphs(QStringLiteral("PRE"), 0.1, 0.36, 0.9, 0.64));
}
