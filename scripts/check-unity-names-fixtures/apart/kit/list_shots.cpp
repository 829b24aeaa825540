/*
 * Its local parseBody reads the seventh character and feeds its registration flag.
 */
namespace {
int parseBody(const char* text) { return text[6]; }
}  // namespace

const bool listShotsRegistered = parseBody("list") != 0;
