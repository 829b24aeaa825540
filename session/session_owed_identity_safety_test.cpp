// Owed pictures are fetched only while their handle or name still holds them: a card swapped while away leaves
// other pictures there (or none), which are never taken for the owed ones; the owed ones wait for their card, said
// once, counted, and land when it is back; what no camera in particular owed stays owed through another camera's
// session; a card file answered without its bytes is not downloaded, and stays owed until it lands.
#include "engine/store/content_mark.h"
#include "session/card_file_bytes.h"
#include "session/owed_pictures_waiting.h"
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

using Shots = std::vector<std::pair<PtpObjectInfoStruct, std::vector<uint8_t>>>;

class OwedIdentityTest : public DataSafetyTest {
 protected:
  // Two pictures shown and their images asked for, and not landed (nothing serves the downloads): owed when the
  // program quits.
  Shots owePictures() {
    defaults().setInteger(3, "AutoViewImages");
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    startSession(first);
    openWindow();
    body.shoot(2);
    EXPECT_TRUE(waitFor([&] { return first.count(kDownloadImageInBackgroundNotification) >= 2; }));
    waitForSessionWork();
    // In the order the body took them (the pump or the look at the card may announce either first).
    Shots shots = announced(first, kDownloadImageInBackgroundNotification);
    std::sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) {
      return std::string(a.first.fileName) < std::string(b.first.fileName);
    });
    EXPECT_EQ(shots.size(), 2u);
    EXPECT_EQ(owedInLog(), 2u);
    return shots;
  }
  void expectNothingOwed() {
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    EXPECT_EQ(owedInLog(), 0u);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
    EXPECT_TRUE(readOwedWaiting(owedWaitingPath(sessionFilePath())).empty());
  }
  // The pictures that wait for their card: in the windows' list, marked so, and in the file that keeps them.
  size_t waitingForTheirCard() {
    const auto pictures = CameraController::instance().imagesNotSaved();
    const size_t listed = size_t(std::count_if(pictures.begin(), pictures.end(),
                                               [](const CameraController::ImageNotSaved& p) { return p.waitsForCard; }));
    EXPECT_EQ(readOwedWaiting(owedWaitingPath(sessionFilePath())).size(), listed);
    return listed;
  }
  // The card that held the owed pictures back in the body: the same files (a body that numbers its objects per card
  // or by name gives them their handles or names again; one that gives each object a handle of its own, new handles).
  void putTheFirstCardBack(const Shots& shots) {
    if (body.byName) {
      card()->erase();
      for (const auto& [record, bytes] : shots)
        ASSERT_TRUE(card()->addFile(record.fileName, std::make_shared<const std::vector<uint8_t>>(bytes)));
      return;
    }
    auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    const std::vector<uint32_t> held = camera->handles();
    for (uint32_t h : held) camera->removeObject(h);
    if (body.swapCardHandlesAnew) camera->numberHandlesAnew();
    for (const auto& [record, bytes] : shots) {
      ASSERT_TRUE(firstCard.count(record.objectId)) << record.objectId;
      devicesim::SimObject object = firstCard.at(record.objectId);
      object.handle = body.swapCardHandlesAnew ? record.objectId : 0;
      camera->addObject(object);
    }
  }
  // The camera objects of the owed pictures as the body held them, to put the card back later.
  void keepTheFirstCard(const Shots& shots) {
    if (body.byName) return;
    auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
    for (const auto& [record, bytes] : shots) {
      const std::optional<devicesim::SimObject> object = camera->object(record.objectId);
      ASSERT_TRUE(object.has_value());
      firstCard[record.objectId] = *object;
    }
  }
  std::map<uint32_t, devicesim::SimObject> firstCard;
  // The body connected again while the camera window stayed open: the session goes on unchecked, nothing is reloaded,
  // and the gate's opening looks at the card and asks for what is owed.
  void reconnectWithTheWindowOpen(NotificationLog& log, size_t round) {
    reconnect(log, round);
    platform::mainQueue().sync([] { startCameraEventDispatch(); });
  }

  // Two pictures of one handle or name wait, each for its own card (see the tests below); the latter is forgotten.
  void forgetOneOfTwoWaiting(bool cardsAlone) {
    NotificationLog first({kSessionStartedNotification});
    startSession(first);
    openWindow();
    waitForSessionWork();
    const std::string serial = body.camera->config().serialNumber;
    restart();
    const std::string name = body.byName ? "DSC09001.JPG" : "IMG_9001.JPG";
    const uint32_t handle = 9001;
    const OwedIdentity waiting{body.byName ? "" : name, 120 * 1024, 0, cardsAlone ? 0u : 0x1111u, 101};
    const OwedIdentity owed{body.byName ? "" : name, cardsAlone ? 120u * 1024 : 130u * 1024, 0, cardsAlone ? 0u : 0x2222u,
                            102};
    ASSERT_EQ(writeOwedWaiting(owedWaitingPath(sessionFilePath()),
                               {{serial, body.byName, body.byName ? 0 : handle, body.byName ? name : "", waiting}}),
              "");
    OwedPictures list;
    if (body.byName) {
      list.fileNames = {name};
      list.nameIdentities[name] = owed;
    } else {
      list.handles = {handle};
      list.handleIdentities[handle] = owed;
    }
    ASSERT_EQ(ImagesWantedLog(imagesWantedPath(sessionFilePath())).rewriteOwed({{serial, list}}), "");
    presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title == platform::localizedString("OwedPicturesWaitForCardTitle"))
        alert.thirdAction(alert.oThirdButton);
      else
        alert.okAction(alert.oOkButton);
    };

    NotificationLog second({kSessionStartedNotification});
    reconnect(second);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1; }));
    settle();
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.shown().front().message, owedPicturesWaitMessage({name}));
    const std::vector<OwedWaiting> left = readOwedWaiting(owedWaitingPath(sessionFilePath()));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].identity, waiting);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 1u);
    EXPECT_EQ(owedInLog(), 0u);
  }

  enum class InTheirPlace { PicturesOfTheirSize, LargerPictures };
  enum class OnceBack { Landing, QuitBeforeLanding };
  // The card is swapped while the program is away, and the body numbers its files (and, one that numbers its
  // objects per card, its handles) from the first again: the owed pictures' handles or names hold other pictures,
  // of the owed ones' size or larger; a body that gives each object a handle of its own holds none of them. The
  // next start, too late to carry the session on, says the owed ones wait for their card (one message naming them)
  // and takes nothing for them: the pictures in their place are any the card holds, older than the session. They
  // stay counted and marked as waiting; a picture taken then lands as itself, whole; and once the first card is
  // back, at the next connection, both land, byte for byte; or (`QuitBeforeLanding`) they are found again and asked
  // for, and the program quits before they land: owed at its next start, they land then. With `marksRead` false the
  // owed pictures' first bytes were never read (a device that did not give them): their card alone tells them from
  // the pictures in their place.
  void owedOfASwappedCard(InTheirPlace place, OnceBack back = OnceBack::Landing, bool marksRead = true) {
    // A new user's settings: what the swapped card held is fetched only as "LoadMissedImages" says.
    defaults().setBool(false, "LoadMissedImages");
    const Shots shots = owePictures();
    const std::string serial = body.camera->config().serialNumber;
    // What identifies each is in the log with it, its first bytes' mark included: at the owed one's handle, name and
    // size, only that mark tells another picture from it.
    const OwedByCamera logged = readOwedByCamera(imagesWantedPath(sessionFilePath()));
    ASSERT_EQ(logged.count(serial), 1u);
    const OwedPictures& owed = logged.at(serial);
    std::vector<std::string> names;
    for (const auto& [record, bytes] : shots) {
      const OwedIdentity identity =
          body.byName ? owed.nameIdentities.at(record.fileName) : owed.handleIdentities.at(record.objectId);
      EXPECT_EQ(identity.size, bytes.size()) << record.fileName;
      EXPECT_EQ(identity.mark, contentMark(bytes.data(), bytes.size())) << record.fileName;
      if (!body.byName) {
        EXPECT_EQ(identity.name, record.fileName);
      }
      names.push_back(record.fileName);
    }
    std::sort(names.begin(), names.end());
    keepTheFirstCard(shots);
    size_t round = 2;
    if (back == OnceBack::QuitBeforeLanding) {
      // A link dropped before the quit: the reconnect's look puts the pictures shown onto the card, which is told by
      // them when it is back.
      dropLink();
      NotificationLog again({kSessionStartedNotification});
      reconnectWithTheWindowOpen(again, round++);
      settle();
    }
    restart();
    if (!marksRead) {
      OwedByCamera unmarked = readOwedByCamera(imagesWantedPath(sessionFilePath()));
      for (auto& [camera, pictures] : unmarked) {
        for (auto& [handle, identity] : pictures.handleIdentities) identity.mark = 0;
        for (auto& [name, identity] : pictures.nameIdentities) identity.mark = 0;
      }
      ASSERT_EQ(ImagesWantedLog(imagesWantedPath(sessionFilePath())).rewriteOwed(unmarked), "");
      // Nor does the cache know them (nothing of them was read).
      objCacheReset();
      for (const auto& e : std::filesystem::directory_iterator(cache)) std::filesystem::remove(e.path());
      objCacheOpen(cache, save);
      objCacheSetSaveFolder(save);
    }
    // Time passes on the body before the next start (its next pictures are other pictures, even of the same names).
    auto clock = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    clock->setClockOffset(clock->clockOffset() + 600);

    const uint32_t larger = place == InTheirPlace::LargerPictures ? 48 * 1024 : 0;
    if (body.swapCardHandlesAnew) {
      body.swapCardHandlesAnew();
      auto camera = std::static_pointer_cast<devicesim::GenericCamera>(body.camera);
      for (size_t i = 0; i < shots.size(); ++i) {
        const PtpObjectInfoStruct& shot = shots[i].first;
        ASSERT_EQ(camera->addJpegObject(uint32_t(shots[i].second.size()) + larger, 1, shot.fileName, 0, 900 + i),
                  shot.objectId);
      }
    } else if (body.byName) {
      card()->erase();
      for (size_t i = 0; i < shots.size(); ++i)
        ASSERT_TRUE(card()->addJpeg(shots[i].first.fileName, uint32_t(shots[i].second.size()) + larger, 1, 900 + i));
    } else {
      if (place == InTheirPlace::LargerPictures) GTEST_SKIP() << "the body gives each object a handle of its own";
      body.swapCard();
    }
    defaults().setDate(std::chrono::system_clock::now() - std::chrono::hours(7), "LastSessionTime");

    downloadImages = true;
    NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(second, round++);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1; }));
    settle();
    ASSERT_EQ(presenter.count(), 1u) << [&] {
      std::string said;
      for (const auto& shown : presenter.shown()) said += "\n  " + shown.title + ": " + shown.message;
      return said;
    }();
    EXPECT_EQ(presenter.shown().front().message, owedPicturesWaitMessage(names));
    EXPECT_EQ(second.count(kDownloadImageInBackgroundNotification), 0u);
    EXPECT_EQ(downloadsStarted, 0);
    EXPECT_TRUE(saveFolderFiles().empty());
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    EXPECT_EQ(owedInLog(), 0u);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
    EXPECT_EQ(waitingForTheirCard(), 2u);

    body.shoot(1);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed
                                                             << " failed";
    settle();
    const std::vector<PtpObjectInfoStruct> fresh = records(second, kDownloadImageInBackgroundNotification);
    ASSERT_EQ(fresh.size(), 1u);
    expectFreshLandedBeside(fresh, {}, 1);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
    EXPECT_EQ(presenter.count(), 1u) << "said once";
    if (!marksRead) {
      // Connected again with the other card still in the body: nothing of it is fetched for them.
      dropLink();
      NotificationLog away({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
      reconnectWithTheWindowOpen(away, round++);
      settle();
      EXPECT_EQ(away.count(kDownloadImageInBackgroundNotification), 0u);
      EXPECT_EQ(saveFolderFiles().size(), 1u);
      EXPECT_EQ(waitingForTheirCard(), 2u);
    }

    // The first card back: at the next connection both land as themselves, beside the new one.
    const Files before = saveFolderFiles();
    dropLink();
    putTheFirstCardBack(shots);
    if (back == OnceBack::QuitBeforeLanding) {
      // Found again and asked for, and the program quits before either lands: both are owed at its next start, in
      // the log, and not as waiting for their card.
      downloadImages = false;
      NotificationLog found({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
      reconnectWithTheWindowOpen(found, round++);
      ASSERT_TRUE(waitFor([&] { return found.count(kDownloadImageInBackgroundNotification) >= 2; }));
      settle();
      restart();
      EXPECT_EQ(owedInLog(), 2u);
      EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
      EXPECT_EQ(waitingForTheirCard(), 0u);
      downloadImages = true;
    }
    NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(third, round);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; })) << downloadsDone << " done, " << downloadsFailed
                                                             << " failed";
    settle();
    std::multiset<std::vector<uint8_t>> saved;
    for (const auto& [name, bytes] : saveFolderFiles()) saved.insert(bytes);
    for (const auto& [record, bytes] : shots) EXPECT_EQ(saved.count(bytes), 1u) << record.fileName;
    EXPECT_EQ(saveFolderFiles().size(), 3u);
    for (const auto& [name, bytes] : before) EXPECT_EQ(saveFolderFiles().at(name), bytes) << name;
    expectNothingOwed();
    EXPECT_EQ(presenter.count(), 1u);
  }
};

