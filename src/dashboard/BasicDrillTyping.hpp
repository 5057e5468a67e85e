#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/DrillResult.hpp"

namespace tarnwick {

// The least typing a drill screen needs until the full drill engines land:
// each typed character is scored against the next expected one (no
// corrections), and the drill ends when the text runs out or the user leaves.
// Characters are user-perceived characters. Main thread.
class BasicDrillTyping {
public:
    explicit BasicDrillTyping(std::string_view text);

    // Scores one typed character at `timestamp` seconds (monotonic); returns
    // true when it was the last one.
    bool type(const std::string& typed, std::optional<int> keycode, double timestamp);

    bool isFinished() const { return position_ >= expected_.size(); }
    bool hasTyped() const { return !log_.empty(); }
    std::size_t position() const { return position_; }
    const std::vector<std::string>& expected() const { return expected_; }

    // The drill's result so far, ended for `reason`.
    DrillResult result(DrillCompletionReason reason) const;

private:
    std::string text_;
    std::vector<std::string> expected_;
    std::size_t position_ = 0;
    std::vector<DrillKeystroke> log_;
};

}  // namespace tarnwick
