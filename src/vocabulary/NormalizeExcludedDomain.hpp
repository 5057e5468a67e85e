#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Names that are never an excluded domain: schemes and browser-internal hosts.
inline constexpr std::array<std::string_view, 14> reservedExcludedDomainNames{
    "about", "chrome", "data",  "edge",       "extension",     "file",                 "ftp",
    "ftps",  "http",   "https", "javascript", "moz-extension", "ms-browser-extension", "safari"};

// The canonical form of an excluded web domain, the one form in which page
// hosts and the user's list are stored and compared: trimmed and lower-cased;
// the host of the text read as a URL when it has a scheme, a path, a query or
// a fragment; otherwise the part after the last "@", before the path, query,
// fragment and port (a bracketed address keeps its colons). Dots are trimmed
// from both ends and a leading "www." is dropped. None when the text holds no
// acceptable domain.
std::optional<std::string> normalizeExcludedDomain(std::string_view text);

// Leading and trailing spaces, tabs and line breaks removed.
std::string_view trimWhitespace(std::string_view text);

// The scheme (lower-cased) and host of "scheme://authority/...", when the text
// has that shape; the host keeps brackets of an IPv6 address.
struct UrlParts {
    std::string scheme;
    std::string host;
};
std::optional<UrlParts> parseUrlParts(std::string_view text);

}  // namespace tarnwick
