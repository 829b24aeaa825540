#pragma once
// How the user picks one folder: the platform's own folder dialog, run modally (one folder, folders only, links
// resolved). The caller goes through the current chooser, so a test can put its own in place and answer for
// the user, as it does with the alert presenter.
#include <optional>
#include <string>

#include "platform/ui/seam.h"

class QFileDialog;

namespace platform {

struct FolderChooserOptions {
  std::string title;
  // The folder the dialog opens in; empty for the dialog's own choice.
  std::string startFolder;
  // The folder proposed (selected, its name in the name field): confirming the dialog as it opens takes it. It
  // must exist to be proposed.
  std::string proposedFolder;
};

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // The folder the user confirmed, or nullopt when the dialog was cancelled. Main thread.
  virtual std::optional<std::string> chooseFolder(const FolderChooserOptions& options);
};

// The chooser in force (the platform dialog unless a test installed another), and a scope that installs one.
inline FolderChooser& currentFolderChooser() { return Seam<FolderChooser>::current(); }
using ScopedFolderChooser = Seam<FolderChooser>::Scoped;

// Sets a folder dialog up from the options (used by the platform chooser; separate so that it can be checked
// without running the dialog).
void configureFolderDialog(QFileDialog& dialog, const FolderChooserOptions& options);

}  // namespace platform
