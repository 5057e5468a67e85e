#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "drills/DrillDiagnosis.hpp"

namespace tarnwick {

// Where a launch gets its drill text. Main thread; nothing here waits.
class DrillTextSource {
public:
    virtual ~DrillTextSource() = default;
    // The cached text, else an instant one; never fails.
    virtual std::string launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) = 0;
    virtual std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis,
                                                  const std::string& inputSourceId) = 0;
    virtual void invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) = 0;
    // Prepares the texts of drills to come.
    virtual void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) = 0;
    // Stops the preparation under way, if any.
    virtual void cancelPrewarm() {}
};

// The text source until generated texts are built: it caches the text a
// launch used and otherwise makes an instant text of the target's items.
class InstantDrillTextSource final : public DrillTextSource {
public:
    // `drillLanguage` gives the language whose offensive words the texts
    // leave out; English when not given.
    explicit InstantDrillTextSource(std::function<std::string()> drillLanguage = {})
        : drillLanguage_(std::move(drillLanguage)) {}

    std::string launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) override;

    // The instant text: the built-in passage of the slow-burn, onboarding,
    // rhythm and code drills; a word replay's target words once; otherwise
    // the target's items (or its label) repeated to a line's worth of words;
    // never a word blocked in `language`.
    static std::string instantText(const DrillDiagnosis& diagnosis, std::string_view language);

private:
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    static Key keyOf(const DrillDiagnosis& diagnosis, const std::string& inputSourceId);
    std::function<std::string()> drillLanguage_;
    std::map<Key, std::string> cache_;
};

}  // namespace tarnwick
