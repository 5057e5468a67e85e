#include "models/db/ImageIntegrityCheck.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "models/db/Connection.hpp"
#include "models/db/SealedScratchFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSound = "ok";
// A table with fewer explicit indexes is checked whole: one pass over its
// rows costs less than repeating it per index.
constexpr std::int64_t kSplitIndexCount = 3;
// The quick check visits each page once: a larger cache would not be read again.
constexpr int kQuickCheckCacheKiB = 2 * 1024;

// One `integrity_check` of `table`; with `index`, on a view whose schema
// lists that one of the table's explicit indexes and not the `hidden` others.
struct Task {
    std::string table;
    std::optional<std::string> index;
    std::vector<std::string> hidden;
};

// Nothing in the image may run code of its own or write the schema.
void distrust(Connection& connection) {
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

std::unique_ptr<Connection> openImage(const fs::path& image, int cacheKiB) {
    auto connection = std::make_unique<Connection>(SealedScratchFile::uri(image, true), Connection::OpenMode::readOnly);
    distrust(*connection);
    connection->execute("PRAGMA cache_size = " + std::to_string(-cacheKiB));
    return connection;
}

// A view of the image whose schema leaves out `task.hidden`. The rows go in
// a transaction that is rolled back when the check is done; the view refuses
// any write that could reach the file, and its journal stays in memory.
std::unique_ptr<Connection> openTrimmedView(const fs::path& image, const Task& task, int cacheKiB) {
    auto view = std::make_unique<Connection>(SealedScratchFile::viewUri(image), Connection::OpenMode::readWrite);
    sqlite3_db_config(view->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    view->execute("PRAGMA cache_size = " + std::to_string(-cacheKiB));
    view->execute("PRAGMA journal_mode = MEMORY");
    view->execute("PRAGMA cache_spill = OFF");
    view->execute("BEGIN");
    // The schema is written here by our own statements only; the image's
    // own SQL is distrusted again before the check reads anything.
    sqlite3_db_config(view->handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    view->execute("PRAGMA writable_schema = ON");
    for (const auto& index : task.hidden) {
        view->run("DELETE FROM sqlite_master WHERE type = 'index' AND name = ? AND tbl_name = ?", index, task.table);
    }
    view->execute("PRAGMA writable_schema = RESET");
    distrust(*view);
    return view;
}

std::string checkTable(Connection& connection, const std::string& table) {
    auto statement = connection.prepare("SELECT * FROM pragma_integrity_check(?)");
    statement.bindAll(table);
    return statement.step() ? statement.column<std::string>(0) : std::string("no result");
}

// Every table once, but a table of many indexes once per explicit index.
// The tables with the most indexes come first, and among a split table's
// indexes the unique and the wide ones: the longest checks start first.
std::vector<Task> planTasks(Connection& image) {
    std::vector<std::pair<std::string, std::int64_t>> tables;
    {
        auto statement = image.prepare(
            "SELECT m.name, (SELECT count(*) FROM pragma_index_list(m.name) AS l WHERE l.origin = 'c') AS explicit "
            "FROM sqlite_master AS m WHERE m.type = 'table' ORDER BY explicit DESC, m.name");
        while (statement.step()) {
            tables.emplace_back(statement.column<std::string>(0), statement.column<std::int64_t>(1));
        }
    }
    std::vector<Task> tasks;
    for (const auto& [table, explicitIndexes] : tables) {
        if (explicitIndexes < kSplitIndexCount) {
            tasks.push_back({table, std::nullopt, {}});
            continue;
        }
        auto statement = image.prepare(
            "SELECT l.name FROM pragma_index_list(?) AS l WHERE l.origin = 'c' "
            "ORDER BY l.\"unique\" DESC, (SELECT count(*) FROM pragma_index_info(l.name)) DESC, l.name");
        statement.bindAll(table);
        std::vector<std::string> indexes;
        while (statement.step()) indexes.push_back(statement.column<std::string>(0));
        for (const auto& index : indexes) {
            Task task{table, index, {}};
            for (const auto& other : indexes) {
                if (other != index) task.hidden.push_back(other);
            }
            tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

bool isDamage(const DatabaseError& error) {
    return error.resultCode() == SQLITE_CORRUPT || error.resultCode() == SQLITE_NOTADB;
}

// The workers' shared state: the next task, the first problem or error, and
// the open connections to interrupt once either is known.
class ParallelCheck {
public:
    ParallelCheck(const fs::path& image, const ImageIntegrityCheck::Options& options, std::vector<Task> tasks)
        : image_(image), options_(options), tasks_(std::move(tasks)) {}

    std::string run(std::unique_ptr<Connection> quick) {
        std::vector<std::jthread> threads;
        threads.emplace_back([&] { guarded([&] { checkQuickly(*quick); }); });
        const int workers = std::max(1, std::min<int>(options_.workers, static_cast<int>(tasks_.size())));
        for (int i = 0; i < workers; ++i) threads.emplace_back([&] { guarded([&] { work(); }); });
        threads.clear();  // joins
        quick.reset();
        if (problem_) return *problem_;
        if (error_) std::rethrow_exception(error_);
        return kSound;
    }

private:
    // Keeps a connection interruptible while it is open.
    class Registration {
    public:
        Registration(ParallelCheck& check, Connection& connection) : check_(check), db_(connection.handle()) {
            std::lock_guard lock(check_.mutex_);
            check_.open_.push_back(db_);
            if (check_.stopping_) sqlite3_interrupt(db_);
        }
        ~Registration() {
            std::lock_guard lock(check_.mutex_);
            check_.open_.erase(std::find(check_.open_.begin(), check_.open_.end(), db_));
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        ParallelCheck& check_;
        sqlite3* db_;
    };

    void checkQuickly(Connection& connection) {
        const Registration registration(*this, connection);
        auto statement = connection.prepare("PRAGMA quick_check");
        report(statement.step() ? statement.column<std::string>(0) : std::string("no result"));
    }

    void work() {
        std::unique_ptr<Connection> whole;  // for the tables checked whole, kept between them
        std::optional<Registration> wholeRegistration;
        for (std::size_t next = next_++; next < tasks_.size() && !stopped(); next = next_++) {
            const Task& task = tasks_[next];
            if (task.index) {
                const auto view = openTrimmedView(image_, task, options_.cacheKiB);
                const Registration registration(*this, *view);
                const std::string verdict = checkTable(*view, task.table);
                view->execute("ROLLBACK");
                report(verdict);
            } else {
                if (!whole) {
                    whole = openImage(image_, options_.cacheKiB);
                    wholeRegistration.emplace(*this, *whole);
                }
                report(checkTable(*whole, task.table));
            }
        }
    }

    template <typename F>
    void guarded(F&& body) {
        try {
            body();
        } catch (...) {
            std::lock_guard lock(mutex_);
            // Once a verdict or an error is in, the others were interrupted.
            if (!stopping_) error_ = std::current_exception();
            stopLocked();
        }
    }

    void report(const std::string& verdict) {
        if (verdict == kSound) return;
        std::lock_guard lock(mutex_);
        if (!stopping_) problem_ = verdict;
        stopLocked();
    }

    void stopLocked() {
        stopping_ = true;
        for (sqlite3* db : open_) sqlite3_interrupt(db);
    }

    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    const fs::path& image_;
    const ImageIntegrityCheck::Options options_;
    const std::vector<Task> tasks_;
    std::atomic<std::size_t> next_ = 0;

    std::mutex mutex_;
    bool stopping_ = false;                // a problem or an error is in
    std::optional<std::string> problem_;   // the first verdict other than "ok"
    std::exception_ptr error_;             // the first error, when it came before any problem
    std::vector<sqlite3*> open_;           // the connections in use
};

}  // namespace

ImageIntegrityCheck::Options ImageIntegrityCheck::defaultOptions() {
    Options options;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    options.workers = std::clamp(cores - 2, 1, 4);
    return options;
}

std::string ImageIntegrityCheck::run(const fs::path& image, const Options& options) {
    try {
        auto quick = openImage(image, kQuickCheckCacheKiB);
        auto tasks = planTasks(*quick);
        return ParallelCheck(image, options, std::move(tasks)).run(std::move(quick));
    } catch (const DatabaseError& error) {
        if (isDamage(error)) throw;
        AppLog::error(AppLog::EventID::imageIntegrityCheckFellBackToOneConnection, {}, error);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::imageIntegrityCheckFellBackToOneConnection, {}, error);
    }
    return runSingle(image, options.cacheKiB);
}

std::string ImageIntegrityCheck::runSingle(const fs::path& image, int cacheKiB) {
    const auto connection = openImage(image, cacheKiB);
    return connection->fetchOne<std::string>("PRAGMA integrity_check").value_or("no result");
}

}  // namespace tarnwick
