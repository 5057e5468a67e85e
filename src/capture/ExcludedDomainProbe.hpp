#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/DomainAppClassification.hpp"
#include "capture/ExcludedDomainState.hpp"

namespace tarnwick {

struct FocusedElement;

// Whether the front browser shows a page on an excluded domain, decided from
// readings of the focused element, its window and their ancestors. Each
// reading is graded by how far it can be trusted to be the page address; a
// page is clean only when a trusted reading says so, and any reading that
// names an excluded host blocks.
namespace ExcludedDomainProbe {

enum class Source { axDocument, axURL, axValue, none };
enum class Provenance { focusedElement, focusedAncestor, focusedWindow, windowAncestor };
enum class Surface { browserChrome, webContent, unknown };

// "AXDocument", "AXURL", "AXValue", "none".
std::string_view rawValue(Source source);

struct Observation {
    enum class Kind { value, failure, absent };
    Kind kind = Kind::absent;
    std::string text;       // value: the non-empty text read
    std::int32_t code = 0;  // failure: the error code
    bool operator==(const Observation&) const = default;
};

// One attribute reading of one node, with that node's context.
struct LocationCandidate {
    Source source = Source::none;
    Observation observation;
    std::optional<std::string> role;
    std::optional<std::string> identifier;
    std::optional<std::string> bundleId;
    Provenance provenance = Provenance::focusedElement;
    int depth = 0;
    std::vector<std::string> ancestorRoles;  // nearest first
    Surface surface = Surface::unknown;
    bool isTopLevelPageDocument = false;
    bool operator==(const LocationCandidate&) const = default;
};

bool isToolbarChain(const std::vector<std::string>& lowerAncestorRoles);
bool isKnownAddressFieldIdentifier(const std::optional<std::string>& identifier,
                                   const std::optional<std::string>& bundleId);
bool isAuthoritativeLocation(const LocationCandidate& candidate);
std::optional<std::string> extractHost(std::string_view text);
bool hostMatchesExcludedDomain(std::string_view host, const std::set<std::string>& domains);
bool isWebPageAddress(std::string_view text);
// Drops candidates equal in all fields to an earlier one.
std::vector<LocationCandidate> deduplicated(std::vector<LocationCandidate> candidates);
ExcludedDomainState resolve(DomainAppClassification classification, const std::set<std::string>& domains,
                            const std::vector<LocationCandidate>& candidates);
// The source reported to telemetry: that of the first authoritative web-page
// reading with a host; `none` when no candidate qualifies.
Source telemetrySource(const std::vector<LocationCandidate>& candidates);

// The readings the accessibility bus gives here: the address of the web
// document the focused object sits in, read from the document node. It counts
// as that page's own address when the document is the top-level one. Nothing
// when the reading is not a resolved focus of `processId`.
std::vector<LocationCandidate> candidatesFromFocus(const FocusedElement& focus, std::int32_t processId,
                                                   const std::optional<std::string>& bundleId);

}  // namespace ExcludedDomainProbe
}  // namespace tarnwick
