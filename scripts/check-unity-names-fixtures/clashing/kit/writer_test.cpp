/*
 * Same kSample name as reader_test.cpp, holding a different string.
 */
namespace {
const char* const kSample = "writer";
}  // namespace
