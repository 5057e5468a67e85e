#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillTextSource.hpp"

namespace tarnwick {

// The drill texts, with their warm-up held back until the drill word
// summaries are filled: before that, each text groups every word of the
// history in memory (hundreds of megabytes on years of typing), for drills
// nobody has asked for yet. Only the latest warm-up asked for meanwhile runs
// then. Texts asked for by a launch are made at once, as before. Main thread.
class DrillTextsAfterSummaries final : public DrillTextSource {
public:
    // The texts are attached once they are built; the summaries may be
    // filled before or after.
    void attach(std::shared_ptr<DrillTextSource> texts);
    // Once the fill has finished (at once when it already had).
    void summariesFilled();

    std::string launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) override;
    void cancelPrewarm() override;

private:
    struct Warmup {
        std::vector<DrillDiagnosis> diagnoses;
        std::string inputSourceId;
    };
    void runPending();

    std::shared_ptr<DrillTextSource> texts_;
    bool filled_ = false;
    std::optional<Warmup> pending_;  // asked for before the summaries were filled
};

}  // namespace tarnwick
