#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/db/Connection.hpp"

namespace tarnwick {
class DatabaseManager;
}

namespace tarnwick::app_card_queries {

// The rows of the per-application cards: each application's words and speed.

struct AppCardRow {
    std::string appBundleId;
    double wpm = 0;  // char-weighted over the bursts the app's words fall in; 0 without bursts
    std::int64_t wordCount = 0;
    std::int64_t cleanWords = 0;
    bool operator==(const AppCardRow&) const = default;
};
// Applications with at least 5 passive words, most words first. The range
// applies only when both ends are given (inclusive). In one scheduled read
// of `manager`.
std::vector<AppCardRow> fetchAppCardRows(DatabaseManager& manager, std::optional<std::int64_t> startMs,
                                         std::optional<std::int64_t> endMs,
                                         const std::optional<std::string>& inputSourceId,
                                         const std::set<std::string>& excludedBundleIds);
std::vector<AppCardRow> fetchAppCardRows(Connection& reader, std::optional<std::int64_t> startMs,
                                         std::optional<std::int64_t> endMs,
                                         const std::optional<std::string>& inputSourceId,
                                         const std::set<std::string>& excludedBundleIds);

}  // namespace tarnwick::app_card_queries
