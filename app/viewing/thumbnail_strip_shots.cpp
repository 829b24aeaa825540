// The thumbnail strip's states for vorlaxent-window-shots: a strip of pictures with one selected, one turned by
// its orientation, the format badges (RAW, TIFF, movie), a rating and the names; and the camera window with the
// program's panels after two pictures taken on a Canon body: the second selected at the strip's end and shown in
// the image area; and the camera window after a picture saved and two that a full disk refused: those two marked
// in the strip and counted in the status bar.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "guitest/shot_registry.h"
#include "app/viewing/still_image_view_controller.h"
#include "app/viewing/thumbnail_strip_controller.h"
#include "app/viewing/thumbnail_view_cell.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "engine/store/object_cache.h"
#include "devicesim/body_shots.h"
#include "guitest/user_actions.h"
#include "platform/ui/responder.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "session/ptp_object_info_class.h"
#include "session/utilities_alert_recorder.h"
#include "widgets/jw_alert.h"

namespace {

using window_shots::ShotContext;

// A landscape picture whose top is marked, so that a turn shows: sky above, a red band along the top edge.
std::vector<uint8_t> stripPicture(QColor ground, QColor sky) {
  // A 160 x 120 picture with a red band over its top 12 rows and sky over the upper half, so that
  // a quarter or half turn moves the band to a side or to the bottom.
  QImage image(160, 120, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), ground);
  p.fillRect(QRect(0, 0, 160, 60), sky);
  p.fillRect(QRect(0, 0, 160, 12), QColor(220, 40, 40));
  p.setBrush(QColor(250, 220, 90));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(120, 36), 14, 14);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoded as JPEG because the strip takes encoded bytes and decodes them itself.
  image.save(&buffer, "JPEG", 90);
  return {bytes.begin(), bytes.end()};
}

std::shared_ptr<const PtpObjectInfoClass> stripObjectOf(uint32_t handle, const char* name, uint16_t format,
                                                   uint8_t orientation) {
  // Value-initialised, so every field left unset is zero.
  PtpObjectInfoStruct record{};
  record.objectId = handle;
  record.objectFormat = format;
  // strncpy stops one short of the buffer, whose last byte is already zero, so a long name is cut
  // but stays terminated.
  std::strncpy(record.fileName, name, sizeof record.fileName - 1);
  // The length counts the terminating zero: "IMG_0001.JPG" gives 13.
  record.fileNameLength = uint16_t(std::strlen(record.fileName) + 1);
  record.orientation = orientation;
  return PtpObjectInfoClass::init(&record);
}

QWidget* strip(ShotContext& shot) {
  auto* window = shot.keep(std::make_unique<platform::Window>());
  window->setWindowTitle(QStringLiteral("Thumbnail strip"));
  auto* content = new QWidget();
  content->setStyleSheet(QStringLiteral("background-color: #202020;"));
  auto* scroll = new platform::ScrollView(content);
  // 1100 points leave room for the eight items: 8 x 120 plus nine gaps of 8 make 1032.
  scroll->setGeometry(0, 0, 1100, 136);
  auto* collection = new platform::CollectionView();
  // The plain scroll view carries no "itemSize" property, so the controller keeps this layout
  // instead of replacing it.
  collection->setCollectionViewLayout(MainThumbnailController::stripLayout());
  scroll->setDocumentView(collection);
  window->setContentView(content);
  window->setContentSize(platform::Size{1100, 136});
  guitest::showWindow(window);
  // Kept by the shot for its lifetime; with no delegate, selection tells no one.
  auto* controller = shot.keep(std::make_unique<MainThumbnailController>(collection, nullptr));

  const struct {
    const char* name;
    uint16_t format;
    uint8_t orientation;
    QColor ground, sky;
  } items[] = {
      {"IMG_0001.JPG", 0x3801, 1, QColor(60, 120, 60), QColor(110, 160, 220)},
      {"IMG_0002.JPG", 0x3801, 6, QColor(120, 90, 50), QColor(150, 190, 230)},  // taken upright: turned
      {"IMG_0003.CR2", 0xB103, 1, QColor(40, 80, 120), QColor(200, 200, 220)},
      {"SCAN_0004.TIF", 0x380D, 1, QColor(90, 60, 110), QColor(220, 180, 200)},
      {"MVI_0005.MOV", 0, 1, QColor(30, 30, 30), QColor(90, 90, 140)},  // a card file: its name decides the badge
      {"IMG_0006.JPG", 0x3801, 8, QColor(70, 110, 90), QColor(240, 210, 160)},
      {"DSC_0007_WITH_A_LONG_NAME.JPG", 0x3801, 1, QColor(110, 110, 60), QColor(170, 210, 240)},
      {"IMG_0008.JPG", 0x3801, 3, QColor(50, 90, 140), QColor(230, 230, 230)},
  };
  // Handles run 1 to 8 in list order; the calls below build fresh records with the same fields, so
  // the match rules find items 0 and 1.
  uint32_t handle = 1;
  for (const auto& item : items) {
    controller->addThumnailImage(stripPicture(item.ground, item.sky), stripObjectOf(handle++, item.name, item.format, item.orientation));
  }
  // setRating uses the selection rule, so the item with handle 1 gets three.
  controller->setRating(*stripObjectOf(1, "IMG_0001.JPG", 0x3801, 1), 3);
  controller->selectThumbnail(stripObjectOf(2, "IMG_0002.JPG", 0x3801, 6));
  // The turns land after the cells' pause, the fades after the insert animation.
  shot.harness().waitUntil([] { return false; }, std::chrono::milliseconds(400));
  return window;
}

