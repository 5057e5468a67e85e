#pragma once

#include <memory>

#include "app/TarnwickApp.hpp"

namespace tarnwick {

class DatabaseBackupManager;
class DatabaseManager;
class DrillTextsAfterSummaries;
class LearnerServices;
class MainThreadExecutor;
class OverviewServices;
class ReScoreEngine;

// The engine's steps of the start-up chain and of the shutdown (the hooks the
// window and capture do not fill): what a killed export or backup left, the
// history repairs, re-scores, sweeps and backfills on the task pool, the
// learner model's and the stage's jobs, the insight cards' launch evaluation,
// the saved sound pack, the drill texts' gate, and the stops at quit (insight
// cards and mastery first, the stage classification, the overview store, the
// re-score's detached writes). Every part outlives the application.
struct StartupJobParts {
    std::shared_ptr<DatabaseManager> database;
    std::shared_ptr<DatabaseBackupManager> backups;
    ReScoreEngine* reScoreEngine = nullptr;  // built
    LearnerServices* learner = nullptr;
    OverviewServices* overview = nullptr;  // its store is built later, or never
    // Opened once the history worker filled the drill word summaries.
    std::shared_ptr<DrillTextsAfterSummaries> drillTexts;
    MainThreadExecutor* mainThread = nullptr;
};

TarnwickApp::Hooks startupJobHooks(const StartupJobParts& parts);

}  // namespace tarnwick
