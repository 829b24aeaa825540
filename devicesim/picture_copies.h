#pragma once
// Copies of every picture the stand-in holds (the camera's objects, the files on the device's card), written into
// a folder under their own names, so that whoever drives the stand-in from outside can compare what a program
// saved with what the camera gave. Each copy is written once, whole (under a temporary name, then renamed). A later
// picture under an earlier one's name (a card swapped, its numbering begun again) is copied beside it as
// "<stem>~2<extension>", ~3 and so on; a picture copied before and held again (its card put back) is not copied
// twice.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
    // Copies `bytes` of the picture `name` unless it was copied (or left out) already.
    enum class Copy { NotWritten, Before, Now };
    Copy copy(const std::string& name, const FileBytes& bytes);
    bool write(const std::string& name, const std::vector<uint8_t>& bytes);

    std::string folder_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<SdCard> card_;
    // Per picture name, the files copied (or left out) under it: held, so that no later file is taken for one of them.
    std::map<std::string, std::vector<FileBytes>> copied_;
    std::set<uint32_t> handled_;  // camera objects copied or left out, looked at no more
};

}  // namespace devicesim
