#include "learner/UserTypingModel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "learner/CandidateWindowCounts.hpp"
#include "learner/KeptLearnerReads.hpp"
#include "learner/LearnerQueries.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/KeptReads.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/LearnerQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/TransferTargetQueries.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/LetterTrigram.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

namespace {

bool userTypingModelCanRead(DatabaseManager* database) {
    return database && database->lifecycleState() == DatabaseManager::LifecycleState::running;
}

std::int64_t localMidnightMs(std::int64_t nowMs) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}


std::mutex& layoutMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::string()>& layoutProvider() {
    static std::function<std::string()> provider;
    return provider;
}

bool userTypingModelCanWrite(DatabaseManager* database) { return userTypingModelCanRead(database); }

constexpr std::int64_t kDayMs = 86'400'000;

// The observations a word, key or key pair needs to be a candidate.
constexpr std::int64_t kMinimumObservations = 20;

// The fewest words whose source test a read of its own takes.
constexpr std::size_t kSourceTestsPerRead = 64;

// Of `words`, those the source never typed that another source did: side by
// side when many, each a few lookups of the index on source and folded word
// and of the rows it points to.
std::unordered_set<std::string> wordsFailingSourceTest(DatabaseManager& database, const std::string& inputSourceId,
                                                       std::vector<std::string> words) {
    const std::stop_token noStop;
    const std::size_t perRead = std::max<std::size_t>(kSourceTestsPerRead, (words.size() + 3) / 4);
    std::vector<std::future<std::vector<std::string>>> tests;
    for (std::size_t first = 0; first < words.size(); first += perRead) {
        // Its own copies: a read may outlive this call when another throws.
        const auto from = words.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = words.begin() + static_cast<std::ptrdiff_t>(std::min(words.size(), first + perRead));
        std::vector<std::string> part(std::make_move_iterator(from), std::make_move_iterator(to));
        tests.push_back(database.startScheduledRead(
            "user_typing_model.priority_candidates_10",
            [inputSourceId, part = std::move(part)](Connection& db) {
                std::vector<std::string> failing;
                for (const auto& word : part)
                    if (!user_typing_model_queries::isWordOfSource(db, inputSourceId, word)) failing.push_back(word);
                return failing;
            },
            noStop));
    }
    std::unordered_set<std::string> failed;
    for (auto& test : tests)
        for (auto& word : test.get()) failed.insert(std::move(word));
    return failed;
}

// The entity of one candidate word with its window's counts; none when it is no candidate.
std::optional<MasteryEntity> fetchRequestedWordEntity(const std::string& inputSourceId, std::int64_t windowStartMs,
                                                      const std::string& word, Connection& db) {
    std::optional<MasteryEntity> entity;
    user_typing_model_queries::readCandidateWordRow(
        db, inputSourceId, windowStartMs, word, kMinimumObservations,
        [&](const Statement& row) { entity = MasteryEntity::fromWordMasteryRow(row); });
    return entity;
}

// The words that may be candidates, without their window counts, which
// `CandidateWindowRead` counts, and before the test of the source.
std::vector<MasteryEntity> fetchComputedWordRows(Connection& db) {
    std::vector<MasteryEntity> entities;
    user_typing_model_queries::readComputedWordRows(db, kMinimumObservations, [&](const Statement& row) {
        entities.push_back(MasteryEntity::fromWordMasteryRow(row));
    });
    return entities;
}

template <typename T>
T valueOr(std::future<T>& future, T fallback) {
    try {
        return future.get();
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.concurrent_read", error);
        return fallback;
    }
}

std::int64_t largestKeyPresses(const std::vector<KeyStat>& rows) {
    std::int64_t largest = 0;
    for (const auto& row : rows) largest = std::max(largest, row.totalPresses);
    return largest;
}

template <typename Row>
std::int64_t largestTotalCount(const std::vector<Row>& rows) {
    std::int64_t largest = 0;
    for (const auto& row : rows) largest = std::max(largest, row.totalCount);
    return largest;
}

std::vector<KeyStat> candidateKeyRows(std::vector<KeyStat> rows) {
    std::erase_if(rows, [](const KeyStat& row) { return !UserTypingModel::isKeyCandidateRow(row); });
    return rows;
}

std::vector<KeyStat> readKeyStats(const std::string& inputSourceId, DatabaseManager* database) {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->withCountedPool([&](DatabasePool& pool) {
            return pool.read(
                [&](Connection& db) { return diagnosis_history_queries::fetchKeyStats(db, inputSourceId); });
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.key_stats", error);
        return {};
    }
}

learner::WindowCounts countsIn(const std::map<std::string, learner::WindowCounts>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? learner::WindowCounts{} : found->second;
}

std::string lowered(std::string_view text) { return text::lowercased(text); }

}  // namespace

