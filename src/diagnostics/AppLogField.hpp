#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// The keys a field of an event line may carry. Raw values are the case names
// in snake case, with "Milliseconds" written "ms".
enum class AppLogFieldKey : std::uint8_t {
    candidateCount,
    attemptCount,
    budgetMilliseconds,
    computeMilliseconds,
    context,
    defaultSessionSize,
    defaultSoundCount,
    didDrain,
    durationMilliseconds,
    droppedCount,
    engineEnabled,
    eventId,
    executionMilliseconds,
    failedBurstCount,
    failedCount,
    failedWordCount,
    finalizedCount,
    generatedCount,
    hitCount,
    inFlightCount,
    insertedCount,
    iterations,
    materializedReadEnabled,
    mergedCount,
    pendingAfter,
    pendingBefore,
    poolSize,
    poolSizePass0,
    queryMilliseconds,
    queueDelayMilliseconds,
    quarantinedCount,
    rankerExhausted,
    rankerReturned,
    relaxationRetry,
    repairedCount,
    resetCount,
    result,
    seededCount,
    shadowModeEnabled,
    skipDuplicate,
    skipGraduated,
    skipLowFrequency,
    skipNoCorpus,
    skipRecentWord,
    skipRecentWordPre,
    skipShort,
    skipSpacing,
    skipVariety,
    skipVarietyPre,
    skippedCount,
    specialKeyCount,
    supportsKeyUp,
    stepCount,
    totalMilliseconds,
    upSoundCount,
    wordLength,
    warningCount,
    updatedCount,
    id,
};

// The kind of value the journal-line sanitiser accepts under a key.
enum class AppLogFieldKind : std::uint8_t { integer, boolean, token };

// The four words a token field may carry.
enum class AppLogFieldToken : std::uint8_t { completed, starved, stop, terminate };

// Every key and every token, in declaration order.
extern const std::array<AppLogFieldKey, 59> kAllAppLogFieldKeys;
extern const std::array<AppLogFieldToken, 4> kAllAppLogFieldTokens;

std::string_view rawValue(AppLogFieldKey key);
std::string_view rawValue(AppLogFieldToken token);
AppLogFieldKind valueKind(AppLogFieldKey key);

// The key or token with exactly this raw text, or none.
std::optional<AppLogFieldKey> appLogFieldKey(std::string_view text);
std::optional<AppLogFieldToken> appLogFieldToken(std::string_view text);

// One key=value item of an event line: an integer, a boolean or a token. The
// caller picks the kind; nothing ties it to the key when a line is formatted.
class AppLogField {
public:
    static constexpr AppLogField integer(AppLogFieldKey key, std::int64_t value) {
        return {AppLogFieldKind::integer, key, value};
    }
    static constexpr AppLogField boolean(AppLogFieldKey key, bool value) {
        return {AppLogFieldKind::boolean, key, value ? 1 : 0};
    }
    static constexpr AppLogField token(AppLogFieldKey key, AppLogFieldToken value) {
        return {AppLogFieldKind::token, key, static_cast<std::int64_t>(value)};
    }

    constexpr AppLogFieldKind kind() const { return kind_; }
    constexpr AppLogFieldKey key() const { return key_; }
    // The integer; 1 or 0 for a boolean; the token's position for a token.
    constexpr std::int64_t value() const { return value_; }

private:
    constexpr AppLogField(AppLogFieldKind kind, AppLogFieldKey key, std::int64_t value)
        : kind_(kind), key_(key), value_(value) {}

    AppLogFieldKind kind_;
    AppLogFieldKey key_;
    std::int64_t value_;
};

}  // namespace tarnwick
