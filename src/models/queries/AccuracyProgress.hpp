#pragma once

namespace tarnwick::diagnosis_history_queries {

// A key's or word's first and current accuracy, as the diagnosis and accuracy
// history reads them (`DiagnosisHistoryQueries.hpp`); apart, for declarations
// that name it without the rest of that area.
struct AccuracyProgress {
    double first = 0;
    double current = 0;
    bool operator==(const AccuracyProgress&) const = default;
};

}  // namespace tarnwick::diagnosis_history_queries
