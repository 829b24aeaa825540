// What a click on a picture not saved says: its name, the folder, why, and whether it will come by itself.
#include "app/windows/pictures_not_saved.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

CameraController::ImageNotSaved notSavedPicture(const char* name, int error) {
  CameraController::ImageNotSaved picture;
  std::strncpy(picture.record.fileName, name, sizeof picture.record.fileName - 1);
  picture.cause.error = error;
  picture.cause.folder = "/media/card/shoot";
  return picture;
}

// A folder that is full, read-only or gone takes the picture once it changes: the click promises the fetch. A name
// the folder cannot take stays so however long one waits: the click says the picture stays on the card instead.
TEST(PicturesNotSavedTest, TheExplanationPromisesAFetchOnlyWhereWaitingHelps) {
  struct Row {
    int error;
    bool promisesFetch;
  } const rows[] = {
      {ENOSPC, true}, {EROFS, true}, {ENOENT, true}, {ENODEV, true}, {EIO, true},
      {ENAMETOOLONG, false}, {EEXIST, false}, {EINVAL, false},
  };
  for (const Row& row : rows) {
    const std::string text = pictures_not_saved::explanation(notSavedPicture("IMG_0042.CR3", row.error));
    SCOPED_TRACE(std::string(std::strerror(row.error)) + ": " + text);
    EXPECT_NE(text.find("\u201CIMG_0042.CR3\u201D"), std::string::npos);
    EXPECT_NE(text.find("\u201C/media/card/shoot\u201D"), std::string::npos);
    EXPECT_EQ(text.find("will be fetched") != std::string::npos, row.promisesFetch);
    EXPECT_EQ(text.find("stays on the camera's card") != std::string::npos, !row.promisesFetch);
  }
}

// A picture whose card is not in the camera comes back with its card, not with room: the click says where it is
// and what brings it, whatever its last write said.
TEST(PicturesNotSavedTest, APictureWaitingForItsCardIsSaidToWaitForTheCard) {
  for (int error : {0, ENOSPC}) {
    CameraController::ImageNotSaved picture = notSavedPicture("IMG_0042.CR3", error);
    picture.waitsForCard = true;
    const std::string text = pictures_not_saved::explanation(picture);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("\u201CIMG_0042.CR3\u201D"), std::string::npos);
    EXPECT_NE(text.find("its card is not in the camera now"), std::string::npos);
    EXPECT_EQ(text.find("will be fetched"), std::string::npos);
  }
}

}  // namespace