QWidget* cameraWindowWithPicture(ShotContext& shot) {
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  guitest::showWindow(camera->window());
  auto* controller = dynamic_cast<MainThumbnailController*>(camera->thumbnailStrip());
  // The image area's controller is reached through the responder of its view.
  auto* area = camera->imageArea() ? dynamic_cast<StillImageViewController*>(
                                         platform::viewResponder(camera->imageArea()->view()))
                                   : nullptr;
  if (!controller || !area) {
    shot.fail("the camera window has no strip or no image area");
    return camera->window();
  }
  devicesim::BodyShooter body(devicesim::Vendor::Canon, shot.rig()->camera(), shot.rig()->commands().cardPointer(),
                              devicesim::ShotPlan{});
  body.take(devicesim::ShotKind::Jpeg);
  // The first picture must be in the strip and shown before the second is taken, so the two arrive
  // in order.
  shot.harness().waitUntil([&] { return controller->count() == 1 && area->picturesShown() >= 1; });
  body.take(devicesim::ShotKind::Jpeg);
  // Two items with the second, index 1, selected, both pictures shown, no work in flight, and the
  // overlays settled.
  const bool shown = shot.harness().waitUntil([&] {
    if (controller->count() != 2 || controller->selectedIndex() != 1 || area->picturesShown() < 2 ||
        area->workInFlight() != 0)
      return false;
    return true;
  }) && shot.harness().waitForOverlays();
  if (!shown) shot.fail("the second picture did not show");
  guitest::click(area->view()->findChild<QWidget*>(QStringLiteral("oHistogramButton")));
  // Another fixed pause after the click, of 300 ms.
  shot.harness().waitUntil([] { return false; }, std::chrono::milliseconds(300));
  return camera->window();
}

