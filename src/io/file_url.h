#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamsel {

// What a file: URL names. Only a URL without a host, or with "localhost",
// names a file of this machine; the path is its percent-decoded bytes.
struct FileUrlPath {
    enum class Kind {
        Local,       // `path` is the file
        OtherHost,   // file://HOST/... of another machine
        HoldsNul,    // an escaped NUL byte (%00), which no file name holds
        NotAFileUrl, // not "file:" followed by an absolute path
    };
    Kind kind = Kind::NotAFileUrl;
    std::filesystem::path path;
};

// "file:///a/b%20c.mid", "file://localhost/a", "file:/a"; the scheme in any case.
[[nodiscard]] FileUrlPath PathOfFileUrl(std::string_view url);

// Whether `text` starts as a file: URL does, so that a list line is read as one.
[[nodiscard]] bool StartsAsFileUrl(std::string_view text);

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
[[nodiscard]] std::string PercentDecoded(std::string_view text);

}  // namespace tamsel