// ---------------------------------------------------------------------------
// The shared instance and the current input source

UserTypingModel& UserTypingModel::shared() {
    static UserTypingModel model;
    return model;
}

void UserTypingModel::setCurrentLayoutProvider(std::function<std::string()> provider) {
    std::lock_guard lock(layoutMutex());
    layoutProvider() = std::move(provider);
}

std::string UserTypingModel::localDateKey(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

std::string UserTypingModel::currentLayoutID() {
    std::function<std::string()> provider;
    {
        std::lock_guard lock(layoutMutex());
        provider = layoutProvider();
    }
    return provider ? provider() : std::string();
}

// ---------------------------------------------------------------------------
// Drill outcomes

namespace {

// A drilled target as event lines print it: its kind, never its text.
AppLogName targetKindLogName(MasteryTarget::EntityType type) {
    switch (type) {
        case MasteryTarget::EntityType::word: return "word";
        case MasteryTarget::EntityType::key: return "key";
        case MasteryTarget::EntityType::bigram: return "bigram";
        case MasteryTarget::EntityType::trigram: return "trigram";
    }
    return "word";
}

AppLogName belowFloorLogName(const DrillQualityVerdict& verdict) {
    switch (verdict.belowFloor.value_or(DrillQualityVerdict::Reason::sessionTooShort)) {
        case DrillQualityVerdict::Reason::repsBelow50pct: return "reps_below_50pct";
        case DrillQualityVerdict::Reason::accuracyBelow70pct: return "accuracy_below_70pct";
        case DrillQualityVerdict::Reason::sessionTooShort: return "session_too_short";
    }
    return "session_too_short";
}

}  // namespace

void UserTypingModel::recordDrillOutcome(const DrillOutcome& outcome, DatabaseManager* database) const {
    if (!userTypingModelCanWrite(database)) return;
    const std::string inputSourceId = currentLayoutID();
    database->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            auto focus = transfer_target_queries::fetchActiveBottleneckFocusAnySource(db);
            if (focus && focus->inputSourceId != inputSourceId) {
                if (focus->id) {
                    user_typing_model_queries::supersedeBottleneckFocus(db, *focus->id, outcome.timestampMs);
                }
                focus = transfer_target_queries::fetchActiveBottleneckFocus(inputSourceId, db);
            }
            if (outcome.targets.empty()) return;
            for (const auto& targetOutcome : outcome.targets) {
                const auto type = targetOutcome.target.type;
                const std::string target = normalizeMasteryTargetValue(targetOutcome.target.value, type);
                std::optional<double> pre;
                std::int64_t preObservations = 0;
                if (type == MasteryTarget::EntityType::word) {
                    if (const auto row = transfer_target_queries::fetchWordMasteryRow(target, db)) {
                        pre = row->recentMastery;
                        preObservations = row->passiveObservationCount;
                    }
                } else {
                    const bool eligible = focus && focus->status == "active" && focus->targetType == rawValue(type) &&
                                          normalizeMasteryTargetValue(focus->target, type) == target;
                    if (!eligible) continue;
                }
                if (!outcome.qualityVerdict.passed()) {
                    AppLog::info(AppLogEventID::userTypingModelM34DrillBelowFloorTargetReasonDrillsessionid,
                                 {AppLog::Field::name(AppLog::FieldKey::target, targetKindLogName(type)),
                                  AppLog::Field::name(AppLog::FieldKey::reason,
                                                      belowFloorLogName(outcome.qualityVerdict))});
                    continue;
                }
                const auto window =
                    AdaptiveWindowResolver::resolve(target, type, inputSourceId, outcome.timestampMs, db, database);
                learner_queries::scheduleTransferTest(
                    db, {target, std::string(rawValue(type)), outcome.timestampMs, window.windowMs,
                         std::to_string(outcome.drillSessionId), window.rationale, pre, targetOutcome.inDrillMastery,
                         preObservations});
                if (type == MasteryTarget::EntityType::word) {
                    mastery_queries::markWordGraduated(target, outcome.timestampMs, db);
                }
            }
        });
    });
}

// ---------------------------------------------------------------------------
// Entity rules

bool UserTypingModel::isKeyCandidateRow(const KeyStat& row) {
    if (row.totalPresses < kMinimumObservations || !row.lastMasteryCompute) return false;
    const std::string trimmed = text::trimmed(row.keyChar);
    if (text::characterCount(trimmed) != 1 || !text::isLetter(trimmed)) return false;
    const std::string lower = text::lowercased(trimmed);
    return text::characterCount(lower) == 1 && text::isLetter(lower);
}

double UserTypingModel::frequencyWeight(std::int64_t count, std::int64_t largestCount) {
    const double m = std::log1p(static_cast<double>(largestCount));
    if (!(m > 0)) return 0;
    const double weight = std::log1p(static_cast<double>(count)) / m;
    if (weight < 0) return 0;
    return weight >= 1.0 ? 1.0 : weight;
}

