#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

class Connection;
struct DrillDiagnosis;

// How the last drill on a target went: `earned` beat the baseline accuracy.
enum class CreditType { earned, escalated };

template <>
struct EnumRawValues<CreditType> {
    static constexpr std::array<std::string_view, 2> texts{"earned", "escalated"};
};

// The record of drills on one target for one input source. Credits hold
// what the user typed (targets), so they live in the encrypted database: one
// `settings` row holds them all as a JSON object from key to credit.
struct DrillCredit {
    std::string key;  // input source id ":" drill type ":" primary target
    double earnedAt = 0;  // seconds since 2001-01-01 UTC
    std::int64_t totalWordCountAtCredit = 0;  // passive word events right after the drill; 0 until counted
    CreditType creditType = CreditType::earned;
    int formatIndex = 1;  // credits of this key so far, this one included
    bool operator==(const DrillCredit&) const = default;
};

using DrillCreditMap = std::map<std::string, DrillCredit>;

inline constexpr const char* kDrillCreditsSettingKey = "drillCredits.v1";
// Where an unreadable stored value is set aside before a save replaces it.
inline constexpr const char* kUnreadableDrillCreditsSettingKey = "drillCredits.v1.unreadable";

std::string drillCreditKey(const std::string& inputSourceId, const DrillDiagnosis& diagnosis);
// `earned` for the slow and rhythm drills; otherwise `escalated` unless the
// drill's accuracy beat the baseline.
CreditType drillCreditType(const DrillDiagnosis& diagnosis, double accuracy);
double secondsSince2001Now();

// The JSON of the settings row. Decoding throws on damaged data.
std::string encodeDrillCredits(const DrillCreditMap& credits);
DrillCreditMap decodeDrillCredits(std::string_view json);

// Operations on the row, inside the caller's read or write. A stored value
// that does not decode is logged and reads as no credits.
DrillCreditMap loadDrillCredits(Connection& db);
void saveDrillCredits(Connection& db, const DrillCreditMap& credits);
// The credits whose key is `prefix`, ":", a drill kind, ":" and a target.
std::vector<DrillCredit> drillCreditsWithKeyPrefix(Connection& db, const std::string& prefix);
// Stores `credit` under `key` (its `key` field set to it), or removes the key's credit.
void storeDrillCredit(Connection& db, std::optional<DrillCredit> credit, const std::string& key);
// Sets the stored credit's word count; does nothing when the key has none.
void updateDrillCredit(Connection& db, const std::string& key, std::int64_t totalWordCount);

// One finished drill's credit: the next format index of its key among the
// input source's credits, stored in one write. Returns the stored credit.
DrillCredit recordDrillCredit(Connection& writer, const std::string& key, const std::string& inputSourceId,
                              CreditType type, double earnedAt);

}  // namespace tarnwick
