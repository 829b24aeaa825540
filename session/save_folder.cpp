// The save folder (chosen once, kept as its path, reopened at every start) and the cache folder that the object
// cache lives in, with the file-naming settings handed to the object cache.
//
// A kept folder is usable while it is still a folder this program may write into. One that has moved behind a
// link is renewed with the folder it now resolves to; one that is gone or read-only leads back to the chooser.
// There is always a save folder: a start that asks and gets no answer takes "<pictures folder>/Vorlaxent", the
// folder the chooser proposes, and says so; a picture never waits for a folder nobody was going to choose.
#include <unistd.h>

#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>

#include "engine/store/mount_table.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/folder_move.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/resources.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/folder_chooser.h"
#include "session/session_file.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"

namespace {

namespace fs = std::filesystem;

using platform::defaults;

// The folder the kept path leads to when it is a folder that can be written into; empty otherwise, with `why`.
std::string usableFolder(const std::string& path, std::string* why) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) {
    *why = "not a folder: " + path;
    return {};
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    *why = "not writable: " + path;
    return {};
  }
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) {
    *why = ec.message();
    return {};
  }
  return resolved.string();
}

// The save folder is known by the mount that holds it ("SaveFolderMount", its mount point): a device number is handed
// out anew each time a drive is attached, so the one kept by earlier versions ("SaveFolderDrive") cannot tell a
// drive pulled from the same drive back under another number. Yet it is all those versions left: it is kept until
// the folder is found on that device, and only then is the mount that holds it taken (and kept in its place). Found
// elsewhere, the folder is as likely the empty mount point its drive left on the disk below, and the mount taken
// there would be that disk's: everything written into the mount point, hidden once the drive is back. So it is
// refused, as a pulled drive is, until it is on that device or is chosen again.
constexpr const char* kMountKey = "SaveFolderMount";
constexpr const char* kEarlierDriveKey = "SaveFolderDrive";

std::string keptMount() { return defaults().stringForKey(kMountKey); }

// The device number an earlier version kept for the folder (0: none, or not a number).
uint64_t earlierDrive() { return static_cast<uint64_t>(defaults().integerForKey(kEarlierDriveKey)); }

// What was kept of where the folder is (its mount, or the device an earlier version kept) is forgotten: the next
// set-up of the cache takes the mount that holds the folder then.
void forgetMount() {
  defaults().removeObjectForKey(kMountKey);
  defaults().removeObjectForKey(kEarlierDriveKey);
}

platform::Data bookmarkFor(const std::string& folder) { return platform::Data(folder.begin(), folder.end()); }

// Object-cache set-ups run one after the other, so the folder chosen last is the one the cache ends with.
platform::DispatchQueue& cacheSetupQueue() {
  static const std::shared_ptr<platform::DispatchQueue> queue = platform::createSerialQueue("cache-setup");
  return *queue;
}

// The alert before the chooser asks a question: it carries the note icon, not the stop sign of an error.
constexpr uint64_t kQuestionStyle = 1;

// Where earlier versions kept the cache: beside the session file, in the documents folder. Empty without one.
std::string earlierCacheFolder() {
  const std::string documents = platform::documentsFolder();
  return documents.empty() ? std::string() : (fs::path(documents) / "Cache").string();
}

// The earlier cache folder could not be moved at this start: it stays the cache, whole, until a later start moves it.
std::atomic<bool> earlierCacheInUse{false};

// A cache belongs in the user's cache folder: one left in the documents folder by an earlier version is moved there
// (renamed, or each file put in place whole and the old folder removed only once all are). A move that cannot be
// made leaves it where it is, whole, and in use; the next start tries again.
void moveEarlierCache() {
  const std::string earlier = earlierCacheFolder();
  std::error_code ec;
  if (earlier.empty() || !fs::exists(fs::symlink_status(earlier, ec))) {
    earlierCacheInUse = false;
    return;
  }
  const std::string current = platform::cacheFolder();
  if (current.empty()) {
    earlierCacheInUse = true;
    platform::systemLog("The cache folder cannot be made: the one in " + earlier + " stays in use",
                        platform::LogLevel::Warning);
    return;
  }
  const platform::FolderMove move = platform::moveFolder(earlier, current);
  earlierCacheInUse = !move.complete;
  if (move.complete && move.moved)
    platform::systemLog("Moved the cache folder from " + earlier + " to " + current, platform::LogLevel::Notice);
  if (!move.complete)
    platform::systemLog("The cache folder in " + earlier + " could not be moved to " + current + " (" + move.error +
                            "): it stays in use there",
                        platform::LogLevel::Warning);
  else if (!move.error.empty())
    platform::systemLog("Moved the cache folder to " + current + "; " + move.error, platform::LogLevel::Warning);
}

