// A test program is a unit of its own: the library's names do not meet its files.
namespace {
int parseHeader(const char* text) { return text[3]; }
}  // namespace
