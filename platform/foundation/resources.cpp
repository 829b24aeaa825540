#include "platform/foundation/resources.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/foundation/files.h"

namespace platform {

std::string resourcePath(const std::string& name, const std::string& type) {
    std::string path = ":/" + name;
    if (!type.empty()) path += "." + type;
    return path;
}

bool resourceExists(const std::string& name, const std::string& type) {
    return QFile::exists(QString::fromStdString(resourcePath(name, type)));
}

std::optional<Data> resourceData(const std::string& name, const std::string& type) {
    // Resources are ours, but a cap still keeps a mistake from exhausting memory.
    return readWholeFile(resourcePath(name, type), size_t(1) << 30);
}

std::string documentsFolder() {
    std::string path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    if (path.empty() || !createFolder(path)) return {};
    return path;
}

std::string cacheFolder() {
    std::string path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
    if (path.empty() || !createFolder(path) || ::access(path.c_str(), W_OK | X_OK) != 0) return {};
    return path;
}

std::string picturesFolder() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (path.isEmpty()) {
        // Qt names none only without a home folder of its own idea; the usual place under the home folder if any.
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath()) return {};
        path = home + QStringLiteral("/Pictures");
    }
    return QDir::cleanPath(path).toStdString();
}

}  // namespace platform
