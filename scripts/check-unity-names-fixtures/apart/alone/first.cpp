// A library compiled one file to a unit: its files may share local names.
namespace {
int parseHeader(const char* text) { return text[0]; }
}  // namespace
