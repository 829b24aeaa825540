// A file's bytes with its date written over the shared image: every range read sees the date where it lies, even in
// part, and nothing else of the image changes.
#include "devicesim/file_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicesim/jpeg_factory.h"

namespace devicesim {
namespace {

std::vector<uint8_t> bytesOfText(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FileBytes, RangesSeeTheDateWhereverTheyCutIt) {
    // "....DATE....DATE.." with dates of four characters at 4 and 12.
    auto base = std::make_shared<const std::vector<uint8_t>>(bytesOfText("abcdWXYZefghWXYZij"));
    auto places = std::make_shared<const std::vector<size_t>>(std::vector<size_t>{4, 12});
    const FileBytes undated = FileBytes::picture(base, places);
    EXPECT_TRUE(undated.undatedPicture());
    const FileBytes dated = undated.withDate("1234");
    EXPECT_FALSE(dated.undatedPicture());
    const std::string whole = "abcd1234efgh1234ij";
    EXPECT_EQ(dated.whole(), bytesOfText(whole));
    EXPECT_EQ(*dated, bytesOfText(whole));
    EXPECT_EQ(dated->size(), whole.size());
    EXPECT_EQ(dated.size(), whole.size());
    for (size_t from = 0; from <= whole.size(); ++from)
        for (size_t count = 0; count <= whole.size() + 2 - from; ++count)
            EXPECT_EQ(dated.range(from, count), bytesOfText(whole.substr(from, count))) << from << "+" << count;
    EXPECT_TRUE(dated.range(whole.size() + 5, 3).empty());
    // The image itself is left as it was, and so is the undated picture.
    EXPECT_EQ(*base, bytesOfText("abcdWXYZefghWXYZij"));
    EXPECT_EQ(undated.whole(), *base);
    // Another date over the same image.
    EXPECT_EQ(dated.withDate("5678").whole(), bytesOfText("abcd5678efgh5678ij"));
}

TEST(FileBytes, FilesWithoutDatePlacesAreAsGiven) {
    auto base = std::make_shared<const std::vector<uint8_t>>(bytesOfText("plain bytes"));
    const FileBytes plain(base);
    EXPECT_FALSE(plain.undatedPicture());
    EXPECT_EQ(plain.withDate("1234").whole(), *base);
    EXPECT_EQ(&*plain, base.get());  // read through, not copied
    // A date that does not fit its place is not written.
    const FileBytes picture = FileBytes::picture(base, std::make_shared<const std::vector<size_t>>(std::vector<size_t>{9}));
    EXPECT_EQ(picture.withDate("1234").whole(), *base);
    const FileBytes none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(none.range(0, 10).empty());
}

TEST(FileBytes, PicturesOfOneRecipeShareTheImageAndDifferOnlyInTheirDates) {
    JpegRecipe recipe;
    recipe.size = 40 * 1024;
    const auto image = jpegImage(recipe);
    ASSERT_EQ(image->dateAt.size(), 3u);  // IFD0's DateTime, DateTimeOriginal, DateTimeDigitized
    const std::vector<uint8_t> a = jpegFile(image, 1'700'000'000).whole(), b = jpegFile(image, 1'700'003'600).whole();
    ASSERT_EQ(a.size(), image->bytes.size());
    ASSERT_EQ(b.size(), image->bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++differing;
        bool inAPlace = false;
        for (size_t at : image->dateAt) inAPlace = inAPlace || (i >= at && i < at + sizeof kUndatedExifDate - 1);
        EXPECT_TRUE(inAPlace) << i;
    }
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(jpegImage(recipe), image);  // one encoding, whatever the dates
}

}  // namespace
}  // namespace devicesim
