#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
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
    // Names (see `AppLogName`) and the figures of the tabs' refreshes.
    intent,
    lane,
    label,
    reason,
    source,
    drillType,
    target,
    ranges,
    phase,
    enrichMilliseconds,
    snapshotReadMilliseconds,
    readMilliseconds,
    keys,
    drills,
    targets,
    cards,
    confidence,
    // A layout as its kind (see `inputSourceLogName`), never its id's text.
    inputSource,
    inputSourceId,
    driftCount,
};

// The kind of value the journal-line sanitiser accepts under a key.
enum class AppLogFieldKind : std::uint8_t { integer, boolean, token, name };

// The four words a token field may carry.
enum class AppLogFieldToken : std::uint8_t { completed, starved, stop, terminate };

// Every key and every token, in declaration order.
extern const std::array<AppLogFieldKey, 79> kAllAppLogFieldKeys;
extern const std::array<AppLogFieldToken, 4> kAllAppLogFieldTokens;

std::string_view rawValue(AppLogFieldKey key);
std::string_view rawValue(AppLogFieldToken token);
AppLogFieldKind valueKind(AppLogFieldKey key);

// The key or token with exactly this raw text, or none.
std::optional<AppLogFieldKey> appLogFieldKey(std::string_view text);
std::optional<AppLogFieldToken> appLogFieldToken(std::string_view text);

// A name a field may carry: lower-case letters, digits and underscores, in
// parts joined with points ("menu_bar.wpm_prime"). A name is made of string
// literals of the code, each checked when it is compiled, joined with `then`,
// so no typed text, path or message can become one.
class AppLogName {
public:
    template <std::size_t N>
    consteval AppLogName(const char (&text)[N]) : parts_{text}, count_(1) {
        if (N < 2 || text[0] == '.' || text[N - 2] == '.') throw "a name part is never empty";
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const char c = text[i];
            if (c == '.' && text[i + 1] == '.') throw "a name part is never empty";
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
                throw "a name holds only a-z, 0-9, _ and points";
        }
    }

    // This name, a point and `more`; literals past the sixth are dropped.
    constexpr AppLogName then(const AppLogName& more) const {
        AppLogName joined = *this;
        for (std::uint8_t i = 0; i < more.count_ && joined.count_ < kMaxParts; ++i)
            joined.parts_[joined.count_++] = more.parts_[i];
        return joined;
    }

    void appendTo(std::string& out) const;
    std::string text() const;
    bool operator==(const AppLogName& other) const { return text() == other.text(); }

    static constexpr std::size_t kMaxParts = 6;

private:
    constexpr AppLogName() = default;
    std::array<const char*, kMaxParts> parts_{};
    std::uint8_t count_ = 0;
};

// The name in `names` that reads `text`, else `otherwise`: how a word the code
// keeps at run time, always one of its own literals, reaches a line.
AppLogName appLogNameAmong(std::string_view text, std::initializer_list<AppLogName> names, AppLogName otherwise);

// Whether `text` is a name as `AppLogName` prints one (what the journal-line
// sanitiser accepts under a name key).
bool isAppLogNameText(std::string_view text);

// One key=value item of an event line: an integer, a boolean, a token or a
// name. The caller picks the kind; nothing ties it to the key when a line is
// formatted.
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
    static constexpr AppLogField name(AppLogFieldKey key, AppLogName value) {
        AppLogField field{AppLogFieldKind::name, key, 0};
        field.name_ = value;
        return field;
    }

    constexpr AppLogFieldKind kind() const { return kind_; }
    constexpr AppLogFieldKey key() const { return key_; }
    // The integer; 1 or 0 for a boolean; the token's position for a token.
    constexpr std::int64_t value() const { return value_; }
    // The name of a name field.
    constexpr const AppLogName& name() const { return name_; }

private:
    constexpr AppLogField(AppLogFieldKind kind, AppLogFieldKey key, std::int64_t value)
        : kind_(kind), key_(key), value_(value) {}

    AppLogFieldKind kind_;
    AppLogFieldKey key_;
    std::int64_t value_;
    AppLogName name_ = "none";
};

}  // namespace tarnwick
