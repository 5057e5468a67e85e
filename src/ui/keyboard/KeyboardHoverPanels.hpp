#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vocabulary/KeyDiagnosisReason.hpp"

namespace tarnwick {

// Who a keyboard hover panel is for: a motor-role chip (by its text), the
// accuracy figure, or the per-key diagnosis.
struct HoverOwner {
    enum class Kind { motorRole, accuracy, diagnosis };
    Kind kind = Kind::accuracy;
    std::string text;  // motorRole only
    static HoverOwner motorRole(std::string text) { return {Kind::motorRole, std::move(text)}; }
    static HoverOwner accuracy() { return {Kind::accuracy, {}}; }
    static HoverOwner diagnosis() { return {Kind::diagnosis, {}}; }
    bool operator==(const HoverOwner&) const = default;
    // The owner identity of the shared hover panel.
    std::string panelOwner() const;
};

// The label of a reason's row in the diagnosis tooltip ("Accuracy", "Swap", ...).
const char* keyReasonLabel(KeyDiagnosisEngine::KeyReasonType type);

// The per-key diagnosis: one row per reason with its severity dot, label and
// figure, or the accuracy line when the key has no reasons.
class DiagnosisTooltipView final : public QWidget {
public:
    DiagnosisTooltipView(std::vector<KeyDiagnosisEngine::KeyReason> reasons, std::string keyLabel, int accuracy,
                         QWidget* parent = nullptr);
};

// What a motor pattern is and why it matters, with the keys of the hovered chip.
class PatternExplanationHover final : public QWidget {
public:
    struct Content {
        std::string title;
        std::string instanceLabel;
        std::string definition;
        std::string consequence;
    };
    explicit PatternExplanationHover(const Content& content, QWidget* parent = nullptr);
};

// Decides which keyboard hover panel may appear: a request shows on the next
// turn of the event loop unless a later request or a dismissal came first, or
// its anchor (the view it is for, if given) has gone since. The panel belongs
// to that anchor. One per process, GUI thread only.
class KeyboardHoverCoordinator final : public QObject {
public:
    static KeyboardHoverCoordinator& shared();

    void requestDiagnosisTooltip(const HoverOwner& owner, std::vector<KeyDiagnosisEngine::KeyReason> reasons,
                                 std::string keyLabel, int accuracy, QPoint at, QWidget* anchor = nullptr);
    void requestPatternExplanation(const HoverOwner& owner, PatternExplanationHover::Content content, QPoint at,
                                   QWidget* anchor = nullptr);
    void dismiss();

    const std::optional<HoverOwner>& currentOwner() const { return currentOwner_; }
    std::uint64_t requestToken() const { return requestToken_; }

private:
    KeyboardHoverCoordinator() = default;
    template <typename MakeView>
    void request(const HoverOwner& owner, QPoint at, QWidget* anchor, MakeView makeView);

    std::optional<HoverOwner> currentOwner_;
    std::uint64_t requestToken_ = 0;
};

}  // namespace tarnwick
