// Owed pictures whose card was taken out land once that card is back in the body: put back with the body on and the
// link up (which stays up, or the body is later turned off and on) or with the body off, the other card put in with
// the body off or with the link up, their first bytes' mark read or never read, under the handles they had or (a body
// that gives each object a handle of its own) under new ones, whichever answer "Load Session" gets. No picture of
// another card is ever taken for one of them.
#include <algorithm>
#include <cerrno>

#include "devicesim/camera_factory.h"
#include "session/owed_pictures_waiting.h"
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// How the first card comes back into the body, and whether the owed pictures' first bytes were ever read. BodyOn: with
// the body on and the link up, the body turned off and on later; LinkStaysUp: with the body on and the link up, which
// stays up; BodyOff: with the body off.
enum class PutBack { BodyOn, LinkStaysUp, BodyOff };
enum class Mark { Read, NeverRead };
// How the second card goes in: with the body off (turned on again), or with the body on and the link up (nothing but
// the pictures taken on it tells the program).
enum class SecondIn { BodyOff, LinkUp };

const char* cardPutBackName(PutBack p) {
  switch (p) {
    case PutBack::BodyOn: return "BodyOn";
    case PutBack::LinkStaysUp: return "LinkStaysUp";
    case PutBack::BodyOff: return "BodyOff";
  }
  return "";
}

struct CardBackCase {
  Maker maker;
  Answer answer;
  PutBack putBack;
  Mark mark;
  SecondIn second = SecondIn::BodyOff;
  friend void PrintTo(const CardBackCase& c, std::ostream* out) {
    *out << c.maker.name << " " << answerName(c.answer) << " " << cardPutBackName(c.putBack)
         << (c.mark == Mark::Read ? ", mark read" : ", mark never read")
         << (c.second == SecondIn::LinkUp ? ", second card in with the link up" : "");
  }
};

// A maker whose bodies keep their pictures as files on the device's card.
bool cardFilesMaker(const Maker& m) { return std::string(m.name) == "Sony" || std::string(m.name) == "Fujifilm"; }

std::vector<CardBackCase> everyCardBackCase() {
  std::vector<CardBackCase> cases;
  for (const Maker& m : kMakers)
    for (Answer a : {Answer::LoadSession, Answer::Cancel})
      for (PutBack p : {PutBack::BodyOn, PutBack::LinkStaysUp, PutBack::BodyOff})
        for (Mark k : {Mark::Read, Mark::NeverRead}) cases.push_back({m, a, p, k});
  // The link up throughout: the second card in, room made while it is in, the first card back. (A card file of the
  // device's whose first bytes were never read is left out here: with the link up it is fetched without being told
  // from the second card's picture of its name, which the next connection's look tells.)
  for (const Maker& m : kMakers)
    for (Answer a : {Answer::LoadSession, Answer::Cancel})
      for (Mark k : {Mark::Read, Mark::NeverRead})
        if (k == Mark::Read || !cardFilesMaker(m)) cases.push_back({m, a, PutBack::LinkStaysUp, k, SecondIn::LinkUp});
  return cases;
}
std::string cardBackCaseName(const ::testing::TestParamInfo<CardBackCase>& info) {
  const CardBackCase& c = info.param;
  return std::string(c.maker.name) + answerName(c.answer) + cardPutBackName(c.putBack) +
         (c.mark == Mark::Read ? "MarkRead" : "MarkNeverRead") + (c.second == SecondIn::LinkUp ? "SecondInLinkUp" : "");
}

class CardBackTest : public DataSafetyBase, public ::testing::WithParamInterface<CardBackCase> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }
  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
  }

  // The card in the body taken out and `in` put in its place, some minutes after the pictures taken last (a picture
  // of the same number is then another picture, as on a real body). A body that gives each object a handle of its
  // own gives the pictures of a card put back new handles.
  devicesim::CardOutOfBody swapCard(devicesim::CardOutOfBody in) {
    auto clock = std::dynamic_pointer_cast<devicesim::GenericCamera>(device.camera());
    clock->setClockOffset(clock->clockOffset() + 600);
    if (!body.byName && !body.swapCardHandlesAnew)
      for (devicesim::SimObject& object : in.objects) object.handle = 0;
    return devicesim::swapCardInBody(*device.camera(), card().get(), std::move(in));
  }
  // The device answers busy to every read of a picture's bytes (a download's, or of its first bytes alone).
  void refuseImageReads() {
    device.setFaultSource([](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0) return std::nullopt;
      const bool ptpRead = e.ptpOperation && (*e.ptpOperation == 0x1009 || *e.ptpOperation == 0x101B ||
                                              *e.ptpOperation == 0x9107);
      const bool cardRead = e.command && (*e.command == 0x41 || *e.command == 0xF8 || *e.command == 0xF9);
      if (!ptpRead && !cardRead) return std::nullopt;
      return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    });
  }
  // The body off and on again: the link goes, and the camera window takes the session up anew.
  void bodyOffAndOn(NotificationLog& log, size_t round) {
    reconnect(log, round);
    openWindow();
  }
  std::string waitingList() {
    std::string out;
    for (const CameraController::ImageNotSaved& p : CameraController::instance().imagesNotSaved())
      out += std::string(" ") + p.record.fileName + (p.waitsForCard ? "(waits)" : "");
    return out;
  }
};

