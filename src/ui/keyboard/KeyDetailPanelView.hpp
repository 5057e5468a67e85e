#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "keyboard/KeyDetailLoader.hpp"
#include "keyboard/MotorRoleChipPayload.hpp"

namespace tarnwick {

// The figures of one selected key, side by side: its mastery ring, its
// accuracy with presses and slips beside its 30-day learning trend, and the
// motor patterns it takes part in. The tab passes every number in; a key
// below 20 presses shows its accuracy and patterns blurred under a lock.
class KeyDetailPanelView final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::string keyLabel;
        int accuracy = 0;
        double masteryScore = 0;
        bool hasMastery = true;  // false: not scored yet, shown as no data
        std::string finger;
        bool isUnlocked = false;
        int presses = 0;
        int slips = 0;
        std::optional<LearningSummary> learning;
        MotorRoleChipPayload motorRoleChipPayload;
        std::optional<std::string> selectedMotorRoleEntryId;
        bool showAllPatterns = false;
    };
    struct Callbacks {
        // Whose callbacks these are: the hover callbacks reach it only while it lives.
        QObject* receiver = nullptr;
        std::function<void()> onClickAccuracy;
        std::function<void()> onEnterAccuracy;
        std::function<void()> onExitAccuracy;
        std::function<void(const MotorRoleChipEntry&)> onSelectMotorRole;
        std::function<void()> onShowAllPatterns;  // the overflow chip was clicked
        std::function<void(const MotorRoleChipEntry&)> onEnterMotorRole;
        std::function<void()> onExitMotorRole;
    };

    KeyDetailPanelView(Content content, Callbacks callbacks, QWidget* parent = nullptr);

    QAbstractButton* accuracyBlock() const { return accuracyBlock_; }

    // The band label of a key that has no mastery yet.
    static constexpr const char* kNoMasteryText = "No data yet";
    // The band label of a key whose mastery is below the weak line without a
    // slip behind it: the score has not settled, the key is not judged yet.
    static constexpr const char* kUnjudgedText = "building history";
    // The moderate band of a key never typed wrong: its speed and rhythm hold
    // the mastery back, not its accuracy.
    static constexpr const char* kModerateByPaceText = "Moderate: pace";
    // The band of a key's mastery score and slips: its label and colour.
    static const char* bandLabel(double masteryScore, int slips);
    static QColor bandColor(double masteryScore, int slips);
    // "↑2 pts", "↓4 pts", "→0 pts".
    static QString changeText(int deltaPts);
    static const char* trendWord(LearningTrend trend);
    // A chip's outline: teal when selected, else warmer with its error rate.
    static QColor chipBorderColor(const MotorRoleChipEntry& entry, bool selected);
    // The entry the footer line describes: the selected one, else the first.
    static const MotorRoleChipEntry* footerEntry(const MotorRoleChipPayload& payload,
                                                 const std::optional<std::string>& selectedId);

private:
    QAbstractButton* accuracyBlock_ = nullptr;
};

}  // namespace tarnwick
