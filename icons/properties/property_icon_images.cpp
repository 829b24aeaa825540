// The image operations of the property kit: each returns a new image whose drawing handler calls the draw
// operation of the same stem with (0, 0, width, height) and the captured arguments (numbers by value, texts by
// reference-counted copy), every time the image is drawn. All follow one pattern per signature.
#include "icons/properties/vorlaxent_properties_style_kit.h"

using platform::Image;
using platform::Rect;
using platform::Size;
using PK = VorlaxentPropertiesStyleKit;

// Every factory here hands Image::withSize the requested size and a closure, so one vector drawing
// routine can serve as both a direct draw and a reusable image. The factory never draws anything.
// Each closure holds its own copy of the size and every argument, and images share no state with
// each other. The signatures come in a few groups: colour only, colour with a shadow flag, and
// either of those with a font size and one or two texts. Every group forwards its values in
// exactly the order they were declared.
Image PK::imageOfWhiteBalance_AutoWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  // The [=] capture copies the Size object itself, not the reference, so the closure stays valid
  // after the caller's Size goes out of scope; the Canvas and Rect handed to the handler are never
  // read.
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // The frame is rebuilt from the captured size on each call, so a 32 by 24 image gives the draw
    // call Rect(0, 0, 32, 24) whatever rect the handler is passed; r, g, showShadow and b follow
    // in that order.
    drawWhiteBalance_AutoWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    // The handler reports true unconditionally; nothing from the draw call is checked or passed
    // back.
    return true;
  });
}

// This adds fontSize as a sixth parameter to the white-balance form; it is captured by value like
// the colour channels, so later changes to the caller's variable never reach the image.
Image PK::imageOfWhiteBalance_AutoWWithSize(const Size& size, double r, double g, bool showShadow, double b, double fontSize) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // The order r, g, showShadow, b, fontSize must match the draw operation's own parameter order,
    // because most slots are double and a misplaced value would still compile.
    drawWhiteBalance_AutoWWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b, fontSize);
    return true;
  });
}

// This and the white-balance factories through Tungsten share this exact five-argument form,
// differing only in which draw operation the handler calls.
Image PK::imageOfWhiteBalance_CloudyWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // No check guards empty or negative sizes: a 0 by 0 size still yields an image, and the draw
    // call then receives Rect(0, 0, 0, 0).
    drawWhiteBalance_CloudyWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// The colour arrives as three separate doubles, with showShadow placed between g and b rather than
// after the channels.
Image PK::imageOfWhiteBalance_ColorTemperatureWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // The origin is pinned at (0, 0), so the drawing starts at the image's top-left corner and is
    // never offset by any position the caller uses.
    drawWhiteBalance_ColorTemperatureWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_CustomWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Because the closure holds copies, two images made here with different r, g, b values draw
    // independently, and editing a caller's variable afterwards changes neither.
    drawWhiteBalance_CustomWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_DaylightWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // showShadow is captured once as a bool, so switching the shadow on or off means requesting a
    // new image from this factory.
    drawWhiteBalance_DaylightWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_FlashWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Each call builds a new Image and closure with no caching, so repeated calls with equal
    // arguments produce separate images.
    drawWhiteBalance_FlashWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_FlourescentWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Each draw of the returned image runs this draw call again, so the cost of the vector routine
    // is paid on every draw rather than once at creation.
    drawWhiteBalance_FlourescentWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_ShadeWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawWhiteBalance_ShadeWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfWhiteBalance_TungstenWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Size is the only geometry input; width and height pass through unscaled and unrounded.
    drawWhiteBalance_TungstenWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// This adds fontSize and bracketTopText to the shadow form; the QString is taken by const
// reference, but [=] stores the closure's own implicitly shared copy, costing only a
// reference-count increment until either side is modified.
Image PK::imageOfWhiteBalance_FlourescentTextWithSize(const Size& size, double r, double g, bool showShadow, double b, double fontSize, const QString& bracketTopText) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Number and text are forwarded unchanged, and an empty bracketTopText is passed through as
    // is, so any handling of empty text happens in the draw operation.
    drawWhiteBalance_FlourescentTextWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b, fontSize, bracketTopText);
    return true;
  });
}

