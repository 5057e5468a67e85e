#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/records/WordEvent.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::word_event_insert_queries {

// The insert of word events: the rules every stored word obeys, and what
// each insert keeps in step with it (the word's mastery counters, its
// scheduled transfer test).

// A scheduled transfer test of a word, as read from transfer_tests.
struct ScheduledWordTransferTest {
    std::int64_t id = 0;
    std::string target;
    std::string targetType;
    std::int64_t scheduledAtMs = 0;
    std::int64_t windowMs = 0;
    std::optional<std::string> drillSessionId;
    std::optional<double> preMastery;
    std::optional<double> inDrillMastery;
    std::int64_t preObservationCount = 0;
    std::string status;
};
// Resolves one scheduled test against a newly stored word, on the
// connection of the write that stores it.
using WordTransferTestResolver =
    std::function<void(const ScheduledWordTransferTest& test, std::int64_t eventTimestampMs,
                       const std::optional<std::string>& inputSourceId, Connection& connection)>;
// Installed by the insights layer; none resolves nothing.
void setWordTransferTestResolver(WordTransferTestResolver resolver);

// Completes the event's provenance, checks the insert rules, stores it and
// keeps the word's mastery counters and scheduled transfer test in step.
// Runs inside the caller's write; throws on a broken rule (result code 1)
// or any database error.
WordEvent insertWordEvent(WordEvent event, Connection& connection);
// In order; the first error stops the loop and is rethrown.
std::vector<WordEvent> insertWordEvents(const std::vector<WordEvent>& events, Connection& connection);
void fillWordEventProvenance(WordEvent& event);
void validateWordEventProvenance(const WordEvent& event);
void recordWordMasteryObservation(const WordEvent& event, Connection& connection);
std::optional<ScheduledWordTransferTest> fetchScheduledWordTransferTest(const std::string& word,
                                                                        Connection& connection);

}  // namespace tarnwick::word_event_insert_queries
