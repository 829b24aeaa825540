#pragma once
// Copies of every picture the stand-in holds (the camera's objects, the files on the device's card), written into
// a folder under their own names, so that whoever drives the stand-in from outside can compare what a program
// saved with what the camera gave. Each copy is written once, whole (under a temporary name, then renamed).
#include <memory>
#include <set>
#include <string>

#include "devicesim/camera.h"
#include "devicesim/sd_card.h"

namespace devicesim {

class PictureCopies {
public:
    PictureCopies(std::string folder, std::shared_ptr<Camera> camera, std::shared_ptr<SdCard> card);
    // Writes the pictures not copied yet; the number written. A picture that cannot be written is tried again at
    // the next call.
    int update();

private:
    bool write(const std::string& name, const std::vector<uint8_t>& bytes);

    std::string folder_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<SdCard> card_;
    std::set<std::string> written_;
};

}  // namespace devicesim
