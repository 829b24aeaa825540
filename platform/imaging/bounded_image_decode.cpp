/*
 * Decodes pictures from memory with a pixel bound chosen per call. BytesReader wraps the caller's
 * bytes without copying them, so they must outlive it. The header's size is checked before any
 * decoding, a scaled size is applied only after that check, and an unscaled result is checked
 * again.
 */
#include "platform/imaging/bounded_image_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <limits>

namespace platform {

namespace {

// A reader over the bytes in place, its own turn off (callers turn pictures themselves).
struct BytesReader {
  // fromRawData does not copy, and the buffer must be open before the reader gets it.
  BytesReader(const uint8_t* data, size_t size, const char* format)
      : bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))), buffer(&bytes) {
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    if (format) reader.setFormat(format);
    // `format` is only tried first; the content decides when it does not match.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
  }
  QByteArray bytes;
  QBuffer buffer;
  QImageReader reader;
};

bool usable(const uint8_t* data, size_t size) {
  // Qt takes sizes as int, so larger inputs are refused rather than truncated.
  return data && size > 0 && size <= size_t(std::numeric_limits<int>::max());
}

}  // namespace

QSize encodedImageSize(const uint8_t* data, size_t size, const char* format) {
  if (!usable(data, size)) return {};
  BytesReader r(data, size, format);
  return r.reader.size();
}

bool imageSizeWithin(QSize size, uint64_t maxPixels) {
  return size.isValid() && size.width() >= 1 && size.height() >= 1 &&
         uint64_t(size.width()) * uint64_t(size.height()) <= maxPixels;
}

QImage decodeImageWithin(const uint8_t* data, size_t size, uint64_t maxPixels, const char* format, QSize scaledTo) {
  if (!usable(data, size)) return {};
  BytesReader r(data, size, format);
  if (!imageSizeWithin(r.reader.size(), maxPixels)) return {};
  if (scaledTo.isValid()) r.reader.setScaledSize(scaledTo);
  QImage image;
  if (!r.reader.read(&image)) return {};
  // A reader whose header and picture disagree gives no more than the header allowed.
  if (!scaledTo.isValid() && !imageSizeWithin(image.size(), maxPixels)) return {};
  return image;
}

}  // namespace platform
