#pragma once
// Decoding of untrusted encoded pictures (JPEG, TIFF, PNG, BMP) with a bound on the picture's size that each use
// chooses for itself. The size the header claims is read first, without decoding: a header that claims more
// pixels than the use allows, or whose size cannot be told, gives no picture and allocates nothing. A few hundred
// bytes can claim a picture of gigabytes; a limit shared by the whole process would let one use's need (a
// 45-megapixel photo) open every other use (a live-view frame, a thumbnail) to it.
#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>

namespace platform {

// The size the bytes' header gives, or an invalid size when the reader cannot tell it (or the bytes are empty).
// `format` names the reader to try first ("jpeg", "tiff"; null: by content).
QSize encodedImageSize(const uint8_t* data, size_t size, const char* format = nullptr);

// Whether a size is known and holds at most `maxPixels` pixels (width and height of at least 1).
bool imageSizeWithin(QSize size, uint64_t maxPixels);

// The picture of the bytes when their header's size is within `maxPixels`, else a null picture. With a valid
// `scaledTo`, readers that can decode smaller (JPEG) do so; the bound holds for the header's size either way.
QImage decodeImageWithin(const uint8_t* data, size_t size, uint64_t maxPixels, const char* format = nullptr,
                         QSize scaledTo = QSize());

}  // namespace platform
