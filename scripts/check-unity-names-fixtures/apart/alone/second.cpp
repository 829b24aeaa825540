/*
 * Repeats first.cpp's local parseHeader, but reads the second character.
 */
namespace {
int parseHeader(const char* text) { return text[1]; }
}  // namespace