// The folder kept from now on, as the user's choice is: its path, the mount that holds it taken anew, the cache
// configured with it.
void keepSaveFolder(const std::string& folder) {
  defaults().setData(bookmarkFor(folder), "SandboxBookmark");
  defaults().setString(folder, "SaveFolderPath");
  // Chosen (again): the mount that holds it now is its own, a new one too (taken by the cache's set-up, off the main
  // thread: a look at a network share that stops answering holds up nothing).
  forgetMount();
  platform::systemLogf(platform::LogLevel::Notice, "Set Vorlaxent 2 folder path to %s", folder.c_str());
  Utilities::configureCache();
}

// No folder chosen where there is none to keep: the default one, made when missing, kept as a chosen one is, and
// said. When even that one cannot be made, that is said instead and nothing is kept.
void useDefaultSaveFolder() {
  const std::string proposed = Utilities::defaultSaveFolder();
  std::string why = "no home folder";
  std::error_code ec;
  if (!proposed.empty()) fs::create_directories(proposed, ec);
  if (ec) why = ec.message();
  const std::string folder = proposed.empty() || ec ? std::string() : usableFolder(proposed, &why);
  if (folder.empty()) {
    platform::systemLog("Default save folder " + proposed + " unusable (" + why + ")", platform::LogLevel::Error);
    Utilities::showErrorMessage(platform::localizedStringWithValues("DefaultSaveFolderFailed", {proposed, why}));
    return;
  }
  keepSaveFolder(folder);
  Utilities::showInfoMessageWithoutWaiting(platform::localizedStringWithValues("DefaultSaveFolderUsed", {folder}),
                                           platform::localizedString("DefaultSaveFolderTitle"));
}

// The alert, then the chooser, opened in the pictures folder with the default folder proposed (made for that, and
// taken away again, empty, when another is chosen). With `fallBack` (nothing kept to go on with) a cancel takes the
// default folder, and a folder that cannot be used is said and asked for again; without, both change nothing.
void askForSaveFolder(bool fallBack) {
  {
    auto alert = JW_Alert::jwAlertWithStyle(kQuestionStyle);
    alert->setTitleText(QString::fromStdString(platform::localizedString("SelectDirectoryTitle")));
    alert->setInformationText(QString::fromStdString(platform::localizedString("SelectDirectoryMessage")));
    alert->setOkButtonText(QStringLiteral("OK"), nullptr);
    alert->show();
  }
  const std::string proposed = Utilities::defaultSaveFolder();
  std::error_code ec;
  const bool madeToPropose = !proposed.empty() && fs::create_directories(proposed, ec);
  const auto takeBackProposal = [&] {
    if (madeToPropose) fs::remove(proposed, ec);  // only while it is empty
  };
  platform::FolderChooserOptions options;
  options.title = platform::localizedString("SelectDirectoryTitle");
  options.startFolder = platform::picturesFolder();
  if (!proposed.empty() && fs::is_directory(proposed, ec)) options.proposedFolder = proposed;
  for (;;) {
    const std::optional<std::string> chosen = platform::currentFolderChooser().chooseFolder(options);
    if (!chosen) {
      if (fallBack) {
        useDefaultSaveFolder();
      } else {
        takeBackProposal();
      }
      return;
    }
    std::string why;
    const std::string folder = usableFolder(*chosen, &why);
    if (!folder.empty()) {
      std::string unused;
      if (folder != usableFolder(proposed, &unused)) takeBackProposal();
      keepSaveFolder(folder);
      return;
    }
    Utilities::showErrorMessage("Failed to save sandbox data: " + why);
    if (!fallBack) {
      takeBackProposal();
      return;
    }
  }
}

}  // namespace

std::string Utilities::cacheFolderPath() {
  const std::string earlier = earlierCacheFolder();
  std::error_code ec;
  if (earlierCacheInUse && !earlier.empty() && fs::is_directory(earlier, ec)) return earlier;
  const std::string current = platform::cacheFolder();
  return current.empty() ? earlier : current;
}

