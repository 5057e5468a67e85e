#include "keyboard/KeyDetailLoader.hpp"

#include <algorithm>
#include <cmath>

#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

std::optional<LearningSummary> makeLearningSummary(std::vector<LearningPoint> points) {
    if (points.size() < 2) return std::nullopt;
    std::stable_sort(points.begin(), points.end(),
                     [](const LearningPoint& a, const LearningPoint& b) { return a.first < b.first; });
    const double change = points.back().second - points.front().second;
    if (!std::isfinite(change)) return std::nullopt;
    const double rounded = std::clamp(std::round(change), -1000.0, 1000.0);  // std::round: halves away from zero
    LearningSummary summary;
    summary.deltaPts = static_cast<int>(rounded);
    summary.trend = summary.deltaPts >= 2    ? LearningTrend::improving
                    : summary.deltaPts <= -2 ? LearningTrend::declining
                                             : LearningTrend::holding;
    return summary;
}

std::shared_ptr<KeyDetailLoader> KeyDetailLoader::create(Dependencies dependencies) {
    return std::shared_ptr<KeyDetailLoader>(new KeyDetailLoader(std::move(dependencies)));
}

KeyDetailLoader::KeyDetailLoader(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.runInBackground) {
        dependencies_.runInBackground = [](std::function<void()> job) {
            TaskPool::shared().submit(TaskPriority::userInitiated, std::move(job));
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return MonotonicClock::nowSeconds(); };
    if (!dependencies_.loadHistory) {
        dependencies_.loadHistory = [](const std::string&, const std::string&) { return std::vector<LearningPoint>{}; };
    }
}

void KeyDetailLoader::cancel() {
    if (current_) current_->request_stop();
    current_.reset();
}

void KeyDetailLoader::load(const std::string& keyText, const std::string& layoutID, LearningHandler onLearning,
                           ChipsHandler onChips) {
    cancel();
    const std::uint64_t token = ++requestToken_;  // wraps at the top of the range
    if (keyText.empty()) return;
    auto stop = std::make_shared<std::stop_source>();
    current_ = stop;
    const double startedAt = dependencies_.now();
    // Main thread only: chips that arrive first wait for the trend.
    struct Progress {
        bool learningApplied = false;
        std::optional<MotorRoleChipPayload> pendingChips;
    };
    auto progress = std::make_shared<Progress>();
    auto applyChips = [weak = weak_from_this(), startedAt, onChips = std::move(onChips)](MotorRoleChipPayload chips) {
        auto self = weak.lock();
        if (!self) return;
        PerformanceTelemetry::recordSample("keyboard_detail.patterns_ms", (self->dependencies_.now() - startedAt) * 1000,
                                           {});
        if (onChips) onChips(std::move(chips));
    };
    const auto current = [weak = weak_from_this(), token, stop] {
        auto self = weak.lock();
        return self && !stop->stop_requested() && self->requestToken_ == token;
    };

    dependencies_.runInBackground([loader = dependencies_.loadHistory, keyText, layoutID, stop, startedAt, current,
                                   progress, applyChips, onLearning = std::move(onLearning), weak = weak_from_this(),
                                   &main = mainThread_]() mutable {
        if (stop->stop_requested()) return;
        std::optional<LearningSummary> summary;
        try {
            summary = makeLearningSummary(loader(keyText, layoutID));
        } catch (...) {
            logCaughtError("key_detail_loader.learning_history");
            summary.reset();  // a failed read only means no summary
        }
        main.post([weak, current, progress, applyChips, startedAt, summary, onLearning = std::move(onLearning)] {
            auto self = weak.lock();
            if (!self || !current()) return;
            PerformanceTelemetry::recordSample("keyboard_detail.learning_ms",
                                               (self->dependencies_.now() - startedAt) * 1000, {});
            if (onLearning) onLearning(summary);
            progress->learningApplied = true;
            if (progress->pendingChips && current()) applyChips(std::move(*progress->pendingChips));
        });
    });

    dependencies_.runInBackground([loader = dependencies_.loadMotorRoles, keyText, layoutID, stop, current, progress,
                                   applyChips, &main = mainThread_]() mutable {
        if (stop->stop_requested()) return;
        MotorRoleChipPayload chips;
        const auto character = motorRoleChipCharacter(keyText);
        if (character && loader) {
            try {
                chips = MotorRoleChipPayload::fromRows(loader(*character, layoutID));
            } catch (...) {
                logCaughtError("key_detail_loader.motor_roles");
                chips = {};  // a failed read shows no chips
            }
        }
        main.post([current, progress, applyChips, chips = std::move(chips)]() mutable {
            if (!current()) return;
            if (!progress->learningApplied) {
                progress->pendingChips = std::move(chips);
                return;
            }
            applyChips(std::move(chips));
        });
    });
}

}  // namespace tarnwick
