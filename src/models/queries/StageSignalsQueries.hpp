#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/records/FocusSession.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The stage signals' reads over a window of the history: focus sessions,
// passive words, bursts and the pairs' flight sums. Each runs one statement
// inside the caller's read, prepared afresh, and throws the database's error
// unchanged.
namespace tarnwick::stage_signals_queries {

// The closed sessions ending by `asOfMs` that started from `windowStartMs` on
// with at least `minimumWords` words, newest end first.
void forEachClosedSessionInWindow(Connection& db, std::int64_t windowStartMs, std::int64_t asOfMs,
                                  std::int64_t minimumWords, const std::function<void(FocusSession&&)>& visit);

// The passive words of fromMs <= timestamp <= toMs, and of them those never corrected.
struct WordCounts {
    std::int64_t total = 0;
    std::int64_t uncorrected = 0;
};
// None where the sums give no row or a NULL (no word).
std::optional<WordCounts> passiveWordCounts(Connection& db, std::int64_t fromMs, std::int64_t toMs);

// A key pair's flight sums (of one source), each none where NULL.
struct FlightSums {
    std::optional<double> sum;
    std::optional<double> sumOfSquares;
    std::optional<double> count;
};
// The pairs' flight sums of the days `firstDay` to `lastDay` ("yyyy-MM-dd"),
// per pair and source, of the pairs with at least 5 flights.
std::vector<FlightSums> dailyPairFlightSums(Connection& db, const std::string& firstDay, const std::string& lastDay);
// The stored flight sums of the pairs with at least `minimumFlights` flights.
std::vector<FlightSums> pairFlightSums(Connection& db, std::int64_t minimumFlights);

// A pair's stored flight sum and count, each none where NULL.
struct PairFlight {
    std::optional<double> sumFlightMs;
    std::optional<double> flightCount;
};
// The pairs with at least `minimumFlights` flights.
void forEachPairFlight(Connection& db, std::int64_t minimumFlights,
                       const std::function<void(const PairFlight&)>& visit);

struct BurstSpeed {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double wpm = 0;
};
// The bursts of at least `minimumChars` characters with a speed, overlapping
// [spanStartMs, spanEndMs], by start.
std::vector<BurstSpeed> burstsOverlapping(Connection& db, std::int64_t spanStartMs, std::int64_t spanEndMs,
                                          std::int64_t minimumChars);

// The times of the first `limit` passive words of fromMs <= timestamp <= toMs, ascending.
std::vector<std::int64_t> passiveWordTimes(Connection& db, std::int64_t fromMs, std::int64_t toMs, int limit);

}  // namespace tarnwick::stage_signals_queries
