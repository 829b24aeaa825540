/*
 * A local parseFooter reading the fifth character; no other file names it.
 */
namespace {
int parseFooter(const char* text) { return text[4]; }
}  // namespace
