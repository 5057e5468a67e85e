#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

// The user's typing languages, in their order, with the version that is raised
// at each change of them (cached spelling verdicts are stamped with it).
class TypingLanguageSource {
public:
    struct Snapshot {
        std::vector<LanguageCode> languages;
        std::int64_t version = 0;
    };
    virtual ~TypingLanguageSource() = default;
    // Read together, so a verdict is never stamped with another list's version.
    virtual Snapshot typingLanguages() const = 0;
};

// Typing languages held in memory: tests, and the engine before the settings
// store is wired to it.
class InMemoryTypingLanguages final : public TypingLanguageSource {
public:
    explicit InMemoryTypingLanguages(std::vector<LanguageCode> languages = {}) : snapshot_{std::move(languages), 0} {}

    Snapshot typingLanguages() const override {
        std::lock_guard lock(mutex_);
        return snapshot_;
    }
    // Stores the list and raises the version; returns the new version.
    std::int64_t set(std::vector<LanguageCode> languages) {
        std::lock_guard lock(mutex_);
        snapshot_.languages = std::move(languages);
        return ++snapshot_.version;
    }

private:
    mutable std::mutex mutex_;
    Snapshot snapshot_;
};

}  // namespace tarnwick
