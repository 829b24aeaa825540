// States of the card browser for vorlaxent-window-shots: the camera's card, the device's SD card, the RAW filter,
// a selection, the download alert, the notice of files not saved and the loading overlay.
#include <QLabel>
#include <QPainter>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "guitest/shot_registry.h"
#include "app/windows/app_delegate.h"
#include "app/windows/card_contents_view_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "devicesim/card_contents.h"
#include "devicesim/generic_camera.h"
#include "guitest/user_actions.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "widgets/jw_alert.h"
#include "session/write_failure_notice.h"
#include "widgets/mb_progress_hud.h"

namespace {

using window_shots::ShotContext;

// Puts 300 objects on the simulated camera's card when the rig's camera is a GenericCamera, with
// every rawEvery-th a RAW and every seventh a movie. It always puts 60 files on the device's SD
// card, so the SD shots have a card to list even without that camera.
void fillCards(ShotContext& shot, int rawEvery = 3) {
  auto camera = shot.rig()->cameraAs<devicesim::GenericCamera>();
  devicesim::CardFill fill;
  fill.count = 300;
  fill.rawEvery = rawEvery;
  fill.movieEvery = 7;
  if (camera) devicesim::fillCameraCard(*camera, fill);
  devicesim::SdFill sd;
  sd.count = 60;
  devicesim::fillSdCard(shot.rig()->commands().card(), sd);
}

// Opens the browser and returns its controller only once the first listing is over and the grid
// holds items, so each shot acts on a loaded grid rather than an empty one.
CardContentsViewController* openBrowser(ShotContext& shot) {
  AppDelegate& app = shot.harness().appDelegate();
  app.showCardContents();
  CardContentsWindowController* wc = app.cardContentsWindowController();
  guitest::showWindow(wc->window());
  CardContentsViewController* browser = wc->cardContentsViewController();
  guitest::Harness::waitForOverlays();
  // Both conditions are needed: loading can be over before the first record reaches the grid, and
  // a picture taken then would show an empty grid.
  guitest::Harness::waitUntil([&] { return !browser->isLoading() && !browser->loadedRecords().empty(); });
  guitest::Harness::settle();
  return browser;
}

// Turns a composed picture into one fixed-size widget that the shot keeps alive, because a shot
// returns a single widget even when it paints an alert over the window.
QWidget* cardContentsPicture(ShotContext& shot, const QImage& image) {
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(image));
  label->setFixedSize(image.size());
  shot.keep(std::unique_ptr<QLabel>(label));
  return label;
}

