/*
 * Mirrors reader.cpp with names that never meet it: a separate chunk namespace, the same alias,
 * and nested or function-local Row types.
 */
#include <vector>

namespace {
int parseBody(const char* text) { return text[1]; }
}  // namespace

namespace writer {
constexpr int kChunk = 512;
}  // namespace writer

namespace kit {
// Declared only, and defined in reader.cpp, so both files name one library function.
int sharedCount();
}  // namespace kit

using Bytes = std::vector<unsigned char>;

class Writer {
  struct Row {
    double height;
  };
  static constexpr int kStep = 2;
};

int writerEntry() {
  struct Row {
    double height;
  };
  int count = static_cast<int>(Row{2.0}.height);
  return parseBody("xy") + count + writer::kChunk + kit::sharedCount();
}