QWidget* cameraWindowNotSaved(ShotContext& shot) {
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  guitest::showWindow(camera->window());
  auto* controller = dynamic_cast<MainThumbnailController*>(camera->thumbnailStrip());
  QLabel* count = camera->statusBarViewController()->oPicturesNotSavedTextField;
  if (!controller || !count) {
    shot.fail("the camera window has no strip or no count");
    return camera->window();
  }
  devicesim::BodyShooter body(devicesim::Vendor::Canon, shot.rig()->camera(), shot.rig()->commands().cardPointer(),
                              devicesim::ShotPlan{});
  body.take(devicesim::ShotKind::Jpeg);
  const std::string folder = shot.harness().saveFolder();
  // Waits until the first picture is saved and no download is in flight, so the hook below cannot
  // refuse it.
  shot.harness().waitUntil([&] {
    std::error_code ec;
    return controller->count() == 1 && !std::filesystem::is_empty(folder, ec) && camera->downloadsInFlight() == 0;
  });
  // The disk fills: the save folder takes no file from now on.
  objCacheSetWriteHook([inside = folder + "/"](const std::string& path) {
    // Paths under the save folder get ENOSPC and the rest 0; the trailing slash keeps a folder
    // "/tmp/save" from also catching "/tmp/save2/x".
    return path.compare(0, inside.size(), inside) == 0 ? ENOSPC : 0;
  });
  body.take(devicesim::ShotKind::Jpeg);
  body.take(devicesim::ShotKind::Jpeg);
  // The two pictures taken after the hook must be marked at indices 1 and 2, with the count label
  // shown.
  const bool marked = shot.harness().waitUntil([&] {
    return controller->count() == 3 && controller->isNotSavedAt(1) && controller->isNotSavedAt(2) &&
           count->isVisible() && camera->downloadsInFlight() == 0;
  });
  if (!marked) shot.fail("the pictures not saved are not marked and counted");
  shot.harness().waitUntil([] { return false; }, std::chrono::milliseconds(300));
  return camera->window();
}

// The same, with a picture not saved clicked: what it says stands over the window.
QWidget* notSavedClicked(ShotContext& shot) {
  auto* window = static_cast<platform::Window*>(cameraWindowNotSaved(shot));
  // If the shot it builds on failed, that window is returned as it is.
  if (!shot.failure().empty()) return window;
  auto* camera = qobject_cast<CameraWindowController*>(window->windowController());
  auto* controller = camera ? dynamic_cast<MainThumbnailController*>(camera->thumbnailStrip()) : nullptr;
  // Item 2 is the last picture the hook refused.
  auto* item = controller ? dynamic_cast<ThumbnailViewCell*>(
                                controller->collectionView()->itemAtIndexPath(platform::IndexPath::forItem(2)))
                          : nullptr;
  // Left up, as a user reading it leaves it.
  shot.harness().alerts().answer = [](JW_Alert&, const session_testing::ShownAlert&) {};
  // Only alerts shown after this count are searched, so an earlier alert cannot pass for the
  // answer to the click.
  const size_t before = shot.harness().alerts().shown().size();
  QWidget* said = nullptr;
  // The newest visible alert titled "Not Saved" becomes the shot in place of the camera window.
  const bool saidWhy = item && guitest::click(item->view()) && shot.harness().waitUntil([&] {
    const std::vector<session_testing::ShownAlert> alerts = shot.harness().alerts().shown();
    for (size_t i = before; i < alerts.size(); ++i)
      if (alerts[i].title == "Not Saved" && alerts[i].window && alerts[i].window->isVisible()) said = alerts[i].window;
    return said != nullptr;
  });
  if (!saidWhy) {
    shot.fail("a click on a picture not saved says nothing");
    return window;
  }
  shot.harness().waitUntil([] { return false; }, std::chrono::milliseconds(300));
  return said;
}

// Registering from a namespace-scope array runs at static initialisation, so every shot is known
// before a run starts; the array itself is never read.
const bool stripShotsRegistered[] = {
    window_shots::registerShot({"thumbnail-strip", "",
                                "the strip: the second picture selected and turned, badges, a rating, names",
                                [](ShotContext& shot) -> QWidget* { return strip(shot); }}),
    window_shots::registerShot({"camera-window-picture", "canon",
                                "the camera window after two pictures: the second selected and in the image area",
                                [](ShotContext& shot) -> QWidget* { return cameraWindowWithPicture(shot); }}),
    window_shots::registerShot({"camera-window-not-saved", "canon",
                                "the camera window with two pictures a full disk refused: marked and counted",
                                [](ShotContext& shot) -> QWidget* { return cameraWindowNotSaved(shot); }}),
    window_shots::registerShot({"camera-window-not-saved-clicked", "canon",
                                "what a click on a picture a full disk refused says",
                                [](ShotContext& shot) -> QWidget* { return notSavedClicked(shot); }}),
};

}  // namespace
