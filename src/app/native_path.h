#pragma once

#include <filesystem>
#include <vector>

#include <QList>
#include <QString>
#include <QUrl>

namespace tamsel::app {

// Paths as the system's bytes. Qt turns bytes of a file name that are not
// UTF-8 into replacement characters, so QFile::encodeName alone would name
// a different file.

// A path that Qt listed (the chooser): each part that does not exist as
// encoded is looked up among its folder's entries by its decoded name.
[[nodiscard]] std::filesystem::path NativePath(const QString& shown);

// The files of this machine among URLs (a drop), their percent-encoding
// keeping the bytes; URLs of other machines and of other schemes are passed over.
[[nodiscard]] std::vector<std::filesystem::path> LocalFiles(const QList<QUrl>& urls);

}  // namespace tamsel::app
