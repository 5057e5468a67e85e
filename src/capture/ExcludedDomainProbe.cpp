#include "capture/ExcludedDomainProbe.hpp"

#include <algorithm>

#include "capture/PrivateBrowsingDetector.hpp"
#include "platform/FocusedElement.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick::ExcludedDomainProbe {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isWebRole(std::string_view lowerRole) { return lowerRole == "axwebarea" || lowerRole == "axdocument"; }
bool isAddressFieldRole(std::string_view lowerRole) { return lowerRole == "axtextfield" || lowerRole == "axcombobox"; }

std::vector<std::string> lowerAll(const std::vector<std::string>& roles) {
    std::vector<std::string> out;
    out.reserve(roles.size());
    for (const auto& r : roles) out.push_back(lower(r));
    return out;
}

bool anyWebRole(const std::vector<std::string>& lowerRoles) {
    return std::any_of(lowerRoles.begin(), lowerRoles.end(), [](const std::string& r) { return isWebRole(r); });
}

}  // namespace

std::string_view rawValue(Source source) {
    switch (source) {
    case Source::axDocument: return "AXDocument";
    case Source::axURL: return "AXURL";
    case Source::axValue: return "AXValue";
    case Source::none: break;
    }
    return "none";
}

bool isToolbarChain(const std::vector<std::string>& roles) {
    const auto toolbar = std::find(roles.begin(), roles.end(), "axtoolbar");
    if (toolbar == roles.end()) return false;
    const auto window = std::find(toolbar + 1, roles.end(), "axwindow");
    if (window == roles.end()) return false;
    return std::all_of(window + 1, roles.end(), [](const std::string& r) { return r == "axapplication"; });
}

bool isKnownAddressFieldIdentifier(const std::optional<std::string>& identifier,
                                   const std::optional<std::string>& bundleId) {
    if (!identifier || !bundleId) return false;
    const std::string id = lower(trimWhitespace(*identifier));
    const std::string bundle = lower(*bundleId);
    auto accepts = [&id](std::initializer_list<std::string_view> accepted) {
        return std::find(accepted.begin(), accepted.end(), id) != accepted.end();
    };
    if (bundle == "com.apple.safari" || bundle == "com.apple.safaritechnologypreview")
        return accepts({"web_browser_address_and_search_field", "address and search"});
    if (bundle.starts_with("org.mozilla.firefox") || bundle == "org.mozilla.nightly") return accepts({"urlbar", "urlbar-input"});
    if (PrivateBrowsingDetector::isKnownBrowser(std::string_view(*bundleId)))
        return accepts({"address and search bar", "address-and-search", "omnibox"});
    return false;
}

bool isAuthoritativeLocation(const LocationCandidate& c) {
    if (c.source == Source::axValue) return false;
    const std::string role = c.role ? lower(*c.role) : std::string();
    const auto ancestors = lowerAll(c.ancestorRoles);
    if (c.isTopLevelPageDocument && c.surface == Surface::webContent &&
        std::find(ancestors.begin(), ancestors.end(), "axwindow") != ancestors.end() && isWebRole(role))
        return c.source == Source::axDocument || c.source == Source::axURL;
    return c.source == Source::axURL && isAddressFieldRole(role) && c.surface == Surface::browserChrome &&
           isToolbarChain(ancestors) && !anyWebRole(ancestors) &&
           (c.provenance == Provenance::focusedElement || c.provenance == Provenance::focusedAncestor) &&
           c.identifier && c.bundleId && isKnownAddressFieldIdentifier(c.identifier, c.bundleId);
}

std::optional<std::string> extractHost(std::string_view text) {
    const std::string_view trimmed = trimWhitespace(text);
    if (trimmed.empty()) return std::nullopt;
    if (const auto parts = parseUrlParts(trimmed)) {
        if (auto host = normalizeExcludedDomain(parts->host)) return host;
    }
    return normalizeExcludedDomain(trimmed);
}

bool hostMatchesExcludedDomain(std::string_view host, const std::set<std::string>& domains) {
    const auto normalized = normalizeExcludedDomain(host);
    if (!normalized) return false;
    for (const auto& domain : domains) {
        const auto n = normalizeExcludedDomain(domain);
        if (!n) continue;
        if (*normalized == *n) return true;
        if (normalized->size() > n->size() && normalized->ends_with(*n) &&
            (*normalized)[normalized->size() - n->size() - 1] == '.')
            return true;
    }
    return false;
}

bool isWebPageAddress(std::string_view text) {
    const auto parts = parseUrlParts(trimWhitespace(text));
    return parts && (parts->scheme == "http" || parts->scheme == "https") && normalizeExcludedDomain(parts->host);
}

std::vector<LocationCandidate> deduplicated(std::vector<LocationCandidate> candidates) {
    std::vector<LocationCandidate> out;
    for (auto& c : candidates)
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
    return out;
}

ExcludedDomainState resolve(DomainAppClassification classification, const std::set<std::string>& domains,
                            const std::vector<LocationCandidate>& candidates) {
    if (domains.empty() || classification == DomainAppClassification::nonBrowser) return ExcludedDomainState::unmatched;
    if (candidates.empty()) return ExcludedDomainState::unknown;
    bool authoritativeFailure = false, cleanAuthoritative = false;
    for (const auto& c : candidates) {
        const bool authoritative = isAuthoritativeLocation(c);
        if (c.observation.kind == Observation::Kind::failure) {
            if (authoritative) authoritativeFailure = true;
            continue;
        }
        if (c.observation.kind != Observation::Kind::value) continue;
        const auto host = extractHost(c.observation.text);
        if (!host) continue;
        if (hostMatchesExcludedDomain(*host, domains)) return ExcludedDomainState::matched;
        if (authoritative && isWebPageAddress(c.observation.text)) cleanAuthoritative = true;
    }
    if (authoritativeFailure || !cleanAuthoritative) return ExcludedDomainState::unknown;
    return classification == DomainAppClassification::browserCapable ? ExcludedDomainState::unmatched
                                                                      : ExcludedDomainState::unknown;
}

Source telemetrySource(const std::vector<LocationCandidate>& candidates) {
    for (const auto& c : candidates) {
        if (c.observation.kind != Observation::Kind::value || !isAuthoritativeLocation(c)) continue;
        if (isWebPageAddress(c.observation.text) && extractHost(c.observation.text)) return c.source;
    }
    return Source::none;
}

std::vector<LocationCandidate> candidatesFromFocus(const FocusedElement& focus, std::int32_t processId,
                                                   const std::optional<std::string>& bundleId) {
    if (!focus.resolvedFor(processId) || focus.documentUrl.empty()) return {};
    LocationCandidate page;
    page.source = Source::axURL;
    page.observation = {Observation::Kind::value, focus.documentUrl, 0};
    page.role = "AXWebArea";
    page.bundleId = bundleId;
    page.provenance = Provenance::focusedAncestor;
    page.depth = 0;
    page.ancestorRoles = {"AXWindow", "AXApplication"};
    page.surface = Surface::webContent;
    // A document inside another document (a frame) is not the page's own address.
    page.isTopLevelPageDocument = focus.documentIsTopLevel;
    if (!focus.documentIsTopLevel) page.ancestorRoles.insert(page.ancestorRoles.begin(), "AXWebArea");
    return {page};
}

}  // namespace tarnwick::ExcludedDomainProbe
