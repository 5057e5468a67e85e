#include "capture/NormalizeExcludedDomain.hpp"

#include <algorithm>
#include <cctype>

namespace tarnwick {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Host of an authority ("user@host:port"), brackets kept.
std::string hostOfAuthority(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(0, close + 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

bool isLabelByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80;
}

std::optional<std::string> validatedHost(std::string host) {
    if (host.empty()) return std::nullopt;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(host[i]);
            if (!std::isxdigit(c) && c != ':' && c != '.') return std::nullopt;
        }
        return host;
    }
    if (host.back() == '.') host.pop_back();
    if (host.empty() || host.size() > 253) return std::nullopt;
    std::size_t start = 0;
    while (start <= host.size()) {
        const auto dot = std::min(host.find('.', start), host.size());
        const std::string_view label(host.data() + start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return std::nullopt;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return isLabelByte(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        start = dot + 1;
        if (dot == host.size()) break;
    }
    return host;
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<UrlParts> parseUrlParts(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    const std::string_view scheme = text.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = text.substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    return UrlParts{lowerAscii(scheme), lowerAscii(hostOfAuthority(rest))};
}

std::optional<std::string> normalizeExcludedDomain(std::string_view text) {
    const std::string lowered = lowerAscii(trimWhitespace(text));
    if (lowered.empty()) return std::nullopt;
    if (lowered.find("://") != std::string::npos) {
        const auto parts = parseUrlParts(lowered);
        if (!parts) return std::nullopt;
        return validatedHost(parts->host);
    }
    std::string_view rest = lowered;
    rest = rest.substr(0, rest.find_first_of("/?#"));
    return validatedHost(hostOfAuthority(rest));
}

}  // namespace tarnwick
