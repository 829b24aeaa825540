#include "devicesim/picture_copies.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "devicesim/generic_camera.h"

namespace devicesim {

PictureCopies::PictureCopies(std::string folder, std::shared_ptr<Camera> camera, std::shared_ptr<SdCard> card)
    : folder_(std::move(folder)), camera_(std::move(camera)), card_(std::move(card)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
}

bool PictureCopies::write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A name from the camera is a plain file name; anything that would leave the folder is not copied.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return true;
    const std::filesystem::path target = std::filesystem::path(folder_) / name;
    const std::filesystem::path partial = std::filesystem::path(folder_) / ("." + name + ".partial");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    return !ec;
}

int PictureCopies::update() {
    int written = 0;
    const auto copy = [&](const std::string& name, const FileBytes& bytes) {
        if (!bytes || written_.count(name)) return;
        if (write(name, bytes.whole())) {
            written_.insert(name);
            ++written;
        }
    };
    if (auto* generic = dynamic_cast<GenericCamera*>(camera_.get())) {
        for (uint32_t handle : generic->handles())
            if (leftOut_.count(handle) == 0)
                if (auto object = generic->object(handle); object && object->associationType == 0)
                    copy(object->name, object->bytes);
    }
    if (card_) {
        for (const std::string& name : card_->names())
            if (written_.count(name) == 0)
                if (auto file = card_->file(name)) copy(name, file->bytes);
    }
    return written;
}

void PictureCopies::leaveOutPresent() {
    if (auto* generic = dynamic_cast<GenericCamera*>(camera_.get())) {
        const std::vector<uint32_t> handles = generic->handles();
        leftOut_.insert(handles.begin(), handles.end());
    }
    if (card_) {
        const std::vector<std::string> names = card_->names();
        written_.insert(names.begin(), names.end());
    }
}

}  // namespace devicesim
