/*
 * Sets a QFileDialog up for a single folder from the options, runs it modally, and turns the first
 * selected entry into a cleaned path, or nullopt.
 */
#include "platform/ui/folder_chooser.h"

#include <QDir>
#include <QFileDialog>

namespace platform {

void configureFolderDialog(QFileDialog& dialog, const FolderChooserOptions& options) {
  // Without DontResolveSymlinks the dialog hands back the folder a chosen link leads to.
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setWindowTitle(QString::fromStdString(options.title));
  if (!options.startFolder.empty()) dialog.setDirectory(QString::fromStdString(options.startFolder));
  if (!options.proposedFolder.empty()) dialog.selectFile(QString::fromStdString(options.proposedFolder));
}

std::optional<std::string> FolderChooser::chooseFolder(const FolderChooserOptions& options) {
  QFileDialog dialog;
  configureFolderDialog(dialog, options);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // cleanPath folds repeated separators, "." and ".." and drops a trailing slash, so "/a/b/../c/"
  // comes back as "/a/c".
  const QString folder = QDir::cleanPath(dialog.selectedFiles().front());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace platform
