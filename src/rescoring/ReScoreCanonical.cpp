// The canonical daily-statistics rescore: its steps inside transactions, and
// the run that holds the lease while it rebuilds one input source at a time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/ReScoreCanonicalQueries.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/Preferences.hpp"
#include "shared/UUID.hpp"

namespace tarnwick {

namespace {

constexpr const char* kAutoPassed = "auto_passed";
constexpr const char* kBlocked = "blocked_delta_gate";

std::map<std::string, std::vector<DailyStatsPartition>> bySource(const std::vector<DailyStatsPartition>& partitions) {
    std::map<std::string, std::vector<DailyStatsPartition>> grouped;
    for (const auto& partition : partitions) grouped[partition.inputSourceId].push_back(partition);
    return grouped;
}

std::optional<std::string> earliestDate(const std::vector<DailyStatsPartition>& partitions) {
    std::optional<std::string> earliest;
    for (const auto& partition : partitions) {
        if (!earliest || partition.date < *earliest) earliest = partition.date;
    }
    return earliest;
}

std::vector<DailyStatsPartition> sortedForStorage(std::vector<DailyStatsPartition> partitions) {
    std::sort(partitions.begin(), partitions.end(), DailyStatsPartition::storageOrder);
    partitions.erase(std::unique(partitions.begin(), partitions.end()), partitions.end());
    return partitions;
}

}  // namespace

void ReScoreEngine::requireStage2Complete(Connection& db) {
    if (re_score_canonical_queries::dedupeRepairStatus(db) != "complete_all_runnable_pairs") {
        throw CanonicalRescoreError(CanonicalRescoreError::Code::stage2NotComplete);
    }
}

std::vector<DailyStatsPartition> ReScoreEngine::fetchPassivePartitions(Connection& db) {
    // Each source, then each of its days, by a seek apiece through the source
    // and time index, rather than converting every stored word's time.
    std::vector<DailyStatsPartition> partitions;
    const auto addDays = [&](std::vector<std::string> days, const std::string& source) {
        for (auto& day : days) partitions.push_back({std::move(day), trimmedSource(source)});
    };
    for (auto source = re_score_canonical_queries::firstWordEventSource(db); source;
         source = re_score_canonical_queries::wordEventSourceAfter(db, *source)) {
        addDays(re_score_canonical_queries::passiveWordDaysOfSource(db, *source), *source);
    }
    // A NULL id is sought apart.
    addDays(re_score_canonical_queries::passiveWordDaysWithoutSource(db), "");
    std::sort(partitions.begin(), partitions.end(), DailyStatsPartition::applyOrder);
    partitions.erase(std::unique(partitions.begin(), partitions.end()), partitions.end());
    return partitions;
}

std::vector<DailyStatsPartition> ReScoreEngine::expandCanonicalPartitions(
    Connection& db, const std::map<std::string, std::string>& earliestDateBySource) {
    std::set<DailyStatsPartition> expanded;
    // Streaks carry from day to day: a rebuilt day forces every later day of
    // its source. The words' days are sought one day at a time (a seek each)
    // rather than by converting every later word's time; words without a
    // source are sought apart, as the empty source's.
    for (const auto& [source, earliest] : earliestDateBySource) {
        const auto add = [&expanded, &earliest = earliest, &source = source](std::string_view day) {
            if (day >= earliest) expanded.insert({std::string(day), trimmedSource(source)});
        };
        // Two days early: the time index may start before the local day does.
        if (const auto fromMs = re_score_canonical_queries::twoDaysBeforeDayMs(db, earliest)) {
            for (const auto& day : re_score_canonical_queries::passiveWordDaysOfSource(db, source, fromMs)) add(day);
            if (source.empty()) {
                for (const auto& day : re_score_canonical_queries::passiveWordDaysWithoutSource(db, fromMs)) add(day);
            }
        }
        re_score_canonical_queries::visitDailyStatsDaysFrom(db, source, earliest, add);
    }
    return sortedForStorage({expanded.begin(), expanded.end()});
}

ReScoreEngine::PartitionAudits ReScoreEngine::buildPartitionAudits(Connection& db, const PartitionStats& stats) {
    PartitionAudits audits;
    for (const auto& [partition, recomputed] : stats)
        audits.insert_or_assign(partition, buildPartitionAudit(db, partition, recomputed));
    return audits;
}

ReScoreEngine::PartitionAudit ReScoreEngine::buildPartitionAudit(Connection& db, const DailyStatsPartition& partition,
                                                                 const CanonicalPartitionStats& recomputed) {
    PartitionAudit audit;
    audit.partition = partition;
    audit.preAvgWpm = re_score_canonical_queries::storedAverageWpm(db, partition.date, partition.inputSourceId);
    audit.companionRowCount = recomputed.companionRows;
    audit.postAvgWpm = recomputed.avgWpm;
    audit.totalWords = recomputed.totalWords;
    if (audit.preAvgWpm && audit.postAvgWpm) {
        const double pre = *audit.preAvgWpm;
        const double post = *audit.postAvgWpm;
        audit.deltaAbs = std::abs(post - pre);
        if (pre != 0) audit.deltaPct = std::abs((post - pre) / pre) * 100.0;
    }
    bool blocked = false;
    if (audit.companionRowCount == 0) {
        blocked = audit.deltaAbs && *audit.deltaAbs > 0.0001;
    } else {
        blocked = (audit.deltaAbs && *audit.deltaAbs > 2.0) || (audit.deltaPct && *audit.deltaPct > 5.0);
    }
    audit.reviewStatus = blocked ? kBlocked : kAutoPassed;
    return audit;
}

void ReScoreEngine::applyRunDeltaGate(PartitionAudits& audits) {
    double words = 0, preSum = 0, postSum = 0;
    for (const auto& [partition, audit] : audits) {
        if (!audit.preAvgWpm || !audit.postAvgWpm || audit.totalWords <= 0) continue;
        const double weight = static_cast<double>(audit.totalWords);
        words += weight;
        preSum += *audit.preAvgWpm * weight;
        postSum += *audit.postAvgWpm * weight;
    }
    if (words < 1 || preSum == 0) return;
    const double meanPre = preSum / words;
    const double meanPost = postSum / words;
    const bool moved = std::abs(meanPost - meanPre) > 0.5 || std::abs((meanPost - meanPre) / meanPre) * 100.0 > 1.0;
    if (!moved) return;
    for (auto& [partition, audit] : audits) {
        if (audit.companionRowCount > 0) audit.reviewStatus = kBlocked;
    }
}

void ReScoreEngine::upsertRescoreAudit(Connection& db, const PartitionAudit& audit, std::int64_t repairVersion,
                                       std::int64_t nowMs) {
    re_score_canonical_queries::upsertAudit(db, {.repairVersion = repairVersion,
                                                 .date = audit.partition.date,
                                                 .inputSourceId = audit.partition.inputSourceId,
                                                 .preAvgWpm = audit.preAvgWpm,
                                                 .postAvgWpm = audit.postAvgWpm,
                                                 .deltaAbs = audit.deltaAbs,
                                                 .deltaPct = audit.deltaPct,
                                                 .totalWords = audit.totalWords,
                                                 .companionRowCount = audit.companionRowCount,
                                                 .reviewStatus = audit.reviewStatus,
                                                 .createdMs = nowMs});
}

void ReScoreEngine::applyCanonicalPartitions(Connection& db, const std::vector<DailyStatsPartition>& partitions,
                                             const PartitionStats& stats, const PartitionAudits& audits,
                                             std::int64_t repairVersion, std::int64_t nowMs,
                                             const std::function<bool(const std::string&)>& recountedSinceRead) {
    std::vector<DailyStatsPartition> ordered = partitions;
    std::sort(ordered.begin(), ordered.end(), DailyStatsPartition::applyOrder);
    std::vector<std::string> days;
    for (const auto& partition : ordered) {
        const auto found = stats.find(partition);
        if (found == stats.end()) continue;
        const auto audit = audits.find(partition);
        const bool recount = !recountedSinceRead || recountedSinceRead(partition.date);
        if (audit != audits.end() && audit->second.reviewStatus == kBlocked) {
            updateDailyStatsKeepingWpm(db, partition, found->second, recount);
        } else {
            replaceDailyStatsRow(db, partition, found->second, recount);
        }
        days.push_back(partition.date);
    }
    for (const auto& partition : ordered) {
        const auto audit = audits.find(partition);
        if (audit != audits.end()) upsertRescoreAudit(db, audit->second, repairVersion, nowMs);
    }
    if (!days.empty()) overview_projection_queries::reprojectOverviewDays(db, days);
}

std::vector<DailyStatsPartition> ReScoreEngine::loadPendingCanonicalPartitions(DatabaseManager& database,
                                                                               std::int64_t repairVersion,
                                                                               std::int64_t nowMs) {
    const auto state = database.scheduledRead(
        "re_score_canonical.load_pending_canonical_partitions",
        [&](Connection& db) { return readPendingCanonicalRescoreState(db, repairVersion); },
        DatabaseQueryIntent::batch);
    if (!state) return {};
    if (state->pendingPartitionsJSON && !trimmedSource(*state->pendingPartitionsJSON).empty()) {
        std::vector<DailyStatsPartition> partitions;
        try {
            partitions = parsePendingPartitionsJson(*state->pendingPartitionsJSON);
        } catch (const CanonicalRescoreError& error) {
            AppLog::error(AppLogEventID::reScoreEngineStage4RescoreInvalidPendingPartitionsJsonMarkingRequiresReview,
                          {}, error);
            database.withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) {
                    markRescoreRequiresReview(db, repairVersion, state->lockGeneration, state->lockOwner, nowMs);
                });
            });
            throw;
        }
        for (auto& partition : partitions) partition.inputSourceId = trimmedSource(partition.inputSourceId);
        return sortedForStorage(std::move(partitions));
    }
    if (state->activeInputSourceId && state->earliestAffectedDate) {
        return {{*state->earliestAffectedDate, trimmedSource(*state->activeInputSourceId)}};
    }
    return {};
}

