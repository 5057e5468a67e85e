#pragma once

// The peak speed of a source's whole history, with its count of bursts, kept
// in the encrypted database with where the bursts stood: while none of the
// source's is stored after it and nothing is rewritten in place, a later read
// (a launch on another day) takes it from there, not from every burst.
#include <optional>
#include <string>

#include "models/queries/KeptDailyPeaks.hpp"
#include "models/queries/PeakWpmQueries.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_whole_history_peak {

inline constexpr const char* kKeyPrefix = "whole_history_peak_kept_v1_";

struct Record {
    kept_daily_peaks::Marks marks;
    peak_wpm_queries::PeakWPMSample sample;
};

std::string key(const std::string& inputSourceId);

// The source's peak over every burst: the kept one while it holds, else read
// from the bursts, and then `keep` receives the record to store (in a later
// write: the caller's read never waits for the writer).
peak_wpm_queries::PeakWPMSample read(Connection& db, const std::string& inputSourceId,
                                     std::optional<std::string>& keep);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

}  // namespace tarnwick::kept_whole_history_peak