MasteryEntity UserTypingModel::keyEntityOf(const KeyStat& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {row.keyChar, MasteryTarget::EntityType::key};
    entity.masteryScore = row.masteryScore.value_or(0) / 100.0;
    entity.recentMastery = row.recentMastery.value_or(0) / 100.0;
    entity.frequencyWeightNorm = frequencyWeight(row.totalPresses, largestCount);
    entity.totalObservations = row.totalPresses;
    entity.lastObservationMs = row.lastUpdated.value_or(0);
    return entity;
}

MasteryEntity UserTypingModel::bigramEntityOf(const LetterTransition& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {row.fromChar + row.toChar, MasteryTarget::EntityType::bigram};
    entity.masteryScore = row.masteryScore.value_or(0) / 100.0;
    entity.recentMastery = row.recentMastery.value_or(0) / 100.0;
    entity.frequencyWeightNorm = frequencyWeight(row.totalCount, largestCount);
    entity.totalObservations = row.totalCount;
    entity.lastObservationMs = row.lastUpdated.value_or(0);
    return entity;
}

MasteryEntity UserTypingModel::trigramEntityOf(const LetterTrigram& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {lowered(row.trigram), MasteryTarget::EntityType::trigram};
    const double mastery = row.totalCount < 1 ? 1.0
                                              : 1.0 - static_cast<double>(row.errorCount) /
                                                          static_cast<double>(row.totalCount);
    entity.masteryScore = entity.recentMastery = mastery;
    entity.frequencyWeightNorm = frequencyWeight(row.totalCount, largestCount);
    entity.totalObservations = row.totalCount;
    entity.lastObservationMs = row.lastObservationMs;
    return entity;
}

// ---------------------------------------------------------------------------
// Single entities