// ---------------------------------------------------------------------------
// The run

bool ReScoreEngine::canonicalRescore(std::vector<DailyStatsPartition> partitions) {
    if (preferences().boolean(kKillSwitchKey)) {
        AppLog::info(AppLogEventID::reScoreEngineStage4RescoreDisabledByRuntimeKillSwitch);
        return true;
    }
    std::set<DailyStatsPartition> given;
    for (auto& partition : partitions) given.insert({partition.date, trimmedSource(partition.inputSourceId)});
    std::vector<DailyStatsPartition> owedNow;
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (canonicalRunning_) {
            queued = true;
            pendingCanonical_.insert(given.begin(), given.end());
            // The row lists what the running run still owes as well as the
            // queue, so a crash now forgets neither.
            owedNow.assign(canonicalOwed_.begin(), canonicalOwed_.end());
            owedNow.insert(owedNow.end(), pendingCanonical_.begin(), pendingCanonical_.end());
        } else {
            canonicalRunning_ = true;
        }
    }
    if (queued) {
        StateWrite write;
        write.state = "running_with_pending";
        write.earliestAffectedDate = earliestDate({given.begin(), given.end()});
        if (!owedNow.empty()) write.pendingPartitionsJSON = pendingPartitionsJson(owedNow);
        try {
            writeState(write);
        } catch (const std::exception& error) {
            // The partitions stay queued in memory.
            logCaughtError("re_score_canonical.queued_state_write", error);
        }
        return false;
    }
    try {
        std::set<DailyStatsPartition> run = std::move(given);
        for (;;) {
            queue_.sync([&] { runCanonicalRescore(run); });
            {
                std::lock_guard lock(mutex_);
                run = std::exchange(pendingCanonical_, {});
                if (run.empty()) {
                    canonicalRunning_ = false;
                    return false;
                }
            }
            // The finished run hands its lease back off the queue; the queued
            // run would otherwise find it still held and fail.
            awaitDetachedWork();
        }
    } catch (...) {  // a quit's Stopped as well: the run ends, and what ended it goes on
        std::lock_guard lock(mutex_);
        canonicalRunning_ = false;
        canonicalOwed_.clear();
        throw;
    }
}

