/*
 * Maps the command-line vendor names to the simulated cameras and carries out body actions that
 * the Camera interface lacks: shooting on the body, file numbering, holding earlier pictures and
 * swapping cards. Each helper finds the concrete camera with dynamic_cast, trying Canon, Nikon,
 * Sony and Fujifilm in turn, and gives false, 0 or an empty result for any other camera. A card
 * swap moves pictures between the camera's objects (Canon, Nikon) or the device's card (Sony,
 * Fujifilm) and a CardOutOfBody value that the caller keeps until the card goes back in.
 */
#include "devicesim/camera_factory.h"

#include <algorithm>

#include "devicesim/canon_camera.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"

namespace devicesim {

const std::vector<std::string>& cameraVendorNames() {
    static const std::vector<std::string> names = {"canon", "nikon", "sony", "fuji"};
    return names;
}

bool isCameraVendorName(const std::string& name) {
    const auto& names = cameraVendorNames();
    // Exact, case-sensitive match against the four names, so "Canon" is refused.
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::shared_ptr<Camera> makeCamera(const std::string& vendor) {
    if (vendor == "canon") return makeCanonCamera();
    if (vendor == "nikon") return makeNikonCamera();
    if (vendor == "fuji") return makeFujiCamera();
    if (vendor == "sony") return makeSonyCamera();
    return nullptr;  // each vendor's simulated camera is added here as it is built
}

// True once any of the four bodies has shot; every other camera gets false and nothing is taken.
bool shootOnBody(Camera& camera) {
    if (auto* canon = dynamic_cast<CanonCamera*>(&camera)) canon->shootOnCamera();
    else if (auto* nikon = dynamic_cast<NikonCamera*>(&camera)) nikon->shootOnCamera();
    else if (auto* sony = dynamic_cast<SonyCamera*>(&camera)) sony->shootOnCamera();
    else if (auto* fuji = dynamic_cast<FujiCamera*>(&camera)) fuji->shootOnCamera();
    else return false;
    return true;
}

namespace {

// The number of the body's next picture set to `next`; the number it stood at (0: a camera that numbers none).
uint32_t exchangeNextFileNumber(Camera& camera, uint32_t next) {
    if (auto* canon = dynamic_cast<CanonCamera*>(&camera)) return canon->exchangeNextFileNumber(next);
    if (auto* nikon = dynamic_cast<NikonCamera*>(&camera)) return nikon->exchangeNextFileNumber(next);
    if (auto* sony = dynamic_cast<SonyCamera*>(&camera)) return sony->exchangeNextFileNumber(next);
    if (auto* fuji = dynamic_cast<FujiCamera*>(&camera)) return fuji->exchangeNextFileNumber(next);
    return 0;
}

}  // namespace

CardOutOfBody swapCardInBody(Camera& camera, SdCard* deviceCard, CardOutOfBody in) {
    CardOutOfBody out;
    // The numbering is exchanged first, for every camera, so a Sony or Fujifilm camera given no
    // device card still takes `in.nextNumber` while no files move.
    out.nextNumber = exchangeNextFileNumber(camera, in.nextNumber);
    const bool onDeviceCard = dynamic_cast<SonyCamera*>(&camera) || dynamic_cast<FujiCamera*>(&camera);
    if (!onDeviceCard) {
        if (auto* body = dynamic_cast<GenericCamera*>(&camera)) {
            // Each object is copied out before its handle is removed; a handle with no object is
            // still removed.
            for (uint32_t handle : body->handles()) {
                if (std::optional<SimObject> object = body->object(handle)) out.objects.push_back(std::move(*object));
                body->removeObject(handle);
            }
            // Dated already: each comes back with its bytes and dates as they were.
            for (SimObject& object : in.objects) body->addObject(std::move(object));
        }
    } else if (deviceCard) {
        // Files are copied in the card's name order, the card is emptied, then `in`'s files are
        // added back, so a swap with an empty `in` leaves an empty card.
        for (const std::string& name : deviceCard->names())
            if (std::optional<SdFile> file = deviceCard->file(name)) out.files.emplace_back(name, std::move(*file));
        deviceCard->erase();
        for (auto& [name, file] : in.files)
            deviceCard->addFile(name, file.bytes, std::move(file.thumbnail), file.orientation);
    }
    return out;
}

// Canon and Nikon always give true here; Sony and Fujifilm give whether their card took every
// picture.
bool holdEarlierPictures(Camera& camera, int count) {
    if (auto* canon = dynamic_cast<CanonCamera*>(&camera)) canon->holdEarlierPictures(count);
    else if (auto* nikon = dynamic_cast<NikonCamera*>(&camera)) nikon->holdEarlierPictures(count);
    else if (auto* sony = dynamic_cast<SonyCamera*>(&camera)) return sony->holdEarlierPictures(count);
    else if (auto* fuji = dynamic_cast<FujiCamera*>(&camera)) return fuji->holdEarlierPictures(count);
    else return false;
    return true;
}

}  // namespace devicesim
