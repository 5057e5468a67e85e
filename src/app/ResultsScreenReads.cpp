#include "app/ResultsScreenReads.hpp"

#include <chrono>

#include "curriculum/CurriculumPlanner.hpp"
#include "curriculum/WeaknessDiagnosisEntry.hpp"
#include "diagnostics/CaughtError.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/DrillResultQueries.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "results/DrillResultCopy.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

ResultsScreenReads::ResultsScreenReads(std::shared_ptr<DatabaseManager> database, MainThreadExecutor& mainThread)
    : database_(std::move(database)), mainThread_(mainThread) {}

void ResultsScreenReads::loadRecentSessions(const std::string& drillType, int limit,
                                            std::function<void(std::optional<std::vector<DrillSession>>)> done) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [database = database_, drillType, limit,
                                                            done = std::move(done), &mainThread = mainThread_] {
        std::optional<std::vector<DrillSession>> rows;
        try {
            rows = database->scheduledRead(
                "results_screen_reads.load_recent_sessions",
                [&](Connection& reader) {
                    return drill_session_read_queries::fetchRecentDrillSessions(reader, drillType, limit);
                },
                DatabaseQueryIntent::foreground);
        } catch (const std::exception& error) {
            // The screen keeps showing no comparison.
            logCaughtError("results_screen_reads.recent_sessions", error);
        }
        mainThread.post([done, rows = std::move(rows)] { done(rows); });
    });
}

void ResultsScreenReads::loadGauntletPersonalBest(const std::string& targets,
                                                  std::function<void(std::optional<std::int64_t>)> done) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [database = database_, targets, done = std::move(done),
                                                            &mainThread = mainThread_] {
        std::optional<std::int64_t> best;
        try {
            best = database->scheduledRead(
                "results_screen_reads.load_gauntlet_personal_best",
                [&](Connection& reader) {
                    return drill_session_read_queries::fetchGauntletPersonalBest(reader, targets);
                },
                DatabaseQueryIntent::foreground);
        } catch (const std::exception& error) {
            // No best: a finished run then counts as a new one.
            logCaughtError("results_screen_reads.gauntlet_personal_best", error);
        }
        mainThread.post([done, best] { done(best); });
    });
}

void ResultsScreenReads::loadWeeklyDelta(
    const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
    std::function<void(std::optional<TargetAccuracyMeasures::WeeklyDelta>)> done) {
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, target = diagnosis.primaryTarget(),
                                                      drillType = std::string(rawValueOf(diagnosis.drillType)),
                                                      inputSourceId, done = std::move(done), &mainThread = mainThread_] {
        std::optional<TargetAccuracyMeasures::WeeklyDelta> delta;
        try {
            if (const auto span =
                    diagnosis_history_queries::fetchDailyAccuracyHistory(*database, target, drillType, inputSourceId)) {
                delta = TargetAccuracyMeasures::WeeklyDelta{span->first, span->latest};
            }
        } catch (const std::exception& error) {
            // The card shows no weekly line.
            logCaughtError("results_screen_reads.weekly_delta", error);
        }
        mainThread.post([done, delta] { done(delta); });
    });
}

void ResultsScreenReads::loadDrillSessionWords(
    std::int64_t sessionTimestampMs, std::function<void(std::optional<std::vector<DrillWordAttempt>>)> done) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [database = database_, sessionTimestampMs,
                                                            done = std::move(done), &mainThread = mainThread_] {
        std::optional<std::vector<DrillWordAttempt>> words;
        try {
            words = database->scheduledRead(
                "results_screen_reads.load_drill_session_words",
                [&](Connection& reader) {
                    return drill_result_queries::fetchDrillSessionWordAttempts(reader, sessionTimestampMs);
                },
                DatabaseQueryIntent::foreground);
        } catch (const std::exception& error) {
            // The hero then shows no change.
            logCaughtError("results_screen_reads.drill_session_words", error);
        }
        mainThread.post([done, words = std::move(words)] { done(words); });
    });
}

void ResultsScreenReads::loadNextDrillCandidates(
    const std::string& inputSourceId, std::function<void(std::optional<std::vector<DrillDiagnosis>>)> done) {
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, inputSourceId, done = std::move(done),
                                                      &mainThread = mainThread_] {
        std::optional<std::vector<DrillDiagnosis>> diagnoses;
        try {
            diagnoses = DiagnosisEngine::diagnose(inputSourceId, *database).diagnoses;
        } catch (const std::exception& error) {
            // The screen keeps the Training tab's list.
            logCaughtError("results_screen_reads.next_drill_candidates", error);
        }
        mainThread.post([done, diagnoses = std::move(diagnoses)] { done(diagnoses); });
    });
}

