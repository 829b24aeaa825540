#pragma once
// Copies of every picture the stand-in holds (the camera's objects, the files on the device's card), written into
// a folder under their own names, so that whoever drives the stand-in from outside can compare what a program
// saved with what the camera gave. Each copy is written once, whole (under a temporary name, then renamed).
#include <cstdint>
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
    // The pictures held now are not copied (a card's pictures from before the stand-in started: thousands of them
    // would fill the folder with what no program is meant to fetch); those that come later are.
    void leaveOutPresent();

private:
    bool write(const std::string& name, const std::vector<uint8_t>& bytes);

    std::string folder_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<SdCard> card_;
    std::set<std::string> written_;
    std::set<uint32_t> leftOut_;  // camera objects, looked at no more
};

}  // namespace devicesim
