// Clashes with writer.cpp: a function in an anonymous namespace against a static one, two constants and two types.
#include "kit/kit_modes.h"

namespace {
int parseHeader(const char* text) { return text[0]; }
}  // namespace

constexpr int kChunk = 4096;
struct Row {
  int width;
};

int readerEntry(Mode mode) { return parseHeader("x") + kChunk + Row{1}.width + static_cast<int>(mode); }
