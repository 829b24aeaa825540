#pragma once
// The capture date a picture file carries in its first bytes, for the pictures whose record tells none (a file on
// the device's card) or to check one that does. A JPEG holds it in its EXIF segment, ahead of the picture data; a
// TIFF-based RAW file (CR2, NEF, ARW, DNG) in its first directories; a RAF file in the EXIF segment of its preview
// JPEG, which begins in its first 500 bytes.
#include <cstddef>
#include <cstdint>

// The capture date of the picture whose first `length` bytes are `data`, in the frame of a record's captureDate
// (the camera's wall-clock text read as local time, ptpLocalTimeSeconds): the EXIF directory's DateTimeOriginal
// (0x9003), else its DateTimeDigitized (0x9004), else the first directory's DateTime (0x0132), whichever is there
// first deciding. Read from a JPEG (its APP1 "Exif" segment, before the picture data), from a file that starts
// with a TIFF header in either byte order, or from a RAF file's preview JPEG. 0 when the file holds no such date
// (a CR3 file, a movie), when the bytes end before it (or
// before what decides which tag holds it), when the structure is malformed, or when the text is not a date
// "YYYY:MM:DD HH:MM:SS" in range. Nothing outside the `length` bytes is read.
uint64_t captureDateFromFirstBytes(const uint8_t* data, size_t length);
