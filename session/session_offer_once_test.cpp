// The offer of the stored session ("Load Session") is made once per camera and card in a run, and its answer holds
// for the run's reconnects to them: on a link that drops again and again it does not come up at every reconnect. A
// reconnect to the same body with the same card applies the answer without asking (once its look at the card told
// the card); another card, or another body, is asked again; a new run asks again. Each maker's body (camera objects
// for Canon and Nikon, the device's card for Sony and Fujifilm), a new user's settings, either answer.
#include <memory>
#include <set>
#include <string>

#include "session/session_data_safety_fixture.h"

// A namespace of its own: a program's test files are compiled together, several into one unit.
namespace offer_once {

using namespace data_safety;

class OfferOnceTest : public DataSafetyBase, public ::testing::WithParamInterface<MakerAnswer> {
 protected:
  const Maker& maker() const override { return GetParam().maker; }

  void SetUp() override {
    DataSafetyBase::SetUp();
    newUsersSettings(GetParam().answer);
  }

  bool loads() const { return GetParam().answer == Answer::LoadSession; }

  // What the session holds now, by the key its pictures are known by (handle or name).
  std::set<std::string> inSession() {
    std::set<std::string> out;
    if (body.byName) {
      for (const std::string& name : CameraController::instance().sessionFileNames().value_or(std::vector<std::string>{}))
        out.insert(name);
    } else {
      for (uint32_t handle : CameraController::instance().sessionHandles().value_or(std::vector<uint32_t>{}))
        out.insert(std::to_string(handle));
    }
    return out;
  }

  // Until everything begun has ended: the look at the card, what it decides about the offer, the reload, downloads.
  void settle() {
    for (int i = 0; i < 2; ++i) {
      waitForSessionWork();
      ASSERT_TRUE(waitFor([&] {
        return CameraController::sessionWorkInFlight() == 0 &&
               CameraController::instance().thumbnailDownloadsInFlight() == 0 &&
               downloadsDone + downloadsFailed == downloadsStarted;
      }));
    }
  }

  // One picture taken and landed; its key.
  std::string shootOne(const NotificationLog& log) {
    const int done = downloadsDone;
    const size_t shown = records(log, kNewObjectNotification).size();
    body.shoot(1);
    EXPECT_TRUE(waitFor([&] { return downloadsDone == done + 1; })) << downloadsDone << " done, " << downloadsFailed
                                                                    << " failed";
    settle();
    const std::vector<PtpObjectInfoStruct> fresh = records(log, kNewObjectNotification);
    EXPECT_EQ(fresh.size(), shown + 1);
    return fresh.empty() ? std::string() : keyOf(fresh.back());
  }

  // The link dropped, then the next connection and its window.
  void dropAndReconnect(NotificationLog& log) {
    dropLink();
    reconnect(log, ++connections);
    openWindow();
  }

  // The answer given for this connection took effect: loaded, the stored pictures are shown again (and stay in the
  // session); declined, the session begins anew without them.
  void expectAnswerApplied(const NotificationLog& log, const std::vector<std::string>& stored) {
    if (loads()) {
      ASSERT_TRUE(waitFor([&] {
        const std::map<std::string, int> shown = tally(log, kThumbnailDownloadedNotification);
        return std::all_of(stored.begin(), stored.end(), [&](const std::string& k) { return shown.count(k) > 0; });
      })) << "the stored pictures are shown again";
    } else {
      ASSERT_TRUE(waitFor([&] {
        const std::set<std::string> now = inSession();
        return std::none_of(stored.begin(), stored.end(), [&](const std::string& k) { return now.count(k) > 0; });
      })) << "the stored session is forgotten";
    }
    settle();
    const std::set<std::string> now = inSession();
    for (const std::string& key : stored) EXPECT_EQ(now.count(key), loads() ? 1u : 0u) << key;
  }

  int connections = 1;
};

TEST_P(OfferOnceTest, AskedOncePerBodyAndCardInARunTheAnswerHoldsForItsReconnects) {
  const std::string serial = body.camera->config().serialNumber;
  ASSERT_FALSE(serial.empty());
  // An earlier run left a session with one picture.
  NotificationLog earlier({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(earlier);
  const std::string p0 = keyOf(records(earlier, kNewObjectNotification).at(0));
  settle();
  EXPECT_EQ(offers.load(), 0) << "nothing stored before the first session";
  restart();

  // This run's first connection to the body: asked, and the answer takes effect.
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(first, ++connections);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return offers.load() == 1; })) << "the stored session is offered";
  expectAnswerApplied(first, {p0});
  const std::string p1 = shootOne(first);

