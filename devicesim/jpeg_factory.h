#pragma once
// Real JPEG images for the simulated cameras and the device's SD card: a picture encoded with Qt, an EXIF APP1
// segment (make, model, orientation, dates, focal length, optionally exposure time, aperture, ISO, bias,
// metering, light source and white balance, and an embedded thumbnail in IFD1), and, for large sizes,
// application segments of filler so that the file has exactly the size asked for while staying a valid JPEG.
// Images are generated on first use and cached (by their parameters), so tests stay fast. The dates are not among the
// parameters: an image holds kUndatedExifDate, and a picture of its own date is that image with its date written
// over it (jpegFile), so that pictures of any number of dates share one encoding.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicesim/file_bytes.h"
#include "devicesim/tiff_writer.h"

namespace devicesim {

struct JpegRecipe {
    uint32_t size = 300 * 1024;  // exact file size in bytes
    int width = 1200;            // pixel size of the picture (reduced when its encoding exceeds `size`)
    int height = 800;
    uint8_t orientation = 1;     // EXIF orientation
    std::string make = "Generic";
    std::string model = "Camera";
    uint32_t focalLengthMm = 50;
    uint32_t seed = 1;  // varies the picture
    bool littleEndian = false;  // EXIF block in "II" order instead of "MM"
    // Shooting data for the EXIF directory, in EXIF's own values; written only when set.
    struct Shooting {
        uint32_t exposureNum = 1, exposureDen = 250;  // exposure time in seconds
        uint32_t fNumberNum = 56, fNumberDen = 10;
        uint16_t iso = 400;
        int32_t biasNum = -2, biasDen = 3;  // exposure bias in EV
        uint16_t meteringMode = 5;          // 5 pattern
        uint16_t whiteBalance = 0;          // 0 auto, 1 manual
        uint16_t lightSource = 0;           // 0 unknown
    };
    std::optional<Shooting> shooting;
};

// The EXIF date (DateTimeOriginal, DateTimeDigitized, DateTime) of every generated image until a picture's own date
// is written over it.
inline constexpr char kUndatedExifDate[] = "2024:05:17 10:11:12";
// The places of that date's text in a file.
std::vector<size_t> undatedDatePlaces(const std::vector<uint8_t>& file);

enum class Vendor { Canon, Nikon, Sony, Fuji };

// A recipe with the vendor's maker text, a model, the vendor's usual byte order and default shooting data.
JpegRecipe vendorJpegRecipe(Vendor vendor);

// The EXIF directory entries of a recipe (the shooting data when set, dates, focal length, pixel size), sorted by
// tag, for a writer of either byte order. Raw files reuse them.
std::vector<TiffEntry> exifEntries(const TiffWriter& writer, const JpegRecipe& recipe, int width, int height);

struct GeneratedJpeg {
    std::vector<uint8_t> bytes;      // the whole file
    std::vector<uint8_t> thumbnail;  // the embedded thumbnail JPEG (also inside bytes)
    int thumbWidth = 0;
    int thumbHeight = 0;
    int width = 0;  // the picture's pixel size: the recipe's, or smaller when that does not fit in the size asked
    int height = 0;
    std::vector<size_t> dateAt;  // where kUndatedExifDate lies in bytes
};

// The image for the recipe (cached: the same recipe gives the same shared image).
std::shared_ptr<const GeneratedJpeg> jpegImage(const JpegRecipe& recipe);

// The image as a picture file whose date places are known (FileBytes::withDate dates it), and as a picture taken at
// `seconds` (a body's clock: its EXIF dates that time in local time).
FileBytes jpegFile(const std::shared_ptr<const GeneratedJpeg>& image);
FileBytes jpegFile(const std::shared_ptr<const GeneratedJpeg>& image, int64_t seconds);

// Every picture drawn from here on varies with this seed as well (0, the default, adds nothing): a stand-in started
// with another one takes other pictures under the same names and at the same sizes, as a new card in the same body
// does. Set before the first picture is drawn.
void setPictureSeed(uint32_t seed);

}  // namespace devicesim