// Each registerShot call runs while the file's statics are set up; nothing here reads the array's
// values.
const bool cardContentsShots[] = {
    window_shots::registerShot({"card-contents-camera", "nikon", "the card browser on the camera's card",
                                [](ShotContext& shot) -> QWidget* {
                                  fillCards(shot);
                                  return openBrowser(shot)->view()->window();
                                }}),
    window_shots::registerShot({"card-contents-sd", "sony", "the card browser on the device's SD card (switch fixed on)",
                                [](ShotContext& shot) -> QWidget* {
                                  // Nothing here picks the SD card: with this shot's camera kind,
                                  // viewDidLoad's sdOnly test starts the browser on the device's
                                  // SD card and disables the switch.
                                  fillCards(shot);
                                  return openBrowser(shot)->view()->window();
                                }}),
    window_shots::registerShot({"card-contents-filter-raw", "nikon", "the card browser with the RAW filter on",
                                [](ShotContext& shot) -> QWidget* {
                                  fillCards(shot);
                                  // Stored under the same key that refreshThumbnails reads, before
                                  // the browser opens, so the first listing is already the RAW
                                  // one.
                                  platform::UserDefaults::standardUserDefaults().setInteger(
                                      CardContentsViewController::kFilterRaw, "CardContentsFormatFiltering");
                                  return openBrowser(shot)->view()->window();
                                }}),
    window_shots::registerShot({"card-contents-selection", "canon", "the card browser with three items selected",
                                [](ShotContext& shot) -> QWidget* {
                                  fillCards(shot);
                                  CardContentsViewController* browser = openBrowser(shot);
                                  // Items 0, 2 and 5 are selected directly, then the did-select
                                  // handler is called with an empty set: it still enables the
                                  // delete and share buttons, and an empty set leaves the
                                  // selection anchor alone, since only a set of one moves it.
                                  browser->oCollectionView->setSelectionIndexPaths(
                                      {platform::IndexPath::forItem(0), platform::IndexPath::forItem(2),
                                       platform::IndexPath::forItem(5)});
                                  browser->collectionViewDidSelectItemsAtIndexPaths(browser->oCollectionView, {});
                                  return browser->view()->window();
                                }}),
    window_shots::registerShot(
        {"card-contents-download-alert", "nikon", "the download alert over the card browser, two of five done",
         [](ShotContext& shot) -> QWidget* {
           fillCards(shot);
           QWidget* window = openBrowser(shot)->view()->window();
           // Built the way makeDownloadAlert builds it. Two of five done gives 2 / 5 × 100 = 40
           // for the progress bar.
           auto alert = JW_Alert::jwAlertWithStyle(1);
           alert->setTitleText(QStringLiteral("Downloading Images..."));
           alert->setShowProgressIndicator(true);
           alert->setOkButtonText(QStringLiteral("Cancel"), nullptr);
           alert->setProgress(40, QStringLiteral("2 / 5"));
           alert->showNonModal();
           shot.keep(alert);
           guitest::showWindow(alert->window());
           guitest::Harness::settle();
           // The window and the alert are rendered apart and the alert is painted centred on the
           // window: a 900-wide window and a 400-wide alert put it at x = (900 − 400) / 2 = 250.
           QImage both = guitest::render(window);
           const QImage above = guitest::render(alert->window());
           QPainter p(&both);
           p.drawImage((both.width() - above.width()) / 2, (both.height() - above.height()) / 2, above);
           p.end();
           // Closed only after both renders, so it does not stay up over the next shot.
           alert->close();
           return cardContentsPicture(shot, both);
         }}),
    window_shots::registerShot(
        {"card-contents-not-saved", "nikon",
         "the card browser with the notice of twelve files a full folder did not take",
         [](ShotContext& shot) -> QWidget* {
           fillCards(shot);
           QWidget* window = openBrowser(shot)->view()->window();
           std::vector<std::string> files;
           // Names DSC_4101.NEF through DSC_4112.NEF (4100 + 1 to 4100 + 12).
           for (int i = 1; i <= 12; ++i) files.push_back("DSC_" + std::to_string(4100 + i) + ".NEF");
           auto alert = JW_Alert::jwAlertWithStyle(2);
           alert->setTitleText(QStringLiteral("Error"));
           alert->setInformationText(QString::fromStdString(
               writeFailureMessage({ENOSPC, "/media/photographer/Card Reader/Pictures/Session 2026-12-13"}, files)));
           alert->showNonModal();
           shot.keep(alert);
           guitest::showWindow(alert->window());
           guitest::Harness::settle();
           QImage both = guitest::render(window);
           const QImage above = guitest::render(alert->window());
           QPainter p(&both);
           p.drawImage((both.width() - above.width()) / 2, (both.height() - above.height()) / 2, above);
           p.end();
           alert->close();
           return cardContentsPicture(shot, both);
         }}),
    window_shots::registerShot(
        {"card-contents-loading", "nikon", "the card browser while the card's list loads (progress overlay)",
         [](ShotContext& shot) -> QWidget* {
           fillCards(shot);
           auto camera = shot.rig()->cameraAs<devicesim::GenericCamera>();
           // The listing cannot finish while the camera holds, so the progress overlay is still up
           // when the window is rendered.
           camera->holdNext(0x1007);
           AppDelegate& app = shot.harness().appDelegate();
           app.showCardContents();
           platform::Window* window = app.cardContentsWindowController()->window();
           guitest::showWindow(window);
           // The order matters: the hold must be in place, then the overlay must show, before the
           // picture is taken.
           guitest::Harness::waitUntil([&] { return camera->holding(); });
           guitest::Harness::waitUntil([&] {
             MBProgressHUD* hud = MBProgressHUD::HUDForView(window->contentView());
             return hud && hud->isVisible();
           });
           // The predicate is never true, so this waits the full 300 ms.
           guitest::Harness::waitUntil([] { return false; }, std::chrono::milliseconds(300));  // the overlay fades in
           const QImage image = guitest::render(window);
           // Released only after the render; the wait that follows lets the listing and its
           // overlay end before the next shot.
           camera->releaseHeld();
           guitest::Harness::waitForOverlays();
           return cardContentsPicture(shot, image);
         }}),
};

}  // namespace
