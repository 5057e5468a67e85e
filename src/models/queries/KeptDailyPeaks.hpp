#pragma once

// The daily peak speeds of a source's whole history, kept in the encrypted
// database with where the bursts stood: a later read takes them from there
// and reads only the days of the bursts stored since, not every burst of the
// history again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/OverviewSpanQueries.hpp"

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
    OverviewHistoryMarks history;
};

struct Record {
    Marks marks;
    Peaks peaks;
};

// The settings key of a source's record ("*" for every source).
std::string key(const std::optional<std::string>& inputSourceId, std::int64_t minSamples);
Marks marksOf(Connection& db);

// Whether a record kept at `kept` may still hold at `now`: the same revision
// and build, no id gone back, and the rows at its marks still those.
bool marksHold(Connection& db, const Marks& kept, const Marks& now);
// The first day of the source's bursts (every source's when none is given)
// stored after `kept`; none when there are none.
std::optional<std::string> firstDayStoredSince(Connection& db, const Marks& kept, const Marks& now,
                                               const std::optional<std::string>& inputSourceId);

// The whole history's peaks at `now`, from `record` with the days of the
// bursts stored after its marks read again (`readFrom(day)` gives the peaks of
// the days from `day` on); none when the record does not hold: another
// revision or build, ids gone back, or other rows at its marks.
// `firstDayRead` is the first day read again, none when nothing was.
std::optional<Peaks> grown(Connection& db, const Record& record, const Marks& now,
                           const std::optional<std::string>& inputSourceId,
                           const std::function<Peaks(const std::string&)>& readFrom,
                           std::optional<std::string>& firstDayRead);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

// The marks as fields of a record's object, for the other records kept with
// where the bursts stood; reading throws when one is missing.
void writeMarks(nlohmann::json& object, const Marks& marks);
Marks readMarks(const nlohmann::json& object);

}  // namespace tarnwick::kept_daily_peaks
