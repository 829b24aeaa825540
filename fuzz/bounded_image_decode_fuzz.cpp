// Arbitrary bytes decoded with a bound on the picture's size, as live view, thumbnails and stills decode them, with
// Qt's own allocation limit off (as the still viewer leaves it for photos), so that the bound alone guards. The
// first byte chooses the bound (2^0 to 2^24 pixels), the reader tried first and whether the picture is read
// scaled. Whatever the header claims, no picture larger than the bound comes back, and nothing escapes.
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/imaging/bounded_image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  static const bool limitOff = (QImageReader::setAllocationLimit(0), true);
  (void)limitOff;
  const uint64_t bound = uint64_t(1) << std::min(selector & 31, 24);
  const char* formats[] = {nullptr, "jpeg", "tiff", "bmp"};
  const char* format = formats[(selector >> 5) & 3];
  const QSize scaled = (selector & 0x80) ? QSize(110, 110) : QSize();
  const QSize claimed = platform::encodedImageSize(data, size, format);
  const QImage image = platform::decodeImageWithin(data, size, bound, format, scaled);
  if (image.isNull()) return 0;
  // Decoded only when the header's size was known and within the bound.
  if (!platform::imageSizeWithin(claimed, bound)) std::abort();
  if (!scaled.isValid() && !platform::imageSizeWithin(image.size(), bound)) std::abort();
  return 0;
}
