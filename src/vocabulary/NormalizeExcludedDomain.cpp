#include "vocabulary/NormalizeExcludedDomain.hpp"

#include <algorithm>
#include <cctype>

#include <unicode/uchar.h>

#include "shared/UnicodeText.hpp"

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

bool isUrlByte(unsigned char c) {
    if (c >= 0x80) return true;  // non-ASCII hosts are taken as written
    if (c <= 0x20 || c == 0x7f) return false;
    return std::string_view("<>\"{}|\\^`").find(static_cast<char>(c)) == std::string_view::npos;
}

// The host of `url` read as an absolute URL ("scheme:" then "//authority");
// none when the text is no URL or the URL has no host.
std::optional<std::string> hostOfUrl(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(url.front()))) return std::nullopt;
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!isUrlByte(c)) return std::nullopt;
        if (c == '%' && (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(url[i + 2]))))
            return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        const auto portColon = authority.find(':');
        host = authority.substr(0, portColon);
        if (portColon != std::string_view::npos) port = authority.substr(portColon + 1);
    }
    if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    if (host.empty()) return std::nullopt;
    return std::string(host);
}

// Dots trimmed from both ends, then a leading "www." dropped when something follows it.
std::string trimExcludedDomain(std::string_view domain) {
    const auto first = domain.find_first_not_of('.');
    if (first == std::string_view::npos) return {};
    domain = domain.substr(first, domain.find_last_not_of('.') - first + 1);
    if (domain.starts_with("www.") && domain.size() >= 5) domain.remove_prefix(4);
    return std::string(domain);
}

std::optional<std::string> excludedDomainURLHost(const std::string& text) {
    std::optional<std::string> host;
    if (text.find("://") != std::string::npos) {
        host = hostOfUrl(text);
    } else if (text.find_first_of("/?#") != std::string::npos) {
        host = hostOfUrl(text.starts_with("//") ? "https:" + text : "https://" + text);
    }
    if (!host) return std::nullopt;
    return trimExcludedDomain(text::lowercased(*host));
}

bool isValidExcludedDomain(std::string_view domain) {
    if (domain.empty()) return false;
    if (domain.find_first_of("/?#@") != std::string_view::npos || domain.find("://") != std::string_view::npos)
        return false;
    bool alphanumeric = false;
    for (const char32_t c : text::scalars(domain)) {
        if (text::isSpaceOrNewline(c)) return false;
        if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) alphanumeric = true;
    }
    return alphanumeric && std::find(reservedExcludedDomainNames.begin(), reservedExcludedDomainNames.end(),
                                     domain) == reservedExcludedDomainNames.end();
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

std::optional<std::string> normalizeExcludedDomain(std::string_view input) {
    const std::string t = text::lowercased(text::trimmed(input));
    if (t.empty()) return std::nullopt;
    // A host read from a URL is not put to the validity test, but an empty one
    // (a URL whose host was dots alone) is never a domain.
    const auto nonEmpty = [](std::optional<std::string> host) {
        return host && !host->empty() ? host : std::nullopt;
    };
    if (t.find("://") != std::string::npos) return nonEmpty(excludedDomainURLHost(t));
    if (auto host = nonEmpty(excludedDomainURLHost(t))) return host;

    std::string_view rest = t;
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    for (const char cut : {'/', '?', '#'}) rest = rest.substr(0, rest.find(cut));
    if (rest.find(']') == std::string_view::npos) rest = rest.substr(0, rest.find(':'));
    std::string domain = trimExcludedDomain(rest);
    if (!isValidExcludedDomain(domain)) return std::nullopt;
    return domain;
}

}  // namespace tarnwick
