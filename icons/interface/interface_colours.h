#pragma once
// Colours several of the interface kit's drawings share.
#include "platform/graphics/color.h"

namespace interface_colours {

inline platform::Color white() { return platform::Color::whiteColor(); }
inline platform::Color lightGrey() { return platform::Color::white(0.784); }
// The highlighted automation button's glyph and bar.
inline platform::Color highlightBlue() { return platform::Color::rgb(0, 0.353, 0.863, 0.784); }

}  // namespace interface_colours
