#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "models/db/DatabasePool.hpp"
#include "shared/AtomicFile.hpp"

namespace tarnwick::test {

inline const std::string kTestKeyText = "x'" + std::string(64, 'a') + "'";
inline const std::string kOtherKeyText = "x'" + std::string(64, 'b') + "'";

// The pool settings of the application, keyed with `keyText`.
inline DatabaseConfiguration keyedConfiguration(const std::string& keyText = kTestKeyText) {
    DatabaseConfiguration configuration;
    configuration.prepareDatabase = [keyText](Connection& connection) {
        connection.key(keyText);
        connection.execute("PRAGMA cipher_page_size = 4096");
    };
    return configuration;
}

inline bool fileContains(const std::filesystem::path& path, const std::string& needle) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    return readFile(path).find(needle) != std::string::npos;
}

// Values handed over from another thread, awaited with a generous timeout.
template <typename T>
class Inbox {
public:
    void push(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    // Waits until at least `count` values arrived; returns whether they did.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }
    template <typename Predicate>
    bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return predicate(values_); });
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

}  // namespace tarnwick::test
