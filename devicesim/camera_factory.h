#pragma once
// The simulated cameras the stand-in device can be started with, by vendor name.
#include <memory>
#include <string>
#include <vector>

#include "devicesim/camera.h"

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

}  // namespace devicesim
