#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "models/records/DrillRecords.hpp"
#include "results/ResultsHistory.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;

// The database work of the results screen, off the GUI thread: the drill
// type's recent sessions, and the verdict-copy stamps (settings rows under
// "drillcopy."), read once and written through on the writer. Answers arrive
// on the main thread.
class ResultsScreenReads {
public:
    ResultsScreenReads(std::shared_ptr<DatabaseManager> database, MainThreadExecutor& mainThread);

    // `done` gets none when the read failed.
    void loadRecentSessions(const std::string& drillType, int limit,
                            std::function<void(std::optional<std::vector<DrillSession>>)> done);
    // The fastest gauntlet run over `targets`; none when there is none or the read failed.
    void loadGauntletPersonalBest(const std::string& targets, std::function<void(std::optional<std::int64_t>)> done);
    // The plan's next target after a stored standard drill, its everyday
    // accuracy and the side findings of the drill's newest stored session.
    // Each part that fails to read stays empty; `done` always runs.
    void loadNextPlannedTarget(const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                               std::function<void(TrainingResultsFigures::NextPlannedTarget)> done);
    // The drilled target's first and latest daily accuracy this week; none for
    // drill kinds without a history, too few days, or a failed read.
    void loadWeeklyDelta(const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                         std::function<void(std::optional<TargetAccuracyMeasures::WeeklyDelta>)> done);
    // The words of the drill session stored at `sessionTimestampMs`; none when the read failed.
    void loadDrillSessionWords(std::int64_t sessionTimestampMs,
                               std::function<void(std::optional<std::vector<DrillWordAttempt>>)> done);
    // The weakness diagnosis of the input source, ranked, read after the drill
    // was stored; none when it could not be made.
    void loadNextDrillCandidates(const std::string& inputSourceId,
                                 std::function<void(std::optional<std::vector<DrillDiagnosis>>)> done);
    // First and current accuracy of single keys and of words; a list asked
    // for whose read fails comes back empty, an empty list as none.
    void loadTargetProgress(const std::vector<std::string>& keys, const std::vector<std::string>& words,
                            std::function<void(std::optional<ResultsHistory::ProgressMap>,
                                               std::optional<ResultsHistory::ProgressMap>)>
                                done);
    // Every stored stamp, keyed by its full key; a failed read gives none.
    void loadCopyStamps(std::function<void(std::map<std::string, std::int64_t>)> done);
    void storeCopyStamp(const std::string& key, std::int64_t stampMs);

private:
    std::shared_ptr<DatabaseManager> database_;
    MainThreadExecutor& mainThread_;
};

}  // namespace tarnwick
