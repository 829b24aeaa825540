// Arbitrary bytes as the first bytes of a picture file (a JPEG's segments and EXIF block, a TIFF-based raw file's
// directories, a RAF file's preview) through the capture-date reader, and as a camera's date-property value: nothing
// may be read outside the data, a shorter head of the data gives the same date or none, and a date-property value
// that is taken is a time after the epoch.
#include <cstddef>
#include <cstdint>

#include "engine/ptp/datasets.h"
#include "engine/store/capture_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t date = captureDateFromFirstBytes(size ? data : nullptr, size);
    // Every head of a file that holds a date either holds it too or holds none (the bytes end before it).
    if (date != 0 && size > 0) {
        const uint64_t shorter = captureDateFromFirstBytes(data, size - 1);
        if (shorter != 0 && shorter != date) __builtin_trap();
    }
    uint64_t seconds = 0;
    if (ptpParseDateTimeValue(size ? data : nullptr, size, &seconds) == PTP_RC_OK && seconds == 0) __builtin_trap();
    return 0;
}