TEST_P(OwedIdentityTest, PicturesOwedWhoseCardWasSwappedWaitForItAndLandWhenItIsBack) {
  owedOfASwappedCard(InTheirPlace::PicturesOfTheirSize);
}
TEST_P(OwedIdentityTest, LargerPicturesInThePlaceOfOwedOnesAreNeverReadAsTheOwedOnes) {
  owedOfASwappedCard(InTheirPlace::LargerPictures);
}
// The program quits once their card is back and they are asked for, before they land: they are owed at its next
// start as any picture asked for and not landed, and land then.
TEST_P(OwedIdentityTest, PicturesFoundWithTheirCardStayOwedThroughAQuitBeforeTheyLand) {
  owedOfASwappedCard(InTheirPlace::PicturesOfTheirSize, OnceBack::QuitBeforeLanding);
}

// The card is swapped while the link stays up, and a new picture takes an owed one's handle, name and size (the
// body numbering from the first again): the camera announces it, it is told from the owed one by its first bytes,
// the owed one waits for its card (said, counted, out of the log's list of what is fetched), and the new one lands as
// itself. The other owed picture is left to the next look at the card.
TEST_P(OwedIdentityTest, AnOwedPictureReplacedOnTheCardWhileConnectedWaitsForItsCardAndTheNewOneLandsAsItself) {
  const Shots shots = owePictures();
  const PtpObjectInfoStruct& replaced = shots[0].first;
  downloadImages = true;
  NotificationLog later({kNewObjectNotification, kDownloadImageInBackgroundNotification});
  if (body.swapCardHandlesAnew) {
    body.swapCardHandlesAnew();
    body.shoot(1);
  } else if (body.byName) {
    card()->erase();
    ASSERT_TRUE(card()->addJpeg(replaced.fileName, uint32_t(shots[0].second.size()), 1, 900));
    body.announce(uint32_t(shots[0].second.size()), replaced.fileName);
  } else {
    GTEST_SKIP() << "the body gives each object a handle of its own";
  }
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed
                                                           << " failed";
  settle();
  const std::vector<PtpObjectInfoStruct> fresh = records(later, kDownloadImageInBackgroundNotification);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(keyOf(fresh[0]), keyOf(replaced)) << "under the owed one's handle or name";
  expectFreshLandedBeside(fresh, {}, 1);
  ASSERT_EQ(presenter.count(), 1u);
  EXPECT_EQ(presenter.shown().front().message, owedPicturesWaitMessage({replaced.fileName}));
  EXPECT_EQ(owedInLog(), 1u);
  EXPECT_EQ(waitingForTheirCard(), 1u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
}

// A log an earlier version wrote names no camera: its pictures are taken up by the camera that carries the stored
// session on and stay no camera's in particular (nothing tells that they are not another body's). That camera reads
// what they are when it asks for them, and the log keeps it; another body whose card lacks them fetches nothing
// (they wait for their card, and it says so); they land, byte for byte, when a body holds them again as themselves.
TEST_P(OwedIdentityTest, WhatNoCameraOwedStaysOwedThroughAnotherBodysSessionAndLandsFromTheBodyThatHoldsIt) {
  const Shots shots = owePictures();
  const std::string serial = body.camera->config().serialNumber;
  const std::string log = imagesWantedPath(sessionFilePath());
  const SessionFileContents entries = readImagesWanted(log);
  ASSERT_EQ(ImagesWantedLog(log).rewrite(entries), "");
  ASSERT_EQ(readOwedByCamera(log).count(std::string()), 1u);
  keepTheFirstCard(shots);
  restart();

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return second.count(kDownloadImageInBackgroundNotification) >= 2; }));
  waitForSessionWork();
  const OwedByCamera taken = readOwedByCamera(log);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken.begin()->first, std::string()) << "still no camera's in particular";
  // What identifies each is in the log now.
  const OwedPictures& identified = taken.begin()->second;
  EXPECT_EQ(identified.handleIdentities.size() + identified.nameIdentities.size(), 2u);
  for (const auto& [handle, identity] : identified.handleIdentities) EXPECT_NE(identity.mark, 0u) << handle;
  for (const auto& [name, identity] : identified.nameIdentities) EXPECT_NE(identity.mark, 0u) << name;
  EXPECT_EQ(owedInLog(), 2u);

  restart();
  tellSerial(serial + "-B");
  // Another body, whose card holds other pictures under other names.
  if (body.byName) {
    card()->erase();
    ASSERT_TRUE(card()->addJpeg("DSC09990.JPG", 90 * 1024, 1, 990));
  } else {
    body.swapCard();
  }
  NotificationLog other({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(other, 3);
  openWindow();
  waitForSessionWork();
  settle();
  EXPECT_EQ(other.count(kDownloadImageInBackgroundNotification), 0u);
  EXPECT_EQ(downloadsStarted, 0);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);

  restart();
  tellSerial(serial);
  putTheFirstCardBack(shots);
  downloadImages = true;
  NotificationLog back({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(back, 4);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  std::multiset<std::vector<uint8_t>> saved;
  for (const auto& [name, bytes] : saveFolderFiles()) saved.insert(bytes);
  for (const auto& [record, bytes] : shots) EXPECT_EQ(saved.count(bytes), 1u) << record.fileName;
  EXPECT_EQ(saveFolderFiles().size(), 2u);
  expectNothingOwed();
}

// Two pictures of one handle or name wait, each for its own card: one since an earlier run, one that an earlier run
// owed and this one finds its card out of the body. "Forget" in the message that says the latter forgets it alone:
// the other card's picture still waits for its card, whether their sizes and marks tell them apart or their cards
// alone do (raw files of one size whose first bytes were never read).
TEST_P(OwedIdentityTest, ForgettingAPictureThatWaitsForItsCardLeavesAnotherCardsPictureOfItsName) {
  forgetOneOfTwoWaiting(false);
}
TEST_P(OwedIdentityTest, ForgettingAPictureThatWaitsForItsCardLeavesAnotherCardsPictureToldApartByItsCardAlone) {
  forgetOneOfTwoWaiting(true);
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, OwedIdentityTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

class OwedCardFileTest : public OwedIdentityTest {};

// The device answers a new card file's size with 0 (its announcement gave it): nothing comes, nothing is written,
// and the download has failed: the picture stays owed (in the log, and in what a quit says), is asked for again
// while the link stays up, and lands whole once the device gives its bytes.
TEST_P(OwedCardFileTest, ACardFileAnsweredWithoutItsBytesStaysOwedAndLandsOnceTheDeviceGivesThem) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  cardFileBytesKeepNothing();  // as for a file larger than one range: its download reads the device
  card()->answerSizesWithZero(1000);
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 1 || downloadsDone >= 1; }));
  EXPECT_EQ(downloadsDone, 0) << "a download of no bytes counted as done";
  EXPECT_TRUE(saveFolderFiles().empty());
  EXPECT_EQ(owedInLog(), 1u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 1u);

  card()->answerSizesWithZero(0);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed
                                                           << " failed";
  settle();
  const std::vector<PtpObjectInfoStruct> asked = records(log, kDownloadImageInBackgroundNotification);
  ASSERT_GE(asked.size(), 2u) << "asked for again";
  EXPECT_EQ(readFile(objCacheGetImagePath(&asked.back())), body.bytes(asked.back()));
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  expectNothingOwed();
}

