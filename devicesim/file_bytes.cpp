/*
 * Holds a file's bytes behind a shared, immutable State: a plain file keeps only its base vector,
 * a picture also shares a list of date offsets, and a dated picture adds the text laid over those
 * offsets when it is read. The constructors and withDate each build a new State instead of
 * changing one, so copies and earlier values keep their bytes. range() copies a slice of the base
 * and writes in whatever part of each date place the slice covers. operator* builds the whole
 * overlaid file once per State and keeps it.
 */
#include "devicesim/file_bytes.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace devicesim {

struct FileBytes::State {
    std::shared_ptr<const std::vector<uint8_t>> base;
    std::shared_ptr<const std::vector<size_t>> dateAt;  // none: not a picture with known date places
    std::string date;                                   // written at each place; empty: none written
    // Filled by operator* under madeOnce, so threads reading one State build it once. Mutable
    // because FileBytes holds its State as const.
    mutable std::once_flag madeOnce;
    mutable std::vector<uint8_t> made;
};

FileBytes::FileBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    // A null pointer leaves state_ empty: the object tests false and reads as zero bytes.
    if (!bytes) return;
    auto s = std::make_shared<State>();
    s->base = std::move(bytes);
    state_ = std::move(s);
}

FileBytes FileBytes::picture(std::shared_ptr<const std::vector<uint8_t>> bytes,
                             std::shared_ptr<const std::vector<size_t>> dateAt) {
    FileBytes f(std::move(bytes));
    if (f.state_) {
        // A new State rather than setting dateAt on f's, since state_ points to a const State.
        auto s = std::make_shared<State>();
        s->base = f.state_->base;
        s->dateAt = std::move(dateAt);
        f.state_ = std::move(s);
    }
    return f;
}

FileBytes FileBytes::withDate(const std::string& text) const {
    if (!state_ || !state_->dateAt || text.empty()) return *this;
    // Every place must hold the whole text, or the file comes back unchanged. For example, with 11
    // bytes, a place at 9 and a 4-character text, 4 > 11 - 9, so nothing is written. The
    // subtraction runs only once at <= size is known, so it cannot wrap.
    for (size_t at : *state_->dateAt)
        if (at > state_->base->size() || text.size() > state_->base->size() - at) return *this;
    auto s = std::make_shared<State>();
    s->base = state_->base;
    s->dateAt = state_->dateAt;
    s->date = text;
    FileBytes f;
    f.state_ = std::move(s);
    return f;
}

FileBytes::operator bool() const { return state_ && state_->base; }
size_t FileBytes::size() const { return *this ? state_->base->size() : 0; }

bool FileBytes::undatedPicture() const { return state_ && state_->dateAt && state_->date.empty(); }

std::vector<uint8_t> FileBytes::range(uint64_t offset, uint64_t count) const {
    if (!*this) return {};
    const std::vector<uint8_t>& base = *state_->base;
    if (offset >= base.size()) return {};
    // end is clipped to the base, so offset + count never reaches past it. For example, offset 16
    // and count 5 on 18 bytes give end 18.
    const uint64_t end = offset + std::min<uint64_t>(count, base.size() - offset);
    std::vector<uint8_t> out(base.begin() + long(offset), base.begin() + long(end));
    if (state_->date.empty()) return out;
    const std::string& date = state_->date;
    for (size_t at : *state_->dateAt) {
        // The part of this date place that falls inside the range.
        const uint64_t from = std::max<uint64_t>(at, offset), to = std::min<uint64_t>(at + date.size(), end);
        if (from < to) std::memcpy(out.data() + (from - offset), date.data() + (from - at), to - from);
    }
    return out;
}

const std::vector<uint8_t>& FileBytes::operator*() const {
    static const std::vector<uint8_t> kNone;
    if (!*this) return kNone;
    if (state_->date.empty()) return *state_->base;
    // Copies of this FileBytes share the kept vector, which lives as long as any of them.
    std::call_once(state_->madeOnce, [this] { state_->made = whole(); });
    return state_->made;
}

}  // namespace devicesim