// Two pictures land, the folder fills and three more are owed; a second card is put in, with the body off (turned on
// again) or with the link up; room is made, and three pictures on the second card (numbered from the first again, so
// that they bear the first card's names) land (with the link up, the owed pictures then wait for their card). The
// first card comes back, with the body on and the link up, or with the body off, and a picture is taken on it; the
// body is turned off and on, unless the link is to stay up: nothing but that picture tells the card is back then. The
// three owed pictures land, each once, byte for byte, and nothing stays owed: nine pictures in the folder, every one
// itself.
TEST_P(CardBackTest, OwedPicturesLandOnceTheirCardIsBackInTheBody) {
  const CardBackCase& c = GetParam();
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();

  std::shared_ptr<std::atomic<int>> full = StoreTest::failWritesUnder(save, ENOSPC);
  if (c.mark == Mark::NeverRead) refuseImageReads();
  body.shoot(3);
  ASSERT_TRUE(waitFor([&] { return first.count(kNewObjectNotification) == 5 && downloadsFailed >= 3; }))
      << first.count(kNewObjectNotification) << " announced, " << downloadsFailed << " failed";
  waitForSessionWork();
  ASSERT_TRUE(waitFor([&] { return owedInLog() == 3; })) << owedInLog();
  std::vector<std::pair<PtpObjectInfoStruct, std::vector<uint8_t>>> owed = announced(first);
  owed.erase(owed.begin(), owed.begin() + 2);
  if (c.mark == Mark::NeverRead) {
    for (const auto& [who, pictures] : readOwedByCamera(imagesWantedPath(sessionFilePath()))) {
      for (const auto& [handle, identity] : pictures.handleIdentities) ASSERT_EQ(identity.mark, 0u) << handle;
      for (const auto& [name, identity] : pictures.nameIdentities) ASSERT_EQ(identity.mark, 0u) << name;
    }
  }
  EXPECT_EQ(CameraController::instance().owedImageCount(), 3u);

  // The second card in (the body off, then on; or with the link up); room made; three pictures on the second card.
  if (c.second == SecondIn::BodyOff) dropLink();
  device.setFaultSource(nullptr);
  devicesim::CardOutOfBody firstCard = swapCard({});
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification});
  if (c.second == SecondIn::BodyOff) bodyOffAndOn(second, 2);
  settle();
  full->store(0);
  if (c.second == SecondIn::LinkUp) {
    // With the link up, the owed pictures are found missing from the card in the body once room is made: they wait
    // for their card (said, and marked), before anything is taken on the second card.
    const auto waitingForCard = [] {
      const auto notSaved = CameraController::instance().imagesNotSaved();
      return std::count_if(notSaved.begin(), notSaved.end(),
                           [](const CameraController::ImageNotSaved& p) { return p.waitsForCard; });
    };
    ASSERT_TRUE(waitFor([&] { return waitingForCard() == 3; })) << "owed:" << waitingList();
    EXPECT_EQ(saveFolderFiles().size(), 2u);
  }
  body.shoot(3);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 5; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  EXPECT_EQ(saveFolderFiles().size(), 5u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 3u) << waitingList();

  // The first card back, and a picture taken on it.
  if (c.putBack == PutBack::BodyOff) dropLink();
  devicesim::CardOutOfBody secondCard = swapCard(std::move(firstCard));
  NotificationLog third({kSessionStartedNotification, kNewObjectNotification});
  if (c.putBack == PutBack::BodyOff) bodyOffAndOn(third, 3);
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 6; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  if (c.putBack == PutBack::BodyOn) {
    dropLink();
    NotificationLog fourth({kSessionStartedNotification});
    bodyOffAndOn(fourth, 3);
  }
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 9; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, owed:" << waitingList();
  settle();

  const Files saved = saveFolderFiles();
  EXPECT_EQ(saved.size(), 9u);
  std::multiset<std::vector<uint8_t>> contents;
  for (const auto& [name, bytes] : saved) contents.insert(bytes);
  for (const auto& [record, bytes] : owed) EXPECT_EQ(contents.count(bytes), 1u) << record.fileName;
  for (const auto& bytes : contents) EXPECT_EQ(contents.count(bytes), 1u) << "a picture saved twice";
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u) << waitingList();
  EXPECT_TRUE(readOwedWaiting(owedWaitingPath(sessionFilePath())).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, CardBackTest, ::testing::ValuesIn(everyCardBackCase()),
                         cardBackCaseName);

}  // namespace
