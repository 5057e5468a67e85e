#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "keyboard/MotorRoleChipPayload.hpp"

namespace tarnwick {

class MainThreadExecutor;

enum class LearningTrend { improving, holding, declining };

// How a key's daily accuracy moved over its recent days.
struct LearningSummary {
    int deltaPts = 0;  // newest minus oldest day, in whole points
    LearningTrend trend = LearningTrend::holding;
    bool operator==(const LearningSummary&) const = default;
};

// One day of a key: its day key ("yyyy-MM-dd") and accuracy in percent.
using LearningPoint = std::pair<std::string, double>;

// None below two points; otherwise the change from the oldest to the newest
// day (halves away from zero): 2 points or more improving, -2 or less declining.
std::optional<LearningSummary> makeLearningSummary(std::vector<LearningPoint> points);

// Loads what the key detail adds to the store's numbers for one selected key,
// off the main thread. Each load supersedes the previous one: a result that
// arrives after another key was selected, or after `cancel`, is dropped.
// Main thread only.
class KeyDetailLoader : public std::enable_shared_from_this<KeyDetailLoader> {
public:
    struct Dependencies {
        // The key's newest days on the input source (worker thread); may throw.
        std::function<std::vector<LearningPoint>(const std::string& keyText, const std::string& layoutID)>
            loadHistory;
        // The classified pairs and triples of one character (worker thread); may throw.
        std::function<std::vector<MotorRoleBigramRow>(const std::string& character, const std::string& layoutID)>
            loadMotorRoles;
        std::function<void(std::function<void()>)> runInBackground;  // none: the shared task pool
        std::function<double()> now;                                  // steady seconds; none: monotonic clock
        MainThreadExecutor* mainThread = nullptr;
    };
    using LearningHandler = std::function<void(std::optional<LearningSummary>)>;
    using ChipsHandler = std::function<void(MotorRoleChipPayload)>;

    static std::shared_ptr<KeyDetailLoader> create(Dependencies dependencies);

    // Starts the load of `keyText` on `layoutID`; an empty text loads nothing.
    // The trend and the chips load together; the trend is handed over first.
    void load(const std::string& keyText, const std::string& layoutID, LearningHandler onLearning,
              ChipsHandler onChips = {});
    void cancel();
    std::uint64_t requestToken() const { return requestToken_; }

    static constexpr int kHistoryDays = 30;

private:
    explicit KeyDetailLoader(Dependencies dependencies);

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    std::uint64_t requestToken_ = 0;
    std::shared_ptr<std::stop_source> current_;
};

}  // namespace tarnwick
