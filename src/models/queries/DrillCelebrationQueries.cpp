#include "models/queries/DrillCelebrationQueries.hpp"

#include <array>

#include "models/DatabaseManager.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::drill_celebration_queries {
namespace {

constexpr std::array<std::string_view, 2> kGraduatedPatternStatusTexts{"due", "holding"};

}  // namespace

std::string_view rawValue(GraduatedPattern::Status status) {
    return kGraduatedPatternStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<GraduatedPattern::Status> graduatedPatternStatus(std::string_view rawValue) {
    for (std::size_t i = 0; i < kGraduatedPatternStatusTexts.size(); ++i) {
        if (kGraduatedPatternStatusTexts[i] == rawValue) return static_cast<GraduatedPattern::Status>(i);
    }
    return std::nullopt;
}

std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader, std::int64_t nowMs) {
    const auto celebratedRecently = reader.fetchOne<std::optional<bool>>(
        "SELECT EXISTS(SELECT 1 FROM drill_attributions WHERE celebrated_at IS NOT NULL AND celebrated_at > ?)",
        nowMs - kCelebrationQuietMs);
    if (celebratedRecently && celebratedRecently->value_or(false)) return {};
    return fetchRecords<DrillAttribution>(reader,
                                          "SELECT * FROM drill_attributions WHERE status = 'improved' AND "
                                          "celebrated_at IS NULL ORDER BY improvement_pct DESC LIMIT 10");
}

std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader) {
    return fetchPendingCelebrations(reader, currentTimeMs());
}

void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids, std::int64_t nowMs) {
    if (ids.empty()) return;
    std::string sql = "UPDATE drill_attributions SET celebrated_at = ? WHERE id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    auto statement = writer.prepare(sql);
    int index = 0;
    statement.bind(++index, nowMs);
    for (const auto id : ids) statement.bind(++index, id);
    statement.run();
}

void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids) {
    updateCelebratedAt(writer, ids, currentTimeMs());
}

void markAttributionsCelebrated(DatabaseManager& manager, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { updateCelebratedAt(writer, ids); });
    });
}

}  // namespace tarnwick::drill_celebration_queries
