#include "learner/UserTypingModel.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "models/DatabaseManager.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "models/records/LetterTransition.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

// The pre-drill measures of a drill target: its key pairs, and the mastery,
// recent change and plateau of their stored statistics.

namespace tarnwick {

namespace {

std::string foldedLower(std::string_view text) { return text::lowercased(text::foldDiacritics(text)); }

std::string withArrows(std::string text) {
    for (std::size_t at = text.find("->"); at != std::string::npos; at = text.find("->", at)) {
        text.replace(at, 2, "\u2192");
    }
    return text;
}

// Halves away from zero.
std::int64_t roundedHalfAway(double value) { return static_cast<std::int64_t>(std::llround(value)); }

DatabaseManager& requireRunning(DatabaseManager* database) {
    if (!database) throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
    return *database;
}

}  // namespace

std::optional<UserTypingModel::KeyPair> UserTypingModel::parseKeyPair(const std::string& text) {
    const std::string folded = foldedLower(withArrows(text));
    const std::string arrow = "\u2192";
    if (const auto at = folded.find(arrow); at != std::string::npos) {
        std::string from = folded.substr(0, at);
        std::string to = folded.substr(at + arrow.size());
        if (from.empty() || to.empty()) return std::nullopt;
        return KeyPair{std::move(from), std::move(to)};
    }
    const auto characters = text::characters(folded);
    if (characters.size() != 2) return std::nullopt;
    return KeyPair{characters[0], characters[1]};
}

std::vector<UserTypingModel::KeyPair> UserTypingModel::consecutivePairs(const std::string& text) {
    const auto characters = text::characters(foldedLower(text));
    std::vector<KeyPair> pairs;
    for (std::size_t i = 1; i < characters.size(); ++i) pairs.emplace_back(characters[i - 1], characters[i]);
    return pairs;
}

std::vector<UserTypingModel::KeyPair> UserTypingModel::drillTargetPairs(const DrillTarget& target) {
    std::vector<KeyPair> pairs;
    switch (target.kind) {
        case DrillTargetKind::bigram:
            if (auto pair = parseKeyPair(target.main)) pairs.push_back(std::move(*pair));
            break;
        case DrillTargetKind::bigramSet:
            for (const auto& component : target.components) {
                if (auto pair = parseKeyPair(component)) pairs.push_back(std::move(*pair));
            }
            break;
        case DrillTargetKind::trigram:
        case DrillTargetKind::word:
            pairs = consecutivePairs(target.main);
            break;
        case DrillTargetKind::wordSet:
            for (const auto& component : target.components) {
                auto more = consecutivePairs(component);
                pairs.insert(pairs.end(), more.begin(), more.end());
            }
            break;
        default:
            break;
    }
    return pairs;
}

MasteryScore UserTypingModel::preDrillMasteryScore(const DrillTarget& target, DatabaseManager* database) {
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    const bool keyKind = target.kind == DrillTargetKind::key || target.kind == DrillTargetKind::keySet;
    const MasteryScore sparse(0, true, false);
    if (pairs.empty() && !keyKind) return sparse;
    struct Sample {
        double score;
        double weight;
    };
    const auto samples =
        requireRunning(database).scheduledRead("user_typing_model.pre_drill_mastery_score", [&](Connection& db) {
            std::vector<Sample> found;
            if (!pairs.empty()) {
                for (const auto& row : user_typing_model_queries::pairTransitions(db, pairs, inputSourceId)) {
                    if (row.totalCount < 30) continue;
                    double flight = 0;
                    if (row.emaFlightMs && *row.emaFlightMs > 0) {
                        flight = *row.emaFlightMs;
                    } else if (row.sumFlightMs && row.flightCount && *row.flightCount >= 1 && *row.sumFlightMs > 0) {
                        flight = *row.sumFlightMs / static_cast<double>(*row.flightCount);
                    } else {
                        continue;
                    }
                    const double accuracy = std::clamp((1 - row.errorRate) * 100 / 95, 0.0, 1.0);
                    const double speed = std::min(1.0, 180 / flight);
                    found.push_back({(speed + accuracy) * 0.5 * 100, static_cast<double>(row.totalCount)});
                }
            } else if (keyKind) {
                std::set<std::string> characters;
                const auto texts =
                    target.components.empty() ? std::vector<std::string>{target.main} : target.components;
                for (const auto& text : texts) {
                    for (auto& character : text::characters(foldedLower(text))) characters.insert(character);
                }
                if (characters.empty()) return found;
                const auto presses = user_typing_model_queries::keyPressTotals(db, characters, inputSourceId);
                if (presses && presses->totalPresses >= 30) {
                    const auto total = presses->totalPresses;
                    const auto correct = std::clamp<std::int64_t>(presses->correctPresses, 0, total);
                    const double accuracy = static_cast<double>(correct) / static_cast<double>(total);
                    found.push_back({std::min(1.0, accuracy * 100 / 95) * 100, static_cast<double>(total)});
                }
            }
            return found;
        });
    double weighted = 0, weights = 0;
    for (const auto& sample : samples) {
        weighted += sample.score * sample.weight;
        weights += sample.weight;
    }
    if (samples.empty() || !(weights > 0)) return sparse;
    const auto value = roundedHalfAway(weighted / weights);
    return MasteryScore(value, false, value > 99);
}

std::optional<std::int64_t> UserTypingModel::recentMasteryDelta(const DrillTarget& target,
                                                                DatabaseManager* database) {
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    if (pairs.empty()) return std::nullopt;
    return requireRunning(database).scheduledRead(
        "user_typing_model.recent_mastery_delta", [&](Connection& db) -> std::optional<std::int64_t> {
            // A local day key, like the daily rows it is compared with.
            const std::string cutoff = localDateKey(currentTimeMs() - 604'800'000);
            if (user_typing_model_queries::pairDailyRowCount(db, pairs, inputSourceId, cutoff) == 0)
                return std::nullopt;
            double sum = 0;
            int rows = 0;
            for (const auto& row : user_typing_model_queries::pairTransitions(db, pairs, inputSourceId)) {
                if (row.totalCount < 30 || !row.masteryScore || !row.recentMastery) continue;
                sum += *row.masteryScore - *row.recentMastery;
                ++rows;
            }
            if (rows == 0) return std::nullopt;
            return roundedHalfAway(sum / rows);
        });
}

bool UserTypingModel::isPlateaued(const DrillTarget& target, std::int64_t minimumSessions, DatabaseManager* database) {
    if (minimumSessions < 1) return false;
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    if (pairs.empty()) return false;
    return requireRunning(database).scheduledRead("user_typing_model.is_plateaued", [&](Connection& db) {
        const std::string kind(rawValueOf(target.kind));
        const auto sessions = user_typing_model_queries::drillSessionCountOf(db, kind, target.main);
        if (!sessions || *sessions < minimumSessions) return false;
        double sum = 0;
        int rows = 0;
        for (const auto& row : user_typing_model_queries::pairTransitions(db, pairs, inputSourceId)) {
            if (row.totalCount < 30 || !row.masteryScore || !row.recentMastery) continue;
            sum += std::abs(*row.masteryScore - *row.recentMastery);
            ++rows;
        }
        return rows > 0 && sum / rows < 1.0;
    });
}

}  // namespace tarnwick
