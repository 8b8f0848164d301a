#pragma once

#include <filesystem>

#include <QString>
#include <QUrl>

namespace tamsel::app {

// Paths as the system's bytes. Qt turns bytes of a file name that are not
// UTF-8 into replacement characters, so QFile::encodeName alone would name
// a different file.

// A path that Qt listed (the chooser): each part that does not exist as
// encoded is looked up among its folder's entries by its decoded name.
[[nodiscard]] std::filesystem::path NativePath(const QString& shown);

// A local file's URL (drag and drop), whose percent-encoding keeps the bytes.
[[nodiscard]] std::filesystem::path NativePath(const QUrl& url);

}  // namespace tamsel::app
