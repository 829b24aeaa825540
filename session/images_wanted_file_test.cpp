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

// A camera's list with no identity recorded for any entry.
OwedPictures owes(SessionFileContents keys) { return {std::move(keys), {}, {}}; }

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
  EXPECT_EQ(owed, (OwedByCamera{{"", owes({{7}, {}})}, {"A1", owes({{7}, {}})}, {"B2", owes({{8}, {"DSC1.JPG"}})}}));
  EXPECT_EQ(parseWanted(text), (SessionFileContents{{7, 8}, {"DSC1.JPG"}})) << "everything, once";
}

// What identifies an owed picture (its name, size, capture date and first bytes' mark) follows its entry in a line
// of its own, and stands for it only while the entry is in the list: an entry that left and came back is not
// identified by the earlier picture's line, and one whose identity line is cut, bad or missing (an earlier
// version's log) is of unknown identity.
TEST(ImagesWantedTest, AnOwedPicturesIdentityStandsForItsEntryOnly) {
  // "A1" = 41 31; "IMG_1.JPG" = 49 4d 47 5f 31 2e 4a 50 47; "DSC1.JPG" = 44 53 43 31 2e 4a 50 47.
  const std::string img1 = "494d475f312e4a5047", dsc1 = "445343312e4a5047";
  const OwedIdentity shot{"IMG_1.JPG", 5000, 1715940672, 77};
  const OwedIdentity file{"", 150000, 0, 99};
  struct Case {
    const char* what;
    std::string text;
    OwedByCamera expected;
  };
  const auto handle7 = [](std::map<uint32_t, OwedIdentity> identities) {
    OwedPictures owed = owes({{7}, {}});
    owed.handleIdentities = std::move(identities);
    return owed;
  };
  const std::vector<Case> cases{
      {"a camera object's", "+h 7 4131\n=h 7 4131 5000 1715940672 77 " + img1 + "\n", {{"A1", handle7({{7, shot}})}}},
      {"a card file's",
       "+n " + dsc1 + "\n=n " + dsc1 + " - 150000 0 99 -\n",
       {{"", [&] {
          OwedPictures owed = owes({{}, {"DSC1.JPG"}});
          owed.nameIdentities["DSC1.JPG"] = file;
          return owed;
        }()}}},
      {"a mark learnt later takes the place of none",
       "+h 7 4131\n=h 7 4131 5000 1715940672 0 " + img1 + "\n=h 7 4131 5000 1715940672 77 " + img1 + "\n",
       {{"A1", handle7({{7, shot}})}}},
      {"an earlier version's entry", "+h 7 4131\n", {{"A1", handle7({})}}},
      {"the card that holds it", "+h 7 4131\n=h 7 4131 5000 1715940672 77 " + img1 + " 3\n",
       {{"A1", handle7({{7, [&] {
           OwedIdentity onCard = shot;
           onCard.card = 3;
           return onCard;
         }()}})}}},
      {"another camera's identity", "+h 7 4131\n=h 7 - 5000 1715940672 77 " + img1 + "\n", {{"A1", handle7({})}}},
      {"an identity before its entry", "=h 7 4131 5000 1715940672 77 " + img1 + "\n+h 7 4131\n",
       {{"A1", handle7({})}}},
      {"left and owed again: the earlier identity goes",
       "+h 7 4131\n=h 7 4131 5000 1715940672 77 " + img1 + "\n-h 7 4131\n+h 7 4131\n", {{"A1", handle7({})}}},
      {"an identity line cut short", "+h 7 4131\n=h 7 4131 5000 1715940672 77 " + img1, {{"A1", handle7({})}}},
      {"bad identity lines skipped",
       "+h 7 4131\n"
       "=h 7 4131 5000 1715940672 77\n"                        // a field short
       "=h 7 4131 5000 1715940672 77 " + img1 + " 1 2\n"       // fields over
       "=h 7 4131 5000 1715940672 77 " + img1 + " -1\n"        // a card that is no number
       "=h 7 4131 5000 1715940672 -77 " + img1 + "\n"          // a sign
       "=h 7 4131 4294967296 1715940672 77 " + img1 + "\n"     // a size past 32 bits
       "=h 7 4131 5000 18446744073709551616 77 " + img1 + "\n"  // a date past 64 bits
       "=h 7 4131 5000 1715940672 77 494\n"                    // a name cut (odd hex)
       "=h 7 4131  5000 1715940672 77 " + img1 + "\n"          // an empty field
       "=x 7 4131 5000 1715940672 77 " + img1 + "\n",
       {{"A1", handle7({})}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOwedByCamera(c.text.data(), c.text.size()), c.expected) << c.what;
    const SessionFileContents entries = c.expected.begin()->second;
    EXPECT_EQ(parseWanted(c.text), entries) << c.what << ": the entries alone";
  }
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
  const OwedByCamera expected{
      {"", owes({{0x12}, {}})}, {"SN 0001", owes({{0x11}, {}})}, {"SN 0002", owes({{}, {"DSC_0001.NEF"}})}};
  EXPECT_EQ(readOwedByCamera(path), expected);
  // Written whole, each camera's own read back the same; a camera that owes nothing leaves no line.
  ImagesWantedLog next(path);
  OwedByCamera whole = expected;
  whole["SN 0003"] = {};
  ASSERT_EQ(next.rewriteOwed(whole), "");
  EXPECT_EQ(readOwedByCamera(path), expected);
}

// The card a picture is on reads back with it (without it, another card's picture of its name would be fetched in
// its place), in the owed log and in the list of what waits for its card.
TEST_F(ImagesWantedOnDiskTest, WhatIdentifiesEachPictureReadsBackWithIt) {
  const OwedIdentity first{"IMG_0001.CR3", 31000000, 1715940672, 0xCAFE, 2};
  const OwedIdentity file{"", 150 * 1024, 0, 0xBEEF, 5};
  const OwedIdentity later{"IMG_0002.CR3", 30000000, 1715940699, 0};
  {
    ImagesWantedLog log(path);
    EXPECT_TRUE(log.add(0x11u, "SN 0001", first));
    EXPECT_TRUE(log.add(std::string("DSC_0001.ARW"), "", file));
    EXPECT_TRUE(log.add(0x12u, "SN 0001", later));
    EXPECT_TRUE(log.identify(0x12u, "SN 0001", OwedIdentity{later.name, later.size, later.captureDate, 0x1234}));
    EXPECT_TRUE(log.add(0x13u, "SN 0001"));  // of unknown identity
  }
  OwedPictures one = owes({{0x11, 0x12, 0x13}, {}});
  one.handleIdentities = {{0x11, first}, {0x12, OwedIdentity{later.name, later.size, later.captureDate, 0x1234}}};
  OwedPictures none = owes({{}, {"DSC_0001.ARW"}});
  none.nameIdentities = {{"DSC_0001.ARW", file}};
  const OwedByCamera expected{{"", none}, {"SN 0001", one}};
  EXPECT_EQ(readOwedByCamera(path), expected);
  // Written whole, the identities come with their entries.
  ImagesWantedLog next(path);
  ASSERT_EQ(next.rewriteOwed(expected), "");
  EXPECT_EQ(readOwedByCamera(path), expected);

  const std::string waitingPath = owedWaitingPath(root + "/handles.dat");
  const std::vector<OwedWaiting> waiting{{"SN 0001", false, 0x11, "", first}, {"", true, 0, "DSC_0001.ARW", file}};
  ASSERT_EQ(writeOwedWaiting(waitingPath, waiting), "");
  EXPECT_EQ(readOwedWaiting(waitingPath), waiting);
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
