#pragma once

#include <string_view>

namespace tarnwick {

// Why a scheduled read is made: selects its read queue and time budget.
enum class DatabaseQueryIntent { foreground, background, batch };

constexpr std::string_view rawValue(DatabaseQueryIntent intent) {
    switch (intent) {
        case DatabaseQueryIntent::foreground:
            return "foreground";
        case DatabaseQueryIntent::background:
            return "background";
        case DatabaseQueryIntent::batch:
            return "batch";
    }
    return "background";
}

// The time budget of a read: only compared with its duration, for reporting.
constexpr double budgetMs(DatabaseQueryIntent intent) {
    switch (intent) {
        case DatabaseQueryIntent::foreground:
            return 120.0;
        case DatabaseQueryIntent::background:
            return 350.0;
        case DatabaseQueryIntent::batch:
            return 700.0;
    }
    return 350.0;
}

// The intent of reads that name none: `background`, unless a
// `ScopedDatabaseQueryIntent` on this thread says otherwise. Work handed to
// another thread carries its intent along explicitly.
DatabaseQueryIntent currentDatabaseQueryIntent();

class ScopedDatabaseQueryIntent {
public:
    explicit ScopedDatabaseQueryIntent(DatabaseQueryIntent intent);
    ~ScopedDatabaseQueryIntent();
    ScopedDatabaseQueryIntent(const ScopedDatabaseQueryIntent&) = delete;
    ScopedDatabaseQueryIntent& operator=(const ScopedDatabaseQueryIntent&) = delete;

private:
    DatabaseQueryIntent previous_;
};

// Marks the reads this thread makes while it lives as a one-time fill's over
// the history: on the utility lane they wait behind every other background
// and batch read, so that a tab's read waits for one fill read at most.
class ScopedHistoryFillReads {
public:
    ScopedHistoryFillReads();
    ~ScopedHistoryFillReads();
    ScopedHistoryFillReads(const ScopedHistoryFillReads&) = delete;
    ScopedHistoryFillReads& operator=(const ScopedHistoryFillReads&) = delete;

private:
    bool previous_;
};

// True inside a `ScopedHistoryFillReads` on this thread.
bool readsForHistoryFill();

}  // namespace tarnwick
