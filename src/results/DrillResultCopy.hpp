#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The verdict of a finished drill. notMeasured: the drill never typed its
// target, so it says nothing about it.
enum class ResultVerdict { mastered, notMastered, shaky, firstLook, escapedEarly, notMeasured };

std::string_view verdictName(ResultVerdict verdict);

// The headline and subcopy of the results screen: hand-written variants per
// verdict, each with a condition; the least recently shown qualifying
// variant wins, so repeating a drill does not repeat its sentence.
// Deterministic for the same numbers and history.
namespace DrillResultCopy {

struct Data {
    std::string pair;
    int accuracy = 0;
    std::optional<int> baselineAccuracy;
    std::optional<int> delta;
    bool hasValidDelta = false;
    int cleanCount = 0;
    int totalCount = 0;
    int slipCount = 0;
    std::optional<std::string> nextTarget;
    std::optional<int> nextAccuracy;
    int completedCount = 0;
};

enum class Source { pool, factualFallback };

struct Selection {
    std::string id;  // the variant id, or "fallback"
    std::string text;
    Source source = Source::factualFallback;

    bool operator==(const Selection&) const = default;
};

struct Variant {
    std::string id;
    std::string templateText;
    std::function<bool(const Data&)> predicate;
};

// When each variant was last shown: milliseconds since 1970, none for never
// (a stored 0 also means never).
class History {
public:
    virtual ~History() = default;
    virtual std::optional<std::int64_t> lastShown(const std::string& id) const = 0;
    virtual void markShown(const std::string& id, std::int64_t atMs) = 0;
};

class InMemoryHistory final : public History {
public:
    std::optional<std::int64_t> lastShown(const std::string& id) const override;
    void markShown(const std::string& id, std::int64_t atMs) override { values[id] = atMs; }

    std::map<std::string, std::int64_t> values;
};

// The key prefix of the stamps.
inline constexpr std::string_view kHistoryPrefix = "drillcopy.";

const std::map<ResultVerdict, std::vector<Variant>>& headlineVariants();
const std::map<ResultVerdict, std::vector<Variant>>& subcopyVariants();
std::string headlineFallback(ResultVerdict verdict);
std::string subcopyFallback(ResultVerdict verdict);

Selection headline(ResultVerdict verdict, const Data& data, const History& history);
Selection subcopy(ResultVerdict verdict, const Data& data, const History& history);
Selection select(const std::vector<Variant>& pool, const std::string& fallback, const Data& data,
                 const History& history);
// Every placeholder ("{pair}", "{accuracy}", ...) replaced; absent values by nothing.
std::string fill(std::string templateText, const Data& data);

}  // namespace DrillResultCopy

}  // namespace tarnwick
