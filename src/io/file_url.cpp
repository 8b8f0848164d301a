/*
 * Turns file: URLs into local paths. StartsAsFileUrl checks the scheme and the slash after it, and
 * PathOfFileUrl drops an empty or localhost authority. PercentDecoded then turns the rest into
 * path bytes, which are normalized.
 */
#include "io/file_url.h"

#include <string>

namespace tamsel {

namespace {

constexpr std::string_view kScheme = "file:";

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds only ASCII A–Z, so bytes of multibyte UTF-8 text are compared exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text: a trailing "%4", or "%G1", is copied byte by
        // byte.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool StartsAsFileUrl(std::string_view text)
{
    // "file:" alone, or "file:a", is rejected: a character must follow the scheme, and it must be
    // '/'.
    return text.size() > kScheme.size() && EqualsIgnoringCase(text.substr(0, kScheme.size()), kScheme) &&
           text[kScheme.size()] == '/';
}

FileUrlPath PathOfFileUrl(std::string_view url)
{
    if (!StartsAsFileUrl(url)) return {};
    std::string_view rest = url.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        // The host is decoded before the comparison, so "local%68ost" counts as localhost.
        if (!host.empty() && !EqualsIgnoringCase(PercentDecoded(host), "localhost")) return {FileUrlPath::Kind::OtherHost, {}};
        if (slash == std::string_view::npos) return {};
        rest.remove_prefix(slash);
    }
    std::string path = PercentDecoded(rest);
    if (path.find('\0') != std::string::npos) return {FileUrlPath::Kind::HoldsNul, {}};
    return {FileUrlPath::Kind::Local, std::filesystem::path(std::move(path)).lexically_normal()};
}

}  // namespace tamsel