// This returns to the five-argument white-balance form without font size or text.
Image PK::imageOfWhiteBalance_AutoUnderwaterWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawWhiteBalance_AutoUnderwaterWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// This has the same seven-argument layout as the Flourescent text factory, with the one text after
// fontSize.
Image PK::imageOfWhiteBalance_CustomTextWithSize(const Size& size, double r, double g, bool showShadow, double b, double fontSize, const QString& bracketTopText) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // bracketTopText is read from the closure's copy on each draw, so the caller can change or
    // destroy its own string right after this returns.
    drawWhiteBalance_CustomTextWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b, fontSize, bracketTopText);
    return true;
  });
}

Image PK::imageOfWhiteBalance_AutoNaturalLightWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawWhiteBalance_AutoNaturalLightWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// This uses the plain shadow form; callers must still supply showShadow in the third slot.
Image PK::imageOfWhiteBalance_PresetWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawWhiteBalance_PresetWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// The image-format factories drop showShadow, so the handler forwards only the frame and the r, g,
// b channels.
Image PK::imageOfImageFormat_SmoothWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Three doubles in a row means the channels must be given as r, g, b; this code does no range
    // check and passes the values exactly as received.
    drawImageFormat_SmoothWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfImageFormat_CompressedWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawImageFormat_CompressedWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// This takes the same three-channel form as Smooth and Compressed.
Image PK::imageOfImageFormat_RAWWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawImageFormat_RAWWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// Unlike the other image-format factories, this one adds fontSize and customText after the colour
// channels, with no shadow flag.
Image PK::imageOfImageFormate_FujiWithSize(const Size& size, double r, double g, double b, double fontSize, const QString& customText) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // customText lives in the closure as a separate QString, so later edits to the caller's string
    // do not show up in this image.
    drawImageFormate_FujiWithFrame(Rect(0, 0, size.width, size.height), r, g, b, fontSize, customText);
    return true;
  });
}

// The drive-mode factories from here to Custom use the plain r, g, b form; only the draw operation
// called differs.
Image PK::imageOfDriveMode_SingleWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // With a 20 by 20 size the draw call receives Rect(0, 0, 20, 20), even if the platform passes
    // a larger or offset rect to the handler.
    drawDriveMode_SingleWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_ContinuousWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The same colour-only form appears here; the speed variants take no extra arguments.
Image PK::imageOfDriveMode_ContinuousHighSpeedWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousHighSpeedWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_ContinuousLowSpeedWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousLowSpeedWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_ContinuousExtendedWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousExtendedWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_ContinuousHighPlusWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousHighPlusWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_ContinuousMediumWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_ContinuousMediumWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The number in this name is part of the draw operation's name only; no value from it is passed as
// an argument.
Image PK::imageOfDriveMode_Continuous15WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_Continuous15WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_Continuous30WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_Continuous30WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_Continuous60WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_Continuous60WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_Continuous120WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_Continuous120WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// This keeps the colour-only form; no shadow flag or text is accepted.
Image PK::imageOfDriveMode_QuietWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_QuietWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_QuietContinuousWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_QuietContinuousWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The silent factories follow the same three-channel signature as the quiet ones above.
Image PK::imageOfDriveMode_SilentWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_SilentWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_SilentContinuousWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_SilentContinuousWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_SilentContinuousHighWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_SilentContinuousHighWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_SilentContinuousLowWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_SilentContinuousLowWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// This timer factory takes no text, while the TimerSeconds factories further down carry the text
// themselves.
Image PK::imageOfDriveMode_TimerWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_TimerWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_Timer2SecWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_Timer2SecWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The remote factories use the colour-only signature, like the rest of the drive-mode group.
Image PK::imageOfDriveMode_RemoteWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_RemoteWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_DelayRemoteWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_DelayRemoteWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfDriveMode_CustomWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_CustomWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// timerSeconds is taken as text, not a number; the factory does no conversion or formatting and
// passes the string exactly as given.
Image PK::imageOfDriveMode_TimerSecondsWithSize(const Size& size, double r, double g, double b, double fontSize, const QString& timerSeconds) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_TimerSecondsWithFrame(Rect(0, 0, size.width, size.height), r, g, b, fontSize, timerSeconds);
    return true;
  });
}

// Two texts follow fontSize in the order timerSeconds then timerCount, and the call keeps that
// order, so swapping them at a call site compiles without complaint and draws them reversed.
Image PK::imageOfDriveMode_TimerSecondsCounterWithSize(const Size& size, double r, double g, double b, double fontSize, const QString& timerSeconds, const QString& timerCount) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_TimerSecondsCounterWithFrame(Rect(0, 0, size.width, size.height), r, g, b, fontSize, timerSeconds, timerCount);
    return true;
  });
}

