#pragma once
// For tests (header only): the seconds since the epoch of a wall-clock time read as local time, worked out with the
// C library alone, to check the engine's date conversions against.
#include <cstdint>
#include <ctime>

inline uint64_t localTimeOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<uint64_t>(std::mktime(&fields));
}

// A wall clock counted as seconds since 1970 as though it were UTC: its fields, read as local time.
inline uint64_t localTimeOfWallClock(uint64_t wallSeconds) {
    const std::time_t wall = static_cast<std::time_t>(wallSeconds);
    std::tm f{};
    gmtime_r(&wall, &f);
    return localTimeOf(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}
