#pragma once
// A file's bytes as the stand-in holds them. Pictures of one recipe share one encoded image, in which the texts of
// their dates lie at known places: a picture of its own date is that image with its date written over them, made
// when it is read (whole, or a range of it) rather than kept, so that a card of thousands of pictures costs one
// image, not thousands. Other files are their bytes as given.
//
// Reading through * or -> gives the whole file as one vector, made once and kept (for tests that compare files);
// the stand-in's own readers use size(), range() and whole(), which keep nothing. Immutable, so copies share it and
// any thread may read it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devicesim {

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(std::nullptr_t) {}
    // The bytes as they are (none when null).
    FileBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
    FileBytes(std::shared_ptr<std::vector<uint8_t>> bytes)
        : FileBytes(std::shared_ptr<const std::vector<uint8_t>>(std::move(bytes))) {}
    // A picture whose date texts lie at `dateAt` in `bytes`.
    static FileBytes picture(std::shared_ptr<const std::vector<uint8_t>> bytes,
                             std::shared_ptr<const std::vector<size_t>> dateAt);
    // The same for a generated image that holds its `bytes` and its `dateAt` (a JPEG's, a raw file's), sharing it.
    template <class Image>
    static FileBytes pictureOf(const std::shared_ptr<const Image>& image) {
        if (!image) return {};
        return picture(std::shared_ptr<const std::vector<uint8_t>>(image, &image->bytes),
                       std::shared_ptr<const std::vector<size_t>>(image, &image->dateAt));
    }

    // The same picture with `text` written at each of its date places (a text of another length, or a file with no
    // date places, is left as it is).
    FileBytes withDate(const std::string& text) const;
    // A picture whose date places are known and hold no date written here yet.
    bool undatedPicture() const;

    explicit operator bool() const;
    // Whether both are one file: the one a copy of the other (a file put back where it was), not merely equal bytes.
    bool sameFileAs(const FileBytes& other) const { return state_ == other.state_; }
    size_t size() const;
    // Bytes [offset, offset + count), clipped at the end.
    std::vector<uint8_t> range(uint64_t offset, uint64_t count) const;
    std::vector<uint8_t> whole() const { return range(0, size()); }
    // The whole file, made once and kept (an empty vector for none).
    const std::vector<uint8_t>& operator*() const;
    const std::vector<uint8_t>* operator->() const { return &**this; }

private:
    struct State;
    std::shared_ptr<const State> state_;
};

}  // namespace devicesim
