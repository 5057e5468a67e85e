#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;

// The user's usual typing speed for the drill screens, read off the GUI
// thread: the character-weighted mean speed of every stored typing burst of
// an input source. Answers arrive on the main thread.
class DrillSpeedReads {
public:
    DrillSpeedReads(std::shared_ptr<DatabaseManager> database, MainThreadExecutor& mainThread);

    // The classic screen's average: none when there is none, when it is not a
    // positive finite number, or when the read failed (logged).
    void loadAverageWpm(const std::string& inputSourceId, std::function<void(std::optional<double>)> done);
    // The speed ladder's baseline: `fallback` wherever the average gives none.
    void loadSpeedLadderBaseline(const std::string& inputSourceId, double fallback, std::function<void(double)> done);

private:
    std::shared_ptr<DatabaseManager> database_;
    MainThreadExecutor& mainThread_;
};

}  // namespace tarnwick
