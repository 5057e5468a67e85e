#pragma once

// The daily peak speeds of a source's whole history, kept in the encrypted
// database with where the bursts stood: a later read takes them from there
// and reads only the days of the bursts stored since, not every burst of the
// history again.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_daily_peaks {

inline constexpr const char* kKeyPrefix = "daily_peaks_kept_v1_";

using Peaks = std::vector<std::pair<std::string, double>>;  // day key, peak; in day order

// Where the bursts stand: bursts are only ever added (ids grow) or all
// deleted with the statistics, which raises the revision.
struct Marks {
    std::string revision;  // the in-place revision and the build
    std::int64_t lastBurstId = 0;
    std::int64_t lastBurstStartMs = 0;
    bool operator==(const Marks&) const = default;
};

struct Record {
    Marks marks;
    Peaks peaks;
};

// The settings key of a source's record ("*" for every source).
std::string key(const std::optional<std::string>& inputSourceId, std::int64_t minSamples);
Marks marksOf(Connection& db);

// The whole history's peaks at `now`, from `record` with the days of the
// bursts stored after its marks read again (`readFrom(day)` gives the peaks of
// the days from `day` on); none when the record does not hold: another
// revision or build, a clock of ids gone back, or another burst at its mark.
// `firstDayRead` is the first day read again, none when nothing was.
template <typename ReadFrom>
std::optional<Peaks> grown(Connection& db, const Record& record, const Marks& now,
                           const std::optional<std::string>& inputSourceId, ReadFrom&& readFrom,
                           std::optional<std::string>& firstDayRead);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

// Helpers of `grown`.
bool marksHold(Connection& db, const Marks& kept, const Marks& now);
std::optional<std::string> firstDayAfter(Connection& db, std::int64_t burstId,
                                         const std::optional<std::string>& inputSourceId);

template <typename ReadFrom>
std::optional<Peaks> grown(Connection& db, const Record& record, const Marks& now,
                           const std::optional<std::string>& inputSourceId, ReadFrom&& readFrom,
                           std::optional<std::string>& firstDayRead) {
    firstDayRead.reset();
    if (!marksHold(db, record.marks, now)) return std::nullopt;
    if (record.marks.lastBurstId == now.lastBurstId) return record.peaks;
    const auto from = firstDayAfter(db, record.marks.lastBurstId, inputSourceId);
    if (!from) return record.peaks;  // bursts of other sources only
    // A day's peak is of its own bursts alone: the days before `from` are as kept.
    Peaks peaks;
    for (const auto& day : record.peaks) {
        if (day.first < *from) peaks.push_back(day);
    }
    auto read = readFrom(*from);
    peaks.insert(peaks.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    firstDayRead = from;
    return peaks;
}

}  // namespace tarnwick::kept_daily_peaks