std::string Utilities::defaultSaveFolder() {
  const std::string pictures = platform::picturesFolder();
  return pictures.empty() ? std::string() : (fs::path(pictures) / "Vorlaxent").string();
}

void Utilities::checkFolderAccess() {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([] { checkFolderAccess(); });
    return;
  }
  const platform::Data bookmark = defaults().dataForKey("SandboxBookmark");
  if (bookmark.empty()) {
    askForSaveFolder(true);
    return;
  }
  const std::string kept(bookmark.begin(), bookmark.end());
  std::string why;
  const std::string folder = usableFolder(kept, &why);
  if (folder.empty()) {
    platform::systemLog("Kept save folder unusable (" + why + ")", platform::LogLevel::Warning);
    askForSaveFolder(true);
    return;
  }
  if (folder != kept) {
    // Stale: renewed, and its mount taken as it is now. A device number an earlier version kept stays: it is the
    // device of the folder the link led to then, and still tells whether the folder is on its drive.
    defaults().setData(bookmarkFor(folder), "SandboxBookmark");
    defaults().removeObjectForKey(kMountKey);
  }
  // A mount kept holds the folder's path, or it is another folder's (an earlier version run since chose this one):
  // the device number that version kept is then all there is. One that does hold it says where the folder is, and a
  // device number kept beside it says nothing more.
  if (!keptMount().empty() && !mountPathWithin(folder, keptMount())) defaults().removeObjectForKey(kMountKey);
  if (!keptMount().empty() && !defaults().objectForKey(kEarlierDriveKey).isNull())
    defaults().removeObjectForKey(kEarlierDriveKey);
  defaults().setString(folder, "SaveFolderPath");
  platform::systemLogf(platform::LogLevel::Notice, "Set Vorlaxent folder path to %s", folder.c_str());
  configureCache();
}

void Utilities::selectSaveDataDirectory() {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([] { selectSaveDataDirectory(); });
    return;
  }
  // Asked for from the settings: a cancel keeps the folder kept. Only where none is kept does it take the default.
  askForSaveFolder(defaults().dataForKey("SandboxBookmark").empty());
}

void Utilities::openObjectCache(const std::string& cacheFolder, const std::string& saveFolder) {
  const std::vector<std::string> names = readSessionFile(sessionFilePath()).contents.fileNames;
  objCacheOpen(cacheFolder, saveFolder, std::unordered_set<std::string>(names.begin(), names.end()));
}

void Utilities::configureCache() {
  moveEarlierCache();
  const std::string cache = cacheFolderPath();
  std::error_code ec;
  if (!cache.empty() && fs::is_directory(cache, ec))
    checkCacheSize();
  else if (!cache.empty())
    fs::create_directories(cache, ec);  // a failure shows later as a cache that keeps nothing
  const std::string save = defaults().stringForKey("SaveFolderPath");
  const std::string prefix = defaults().stringForKey("CustomFileName");
  const bool prepend = defaults().boolForKey("PrependOriginalName");
  const std::string mount = keptMount();
  const uint64_t drive = mount.empty() ? earlierDrive() : 0;
  cacheSetupQueue().async([cache, save, prefix, prepend, mount, drive] {
    // The naming is in place before the cache counts as open: a picture saved the moment it opens is named as the
    // settings say.
    objCacheSetFileNamePrefix(prefix, prepend);
    objCacheSetSaveFolderMount(save, mount, drive);
    openObjectCache(cache, save);
    objCacheSetSaveFolder(save);
    // None kept (the folder chosen now, or kept from before): the mount that holds it now is its own, if it is on
    // the device an earlier version kept; if not, a later look takes it once it is.
    if (mount.empty() && !objCacheTakeSaveFolderMount().empty()) rememberSaveFolderMount();
  });
}

void Utilities::rememberSaveFolderMount() {
  // Taken at the save folder's first look when none was kept, or at the first that found it on the device an earlier
  // version kept; the same as kept otherwise (a write into the folder while a mount above it holds it fails): written
  // only when it changed, and then in place of that device number.
  const std::string mount = objCacheSaveFolderMount();
  if (mount.empty() || keptMount() == mount) return;
  defaults().setString(mount, kMountKey);
  if (!defaults().objectForKey(kEarlierDriveKey).isNull()) defaults().removeObjectForKey(kEarlierDriveKey);
}
