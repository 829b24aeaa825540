#pragma once
// The application's bundled resources (compiled in as Qt resources under ":/") and the user's folders it keeps
// things in: its documents (data) folder, its cache folder and the pictures folder.
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

// ":/<name>.<type>" (":/<name>" for an empty type); `name` may contain a folder ("images/AFIcon").
std::string resourcePath(const std::string& name, const std::string& type);
bool resourceExists(const std::string& name, const std::string& type);
// The resource's bytes, or nullopt when there is none.
std::optional<Data> resourceData(const std::string& name, const std::string& type);

// The application's documents folder (QStandardPaths::AppDataLocation), created when missing. Empty when it
// cannot be created.
std::string documentsFolder();

// The application's cache folder (QStandardPaths::CacheLocation: $XDG_CACHE_HOME, ~/.cache by default, then the
// organisation and application names), created when missing. Empty when it cannot be created or written into.
std::string cacheFolder();

// The user's pictures folder (QStandardPaths::PicturesLocation: XDG_PICTURES_DIR of user-dirs.dirs, ~/Pictures by
// default). It may not exist yet; empty only when there is no home folder to put it in.
std::string picturesFolder();

}  // namespace platform
