#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct InsightFeatureSnapshot;

// How long a shown card rests before it may be shown again: a fixed number of
// milliseconds, or not at all.
struct InsightCooldownPolicy {
    std::optional<std::int64_t> fixedMs;  // none: the `none` policy

    static InsightCooldownPolicy fixed(std::int64_t milliseconds) { return {milliseconds}; }
    static InsightCooldownPolicy none() { return {}; }
    // The rest a showing starts: the fixed length, 0 for `none`.
    std::int64_t milliseconds() const { return fixedMs.value_or(0); }
    bool operator==(const InsightCooldownPolicy&) const = default;
};

// The numbers behind a card, already formatted as text, by key.
using InsightEvidence = std::map<std::string, std::string>;

// One definition's verdict on a snapshot: the card is earned, with how strong,
// how trusted and how new it is, and the evidence its texts are made from.
struct InsightUnlockCandidate {
    std::string insightId;
    int definitionVersion = 1;
    std::string targetKey;  // empty for cards with one instance per input source
    std::string inputSourceId;
    std::string title;
    std::string icon;
    std::string diversityGroup;
    InsightCooldownPolicy cooldownPolicy;
    double priorityWeight = 0;
    double impact = 0;      // 0 to 1
    double confidence = 0;  // at most 1
    double novelty = 1;
    double recency = 1;
    double score = 0;
    std::optional<std::int64_t> unlockedAtMs;
    InsightEvidence evidence;

    // insightId + "::" + targetKey: names the unlock row within one input source.
    std::string unlockKey() const { return insightId + "::" + targetKey; }
    bool operator==(const InsightUnlockCandidate&) const = default;
};

// The rendered texts of one card.
struct MaterializedCardPayload {
    std::string cardId;
    std::string icon;
    std::string title;
    std::string headline;
    std::string subline;
    std::string message;
    std::string evidenceJSON;
    int version = 1;
    bool operator==(const MaterializedCardPayload&) const = default;
};

// One insight card: identity, presentation, scheduling hints, its unlock rule
// and its renderer. Both functions are pure: no database, no clock (the time
// is the snapshot's), no randomness; they may run on any thread.
struct InsightDefinition {
    using Evaluate = std::function<std::optional<InsightUnlockCandidate>(const InsightFeatureSnapshot&)>;
    // The text is the variant seed: daySeed|insightId|targetKey.
    using Render = std::function<MaterializedCardPayload(const InsightUnlockCandidate&, const std::string&)>;

    std::string id;  // "insight." + dotted snake case; unique within a provider's list
    int version = 1;
    std::string title;
    std::string icon;
    InsightCooldownPolicy cooldownPolicy;
    std::string diversityGroup;
    double priorityWeight = 0;
    Evaluate evaluate;
    Render render;
};

using InsightDefinitionProvider = std::function<std::vector<InsightDefinition>()>;

// The icon of a regular card by its id; "questionmark.circle" for any other id.
std::string_view insightCardIcon(std::string_view insightId);

// FNV-1a 64 over the bytes of `text`; given the hash of earlier bytes as
// `hash`, the hash of those bytes followed by `text`.
std::uint64_t fnv1a64(std::string_view text, std::uint64_t hash = 14695981039346656037ull);

// One of `variants`, chosen by the FNV-1a hash of `seed` modulo their number;
// the empty text for an empty list. Stable across runs and machines.
std::string pickCopyVariant(std::string_view seed, const std::vector<std::string_view>& variants);
inline std::string pickCopyVariant(std::string_view seed, std::initializer_list<std::string_view> variants) {
    return pickCopyVariant(seed, std::vector<std::string_view>(variants));
}

// The number `text` spells, when the C conversion (in the C locale) consumes
// all of it; none for an empty text, leading white space or trailing
// characters ("12.5%").
std::optional<double> parseEvidenceDecimal(std::string_view text);

// The evidence as one compact JSON object, keys ascending, "/" escaped as
// "\/"; "{}" when empty or when a text is not valid UTF-8.
std::string encodeEvidenceJSON(const InsightEvidence& evidence);

// The evidence value under `key`, or `placeholder` when it is missing.
std::string evidenceText(const InsightEvidence& evidence, const std::string& key, std::string_view placeholder = "--");

// `value` with `decimals` digits after a full stop, rounded as "%.Nf" does,
// whatever the user's locale; `percent` appends "%".
std::string formatEvidenceNumber(double value, int decimals, bool percent = false);

double clampInsight(double x, double lo, double hi);

}  // namespace tarnwick