  // Reconnects to the same body with the same card: not asked again; the answer is applied to each.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("reconnect " + std::to_string(round + 1));
    NotificationLog again({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
    dropAndReconnect(again);
    // Loaded, the stored session is this run's and the earlier one's; declined, this run's alone.
    expectAnswerApplied(again, loads() ? std::vector<std::string>{p0, p1} : std::vector<std::string>{p1});
    EXPECT_EQ(offers.load(), 1) << "asked once for the body and its card";
    bool up = true;
    platform::mainQueue().sync([&up] { up = CameraController::instance().sessionQuestionUp(); });
    EXPECT_FALSE(up);
    shootOne(again);
  }

  // Another body: its own stored session is offered, whatever was answered for the first one.
  tellSerial(serial + "-2");
  NotificationLog other({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(other);
  settle();
  EXPECT_EQ(offers.load(), 1) << "the stored session is the first body's: forgotten, not offered";
  const std::string q = shootOne(other);
  NotificationLog otherAgain({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(otherAgain);
  ASSERT_TRUE(waitFor([&] { return offers.load() == 2; })) << "another body is asked";
  expectAnswerApplied(otherAgain, {q});

  // The first body again, with a session of its own once more: its answer still holds.
  tellSerial(serial);
  NotificationLog back({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(back);
  settle();
  const std::string p2 = shootOne(back);
  NotificationLog backAgain({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(backAgain);
  expectAnswerApplied(backAgain, {p2});
  EXPECT_EQ(offers.load(), 2);
  shootOne(backAgain);

  // Another card in the body while the link was down: asked again, once.
  if (!body.swapCard) return;
  dropLink();
  body.swapCard();
  NotificationLog swapped({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(swapped, ++connections);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return offers.load() == 3; })) << "another card is asked";
  settle();
  const std::string p3 = shootOne(swapped);
  NotificationLog swappedAgain({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(swappedAgain);
  expectAnswerApplied(swappedAgain, {p3});
  EXPECT_EQ(offers.load(), 3);
  shootOne(swappedAgain);

  // A new run asks again.
  restart();
  NotificationLog nextRun({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(nextRun, ++connections);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return offers.load() == 4; })) << "a new run asks again";
  settle();
}

// The offer left up while the link drops stays up (it never goes by itself, under a click meant for the window behind
// it), and the reconnect does not put up another: answered after the reconnect, the answer is that connection's;
// answered while the link is down, the next connection applies it.
TEST_P(OfferOnceTest, AnOfferLeftUpOutlivesTheDroppedLinkAndItsAnswerIsTheReconnects) {
  std::vector<std::shared_ptr<JW_Alert>> up;
  presenter.answer = [this, &up](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title != "Load Session") {
      alert.okAction(alert.oOkButton);
      return;
    }
    ++offers;
    up.push_back(alert.shared_from_this());  // left up, as a user may
  };
  const auto answer = [&](size_t offer) {
    platform::mainQueue().sync([&] {
      if (loads()) up.at(offer)->okAction(up.at(offer)->oOkButton);
      else up.at(offer)->cancelAction(up.at(offer)->oCancelButton);
    });
  };
  const auto stillUp = [&](size_t offer) {
    bool shown = false;
    platform::mainQueue().sync([&] {
      shown = CameraController::instance().sessionQuestionUp() && up.at(offer)->window()->isVisible();
    });
    return shown;
  };
  NotificationLog earlier({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(earlier);
  const std::string p0 = keyOf(records(earlier, kNewObjectNotification).at(0));
  restart();

  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(first, ++connections);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return offers.load() == 1; }));
  settle();
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  dropAndReconnect(second);
  settle();
  EXPECT_TRUE(stillUp(0)) << "the offer went with the link";
  EXPECT_EQ(offers.load(), 1) << "the reconnect asked again";
  answer(0);
  expectAnswerApplied(second, {p0});
  const std::string p1 = shootOne(second);

  // A new run: answered while the link is down, applied by the next connection without asking.
  restart();
  NotificationLog third({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(third, ++connections);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return offers.load() == 2; }));
  settle();
  dropLink();
  EXPECT_TRUE(stillUp(1));
  answer(1);
  NotificationLog fourth({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  reconnect(fourth, ++connections);
  openWindow();
  expectAnswerApplied(fourth, loads() ? std::vector<std::string>{p0, p1} : std::vector<std::string>{p1});
  EXPECT_EQ(offers.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryBodyEitherAnswer, OfferOnceTest, ::testing::ValuesIn(everyMakerEitherAnswer()),
                         makerAnswerName);

}  // namespace offer_once