void ReScoreEngine::writeState(const StateWrite& write) {
    deps_.database->withCountedPool(
        [&](DatabasePool& pool) { pool.write([&](Connection& db) { writeRescoreState(db, write, now()); }); });
}

void ReScoreEngine::runCanonicalRescore(const std::set<DailyStatsPartition>& given) {
    DatabaseManager& database = *deps_.database;
    const auto read = [&](auto&& body) {
        return database.scheduledRead("re_score_canonical.run_canonical_rescore", body, DatabaseQueryIntent::batch);
    };
    const auto writeBody = [&](auto&& body) {
        database.withCountedPool([&](DatabasePool& pool) { pool.write(body); });
    };
    read([](Connection& db) {
        requireStage2Complete(db);
        return 0;
    });
    const std::string owner = UUID::random().uuidString();
    RescoreLockLease lease;
    // The program runs once per database and its canonical runs one at a
    // time, so a lease found by its first run is one an earlier launch left
    // behind (killed, or quit before it let go): waiting a minute for it to go
    // stale would only put off what that launch still owes.
    writeBody([&](Connection& db) {
        lease = acquireRescoreLock(db, kCanonicalRescoreLockName, owner, now(), firstLeaseOfProcess_);
    });
    firstLeaseOfProcess_ = false;
    leaseBeatAt_ = std::chrono::steady_clock::now();
    const std::stop_token quit = quitToken();
    try {
        std::vector<DailyStatsPartition> partitions(given.begin(), given.end());
        if (partitions.empty()) partitions = read([](Connection& db) { return fetchPassivePartitions(db); });
        if (partitions.empty()) {
            StateWrite idle;
            idle.state = "idle";
            idle.guardLease = lease;
            writeState(idle);
            releaseRescoreLease(lease);
            return;
        }
        std::map<std::string, std::string> earliestBySource;
        for (const auto& partition : partitions) {
            auto& earliest = earliestBySource[partition.inputSourceId];
            if (earliest.empty() || partition.date < earliest) earliest = partition.date;
        }
        const auto expanded = read([&](Connection& db) { return expandCanonicalPartitions(db, earliestBySource); });
        {
            std::lock_guard lock(mutex_);
            canonicalOwed_ = {expanded.begin(), expanded.end()};
        }
        StateWrite running;
        running.state = "running";
        running.lockOwner = lease.owner;
        running.lockGeneration = lease.generation;
        running.guardLease = lease;
        running.earliestAffectedDate = earliestDate(expanded);
        if (!expanded.empty()) running.pendingPartitionsJSON = pendingPartitionsJson(expanded);
        writeState(running);
        AppLog::info(AppLogEventID::reScoreEngineStage4RescoreTriggerPartitions);

        const auto grouped = bySource(expanded);
        // Taken before the reads: a day a spelling repair recounts after it
        // is counted again at its write.
        MisspellingRecounts& recounts = deps_.database->misspellingRecounts();
        const std::uint64_t readMark = recounts.mark();
        const auto recountedSinceRead = [&](const std::string& day) { return recounts.recountedSince(day, readMark); };
        const auto stats = computeCanonicalStatsInSteps(grouped, lease);
        auto audits = buildCanonicalAuditsInSteps(stats, lease);
        applyRunDeltaGate(audits);
        const bool blocked = std::any_of(audits.begin(), audits.end(),
                                         [](const auto& entry) { return entry.second.reviewStatus == kBlocked; });
        // The state once the days of `source` before `applied` are, written
        // in the apply's own transaction: a day leaves the owed list exactly
        // when its rows commit.
        const auto afterApplied = [&](auto source, const std::vector<DailyStatsPartition>& days, std::size_t applied) {
            std::vector<DailyStatsPartition> rest(days.begin() + static_cast<std::ptrdiff_t>(applied), days.end());
            for (auto later = std::next(source); later != grouped.end(); ++later) {
                rest.insert(rest.end(), later->second.begin(), later->second.end());
            }
            std::lock_guard lock(mutex_);
            canonicalOwed_ = {rest.begin(), rest.end()};
            rest.insert(rest.end(), pendingCanonical_.begin(), pendingCanonical_.end());
            StateWrite write;
            write.guardLease = lease;
            const bool sourceDone = applied == days.size();
            if (sourceDone && std::next(source) == grouped.end()) {
                write.state = blocked ? kBlocked : "idle";
            } else {
                write.state = "draining_streak";
                write.lockOwner = lease.owner;
                write.lockGeneration = lease.generation;
                write.activeInputSourceId = sourceDone ? std::next(source)->first : source->first;
            }
            if (!rest.empty()) {
                write.earliestAffectedDate = earliestDate(rest);
                write.pendingPartitionsJSON = pendingPartitionsJson(rest);
            }
            return write;
        };

        for (auto source = grouped.begin(); source != grouped.end(); ++source) {
            if (quit.stop_requested()) throw Stopped{};
            // Everything still owed: this source, the later ones and the queue.
            std::vector<DailyStatsPartition> owed;
            for (auto later = source; later != grouped.end(); ++later) {
                owed.insert(owed.end(), later->second.begin(), later->second.end());
            }
            {
                std::lock_guard lock(mutex_);
                canonicalOwed_ = {owed.begin(), owed.end()};
                owed.insert(owed.end(), pendingCanonical_.begin(), pendingCanonical_.end());
            }
            StateWrite draining;
            draining.state = "draining_streak";
            draining.lockOwner = lease.owner;
            draining.lockGeneration = lease.generation;
            draining.guardLease = lease;
            draining.activeInputSourceId = source->first;
            draining.earliestAffectedDate = earliestDate(source->second);
            draining.pendingPartitionsJSON = pendingPartitionsJson(owed);
            writeState(draining);
            writeBody([&](Connection& db) { heartbeatRescoreLock(db, kCanonicalRescoreLockName, lease, now()); });
            leaseBeatAt_ = std::chrono::steady_clock::now();
            // The source's days in writes of about one step each, oldest
            // first: a run ended between two owes the later days, whose
            // streak the next run carries in from the days stored before.
            std::vector<DailyStatsPartition> days = source->second;
            std::sort(days.begin(), days.end(), DailyStatsPartition::applyOrder);
            for (std::size_t applied = 0; applied < days.size();) {
                if (quit.stop_requested()) throw Stopped{};
                std::size_t end = applied;
                writeBody([&](Connection& db) {
                    withVerifiedRescoreLease(db, kCanonicalRescoreLockName, lease, [&](Connection& inner) {
                        const auto deadline = std::chrono::steady_clock::now() + deps_.canonicalStep;
                        end = applied;
                        do {
                            applyCanonicalPartitions(inner, {days[end]}, stats, audits,
                                                     kCanonicalRescoreRepairVersion, now(), recountedSinceRead);
                            ++end;
                        } while (end < days.size() && std::chrono::steady_clock::now() < deadline);
                        heartbeatRescoreLock(inner, kCanonicalRescoreLockName, lease, now());
                        writeRescoreState(inner, afterApplied(source, days, end), now());
                    });
                });
                applied = end;
                leaseBeatAt_ = std::chrono::steady_clock::now();
                if (deps_.afterDaysApplied) deps_.afterDaysApplied(source->first);
            }
            if (deps_.afterSourceApplied) deps_.afterSourceApplied(source->first);
        }

        StateWrite final;
        final.state = blocked ? kBlocked : "idle";
        final.guardLease = lease;
        {
            std::lock_guard lock(mutex_);
            canonicalOwed_.clear();
            if (!pendingCanonical_.empty()) {
                final.pendingPartitionsJSON =
                    pendingPartitionsJson({pendingCanonical_.begin(), pendingCanonical_.end()});
            }
        }
        writeState(final);
        AppLog::info(AppLogEventID::reScoreEngineStage4RescoreCompleteState);
        releaseRescoreLease(lease);
    } catch (...) {  // a quit's Stopped as well, passed on
        // The state row keeps its last in-flight state for the next launch.
        releaseRescoreLease(lease);
        throw;
    }
}

