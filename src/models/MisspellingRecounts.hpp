#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace tarnwick {

// The past days whose misspelled words a spelling repair recounted, each
// with the order of its commit. A job that reads days long before it writes
// them takes a mark before its reads; at a day's write it counts the day's
// misspelled words again only when a recount of that day committed after
// the mark, since its own count may then be older than the flags. Noted only
// after the commit, so that a recount the reads could not see is never
// ordered before the mark. Thread-safe.
class MisspellingRecounts {
public:
    std::uint64_t mark() const {
        std::lock_guard lock(mutex_);
        return sequence_;
    }

    // After the commit of a write that recounted `days` (day keys).
    void noteCommitted(const std::set<std::string>& days) {
        if (days.empty()) return;
        std::lock_guard lock(mutex_);
        ++sequence_;
        for (const auto& day : days) last_[day] = sequence_;
    }

    bool recountedSince(const std::string& day, std::uint64_t mark) const {
        std::lock_guard lock(mutex_);
        const auto found = last_.find(day);
        return found != last_.end() && found->second > mark;
    }

private:
    mutable std::mutex mutex_;
    std::uint64_t sequence_ = 0;
    std::unordered_map<std::string, std::uint64_t> last_;  // day -> sequence of its last recount
};

}  // namespace tarnwick