// The link is cut while the fetch of what is owed reads an owed card file's record (its size): nothing was told of
// the file, so it is neither gone nor waiting for its card. It stays owed as it is, in the log, said nowhere, and
// lands once at the next connection.
TEST_P(OwedCardFileTest, AnOwedCardFileWhoseRecordTheCutLinkDidNotGiveStaysOwedAndLandsAtTheNextConnection) {
  const Shots shots = owePictures();
  ASSERT_EQ(shots.size(), 2u);
  dropLink();
  auto cuts = std::make_shared<std::atomic<int>>(0);
  auto gateOpen = std::make_shared<std::atomic<bool>>(false);
  device.setFaultSource([cuts, gateOpen](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || !gateOpen->load() || e.command != 0xF3 || cuts->load() > 0) return std::nullopt;
    ++*cuts;
    return devicesim::Fault::closeMidPacket(0);
  });
  NotificationLog second({kSessionStartedNotification});
  reconnect(second);
  gateOpen->store(true);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return cuts->load() == 1; }));
  ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_EQ(waitingForTheirCard(), 0u);
  EXPECT_EQ(owedInLog(), 2u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);

  downloadImages = true;
  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  for (const auto& [record, bytes] : shots) EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  EXPECT_EQ(saveFolderFiles().size(), 2u);
  expectNothingOwed();
  for (const session_testing::ShownAlert& shown : presenter.shown())
    EXPECT_EQ(shown.title.find("Waiting"), std::string::npos) << shown.message;
}

// Card files owed whose first bytes were never read, their card swapped for one whose pictures have their names and
// sizes: nothing but the card they are on tells them from those, and they wait for it, and land once it is back.
TEST_P(OwedCardFileTest, OwedCardFilesWhoseFirstBytesWereNeverReadWaitForTheirCard) {
  owedOfASwappedCard(InTheirPlace::PicturesOfTheirSize, OnceBack::Landing, false);
}

INSTANTIATE_TEST_SUITE_P(CardBodies, OwedCardFileTest, ::testing::ValuesIn(kCardMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