std::optional<MasteryEntity> UserTypingModel::keyEntity(const std::string& key, const std::string& inputSourceId,
                                                        std::int64_t nowMs, DatabaseManager* database) const {
    const auto rows = candidateKeyRows(readKeyStats(inputSourceId, database));
    const std::string wanted = lowered(key);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const KeyStat& candidate) { return lowered(candidate.keyChar) == wanted; });
    if (row == rows.end()) return std::nullopt;
    MasteryEntity entity = keyEntityOf(*row, largestKeyPresses(rows));
    learner::WindowCounts counts;
    try {
        counts = database->scheduledRead("user_typing_model.key_entity", [&](Connection& db) {
            return learner::fetchKeyWindowCount(inputSourceId, wanted, nowMs - kRecentWindowMs, db);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.key_window_counts", error);
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::bigramEntity(const std::string& pair, const std::string& inputSourceId,
                                                           std::int64_t nowMs, DatabaseManager* database) const {
    const auto characters = text::characters(pair);
    if (characters.size() != 2 || !userTypingModelCanRead(database)) return std::nullopt;
    std::shared_ptr<const learner::MasteredTransitions> rows;
    try {
        rows = learner::masteredTransitions(*database, "user_typing_model.bigram_entity", inputSourceId,
                                            kMinimumObservations);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.bigram_rows", error);
        return std::nullopt;
    }
    const auto row = std::find_if(rows->begin(), rows->end(), [&](const LetterTransition& candidate) {
        return candidate.fromChar == characters[0] && candidate.toChar == characters[1];
    });
    if (row == rows->end()) return std::nullopt;
    MasteryEntity entity = bigramEntityOf(*row, largestTotalCount(*rows));
    learner::WindowCounts counts;
    const std::string from = normalizeMasteryTargetValue(characters[0], MasteryTarget::EntityType::key);
    const std::string to = normalizeMasteryTargetValue(characters[1], MasteryTarget::EntityType::key);
    if (!from.empty() && !to.empty()) {
        try {
            counts = database->scheduledRead("user_typing_model.bigram_entity_2", [&](Connection& db) {
                return learner::fetchTransitionWindowCount(inputSourceId, from, to, nowMs - kRecentWindowMs, db);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.bigram_window_counts", error);
        }
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::trigramEntity(const std::string& triple,
                                                            const std::string& inputSourceId, std::int64_t nowMs,
                                                            DatabaseManager* database) const {
    const std::string wanted = lowered(triple);
    if (text::characterCount(wanted) != 3 || !userTypingModelCanRead(database)) return std::nullopt;
    std::vector<LetterTrigram> rows;
    try {
        rows = database->scheduledRead("user_typing_model.trigram_entity",
                                       [&](Connection& db) { return LetterTrigram::fetchWorst(db, inputSourceId, 8); });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.trigram_rows", error);
        return std::nullopt;
    }
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const LetterTrigram& candidate) { return lowered(candidate.trigram) == wanted; });
    if (row == rows.end()) return std::nullopt;
    MasteryEntity entity = trigramEntityOf(*row, largestTotalCount(rows));
    learner::WindowCounts counts;
    try {
        counts = countsIn(database->scheduledRead("user_typing_model.trigram_entity_2",
                                                  [&](Connection& db) {
                                                      return learner::fetchTrigramWindowCounts(
                                                          inputSourceId, nowMs - kRecentWindowMs, db);
                                                  }),
                          wanted);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.trigram_window_counts", error);
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::wordEntity(const std::string& word,
                                                         const std::optional<std::string>& inputSourceId,
                                                         std::int64_t nowMs, DatabaseManager* database) const {
    const std::string w = lowered(word);
    const std::string source = inputSourceId ? *inputSourceId : currentLayoutID();
    if (!userTypingModelCanRead(database)) return std::nullopt;
    const std::int64_t windowStart = nowMs - kRecentWindowMs;
    // The window's rows are those of its local days: one result per day.
    struct Read {
        std::optional<MasteryEntity> entity;
        bool legacyRows = false;
    };
    static auto& kept = *new KeptReads<std::tuple<std::string, std::string, std::string>, Read>(
        {user_typing_model_queries::wordEntitySql(true), user_typing_model_queries::wordEntitySql(false)},
        {"word_events", "user_word_mastery"}, 64,
        {updatedColumnMark("word_events", "classification_source")}, [](const Read& read) { return read.legacyRows; });
    return database->withCountedPool([&](DatabasePool& pool) {
        return kept
            .read(pool, {w, source, localDateKey(windowStart)},
                  [&](Connection& db) {
                      Read read;
                      user_typing_model_queries::readWordEntityRow(
                          db, w, source, windowStart, [&](const Statement& row, bool legacyRows) {
                              read = {MasteryEntity::fromWordMasteryRow(row), legacyRows};
                          });
                      return read;
                  })
            .entity;
    });
}

// ---------------------------------------------------------------------------
// Batch entities

std::unordered_map<MasteryTarget, MasteryEntity> UserTypingModel::masteryEntities(
    const std::vector<MasteryTarget>& targets, const std::string& inputSourceId, std::int64_t nowMs,
    DatabaseManager* database) const {
    std::unordered_map<MasteryTarget, MasteryEntity> result;
    std::array<std::set<std::string>, 4> requested;
    for (const auto& target : targets) requested[static_cast<std::size_t>(target.type)].insert(lowered(target.value));
    const auto& words = requested[static_cast<std::size_t>(MasteryTarget::EntityType::word)];
    const auto& keys = requested[static_cast<std::size_t>(MasteryTarget::EntityType::key)];
    const auto& pairs = requested[static_cast<std::size_t>(MasteryTarget::EntityType::bigram)];
    const auto& triples = requested[static_cast<std::size_t>(MasteryTarget::EntityType::trigram)];
    const std::int64_t windowStart = nowMs - kRecentWindowMs;

    if (!words.empty() && userTypingModelCanRead(database)) {
        // A session's few words: each is looked up, not the window's every event.
        const auto entities = database->scheduledRead("user_typing_model.mastery_entities_6", [&](Connection& db) {
            std::vector<MasteryEntity> found;
            for (const auto& word : words) {
                if (auto entity = fetchRequestedWordEntity(inputSourceId, windowStart, word, db)) {
                    found.push_back(std::move(*entity));
                }
            }
            return found;
        });
        for (const auto& entity : entities) result.insert_or_assign(entity.target, entity);
    }
    if (!keys.empty()) {
        const auto rows = candidateKeyRows(readKeyStats(inputSourceId, database));
        std::map<std::string, learner::WindowCounts> counts;
        if (!rows.empty()) {
            try {
                counts = database->scheduledRead("user_typing_model.mastery_entities", [&](Connection& db) {
                    return learner::fetchKeyWindowCounts(inputSourceId, windowStart, db);
                });
            } catch (const std::exception& error) {
                logCaughtError("user_typing_model.entities_key_window_counts", error);
            }
        }
        const std::int64_t largest = largestKeyPresses(rows);
        for (const auto& row : rows) {
            const std::string key = lowered(row.keyChar);
            if (!keys.contains(key)) continue;
            MasteryEntity entity = keyEntityOf(row, largest);
            const auto window = countsIn(counts, row.keyChar);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{key, MasteryTarget::EntityType::key}, entity);
        }
    }
    if (!pairs.empty() && userTypingModelCanRead(database)) {
        std::vector<LetterTransition> rows;
        std::map<std::string, learner::WindowCounts> counts;
        try {
            rows = *learner::masteredTransitions(*database, "user_typing_model.mastery_entities_2", inputSourceId,
                                                 kMinimumObservations);
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_bigram_rows", error);
        }
        try {
            counts = learner::windowCountsOf(*learner::transitionWindowRows(
                *database, "user_typing_model.mastery_entities_3", inputSourceId, windowStart));
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_bigram_window_counts", error);
        }
        const std::int64_t largest = largestTotalCount(rows);
        for (const auto& row : rows) {
            const std::string pair = lowered(row.fromChar + row.toChar);
            if (!pairs.contains(pair)) continue;
            MasteryEntity entity = bigramEntityOf(row, largest);
            const auto window = countsIn(counts, row.fromChar + learner::kPairSeparator + row.toChar);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{pair, MasteryTarget::EntityType::bigram}, entity);
        }
    }
    if (!triples.empty() && userTypingModelCanRead(database)) {
        std::vector<LetterTrigram> rows;
        std::map<std::string, learner::WindowCounts> counts;
        try {
            counts = database->scheduledRead("user_typing_model.mastery_entities_4", [&](Connection& db) {
                return learner::fetchTrigramWindowCounts(inputSourceId, windowStart, db);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_trigram_window_counts", error);
        }
        try {
            rows = database->scheduledRead("user_typing_model.mastery_entities_5", [&](Connection& db) {
                return LetterTrigram::fetchWorst(db, inputSourceId, 8);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_trigram_rows", error);
        }
        const std::int64_t largest = largestTotalCount(rows);
        for (const auto& row : rows) {
            const std::string triple = lowered(row.trigram);
            if (!triples.contains(triple)) continue;
            MasteryEntity entity = trigramEntityOf(row, largest);
            const auto window = countsIn(counts, triple);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{triple, MasteryTarget::EntityType::trigram}, entity);
        }
    }
    return result;
}

namespace {

// The saved progress of the word mastery fill, or its start: the last 30 days
// up to the words stored by now.
mastery_queries::WordMasteryFillProgress loadWordMasteryFillProgress(Connection& db) {
    if (const auto saved = fetchSettingValue(db, UserTypingModel::kWordMasteryBackfillProgressKey)) {
        if (auto progress = mastery_queries::WordMasteryFillProgress::parse(*saved)) return *progress;
    }
    mastery_queries::WordMasteryFillProgress progress;
    progress.sinceMs = currentTimeMs() - 30 * 86'400'000LL;
    progress.throughId = user_typing_model_queries::newestWordEventId(db);
    return progress;
}

}  // namespace

void UserTypingModel::backfillWordMasteryIfNeeded(DatabaseManager* database, const MasteryEngine& engine,
                                                  std::chrono::milliseconds step) const {
    if (!database) return;
    // Quitting interrupts the job's reads and writes: that is a stop, logged
    // once, and the markers left unset make the next launch go on.
    const auto failed = [](AppLogEventID event, const std::exception_ptr& error) {
        if (DatabaseManager::isQuitStop(error)) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(event, {}, error);
    };
    auto settingValue = [&](const char* key) {
        return database->scheduledRead("user_typing_model.backfill_word_mastery_if_needed", [&](Connection& db) {
            return user_typing_model_queries::settingValue(db, key);
        });
    };
    std::optional<std::string> done;
    std::optional<std::string> filled;
    try {
        done = settingValue(kWordMasteryBackfillKey);
        filled = settingValue(kWordMasteryBackfillFilledKey);
    } catch (const std::exception&) {
        failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
        return;
    }
    if (done == "1") return;
    if (!userTypingModelCanWrite(database)) return;
    if (filled != "1") {
        // In writes of about `step`, each saving where the fill stands: a
        // month of heavy typing filled in one held the writer for seconds.
        try {
            const std::stop_token quit = database->backgroundStopToken();
            std::int64_t applied = 0;
            for (bool finished = false; !finished;) {
                user_activity::waitUntilIdle(quit);
                if (quit.stop_requested()) {
                    DatabaseManager::logBackgroundJobStopped();
                    return;
                }
                applied += database->withCountedPool([&](DatabasePool& pool) {
                    return pool.write([&](Connection& db) {
                        auto progress = loadWordMasteryFillProgress(db);
                        const auto count = mastery_queries::backfillWordMasteryObservationsStep(
                            db, progress, std::chrono::steady_clock::now() + step);
                        if (count > 0) {
                            saveSettingValue(db, kWordMasteryBackfillProgressKey, progress.text());
                            return count;
                        }
                        user_typing_model_queries::setSettingMarker(db, kWordMasteryBackfillFilledKey);
                        user_typing_model_queries::deleteSetting(db, kWordMasteryBackfillProgressKey);
                        finished = true;
                        return count;
                    });
                });
            }
            AppLog::info(AppLogEventID::userTypingModelUsertypingmodelBackfillAppliedWordEvents,
                         {AppLog::Field::integer(AppLog::FieldKey::insertedCount, applied)});
        } catch (const std::exception&) {
            failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
            return;
        }
    }
    try {
        engine.recompute(*database, currentTimeMs());
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(AppLogEventID::masteryEngineMasteryengineRecomputeFailed, {}, std::current_exception());
        AppLog::error(AppLogEventID::userTypingModelUsertypingmodelBackfillRecomputeFailedMarkerNotSetWillRetryNext);
        return;
    }
    try {
        database->withCountedPool([&](DatabasePool& pool) {
            pool.write(
                [&](Connection& db) { user_typing_model_queries::setSettingMarker(db, kWordMasteryBackfillKey); });
        });
    } catch (const std::exception&) {
        failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Priority candidates

double UserTypingModel::priorityScore(const MasteryEntity& entity, std::int64_t nowMs) {
    const double m = entity.masteryScore;
    const double regression = std::max(0.0, m - entity.recentMastery);
    double spacing = 0;
    if (entity.nextSpacingDueMs && nowMs >= *entity.nextSpacingDueMs) {
        const double overdueWeeks = static_cast<double>(nowMs - *entity.nextSpacingDueMs) / 86'400'000.0 / 7.0;
        spacing = std::min(0.6, 0.3 + 0.15 * std::log1p(overdueWeeks));
    }
    const double extras = 0.5 * regression + spacing + entity.transferGapValue;
    double score = (1 - m) * entity.frequencyWeightNorm + extras;
    if (entity.occurrences14d >= 1) {
        const double errors = entity.errorRate14d * static_cast<double>(entity.occurrences14d);
        if (errors > 0 && !(errors < 4.999999 && entity.errorRate14d < 0.05)) {
            score = errors + std::min(0.5 * errors, extras);
        }
    }
    return score;
}

std::vector<MasteryEntity> UserTypingModel::priorityCandidates(std::int64_t limit, const std::string& inputSourceId,
                                                               std::int64_t nowMs, DatabaseManager* database) const {
    if (limit < 1 || !userTypingModelCanRead(database)) return {};
    const std::int64_t windowStart = nowMs - kRecentWindowMs;
    const std::stop_token noStop;
    // The reads run together: the call waits for the slowest, not their sum.
    // The window's record of its closed days is read first and the days it
    // lacks after the shorter reads.
    learner::CandidateWindowRead windowRead(*database, inputSourceId, windowStart, nowMs);
    auto words = database->startScheduledRead("user_typing_model.priority_candidates", &fetchComputedWordRows, noStop);
    auto keyStats = database->startScheduledRead(
        "user_typing_model.priority_candidates_2",
        [inputSourceId](Connection& db) { return diagnosis_history_queries::fetchKeyStats(db, inputSourceId); },
        noStop);
    auto transitions = learner::startMasteredTransitions(*database, "user_typing_model.priority_candidates_3",
                                                         inputSourceId, kMinimumObservations, noStop);
    auto trigrams = database->startScheduledRead(
        "user_typing_model.priority_candidates_4",
        [inputSourceId](Connection& db) { return LetterTrigram::fetchWorst(db, inputSourceId, 8); }, noStop);
    auto keyCounts = database->startScheduledRead(
        "user_typing_model.priority_candidates_5",
        [inputSourceId, windowStart](Connection& db) {
            return learner::fetchKeyWindowCounts(inputSourceId, windowStart, db);
        },
        noStop);
    auto pairSums = learner::startTransitionWindowRows(*database, "user_typing_model.priority_candidates_6",
                                                       inputSourceId, windowStart, noStop);

    windowRead.startReads();

    std::vector<MasteryEntity> entities;
    // The words still to pass the source's test, by their place in `entities`.
    std::vector<bool> untested;
    std::exception_ptr wordError;
    std::map<std::string, learner::WindowCounts> tripleWindow;
    try {
        entities = words.get();
        auto windowCounts = windowRead.take();
        // A word the source typed in the window passes the source's test; the
        // rest are tested once ranked, and only as far as the ranking reaches.
        untested.reserve(entities.size());
        for (auto& entity : entities) {
            std::int64_t occurrences = 0, errors = 0;
            bool inWindow = false;
            if (const auto found = windowCounts.words.find(entity.target.value); found != windowCounts.words.end()) {
                occurrences = found->second.first;
                errors = found->second.second;
                inWindow = true;
            }
            entity.setWindowCounts(occurrences, errors);
            untested.push_back(!inWindow);
        }
        if (windowCounts.trigramsRead) tripleWindow = std::move(windowCounts.trigrams);
    } catch (...) {
        wordError = std::current_exception();
    }
    const auto keyRows = candidateKeyRows(valueOr(keyStats, std::vector<KeyStat>{}));
    const auto masteredPairs = valueOr(transitions, std::make_shared<const learner::MasteredTransitions>());
    const auto& pairRows = *masteredPairs;
    const auto tripleRows = valueOr(trigrams, std::vector<LetterTrigram>{});
    const auto keyWindow = valueOr(keyCounts, std::map<std::string, learner::WindowCounts>{});
    const auto pairWindow = learner::windowCountsOf(
        *valueOr(pairSums, std::make_shared<const learner::TransitionWindowRows>()));
    if (wordError) std::rethrow_exception(wordError);

    const std::int64_t largestKey = largestKeyPresses(keyRows);
    for (const auto& row : keyRows) {
        const auto window = countsIn(keyWindow, row.keyChar);
        // Without recent presses a key is judged by its whole record: one never
        // typed wrong is no target, however its speed scores.
        if (window.occurrences < 1 && row.correctPresses >= row.totalPresses) continue;
        MasteryEntity entity = keyEntityOf(row, largestKey);
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }
    const std::int64_t largestPair = largestTotalCount(pairRows);
    for (const auto& row : pairRows) {
        MasteryEntity entity = bigramEntityOf(row, largestPair);
        const auto window = countsIn(pairWindow, row.fromChar + learner::kPairSeparator + row.toChar);
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }
    const std::int64_t largestTriple = largestTotalCount(tripleRows);
    for (const auto& row : tripleRows) {
        MasteryEntity entity = trigramEntityOf(row, largestTriple);
        const auto window = countsIn(tripleWindow, lowered(row.trigram));
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }

    struct Candidate {
        MasteryEntity entity;
        double score;
        std::string lowerValue;
        bool untested;
    };
    std::vector<Candidate> candidates;
    for (std::size_t index = 0; index < entities.size(); ++index) {
        auto& entity = entities[index];
        // Keys typed recently and cleanly are not worth a drill.
        if (entity.target.type == MasteryTarget::EntityType::key && entity.occurrences14d >= 1 &&
            entity.errorRate14d < 0.05) {
            continue;
        }
        const double score = priorityScore(entity, nowMs);
        std::string lower = lowered(entity.target.value);
        const bool wordUntested = index < untested.size() && untested[index];
        candidates.push_back({std::move(entity), score, std::move(lower), wordUntested});
    }
    // Text comparison by scalar values: UTF-8 byte order is the same order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        const auto kindA = rawValue(a.entity.target.type);
        const auto kindB = rawValue(b.entity.target.type);
        if (kindA != kindB) return kindA < kindB;
        if (a.lowerValue != b.lowerValue) return a.lowerValue < b.lowerValue;
        return a.entity.target.value < b.entity.target.value;
    });
    // Dropping a word that fails the source's test leaves the others' order as
    // it is, so the ranking is walked from the top and each round tests the
    // words of the places still to fill: after weeks away, a few hundred of
    // the thousands of words not typed in the window.
    const auto wanted = static_cast<std::size_t>(limit);
    std::vector<MasteryEntity> ranked;
    ranked.reserve(std::min(wanted, candidates.size()));
    std::size_t next = 0;
    std::size_t fewestTests = kSourceTestsPerRead;
    while (ranked.size() < wanted && next < candidates.size()) {
        // A round takes the places still open, and words to test in numbers
        // that double from round to round: a source whose words mostly fail
        // takes a few rounds, not one per failure.
        std::size_t end = next, places = 0;
        std::vector<std::string> round;
        while (end < candidates.size() && (places < wanted - ranked.size() || round.size() < fewestTests)) {
            if (candidates[end].untested) round.push_back(candidates[end].entity.target.value);
            ++places;
            ++end;
        }
        fewestTests *= 2;
        const auto failed = wordsFailingSourceTest(*database, inputSourceId, std::move(round));
        for (; next < end && ranked.size() < wanted; ++next) {
            auto& candidate = candidates[next];
            if (candidate.untested && failed.contains(candidate.entity.target.value)) continue;
            ranked.push_back(std::move(candidate.entity));
        }
    }
    return ranked;
}

std::optional<MasteryEntity> UserTypingModel::currentKeyEntity(const std::string& key,
                                                               DatabaseManager* database) const {
    try {
        return keyEntity(key, currentLayoutID(), currentTimeMs(), database);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.current_key_entity", error);
        return std::nullopt;
    }
}

std::optional<MasteryEntity> UserTypingModel::currentBigramEntity(const std::string& pair,
                                                                  DatabaseManager* database) const {
    try {
        return bigramEntity(pair, currentLayoutID(), currentTimeMs(), database);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.current_bigram_entity", error);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Drill history and signals

std::optional<double> UserTypingModel::lastSignal(InsightType type, const std::string& target,
                                                    DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return std::nullopt;
    try {
        return database->scheduledRead("user_typing_model.last_signal", [&](Connection& db) {
            return user_typing_model_queries::lastSignal(db, storedName(type), target);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.last_signal", error);
        return std::nullopt;
    }
}

std::vector<double> UserTypingModel::signalHistory(InsightType type, const std::string& target,
                                                   DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    const std::int64_t since = currentTimeMs() - kSignalHistoryWindowMs;
    try {
        return database->scheduledRead("user_typing_model.signal_history", [&](Connection& db) {
            return user_typing_model_queries::signalsSince(db, storedName(type), target, since);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.signal_history", error);
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::recentDrillSessions(std::int64_t limit, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->scheduledRead("user_typing_model.drill_session_rows", [&](Connection& db) {
            return user_typing_model_queries::newestDrillSessions(db, limit);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.recent_drill_sessions", error);
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::todayDrillSessions(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        const std::int64_t midnight = localMidnightMs(currentTimeMs());
        return database->scheduledRead("user_typing_model.drill_session_rows", [&](Connection& db) {
            return user_typing_model_queries::drillSessionsSince(db, midnight);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.today_drill_sessions", error);
        return {};
    }
}

std::vector<HourlyPerformanceRow> UserTypingModel::hourlyPerformance(int days, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    const std::int64_t cutoff = currentTimeMs() - static_cast<std::int64_t>(days) * 86'400'000;
    try {
        return database->scheduledRead("user_typing_model.hourly_performance", [&](Connection& db) {
            return user_typing_model_queries::hourlyDrillPerformance(db, cutoff);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.hourly_performance", error);
        return {};
    }
}

std::int64_t UserTypingModel::perfectAccuracyStreak(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return 0;
    try {
        const auto accuracies = database->scheduledRead(
            "user_typing_model.perfect_accuracy_streak",
            [](Connection& db) { return user_typing_model_queries::newestDrillAccuracies(db); });
        std::int64_t streak = 0;
        for (double accuracy : accuracies) {
            if (!(accuracy >= 100.0)) break;
            ++streak;
        }
        return streak;
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.perfect_accuracy_streak", error);
        return 0;
    }
}

std::map<std::string, double> UserTypingModel::personalBests(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->scheduledRead("user_typing_model.personal_bests",
                                       [](Connection& db) { return user_typing_model_queries::personalBests(db); });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.personal_bests", error);
        return {};
    }
}

namespace {

// One signal query of a kind and target.
template <typename F>
auto signalRead(DatabaseManager* database, F&& operation, decltype(operation(std::declval<Connection&>())) neutral) {
    if (!userTypingModelCanRead(database)) return neutral;
    try {
        return database->scheduledRead("user_typing_model.signal_read", std::forward<F>(operation));
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.signal_read", error);
        return neutral;
    }
}

}  // namespace

std::optional<std::pair<double, double>> UserTypingModel::signalRange(InsightType type, const std::string& target,
                                                                      DatabaseManager* database) const {
    return signalRead(
        database, [&](Connection& db) { return user_typing_model_queries::signalRange(db, storedName(type), target); },
        std::optional<std::pair<double, double>>{});
}

std::int64_t UserTypingModel::positiveSignalStreak(InsightType type, const std::string& target,
                                                   DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) {
            const auto signals = user_typing_model_queries::newestSignals(db, storedName(type), target);
            std::int64_t streak = 0;
            for (const auto& signal : signals) {
                if (!signal || !(*signal > 0.0)) break;
                ++streak;
            }
            return streak;
        },
        std::int64_t{0});
}

std::int64_t UserTypingModel::observationCount(InsightType type, const std::string& target,
                                               DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) { return user_typing_model_queries::observationCount(db, storedName(type), target); },
        std::int64_t{0});
}

std::vector<InsightObservationRow> UserTypingModel::recentAttributedObservations(std::int64_t limit,
                                                                                 DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) {
            std::vector<InsightObservationRow> rows;
            user_typing_model_queries::readNewestAttributedObservations(
                db, limit, [&](const Statement& row) { rows.push_back(InsightObservationRow::fromRow(row)); });
            return rows;
        },
        std::vector<InsightObservationRow>{});
}

std::int64_t UserTypingModel::drillSessionCount(DatabaseManager* database) const {
    return signalRead(
        database, [](Connection& db) { return user_typing_model_queries::drillSessionCount(db); }, std::int64_t{0});
}

std::int64_t UserTypingModel::drillDayStreak(DatabaseManager* database) const {
    const auto dates = signalRead(
        database, [](Connection& db) { return user_typing_model_queries::drillDays(db); },
        std::vector<std::optional<std::string>>{});
    std::vector<std::string> days;
    for (const auto& date : dates) {
        if (date) days.push_back(*date);
    }
    return consecutiveDaysEndingAt(days, localDateKey(currentTimeMs()));
}

}  // namespace tarnwick
