#include "models/queries/MistypeEvidenceQueries.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include "models/DatabaseManager.hpp"
#include "models/queries/KeptMistypeEvidence.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/CancellationError.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::mistype_evidence_queries {
namespace {

constexpr std::int64_t kMistypeWindowDays = 14;

std::mutex positionDeriverMutex;
MistypePositionDeriver& installedPositionDeriver() {
    static MistypePositionDeriver deriver;
    return deriver;
}

struct PreparedMistypeTarget {
    std::string id;
    MistypeEvidenceTarget::Kind kind;
    std::vector<std::string> characters;
};

std::string withoutArrows(std::string value) {
    for (const std::string_view arrow : {std::string_view("->"), std::string_view("\u2192")}) {
        for (auto at = value.find(arrow); at != std::string::npos; at = value.find(arrow, at)) value.erase(at, arrow.size());
    }
    return value;
}

std::vector<PreparedMistypeTarget> prepareMistypeTargets(const std::vector<MistypeEvidenceTarget>& targets) {
    using Kind = MistypeEvidenceTarget::Kind;
    std::vector<PreparedMistypeTarget> prepared;
    std::set<std::string> seen;
    for (const auto& target : targets) {
        if (target.id.empty() || !seen.insert(target.id).second) continue;
        const bool fold = target.kind == Kind::key || target.kind == Kind::bigram;
        auto characters = text::characters(normalizeMistypeText(withoutArrows(target.value), fold));
        const std::size_t n = characters.size();
        const bool fits = (target.kind == Kind::key && n == 1) || (target.kind == Kind::bigram && n == 2) ||
                          (target.kind == Kind::trigram && n == 3) || (target.kind == Kind::word && n >= 1);
        if (fits) prepared.push_back({target.id, target.kind, std::move(characters)});
    }
    return prepared;
}

bool mistypeTargetMatches(const PreparedMistypeTarget& target, const std::vector<std::string>& firstChars,
                          const std::vector<std::string>& finalChars, const std::set<std::int64_t>& positions) {
    using Kind = MistypeEvidenceTarget::Kind;
    const auto& t = target.characters;
    switch (target.kind) {
        case Kind::key:
            for (std::size_t i = 0; i < firstChars.size(); ++i) {
                if (firstChars[i] == t[0] && positions.count(static_cast<std::int64_t>(i))) return true;
            }
            return false;
        case Kind::bigram:
            for (std::size_t i = 0; i + 1 < firstChars.size(); ++i) {
                if (firstChars[i] == t[0] && firstChars[i + 1] == t[1] &&
                    positions.count(static_cast<std::int64_t>(i + 1))) {
                    return true;
                }
            }
            return false;
        case Kind::trigram:
            for (std::size_t i = 0; i + 2 < finalChars.size(); ++i) {
                if (finalChars[i] != t[0] || finalChars[i + 1] != t[1] || finalChars[i + 2] != t[2]) continue;
                const auto p = positions.lower_bound(static_cast<std::int64_t>(i));
                if (p != positions.end() && *p < static_cast<std::int64_t>(i) + 3) return true;
            }
            return false;
        case Kind::word: return finalChars == t;
    }
    return false;
}

std::optional<std::string> optionalText(const Statement& row, int column) {
    if (row.columnType(column) == Statement::ValueType::null) return std::nullopt;
    return row.columnText(column);
}

const std::string& mistypePairsSql() {
    // The window's words through an index that holds `was_corrected`: only the
    // corrected ones, a tenth of them, are looked up in the table.
    static const std::string sql =
        "SELECT first_attempt, final_word, error_positions, error_types, timestamp\n"
        "FROM word_events INDEXED BY idx_word_events_energy_map_cover\n"
        "WHERE input_source_id = ? AND timestamp >= ? AND was_corrected = 1 AND first_attempt != final_word\n"
        " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
        " AND " +
        query_conventions::passiveWordEventPredicate() + "\nORDER BY timestamp DESC, id DESC";
    return sql;
}

}  // namespace

std::string_view rawValueOfMistypeKind(MistypeEvidenceTarget::Kind kind) {
    using Kind = MistypeEvidenceTarget::Kind;
    switch (kind) {
        case Kind::key: return "key";
        case Kind::bigram: return "bigram";
        case Kind::trigram: return "trigram";
        case Kind::word: return "word";
    }
    return "";
}

std::optional<MistypeEvidenceTarget::Kind> mistypeEvidenceTargetKind(std::string_view raw) {
    using Kind = MistypeEvidenceTarget::Kind;
    if (raw == "key") return Kind::key;
    if (raw == "bigram") return Kind::bigram;
    if (raw == "trigram") return Kind::trigram;
    if (raw == "word") return Kind::word;
    return std::nullopt;
}

void setMistypePositionDeriver(MistypePositionDeriver deriver) {
    std::lock_guard lock(positionDeriverMutex);
    installedPositionDeriver() = std::move(deriver);
}

std::string normalizeMistypeText(std::string_view value, bool foldDiacritics) {
    std::string out = text::lowercased(text::composed(value));
    if (foldDiacritics) out = text::lowercased(text::composed(text::foldDiacritics(out)));
    return out;
}

std::optional<std::vector<std::int64_t>> decodeMistypeErrorPositions(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    const auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return std::nullopt;
    std::vector<std::int64_t> positions;
    for (const auto& value : parsed) {
        if (!value.is_number_integer()) return std::nullopt;  // not an array of integers
        if (value.get<std::int64_t>() >= 0) positions.push_back(value.get<std::int64_t>());
    }
    return positions;
}

