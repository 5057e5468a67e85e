#include "models/db/ColumnChangeCounter.hpp"

#include <utility>

namespace tarnwick {

ColumnChangeCounter::ColumnChangeCounter(TableSet tables, TableSet readColumns, TableSet softColumns, OnChange onChange)
    : tables_(std::move(tables)),
      readColumns_(std::move(readColumns)),
      softColumns_(std::move(softColumns)),
      onChange_(std::move(onChange)) {}

std::optional<ChangeCounts> ColumnChangeCounter::counts() const {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::nullopt;
    return counts_;
}

ColumnChangeCounter::Touch ColumnChangeCounter::touches(const TableSet& tables) const {
    if (tables.contains("sqlite_master")) return Touch::firm;
    Touch touch = Touch::none;
    // Rows added to one table and a soft column set in another: not a growth alone.
    const auto join = [&](Touch also) {
        if (touch == Touch::none || touch == also) return also;
        return Touch::firm;
    };
    for (const auto& table : tables_) {
        if (!tables.contains(table)) continue;
        if (tables.contains(rowsRemovedMark(table))) return Touch::firm;
        const bool rowsAdded = tables.contains(rowsChangedMark(table));
        const std::string prefix = updatedColumnMark(table, "");
        bool updatedColumns = false;
        bool setReadColumn = false;
        for (auto it = tables.lower_bound(prefix); it != tables.end() && it->starts_with(prefix); ++it) {
            updatedColumns = true;
            if (!readColumns_.contains(*it)) continue;
            if (!softColumns_.contains(*it)) return Touch::firm;
            setReadColumn = true;
        }
        if (rowsAdded) {
            // New rows beside a soft column set: the set may fall on the rows read.
            if (setReadColumn) return Touch::firm;
            touch = join(Touch::added);
            continue;
        }
        // A change of the table that names neither rows nor columns is taken as any change.
        if (!updatedColumns) return Touch::firm;
        if (setReadColumn) touch = join(Touch::soft);
    }
    return touch;
}

void ColumnChangeCounter::databaseDidCommit(const TableSet& tables) {
    const Touch touch = touches(tables);
    if (touch == Touch::none) return;
    const bool firm = touch == Touch::firm || touch == Touch::added;
    {
        std::lock_guard lock(mutex_);
        ++counts_.all;
        if (firm) ++counts_.firm;
        if (touch == Touch::added) ++counts_.added;
    }
    if (firm && onChange_) onChange_(touch == Touch::added);
}

void ColumnChangeCounter::databaseWillStopObservations() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    if (onChange_) onChange_(false);
}

namespace {

ChangeCounts inEpoch(std::uint64_t epoch, const ChangeCounts& counts) {
    const auto tagged = [epoch](std::uint64_t count) { return (epoch << ChangeCounts::kEpochShift) | count; };
    return {tagged(counts.all), tagged(counts.firm), tagged(counts.added)};
}

}  // namespace

ReadChangeWatch::ReadChangeWatch(std::vector<std::string> statements, TableSet tables, TableSet softColumns,
                                 ColumnChangeCounter::OnChange onChange)
    : statements_(std::move(statements)),
      tables_(std::move(tables)),
      softColumns_(std::move(softColumns)),
      onChange_(std::move(onChange)) {}

std::optional<ChangeCounts> ReadChangeWatch::countsBefore(DatabasePool& pool) {
    if (auto counts = current(pool)) return counts;
    // The statements' columns, read before the watch starts: a commit after it is counted.
    return startWatching(pool, pool.read([this](Connection& db) { return statementColumns(db); }));
}

std::optional<ChangeCounts> ReadChangeWatch::countsBeforeIn(DatabasePool& pool, Connection& db) {
    if (auto counts = current(pool)) return counts;
    startWatching(pool, statementColumns(db));
    return std::nullopt;
}

TableSet ReadChangeWatch::statementColumns(Connection& db) const {
    TableSet read;
    for (const auto& sql : statements_) read.merge(db.readColumns(sql));
    return read;
}

std::optional<ChangeCounts> ReadChangeWatch::startWatching(DatabasePool& pool, TableSet columns) {
    auto counter = std::make_shared<ColumnChangeCounter>(tables_, std::move(columns), softColumns_, onChange_);
    std::optional<ChangeCounts> counts;
    {
        std::lock_guard lock(mutex_);
        poolSerial_ = pool.serial();
        counter_.reset();
        ++epoch_;
        if (pool.addTransactionObserver(counter)) {
            counter_ = counter;
            counts = inEpoch(epoch_, counter_->counts().value_or(ChangeCounts{}));
        }
    }
    if (onChange_) onChange_(false);
    return counts;
}

std::optional<ChangeCounts> ReadChangeWatch::current(const DatabasePool& pool) const {
    std::lock_guard lock(mutex_);
    if (poolSerial_ != pool.serial() || !counter_) return std::nullopt;
    const auto counts = counter_->counts();
    if (!counts) return std::nullopt;
    return inEpoch(epoch_, *counts);
}

}  // namespace tarnwick