ReScoreEngine::PartitionStats ReScoreEngine::computeCanonicalStatsInSteps(
    const std::map<std::string, std::vector<DailyStatsPartition>>& grouped, const RescoreLockLease& lease) {
    DatabaseManager& database = *deps_.database;
    const std::stop_token quit = quitToken();
    PartitionStats stats;
    for (const auto& [source, unordered] : grouped) {  // std::map: ascending, "" first
        if (unordered.empty()) continue;
        std::vector<DailyStatsPartition> partitions = unordered;
        std::sort(partitions.begin(), partitions.end(), DailyStatsPartition::applyOrder);
        std::optional<StreakCarry> carry;
        for (std::size_t next = 0; next < partitions.size();) {
            if (quit.stop_requested()) throw Stopped{};
            keepLeaseAlive(lease);
            auto step = database.scheduledRead(
                "re_score_canonical.compute_canonical_stats_in_steps",
                [&](Connection& db) {
                    StreakCarry carried = carry ? *carry : carriedStreaks(db, source, partitions.front().date);
                    PartitionStats computed;
                    const std::size_t end =
                        computeSourcePartitionStats(db, source, partitions, next, carried,
                                                    std::chrono::steady_clock::now() + deps_.canonicalStep, computed);
                    return std::make_tuple(end, carried, std::move(computed));
                },
                DatabaseQueryIntent::batch);
            next = std::get<0>(step);
            carry = std::get<1>(step);
            stats.merge(std::get<2>(step));
        }
    }
    return stats;
}

