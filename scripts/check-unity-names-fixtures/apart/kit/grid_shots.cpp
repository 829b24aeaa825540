// A program's file: the library's names (reader.cpp's parseHeader) do not meet it, as it is left out of the library.
namespace {
int parseHeader(const char* text) { return text[5]; }
}  // namespace

const bool gridShotsRegistered = parseHeader("grid") != 0;
