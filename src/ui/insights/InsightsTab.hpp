#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "insight_cards/InsightsSnapshot.hpp"
#include "shared/Signal.hpp"

class QHBoxLayout;

namespace tarnwick {

class CurrentStageStore;
class DatabaseManager;
class InsightsStore;
class TypingCharacterCard;

// The Insights page, without scrolling: three insight slots over the
// typing-character radar and the productive-hour map (38 % and 62 % of the
// height, 10-point gaps). Shown, it waits for the database, starts the store
// and asks for a foreground refresh when a snapshot is held; hidden, it marks
// the store inactive. It redraws from the store's and the stage store's
// changes and owns no data.
class InsightsTab final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<InsightsStore> store;  // required
        CurrentStageStore* stageStore = nullptr;  // none: the radar has no classification
        // Whether the database can be read; by default the manager is running.
        std::function<bool()> isDatabaseReady;
        DatabaseManager* database = nullptr;  // for the default readiness test and radar refresh
        // Refreshes the stage store's radar figures off the GUI thread; by
        // default a user-initiated pool task on `database`.
        std::function<void()> refreshRadarMetrics;
    };

    static constexpr int kSlotCount = 3;
    static constexpr int kGap = 10;
    static constexpr double kTopShare = 0.38;
    static constexpr double kBottomShare = 0.62;
    static constexpr int kDayStartHour = 5;
    static constexpr int kReadinessPollMs = 50;

    explicit InsightsTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~InsightsTab() override;

    // The widgets shown now (tests).
    QWidget* topSlot(int index) const { return topSlots_.at(static_cast<std::size_t>(index)); }
    QWidget* energySlot() const { return energySlot_; }
    TypingCharacterCard* typingCharacterCard() const { return typingCharacter_; }
    QWidget* topRow() const { return topRow_; }
    QWidget* bottomRow() const { return bottomRow_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncFromStore();
    void syncTopRow();
    void syncEnergyMap();
    void syncTypingCharacter();
    void pollDatabase();

    Dependencies deps_;
    QWidget* topRow_ = nullptr;
    QWidget* bottomRow_ = nullptr;
    QHBoxLayout* topLayout_ = nullptr;
    QHBoxLayout* bottomLayout_ = nullptr;
    std::array<QWidget*, kSlotCount> topSlots_{};
    QWidget* energySlot_ = nullptr;
    TypingCharacterCard* typingCharacter_ = nullptr;
    QTimer readinessPoll_;
    bool appearing_ = false;  // between showing and the store's start

    // What the slots show, to rebuild only on a change.
    std::optional<std::vector<LegacyInsightCard>> shownCards_;
    bool shownLoading_ = false;
    std::optional<std::optional<EnergyMapData>> shownEnergyMap_;

    ScopedConnection storeConnection_;
    ScopedConnection stageConnection_;
    ScopedConnection radarConnection_;
};

}  // namespace tarnwick
