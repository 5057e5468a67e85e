#pragma once

#include <optional>

#include "drills/DrillType.hpp"
#include "insight_cards/InsightCandidate.hpp"
#include "learner/UserTypingModel.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

class DatabaseManager;

// What the detectors read of a finished drill.
struct FinishedDrill {
    double accuracyPct = 0;
    double wpm = 0;
    DrillType drillType = DrillType::keyFocus;
    std::optional<int> wordsCompleted;
    int totalWordCount = 0;
    int hourOfDay = 0;  // local hour the drill ran in
};

// Accuracy and speed moved apart by more than two points each against the
// previous stored drill. Sees nothing without a running database.
std::optional<InsightCandidate> detectTradeOff(const UserTypingModel& model, const FinishedDrill& drill,
                                               DatabaseManager* database);

// An error-free drill of at least five words, with the run of clean sessions.
std::optional<InsightCandidate> detectZeroError(const UserTypingModel& model, const FinishedDrill& drill,
                                                DatabaseManager* database);

// This hour of day is clearly slower ("fatigue") or faster ("peak") than the
// user's drills of the last 30 days on average.
std::optional<InsightCandidate> detectEnergyCurve(const UserTypingModel& model, const FinishedDrill& drill,
                                                  DatabaseManager* database);

// The drill is at least 15 % slower than today's fastest drill.
std::optional<InsightCandidate> detectFatigue(const UserTypingModel& model, const FinishedDrill& drill,
                                              DatabaseManager* database, std::optional<Stage> stage = std::nullopt);

// A new speed record, or a result within 5 % of the speed or accuracy record.
std::optional<InsightCandidate> detectPBProximity(const UserTypingModel& model, const FinishedDrill& drill,
                                                  DatabaseManager* database);

}  // namespace tarnwick
