#pragma once
// For tests of bounded decoding (header only): small JPEGs, and a small JPEG whose frame header claims a picture
// far larger than its bytes hold; and Qt's process-wide allocation limit switched off for a scope, as the still
// viewer's photo decoding leaves it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <vector>

namespace bounded_decode_testing {

inline std::vector<uint8_t> jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(90, 140, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The frame header (SOF0) holds height and width after the marker, its length and the sample precision,
// big-endian.
inline std::vector<uint8_t> jpegClaiming(int width, int height) {
  std::vector<uint8_t> bytes = jpegOf(16, 16);
  for (size_t i = 2; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = uint8_t(height >> 8);
      bytes[i + 6] = uint8_t(height);
      bytes[i + 7] = uint8_t(width >> 8);
      bytes[i + 8] = uint8_t(width);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

class NoQtAllocationLimit {
 public:
  NoQtAllocationLimit() : before_(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(0); }
  ~NoQtAllocationLimit() { QImageReader::setAllocationLimit(before_); }
  NoQtAllocationLimit(const NoQtAllocationLimit&) = delete;
  NoQtAllocationLimit& operator=(const NoQtAllocationLimit&) = delete;

 private:
  int before_;
};

}  // namespace bounded_decode_testing
