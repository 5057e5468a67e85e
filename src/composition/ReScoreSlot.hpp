#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/TaskPool.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class ReScoreEngine;

// The re-score engine, for the settings made before it: a new typing-language
// set re-scores the words of the last 48 hours through this slot, which the
// database's builder fills. Before that, and once the engine is released at
// quit, a re-score starts nothing.
class ReScoreSlot {
public:
    ReScoreSlot();
    ~ReScoreSlot();
    ReScoreSlot(const ReScoreSlot&) = delete;
    ReScoreSlot& operator=(const ReScoreSlot&) = delete;

    // Once, by the database's builder: `engine` is installed as the shared one too.
    ReScoreEngine& fill(std::unique_ptr<ReScoreEngine> engine);
    // At quit, once the start-up jobs that call it have ended with the pool:
    // the shared engine is uninstalled and the engine's queue ends.
    void release();

    // `ReScoreEngine::reScore`; an empty handle while there is no engine.
    TaskHandle<void> reScore(std::vector<LanguageCode> languages, std::int64_t version) const;

private:
    std::unique_ptr<ReScoreEngine> engine_;  // null before `fill` and after `release`
};

}  // namespace tarnwick