void ResultsScreenReads::loadNextPlannedTarget(const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                               std::function<void(TrainingResultsFigures::NextPlannedTarget)> done) {
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, diagnosis, inputSourceId,
                                                      done = std::move(done), &mainThread = mainThread_] {
        TrainingResultsFigures::NextPlannedTarget next;
        const auto metadata = diagnosis.targetMetadata();
        std::vector<PlannedStep> steps;
        try {
            CurriculumPlanner planner(CurriculumPlanner::standard(database.get(), inputSourceId));
            if (auto session = planner.activeSession()) steps = std::move(session->steps);
        } catch (const std::exception& error) {
            // No session: the footer points at the training queue.
            logCaughtError("results_screen_reads.planned_session", error);
        }
        std::vector<std::string> values;
        for (const auto& step : steps) values.push_back(step.target.value);
        if (const auto index = TrainingResultsFigures::nextPlannedStepIndex(values, metadata)) {
            const auto& target = steps[*index].target;
            next.target = target.value;
            const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            try {
                const auto& model = UserTypingModel::shared();
                std::optional<MasteryEntity> entity;
                switch (target.type) {
                    case MasteryTarget::EntityType::word:
                        entity = model.wordEntity(target.value, inputSourceId, nowMs, database.get());
                        break;
                    case MasteryTarget::EntityType::key:
                        entity = model.keyEntity(target.value, inputSourceId, nowMs, database.get());
                        break;
                    case MasteryTarget::EntityType::bigram:
                        entity = model.bigramEntity(target.value, inputSourceId, nowMs, database.get());
                        break;
                    case MasteryTarget::EntityType::trigram:
                        entity = model.trigramEntity(target.value, inputSourceId, nowMs, database.get());
                        break;
                }
                // The label says accuracy: the everyday 14-day figure, never the mastery score.
                if (entity) {
                    next.accuracy = TrainingResultsFigures::nextAccuracyPercent(entity->occurrences14d,
                                                                                entity->errorRate14d);
                }
            } catch (const std::exception& error) {
                // The target is shown without its accuracy.
                logCaughtError("results_screen_reads.next_target_accuracy", error);
            }
        }
        try {
            // Stored sessions keep the diagnosis' target text (a pair as "th", not "t→h").
            next.sideFindings = database->scheduledRead(
                "results_screen_reads.load_next_planned_target", [&](Connection& reader) -> std::vector<SideFinding> {
                    const auto sessionId =
                        drill_result_queries::fetchLatestDrillSessionId(reader, metadata.kind, diagnosis.target);
                    if (!sessionId) return {};
                    return drill_result_queries::fetchDrillSideFindings(reader, *sessionId, metadata.kind,
                                                                        metadata.primary, metadata.components, 5);
                });
        } catch (const std::exception& error) {
            logCaughtError("results_screen_reads.side_findings", error);
            next.sideFindings.clear();
        }
        mainThread.post([done, next = std::move(next)] { done(next); });
    });
}

void ResultsScreenReads::loadTargetProgress(
    const std::vector<std::string>& keys, const std::vector<std::string>& words,
    std::function<void(std::optional<ResultsHistory::ProgressMap>, std::optional<ResultsHistory::ProgressMap>)> done) {
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, keys, words, done = std::move(done),
                                                      &mainThread = mainThread_] {
        const auto read = [&](const std::vector<std::string>& items, auto fetch) {
            std::optional<ResultsHistory::ProgressMap> progress;
            if (items.empty()) return progress;
            progress.emplace();
            try {
                const auto rows = database->scheduledRead("results_screen_reads.load_target_progress",
                                                          [&](Connection& reader) { return fetch(reader, items); });
                for (const auto& [target, entry] : rows) (*progress)[target] = {entry.first, entry.current};
            } catch (const std::exception& error) {
                logCaughtError("results_screen_reads.target_progress", error);
                progress->clear();  // the rows show "First drill!"
            }
            return progress;
        };
        auto keyProgress = read(keys, [](Connection& reader, const std::vector<std::string>& items) {
            return diagnosis_history_queries::fetchKeyAccuracyProgress(reader, items);
        });
        auto wordProgress = read(words, [](Connection& reader, const std::vector<std::string>& items) {
            return diagnosis_history_queries::fetchWordAccuracyProgress(reader, items);
        });
        mainThread.post([done, keyProgress = std::move(keyProgress), wordProgress = std::move(wordProgress)] {
            done(keyProgress, wordProgress);
        });
    });
}

void ResultsScreenReads::loadCopyStamps(std::function<void(std::map<std::string, std::int64_t>)> done) {
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, done = std::move(done),
                                                      &mainThread = mainThread_] {
        std::map<std::string, std::int64_t> stamps;
        try {
            const auto rows = database->scheduledRead(
                "results_screen_reads.load_copy_stamps",
                [](Connection& reader) {
                    return Setting::fetchWithPrefix(reader, std::string(DrillResultCopy::kHistoryPrefix));
                },
                DatabaseQueryIntent::background);
            for (const Setting& row : rows) {
                try {
                    stamps[row.key] = std::stoll(row.value);
                } catch (const std::exception& error) {
                    // A damaged stamp reads as never shown.
                    logCaughtError("results_screen_reads.copy_stamp_value", error);
                }
            }
        } catch (const std::exception& error) {
            logCaughtError("results_screen_reads.copy_stamps", error);
            return;  // variants are chosen as if never shown until the next launch
        }
        mainThread.post([done, stamps = std::move(stamps)] { done(stamps); });
    });
}

void ResultsScreenReads::storeCopyStamp(const std::string& key, std::int64_t stampMs) {
    TaskPool::shared().submit(TaskPriority::background, [database = database_, key, stampMs] {
        try {
            database->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& writer) { saveSettingValue(writer, key, std::to_string(stampMs)); });
            });
        } catch (const std::exception& error) {
            // The stamp stays in memory for this run; a later showing rewrites it.
            logCaughtError("results_screen_reads.store_copy_stamp", error);
        }
    });
}

}  // namespace tarnwick