ReScoreEngine::PartitionAudits ReScoreEngine::buildCanonicalAuditsInSteps(const PartitionStats& stats,
                                                                         const RescoreLockLease& lease) {
    DatabaseManager& database = *deps_.database;
    const std::stop_token quit = quitToken();
    PartitionAudits audits;
    for (auto next = stats.begin(); next != stats.end();) {
        if (quit.stop_requested()) throw Stopped{};
        keepLeaseAlive(lease);
        auto step = database.scheduledRead(
            "re_score_canonical.build_canonical_audits_in_steps",
            [&](Connection& db) {
                const auto deadline = std::chrono::steady_clock::now() + deps_.canonicalStep;
                PartitionAudits built;
                auto at = next;
                do {
                    built.insert_or_assign(at->first, buildPartitionAudit(db, at->first, at->second));
                    ++at;
                } while (at != stats.end() && std::chrono::steady_clock::now() < deadline);
                return std::make_pair(at, std::move(built));
            },
            DatabaseQueryIntent::batch);
        next = step.first;
        audits.merge(step.second);
    }
    return audits;
}

void ReScoreEngine::keepLeaseAlive(const RescoreLockLease& lease) {
    // Well inside the minute after which another run may take the lease.
    constexpr auto kBeatInterval = std::chrono::seconds(10);
    if (std::chrono::steady_clock::now() - leaseBeatAt_ < kBeatInterval) return;
    deps_.database->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) { heartbeatRescoreLock(db, kCanonicalRescoreLockName, lease, now()); });
    });
    leaseBeatAt_ = std::chrono::steady_clock::now();
}

