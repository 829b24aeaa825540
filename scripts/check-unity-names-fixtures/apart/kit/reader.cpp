// Alike names that never meet: ones in comments and strings, in function and class bodies, in named namespaces of
// their own, an alias repeated as it stands, a function of the library both declare, and the header's names.
#include <vector>

#include "kit/kit_modes.h"

namespace {
// namespace { int parseBody(const char* text); }
int parseHeader(const char* text) { return text[0]; }
const char* const kReaderText = R"(static int parseBody() { return 0; })";
}  // namespace

namespace reader {
constexpr int kChunk = 4096;
}  // namespace reader

// Declared by both files and defined here: one function of the library, not a name of each file.
namespace kit {
int sharedCount();
int sharedCount() { return 1; }
}  // namespace kit

using Bytes = std::vector<unsigned char>;

class Reader {
  struct Row {
    int width;
  };
  static constexpr int kStep = 1;
};

int readerEntry(Mode mode) {
  struct Row {
    int width;
  };
  int count = Row{1}.width;
  return parseHeader(kReaderText) + count + reader::kChunk + static_cast<int>(mode);
}
