/*
 * Its kSample matches writer_test.cpp's, each in an anonymous namespace.
 */
namespace {
const char* const kSample = "reader";
}  // namespace
