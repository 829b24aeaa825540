// Left out of the library by its EXCLUDE pattern.
namespace {
int parseHeader(const char* text) { return text[2]; }
}  // namespace
