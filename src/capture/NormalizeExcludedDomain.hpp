#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The one comparison form of web hosts and of the user's excluded domains:
// trimmed, lower-cased; for a text with a scheme the host of the URL,
// otherwise the part after an "@" and before the path, query, fragment or
// port; validated as a domain name (or a bracketed address). None when empty
// or not a valid host.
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
