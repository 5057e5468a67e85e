#pragma once

#include <functional>
#include <vector>

#include "shared/Signal.hpp"

namespace tarnwick {

class InputSourceManager;
class LanguageDetectionEngine;
class NotificationCenter;

// What makes the language detection engine look again: a change of the
// typing languages (the settings' notice) or of the keyboard input source
// forgets its candidate languages; a locale change probes the installed
// spell-checker languages again, and the application's activation does so
// when the checker's list changed. The engine's work blocks on the spell
// checker, so it runs through `run`, never on the notifying thread.
class LanguageDetectionObservers {
public:
    using Runner = std::function<void(std::function<void()>)>;

    // The references are borrowed and must outlive the observers.
    LanguageDetectionObservers(LanguageDetectionEngine& engine, InputSourceManager& inputSources,
                               NotificationCenter& notifications, Runner run);
    LanguageDetectionObservers(const LanguageDetectionObservers&) = delete;
    LanguageDetectionObservers& operator=(const LanguageDetectionObservers&) = delete;

    // The desktop layer reports these two.
    void localeChanged();
    void applicationBecameActive();

private:
    LanguageDetectionEngine& engine_;
    Runner run_;
    std::vector<ScopedConnection> connections_;
};

}  // namespace tarnwick
