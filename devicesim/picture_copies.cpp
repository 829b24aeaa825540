/*
 * Mirrors the pictures held by a GenericCamera and an SdCard into a folder, one file each. update
 * hands every picture to copy, which keeps the FileBytes already taken under each name in copied_
 * and picks a numbered sibling name for a new file under a taken name. Calling leaveOutPresent
 * first fills copied_ and handled_ with what is held at that moment, so only later pictures are
 * written.
 */
#include "devicesim/picture_copies.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "devicesim/generic_camera.h"

namespace devicesim {

PictureCopies::PictureCopies(std::string folder, std::shared_ptr<Camera> camera, std::shared_ptr<SdCard> card)
    : folder_(std::move(folder)), camera_(std::move(camera)), card_(std::move(card)) {
    // Errors are ignored here; a folder that cannot be made shows up as failed writes, which
    // update tries again.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
}

bool PictureCopies::write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A name from the camera is a plain file name; anything that would leave the folder is not copied.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return true;
    const std::filesystem::path target = std::filesystem::path(folder_) / name;
    // The bytes go to a hidden partial name first and are renamed only after a successful flush,
    // so the target name appears only once all bytes are written.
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

PictureCopies::Copy PictureCopies::copy(const std::string& name, const FileBytes& bytes) {
    if (!bytes) return Copy::NotWritten;
    // operator[] creates an empty list for a new name, so the first file under it keeps its own
    // name.
    std::vector<FileBytes>& under = copied_[name];
    for (const FileBytes& earlier : under)
        if (earlier.sameFileAs(bytes)) return Copy::Before;
    std::string target = name;
    // Example: with IMG_0001.JPG copied once, the next different file under that name becomes
    // IMG_0001~2.JPG; a name without a dot gets the suffix at its end.
    if (!under.empty()) {
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        target = stem + "~" + std::to_string(under.size() + 1) + extension;
    }
    if (!write(target, bytes.whole())) return Copy::NotWritten;
    // Recorded only after a successful write, so a failed picture is compared anew on the next
    // update.
    under.push_back(bytes);
    return Copy::Now;
}

int PictureCopies::update() {
    int written = 0;
    if (auto* generic = dynamic_cast<GenericCamera*>(camera_.get())) {
        for (uint32_t handle : generic->handles())
            if (handled_.count(handle) == 0)
                if (auto object = generic->object(handle); object && object->associationType == 0) {
                    const Copy done = copy(object->name, object->bytes);
                    // Before also marks the handle, so an object matching an earlier file is
                    // skipped from then on.
                    if (done != Copy::NotWritten) handled_.insert(handle);
                    written += done == Copy::Now;
                }
    }
    // Card files have no handle and are checked against copied_ on every call; only Now counts
    // toward the result.
    if (card_)
        for (const std::string& name : card_->names()) written += copy(name, card_->bytesOf(name)) == Copy::Now;
    return written;
}

void PictureCopies::leaveOutPresent() {
    if (auto* generic = dynamic_cast<GenericCamera*>(camera_.get())) {
        const std::vector<uint32_t> handles = generic->handles();
        // Camera objects are marked by handle only, while card files are recorded by name and
        // bytes below.
        handled_.insert(handles.begin(), handles.end());
    }
    if (card_)
        for (const std::string& name : card_->names())
            if (FileBytes bytes = card_->bytesOf(name)) copied_[name].push_back(std::move(bytes));
}

}  // namespace devicesim
