// The log of images still owed: what its lines leave, lines that are cut or bad, and the log on disk across runs.
#include "session/images_wanted_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

SessionFileContents parseWanted(const std::string& text) { return parseImagesWanted(text.data(), text.size()); }

TEST(ImagesWantedTest, LinesArePlayedInOrder) {
  struct Case {
    const char* what;
    std::string text;
    SessionFileContents expected;
  };
  // "DSC1.JPG" in hex: 44 53 43 31 2e 4a 50 47.
  const std::string dsc1 = "445343312e4a5047";
  const std::vector<Case> cases{
      {"nothing", "", {}},
      {"in, in, out", "+h 4097\n+h 4098\n-h 4097\n", {{4098}, {}}},
      {"in twice counts once", "+h 7\n+h 7\n", {{7}, {}}},
      {"out, then in again", "+h 7\n-h 7\n+h 7\n", {{7}, {}}},
      {"out of something never in", "-h 9\n+h 8\n", {{8}, {}}},
      {"names and handles", "+n " + dsc1 + "\n+h 4294967295\n", {{0xFFFFFFFF}, {"DSC1.JPG"}}},
      {"a name out", "+n " + dsc1 + "\n-n " + dsc1 + "\n", {}},
      // A crash cut the last append: that line never counted.
      {"a last line cut short", "+h 1\n+h 2", {{1}, {}}},
      {"a last removal cut short", "+h 1\n-h 1", {{1}, {}}},
      // One bad line hides nothing else.
      {"bad lines skipped",
       "+h 1\n*h 2\n+x 3\n+h -4\n+h 4294967296\n+n 414\n+n zz\n+n 4100\n\n+\n-h\n+h 5\n",
       {{1, 5}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWanted(c.text), c.expected) << c.what;
  EXPECT_EQ(parseImagesWanted(nullptr, 12), SessionFileContents{});
}

// Each line may name the camera that owes the picture (its serial number in hex after the entry): each camera's list
// is its own, a line without one (a log of an earlier version, a camera without a serial number) belongs to none in
// particular, and a picture of the same handle owed by two cameras is two pictures.
TEST(ImagesWantedTest, EachCameraOwesItsOwnPictures) {
  // "A1" = 41 31, "B2" = 42 32; "DSC1.JPG" as above.
  const std::string dsc1 = "445343312e4a5047";
  const std::string text = "+h 7\n"            // an earlier version's line
                           "+h 7 4131\n"       // camera A1 owes handle 7 too
                           "+h 8 4232\n"       // camera B2
                           "+n " + dsc1 + " 4232\n"
                           "-h 7 4232\n"       // B2 never owed 7: nothing of the others goes
                           "-h 8 4131\n"       // nor does A1's removal of B2's 8
                           "+h 9 413\n"        // a serial cut short (odd hex): the line is skipped
                           "+h 10 zz\n"
                           "+h 11 4131 4131\n"  // one camera at most
                           "+h 12 4131\n-h 12 4131\n";
  const OwedByCamera owed = parseOwedByCamera(text.data(), text.size());
  EXPECT_EQ(owed, (OwedByCamera{{"", {{7}, {}}}, {"A1", {{7}, {}}}, {"B2", {{8}, {"DSC1.JPG"}}}}));
  EXPECT_EQ(parseWanted(text), (SessionFileContents{{7, 8}, {"DSC1.JPG"}})) << "everything, once";
}

class ImagesWantedOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vx_images_wanted_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    path = imagesWantedPath(root + "/handles.dat");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root, path;
};

TEST_F(ImagesWantedOnDiskTest, WhatARunLeavesOwedReadsBackInTheNext) {
  EXPECT_EQ(path, root + "/handles.dat.wanted");
  EXPECT_EQ(imagesWantedPath(""), "");
  EXPECT_EQ(readImagesWanted(path), SessionFileContents{});  // no file yet
  {
    ImagesWantedLog log(path);
    EXPECT_TRUE(log.add(0x1001u));
    EXPECT_TRUE(log.add(0x1002u));
    EXPECT_TRUE(log.add(std::string("x y\n.ARW")));  // a line end inside a name stays in the name
    EXPECT_TRUE(log.remove(0x1001u));
    EXPECT_FALSE(log.add(std::string()));  // no usable name: nothing written
    EXPECT_FALSE(log.needsRewrite());
  }
  EXPECT_EQ(readImagesWanted(path), (SessionFileContents{{0x1002}, {"x y\n.ARW"}}));

  // The next run goes on from a line the last one left cut: its first line is not glued to it.
  std::ofstream(path, std::ios::binary | std::ios::app) << "+h 77";
  ImagesWantedLog next(path);
  EXPECT_TRUE(next.add(0x2001u));
  EXPECT_EQ(readImagesWanted(path), (SessionFileContents{{0x1002, 0x2001}, {"x y\n.ARW"}}));

  // Written whole: the list alone, through a temporary file, and the log goes on after it.
  ASSERT_EQ(next.rewrite({{0x2001}, {"b.JPG"}}), "");
  EXPECT_EQ(text(), "+h 8193\n+n 622e4a5047\n");
  EXPECT_TRUE(next.remove(std::string("b.JPG")));
  EXPECT_EQ(readImagesWanted(path), (SessionFileContents{{0x2001}, {}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(ImagesWantedOnDiskTest, EachCamerasPicturesReadBackAsItsOwn) {
  {
    ImagesWantedLog log(path);
    EXPECT_TRUE(log.add(0x11u, "SN 0001"));
    EXPECT_TRUE(log.add(0x11u, "SN 0002"));
    EXPECT_TRUE(log.add(std::string("DSC_0001.NEF"), "SN 0002"));
    EXPECT_TRUE(log.add(0x12u));
    EXPECT_TRUE(log.remove(0x11u, "SN 0002"));
  }
  const OwedByCamera expected{{"", {{0x12}, {}}}, {"SN 0001", {{0x11}, {}}}, {"SN 0002", {{}, {"DSC_0001.NEF"}}}};
  EXPECT_EQ(readOwedByCamera(path), expected);
  // Written whole, each camera's own read back the same; a camera that owes nothing leaves no line.
  ImagesWantedLog next(path);
  OwedByCamera whole = expected;
  whole["SN 0003"] = {};
  ASSERT_EQ(next.rewriteOwed(whole), "");
  EXPECT_EQ(readOwedByCamera(path), expected);
}

TEST_F(ImagesWantedOnDiskTest, ALongRunAsksForAWholeWriteAndAnUnwritableLogForOneAtOnce) {
  ImagesWantedLog log(path);
  for (size_t i = 0; i + 1 < ImagesWantedLog::kRewriteAfterLines; ++i) ASSERT_TRUE(log.add(uint32_t(i)));
  EXPECT_FALSE(log.needsRewrite());
  ASSERT_TRUE(log.remove(0u));
  EXPECT_TRUE(log.needsRewrite());
  ASSERT_EQ(log.rewrite({{5}, {}}), "");
  EXPECT_FALSE(log.needsRewrite());

  // A folder where the log should be: nothing can be written, and the owner is told to write it whole.
  const std::string blocked = root + "/blocked";
  fs::create_directory(blocked);
  ImagesWantedLog cannot(blocked);
  EXPECT_FALSE(cannot.add(1u));
  EXPECT_TRUE(cannot.needsRewrite());
  EXPECT_NE(cannot.rewrite({{1}, {}}), "");
  EXPECT_NE(ImagesWantedLog("").rewrite({}), "");
}

}  // namespace
