// The message of a picture whose download failed ("Unable to download NAME ..."): said only while the picture has
// not landed. A message waits its turn behind the one the user has not read yet, and meanwhile the picture may be
// fetched after all (a busy camera's refusal is asked again): by the time its turn comes it would be false.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ptp/datasets.h"
#include "engine/ptp/standard_operations.h"
#include "session/ptp_errors.h"
#include "session/session_pump_test_fixture.h"

namespace {

using session_testing::NotificationLog;

class DownloadFailureMessageTest : public SessionPumpTest {
 protected:
  PtpObjectInfoStruct onCamera(const char* name) {
    const uint32_t handle = canon->addJpegObject(30 * 1024, 1, name);
    PtpObjectInfoStruct record{};
    EXPECT_EQ(camGetObjectInfo(handle, &record), PTP_RC_OK);
    return record;
  }
  static bool download(const PtpObjectInfoStruct& record) {
    return CameraController::instance().doDownloadImage(PtpObjectInfoClass(record), false, false, true).has_value();
  }
  // The error windows shown without waiting, in the order they came up.
  std::vector<std::string> errorsShown() {
    std::vector<std::string> out;
    for (const session_testing::ShownAlert& a : presenter.shown())
      if (a.style == 2) out.push_back(a.message);
    return out;
  }
  void readTheMessageUp() {
    const session_testing::ShownAlert up = presenter.shown().back();
    ASSERT_FALSE(up.window.isNull());
    auto* alert = qobject_cast<JW_Alert*>(up.window->windowController());
    ASSERT_NE(alert, nullptr);
    alert->okAction(alert->oOkButton);
    drainMainQueue();
  }
};

TEST_F(DownloadFailureMessageTest, AFailureWhoseTurnComesAfterItsPictureLandedIsNotSaid) {
  NotificationLog log({kSessionStartedNotification});
  startSession(log);
  // The user has a message up and reads it later: what fails meanwhile waits its turn.
  presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.modal) alert.okAction(alert.oOkButton);
  };
  Utilities::showErrorMessageWithoutWaiting("The card could not be read.");
  ASSERT_TRUE(waitFor([&] { return errorsShown().size() == 1; }));

  const PtpObjectInfoStruct landed = onCamera("IMG_0301.JPG");
  const PtpObjectInfoStruct missing = onCamera("IMG_0302.JPG");
  // The camera is busy for each picture's first download.
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  device.setFaultSource([refusing](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (!*refusing || e.answerBytes != 0 || e.ptpOperation != PTP_OC_GetObject) return std::nullopt;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  EXPECT_FALSE(download(landed));
  EXPECT_FALSE(download(missing));
  // Asked again, the first lands; the second is still missing.
  *refusing = false;
  device.setFaultSource(nullptr);
  ASSERT_TRUE(download(landed));
  ASSERT_FALSE(objCacheGetImagePath(&landed).empty());
  drainMainQueue();
  ASSERT_EQ(errorsShown().size(), 1u) << "both wait their turn";

  // The first read: of the two waiting, only the picture still missing is said.
  readTheMessageUp();
  ASSERT_TRUE(waitFor([&] { return errorsShown().size() >= 2; }));
  EXPECT_EQ(errorsShown()[1], PtpErrors::appendString("Unable to download IMG_0302.JPG ", PTP_RC_DEVICE_BUSY));
  readTheMessageUp();
  drainMainQueue();
  EXPECT_EQ(errorsShown().size(), 2u) << errorsShown().back();
}

}  // namespace