void ReScoreEngine::releaseRescoreLease(const RescoreLockLease& lease) {
    spawnDetachedWork([database = deps_.database, lease] {
        try {
            database->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) { deleteRescoreLock(db, kCanonicalRescoreLockName, lease); });
            });
        } catch (...) {  // the end of a detached task
            // A lease left behind goes stale after a minute; quitting leaves it so.
            if (!DatabaseManager::isQuitStop(std::current_exception())) {
                logCaughtError("re_score_canonical.release_lease");
            }
        }
    });
}

void ReScoreEngine::spawnDetachedWork(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextDetachedId_++;
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = finished->get_future().share();
    detachedWork_.emplace(id, TaskHandle<void>(future, {}));
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    TaskPool::shared().submit(TaskPriority::utility, [this, id, work = std::move(work), finished, alive] {
        work();
        if (auto engine = alive.lock(); engine && *engine) {
            std::lock_guard lock(mutex_);
            detachedWork_.erase(id);
        }
        finished->set_value();
    });
}

void ReScoreEngine::awaitDetachedWork() {
    std::vector<TaskHandle<void>> running;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, handle] : detachedWork_) running.push_back(handle);
    }
    for (const auto& handle : running) handle.wait();
}

std::size_t ReScoreEngine::detachedWorkCount() const {
    std::lock_guard lock(mutex_);
    return detachedWork_.size();
}

}  // namespace tarnwick
