#include "models/db/ColumnChangeCounter.hpp"

#include <utility>

namespace tarnwick {

ColumnChangeCounter::ColumnChangeCounter(TableSet tables, TableSet readColumns, std::function<void()> onChange)
    : tables_(std::move(tables)), readColumns_(std::move(readColumns)), onChange_(std::move(onChange)) {}

std::optional<std::uint64_t> ColumnChangeCounter::count() const {
    // The count is read before the flag: a stop between the two reads leaves none.
    const std::uint64_t value = count_.load();
    if (stopped_.load()) return std::nullopt;
    return value;
}

bool ColumnChangeCounter::touches(const TableSet& tables) const {
    if (tables.contains("sqlite_master")) return true;
    for (const auto& table : tables_) {
        if (!tables.contains(table)) continue;
        if (tables.contains(rowsChangedMark(table))) return true;
        const std::string prefix = updatedColumnMark(table, "");
        bool updatedColumns = false;
        for (auto it = tables.lower_bound(prefix); it != tables.end() && it->starts_with(prefix); ++it) {
            updatedColumns = true;
            if (readColumns_.contains(*it)) return true;
        }
        // A change of the table that names neither rows nor columns is taken as any change.
        if (!updatedColumns) return true;
    }
    return false;
}

void ColumnChangeCounter::databaseDidCommit(const TableSet& tables) {
    if (!touches(tables)) return;
    ++count_;
    if (onChange_) onChange_();
}

void ColumnChangeCounter::databaseWillStopObservations() {
    stopped_ = true;
    ++count_;
    if (onChange_) onChange_();
}

namespace {
constexpr int kEpochShift = 40;
}

ReadChangeWatch::ReadChangeWatch(std::vector<std::string> statements, TableSet tables, std::function<void()> onChange)
    : statements_(std::move(statements)), tables_(std::move(tables)), onChange_(std::move(onChange)) {}

std::optional<std::uint64_t> ReadChangeWatch::countBefore(DatabasePool& pool) {
    {
        std::lock_guard lock(mutex_);
        if (poolSerial_ == pool.serial() && counter_) {
            if (const auto count = counter_->count()) return (epoch_ << kEpochShift) | *count;
        }
    }
    // The statements' columns, read before the watch starts: a commit after it is counted.
    TableSet columns = pool.read([this](Connection& db) {
        TableSet read;
        for (const auto& sql : statements_) read.merge(db.readColumns(sql));
        return read;
    });
    auto counter = std::make_shared<ColumnChangeCounter>(tables_, std::move(columns), onChange_);
    std::optional<std::uint64_t> count;
    {
        std::lock_guard lock(mutex_);
        poolSerial_ = pool.serial();
        counter_.reset();
        ++epoch_;
        if (pool.addTransactionObserver(counter)) {
            counter_ = counter;
            count = (epoch_ << kEpochShift) | counter_->count().value_or(0);
        }
    }
    if (onChange_) onChange_();
    return count;
}

bool ReadChangeWatch::isCurrent(const DatabasePool& pool, std::uint64_t count) const {
    std::lock_guard lock(mutex_);
    if (poolSerial_ != pool.serial() || !counter_) return false;
    const auto current = counter_->count();
    return current && ((epoch_ << kEpochShift) | *current) == count;
}

}  // namespace tarnwick
