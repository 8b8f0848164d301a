/*
 * Turns text shown to the user back into filesystem paths. NativePath rebuilds the path one
 * component at a time with Qt's file-name encoding. When an encoded name does not exist, it looks
 * in the folder for an entry whose decoded name equals the shown text. LocalFiles keeps only the
 * URLs that name a file on this machine.
 */
#include "app/native_path.h"

#include <system_error>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include "io/file_url.h"

namespace tamsel::app {

namespace {

std::filesystem::path Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

std::filesystem::path NativePath(const QString& shown)
{
    std::filesystem::path path = shown.startsWith('/') ? std::filesystem::path("/") : std::filesystem::path();
    for (const QString& part : shown.split('/', Qt::SkipEmptyParts)) {
        std::filesystem::path next = path / Bytes(QFile::encodeName(part));
        std::error_code error;
        // symlink_status counts a dangling symlink as existing. A relative path is searched from
        // the current folder. When nothing decodes to the part, the encoded name is kept as it is.
        if (!std::filesystem::exists(std::filesystem::symlink_status(next, error))) {
            const std::filesystem::path folder = path.empty() ? "." : path;
            for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
                 entries.increment(error)) {
                const std::string name = entries->path().filename().native();
                if (QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))) == part) {
                    next = path / name;
                    break;
                }
            }
        }
        path = std::move(next);
    }
    return path;
}

std::vector<std::filesystem::path> LocalFiles(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) {
        FileUrlPath file = PathOfFileUrl(url.toEncoded().toStdString());
        if (file.kind == FileUrlPath::Kind::Local) files.push_back(std::move(file.path));
    }
    return files;
}

}  // namespace tamsel::app