// bracketBottomText comes before bracketTopText in both the parameter list and the forwarded call;
// both are captured as separate QString copies.
Image PK::imageOfDriveMode_SonyBracketWithSize(const Size& size, double r, double g, double b, double fontSize, const QString& bracketBottomText, const QString& bracketTopText) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawDriveMode_SonyBracketWithFrame(Rect(0, 0, size.width, size.height), r, g, b, fontSize, bracketBottomText, bracketTopText);
    return true;
  });
}

// The metering-mode factories bring back showShadow in the third slot, between g and b, matching
// the white-balance layout rather than the drive-mode one.
Image PK::imageOfMeteringMode_EvaluativeWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // Argument forwarding matches the white-balance shadow form exactly: frame, r, g, showShadow,
    // b.
    drawMeteringMode_EvaluativeWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_MultiPatternWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_MultiPatternWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_CenterWeightedWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_CenterWeightedWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// This has the same shadow-bearing signature as CenterWeighted; only the draw operation called is
// different.
Image PK::imageOfMeteringMode_CenterWeighted_NIKONWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_CenterWeighted_NIKONWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_HighlightWeightedWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_HighlightWeightedWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_PartialWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_PartialWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_SpotWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_SpotWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfMeteringMode_Spot_NIKONWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawMeteringMode_Spot_NIKONWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// The Sony metering factories keep the five-argument shadow form used by the generic metering
// factories.
Image PK::imageOfSony_MeteringMode_EntireScreenAverageWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_MeteringMode_EntireScreenAverageWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfSony_MeteringMode_SpotStandardWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_MeteringMode_SpotStandardWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfSony_MeteringMode_SpotLargeWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_MeteringMode_SpotLargeWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

Image PK::imageOfSony_MeteringMode_HighlightWithSize(const Size& size, double r, double g, bool showShadow, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_MeteringMode_HighlightWithFrame(Rect(0, 0, size.width, size.height), r, g, showShadow, b);
    return true;
  });
}

// The focus-area factories return to r, g, b with no shadow flag and no text.
Image PK::imageOfSony_FocusArea_WideWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_WideWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_ZoneWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_ZoneWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_CenterWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_CenterWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_FlexibleSpotLargeWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_FlexibleSpotLargeWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_FlexibleSpotMediumWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_FlexibleSpotMediumWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_FlexibleSpotSmallWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_FlexibleSpotSmallWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The tracking variants keep the same three-channel signature as their non-tracking counterparts.
Image PK::imageOfSony_FocusArea_Tracking_ExpandFlexibleSpotWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_ExpandFlexibleSpotWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_ExpandFlexibleSpotWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_ExpandFlexibleSpotWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_FlexibleSpotSmallWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_FlexibleSpotSmallWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_FlexibleSpotMediumWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_FlexibleSpotMediumWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_FlexibleSpotLargeWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_FlexibleSpotLargeWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_CenterWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_CenterWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_WideWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_WideWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Tracking_ZoneWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Tracking_ZoneWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The size-graded flexible-spot factories differ only in the draw operation; the frame always
// spans the whole image.
Image PK::imageOfSony_FocusArea_FlexibleSpotXSmallWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_FlexibleSpotXSmallWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_FlexibleSpotXLargeWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_FlexibleSpotXLargeWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The numbered custom focus-area factories take no index argument; each is a separate factory
// bound to its own draw operation.
Image PK::imageOfSony_FocusArea_Custom1WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Custom1WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Custom2WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Custom2WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfSony_FocusArea_Custom3WithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawSony_FocusArea_Custom3WithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// The movie AF-area factories use the colour-only form and forward the same frame built from the
// captured size.
Image PK::imageOfNikon_MovieAfArea_SingleWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawNikon_MovieAfArea_SingleWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfNikon_MovieAfArea_AutoWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawNikon_MovieAfArea_AutoWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

Image PK::imageOfNikon_MovieAfArea_WideSWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    drawNikon_MovieAfArea_WideSWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}

// This has the same shape as WideS; the handler captures size, r, g and b by value and returns
// true after drawing.
Image PK::imageOfNikon_MovieAfArea_WideLWithSize(const Size& size, double r, double g, double b) {
  return Image::withSize(size, [=](platform::Canvas&, const Rect&) {
    // As everywhere in this file, the frame comes from the stored size and not from the handler's
    // Rect parameter.
    drawNikon_MovieAfArea_WideLWithFrame(Rect(0, 0, size.width, size.height), r, g, b);
    return true;
  });
}