std::int64_t mistypeEvidenceWindowStart(std::int64_t nowMs) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    if (U_FAILURE(status)) return nowMs - kMistypeWindowDays * 86'400'000;
    calendar->setTime(static_cast<UDate>(nowMs), status);
    calendar->add(UCAL_DATE, static_cast<int32_t>(-kMistypeWindowDays), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        calendar->setTime(static_cast<UDate>(nowMs - kMistypeWindowDays * 86'400'000), status);
    }
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) return nowMs - kMistypeWindowDays * 86'400'000;
    return static_cast<std::int64_t>(std::llround(start));
}

MistypeEvidenceRevision fetchMistypeEvidenceRevision(Connection& db, const std::string& inputSourceID,
                                                     std::int64_t windowStartMs) {
    auto statement = db.prepare(
        "SELECT COALESCE((SELECT revision FROM mistype_evidence_revisions WHERE input_source_id = ?), 0) AS revision");
    statement.bind(1, inputSourceID);
    std::int64_t value = 0;
    if (statement.step() && statement.columnType(0) == Statement::ValueType::integer) value = statement.columnInt64(0);
    return {value, windowStartMs};
}

MistypePairsByTarget collectMistypePairs(Connection& db, const std::vector<MistypeEvidenceTarget>& targets,
                                         const std::string& inputSourceID, std::int64_t requestTimeMs,
                                         std::stop_token stop) {
    return collectMistypePairsSince(db, targets, inputSourceID, mistypeEvidenceWindowStart(requestTimeMs),
                                    std::move(stop));
}

MistypeRows readMistypeRows(Connection& db, const std::string& inputSourceID, std::int64_t windowStartMs,
                            std::stop_token stop) {
    MistypePositionDeriver deriver;
    {
        std::lock_guard lock(positionDeriverMutex);
        deriver = installedPositionDeriver();
    }
    MistypeRows rows;
    auto statement = db.prepare(mistypePairsSql());
    statement.bind(1, inputSourceID);
    statement.bind(2, windowStartMs);
    while (statement.step()) {
        if (stop.stop_requested()) throw CancellationError();
        MistypeRow row;
        row.first = optionalText(statement, 0).value_or("");
        row.final = optionalText(statement, 1).value_or("");
        if (row.first.empty() || row.final.empty()) continue;
        if (auto stored = decodeMistypeErrorPositions(optionalText(statement, 2))) {
            row.positions = std::move(*stored);
        } else if (deriver) {
            row.positions = deriver(row.first, row.final, optionalText(statement, 3));
        }
        if (row.positions.empty()) continue;
        row.timestamp = statement.columnInt64(4);
        rows.push_back(std::move(row));
    }
    return rows;
}

MistypePairsByTarget pairsOfRows(const std::vector<MistypeEvidenceTarget>& targets, const MistypeRows& rows,
                                 std::int64_t windowStartMs) {
    const auto prepared = prepareMistypeTargets(targets);
    MistypePairsByTarget result;
    std::map<std::string, std::set<MistypePair>> taken;
    for (const auto& target : prepared) result[target.id];
    if (prepared.empty()) return result;
    for (const auto& row : rows) {
        if (row.timestamp < windowStartMs) continue;
        const auto firstChars = text::characters(normalizeMistypeText(row.first, true));
        if (firstChars.empty()) continue;
        const auto finalChars = text::characters(normalizeMistypeText(row.final, false));
        const std::set<std::int64_t> positions(row.positions.begin(), row.positions.end());
        for (const auto& target : prepared) {
            if (!mistypeTargetMatches(target, firstChars, finalChars, positions)) continue;
            MistypePair pair{row.first, row.final};
            if (taken[target.id].insert(pair).second) result[target.id].push_back(std::move(pair));
        }
    }
    return result;
}

MistypePairsByTarget collectMistypePairsSince(Connection& db, const std::vector<MistypeEvidenceTarget>& targets,
                                              const std::string& inputSourceID, std::int64_t windowStartMs,
                                              std::stop_token stop) {
    if (prepareMistypeTargets(targets).empty()) return {};
    return pairsOfRows(targets, readMistypeRows(db, inputSourceID, windowStartMs, std::move(stop)), windowStartMs);
}

MistypePairsByTarget fetchMistypeEvidence(DatabaseManager& manager, std::vector<MistypeEvidenceTarget> targets,
                                          const std::string& inputSourceID, MistypeEvidenceAge age) {
    std::sort(targets.begin(), targets.end(), [](const MistypeEvidenceTarget& a, const MistypeEvidenceTarget& b) {
        if (a.id != b.id) return a.id < b.id;
        const auto ka = rawValueOfMistypeKind(a.kind), kb = rawValueOfMistypeKind(b.kind);
        if (ka != kb) return ka < kb;
        return a.value < b.value;
    });
    if (targets.empty()) return {};
    const std::int64_t windowStart = mistypeEvidenceWindowStart(currentTimeMs());
    std::optional<MistypePairsByTarget> lastKept;
    const auto revision =
        manager.scheduledRead("database_manager_mistype_evidence.fetch_mistype_evidence", [&](Connection& reader) {
            if (age == MistypeEvidenceAge::lastKept)
                lastKept = kept_mistype_evidence::lookUpAnyRevision(reader, inputSourceID, targets);
            return fetchMistypeEvidenceRevision(reader, inputSourceID, windowStart);
        });
    if (lastKept) {
        PerformanceTelemetry::increment("training_mistype_evidence.last_kept_load");
        return std::move(*lastKept);
    }
    return manager.loadMistypeEvidence(inputSourceID, targets, revision);
}

}  // namespace tarnwick::mistype_evidence_queries
