#pragma once
// The simulated cameras the stand-in device can be started with, by vendor name.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devicesim/camera.h"
#include "devicesim/generic_camera.h"
#include "devicesim/sd_card.h"

namespace devicesim {

// The vendor names accepted on the command line: canon, nikon, sony, fuji.
const std::vector<std::string>& cameraVendorNames();
bool isCameraVendorName(const std::string& name);
// A new camera of that vendor, or null while that vendor's camera is not simulated yet.
std::shared_ptr<Camera> makeCamera(const std::string& vendor);
// One picture taken on the body, as its own shutter button takes it (announced the way that vendor's body announces
// a new picture); false for a camera that cannot.
bool shootOnBody(Camera& camera);
// The body's card holds `count` pictures taken before (where that vendor's body keeps its pictures: the camera's
// objects, or the device's card for a body that hands them over to it), named and sized as the body's own, dated
// before its clock's now and announced by nothing; its next picture is numbered after them. False for a camera that
// cannot, or when the card took them not all.
bool holdEarlierPictures(Camera& camera, int count);

// A card out of the body: the pictures on it, where that vendor's body keeps them (a Canon or Nikon body: the
// camera's objects, with their handles; a Sony or Fujifilm body, whose pictures the device takes over: the files of
// the device's card, in their order), and the number the body gives the next picture on it. A new, empty card is
// CardOutOfBody{}.
struct CardOutOfBody {
    std::vector<SimObject> objects;
    std::vector<std::pair<std::string, SdFile>> files;
    uint32_t nextNumber = 1;
};
// The card in the body taken out and `in` put in its place, as a photographer swaps cards: the pictures of the card
// taken out leave the camera unannounced, those of `in` are there again as they were (under the handles they had),
// and the next picture is numbered as `in` says, from the first on a new card, so that its names are those of the
// first pictures of the card taken out. `deviceCard` is the device's card (where a Sony or Fujifilm body's pictures
// are). Gives the card taken out.
CardOutOfBody swapCardInBody(Camera& camera, SdCard* deviceCard, CardOutOfBody in);

}  // namespace devicesim
