#pragma once
// The waits of the windows, in seconds. They run on the widgets' time source (platform/ui/time_source.h), so a
// test that installs a faster clock shortens every one of them.
namespace window_timing {

// The device card's free space is read once the "card changed" notices have been quiet this long.
inline constexpr double kCardRefreshDelay = 1.0;
// A connection message shown while the application reconnects by itself closes after this long.
inline constexpr double kReconnectMessageShown = 3.0;
// The device is called again this long after such a message, and as long after each of the first few failed
// attempts; past them the wait doubles per attempt up to the longest, and the calls go on at that pace.
inline constexpr double kReconnectDelay = 6.0;
inline constexpr int kReconnectAttemptsAtFirstPace = 3;
inline constexpr double kReconnectDelayLongest = 30.0;
// Failures said while the application reconnects by itself go by themselves (see Utilities::setReconnecting) until
// the new session's window has been open this long and the session's own start-up work (the reload or pick-up that
// the offer of the stored session leads to) has ended; at the latest until the window has been open the longest.
// Whether that work has ended is looked at this often.
inline constexpr double kFirstLook = 5.0;
inline constexpr double kFirstLookLongest = 60.0;
inline constexpr double kFirstLookPoll = 0.5;
// The device's battery is read this often while a status bar shows.
inline constexpr double kDeviceBatteryInterval = 30.0;

}  // namespace window_timing
