// Does not include kit_modes.h, which reader.cpp (a file of its unit) does: its own Mode meets the header's.
namespace {
enum Mode { Single, Double };
}  // namespace

int pagerEntry() { return Double; }
