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
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::shared_ptr<Camera> makeCamera(const std::string& vendor) {
    if (vendor == "canon") return makeCanonCamera();
    if (vendor == "nikon") return makeNikonCamera();
    if (vendor == "fuji") return makeFujiCamera();
    if (vendor == "sony") return makeSonyCamera();
    return nullptr;  // each vendor's simulated camera is added here as it is built
}

bool shootOnBody(Camera& camera) {
    if (auto* canon = dynamic_cast<CanonCamera*>(&camera)) canon->shootOnCamera();
    else if (auto* nikon = dynamic_cast<NikonCamera*>(&camera)) nikon->shootOnCamera();
    else if (auto* sony = dynamic_cast<SonyCamera*>(&camera)) sony->shootOnCamera();
    else if (auto* fuji = dynamic_cast<FujiCamera*>(&camera)) fuji->shootOnCamera();
    else return false;
    return true;
}

bool holdEarlierPictures(Camera& camera, int count) {
    if (auto* canon = dynamic_cast<CanonCamera*>(&camera)) canon->holdEarlierPictures(count);
    else if (auto* nikon = dynamic_cast<NikonCamera*>(&camera)) nikon->holdEarlierPictures(count);
    else if (auto* sony = dynamic_cast<SonyCamera*>(&camera)) return sony->holdEarlierPictures(count);
    else if (auto* fuji = dynamic_cast<FujiCamera*>(&camera)) return fuji->holdEarlierPictures(count);
    else return false;
    return true;
}

}  // namespace devicesim
