#pragma once

#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "keyboard/KeyDetailLoader.hpp"
#include "keyboard/KeyDrillCallToAction.hpp"
#include "keyboard/KeyboardModel.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/ShortcutHints.hpp"

class QLabel;
class QPainter;

namespace tarnwick {

class KeyboardStore;
class KeyDetailPanelView;
class GlassCard;

enum class KeyTier { good, moderate, weak, insufficient };

// The tier of a key from its numbers: 20 presses unlock a key, then mastery
// 85 and above is good, 65 to 85 moderate, below weak; a key below 65 without
// a slip is not judged yet and shows no tier.
KeyTier keyTier(const KeyStats* stats, bool isMuted);

// The drawn keyboard: every key in one widget, coloured by tier, labelled by
// the live layout, appearing in a ripple from the middle of the home row.
class KeyboardHeatMap final : public QWidget {
    Q_OBJECT
public:
    struct KeyLabels {
        std::string base;
        std::string shifted;
        bool isDeadKey = false;
    };
    std::function<KeyLabels(std::uint16_t keycode)> labelsForKeycode;

    explicit KeyboardHeatMap(QWidget* parent = nullptr);

    void setRows(const KBRows* rows);
    void setKeyData(const KeyDataMap* data);
    void setShiftHeld(bool held);
    void setSelectedKeyId(std::optional<std::string> id);
    // Plays the appear ripple again (a new layout or a first show).
    void replayRipple();
    bool isRippling() const { return ripple_.state() == QAbstractAnimation::Running; }
    // The keymap changed: the keys are labelled again.
    void relabel();
    const KBRows& rows() const { return *rows_; }
    // The key's rectangle in widget coordinates; empty when unknown.
    QRectF keyRect(const std::string& id) const;

    std::function<void(const KBKey&)> onKeyClicked;

    static constexpr qreal gap = 3;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal unit() const;
    template <typename Visit>
    void forEachKeyFace(Visit&& visit) const;
    const KeyStats* statsFor(const KBKey& key) const;
    bool isTrackable(const KBKey& key) const;
    void paintKey(QPainter& p, const KBKey& key, const QRectF& face, bool selected) const;
    void ensureKeyLayer(qreal ratio);
    void invalidateKeyLayer();

    const KBRows* rows_;
    const KeyDataMap* data_ = nullptr;
    bool shiftHeld_ = false;
    std::optional<std::string> selectedKeyId_;
    std::map<std::string, double> delays_;
    QVariantAnimation ripple_;
    QPixmap keyLayer_;  // every key at rest, none selected; empty when stale
};

// The Keyboard tab: the heat map of the keyboard in use and, below it, the
// details of the selected key. A click or a key press selects a key; holding
// Shift shows the Shift layer. While shown it starts the store and asks it for
// a `foreground` refresh; a layout change relabels and reloads.
class KeyboardTab final : public QWidget {
    Q_OBJECT
public:
    // `detailLoader` loads a selected key's learning trend; none: no trend.
    // The cap of a key without text: the modifier row as the layout in use
    // names it (the right Alt is AltGr on layouts with a third level).
    static std::string specialLabelFor(const KBKey& key);

    explicit KeyboardTab(std::shared_ptr<KeyboardStore> store, std::shared_ptr<KeyDetailLoader> detailLoader = nullptr,
                         QWidget* parent = nullptr);
    ~KeyboardTab() override;

    KeyboardHeatMap* heatMap() const { return heatMap_; }
    const std::optional<std::string>& selectedKeyId() const { return selectedKeyId_; }
    bool shiftHeld() const { return shiftHeld_; }
    // Selects the drawn key of an engine key code (a key press in the tab).
    void selectKeycode(std::uint16_t keycode);
    // `reason` labels the drill prewarm the selection schedules ("key_tap", "key_event").
    void selectKey(const KBKey& key, const std::string& reason = "key_tap");
    // A modifier key pressed with Shift down: selected in the Shift layer, without a detail load.
    void selectModifierKey(const std::string& id);
    void setShiftHeld(bool held);
    // A click on a heat-map key: selects it, or clears the selection when it is the selected key.
    void tapKey(const KBKey& key);
    const std::optional<LearningSummary>& learningSummary() const { return learningSummary_; }
    const MotorRoleChipPayload& motorRoleChipPayload() const { return motorRoleChipPayload_; }
    const std::optional<MotorRoleChipEntry>& motorRoleDrillTarget() const { return motorRoleDrillTarget_; }
    // The "↩" on the drill button, shown while Ctrl is held; none before a drill button was shown.
    const ShortcutHintBadge* returnBadge() const { return returnBadge_; }
    // Starts a drill (the drill screen prepares its text); none: no drill button acts.
    std::function<void(const DrillDiagnosis&)> onStartDrill;
    // The drill the detail offers now: the chosen chip's, else the selected key's.
    std::optional<KeyDrillCallToAction::DrillCTA> drillCTA() const;
    void startCTADrill();
    // Prepares drill texts ahead of a click; none: nothing is prepared.
    std::function<void(const std::vector<DrillDiagnosis>&)> prewarmDrillTexts;
    // What a prewarm prepares: the drill the button offers now, or every drill the detail can offer.
    enum class PrewarmBody { currentDrill, visibleDrills };
    // Prepares after a short quiet spell; a newer schedule replaces a pending one.
    void scheduleDrillPrewarm(const std::string& reason, PrewarmBody body);
    bool hasPendingDrillPrewarm() const { return prewarmTimer_.isActive(); }
    static constexpr int kDrillPrewarmDelayMs = 90;
    // The chips arrived: a chosen chip that is no longer among them is let go.
    void applyMotorRoleChips(MotorRoleChipPayload payload);
    // The character the selected key types in its selected layer; empty when none.
    std::string detailKeyText(const KBKey& key) const;
    // The accuracy figure's panel: opens the key's diagnosis at once, or closes it.
    void toggleAccuracyPanel();
    bool accuracyPanelTargeted() const { return panelHoverTarget_ == kAccuracyTarget; }
    // The pointer rests on a chip: its pattern's explanation after the dwell.
    void hoverMotorRole(const MotorRoleChipEntry& entry);
    void showPatternExplanation(const MotorRoleChipEntry& entry);

    static constexpr int kHoverDwellMs = 225;
    static constexpr int kHoverGraceMs = 180;

    static constexpr const char* kPromptText = "Click a key or press it to see details";
    static constexpr const char* kNoDataText = "No data yet -- start typing to track this key";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void placeReturnBadge(bool animated);

private:
    void storeChanged();
    void layoutChanged();
    void showDetail();
    QString detailSignature() const;
    void applySelection(std::optional<std::string> id, bool shifted);
    void loadDetails(const KBKey& key);
    // The selected key's label lower-cased when it is one character; empty otherwise.
    std::string selectedCharacter() const;
    void showDiagnosis();
    // A hover panel is wanted for `target` once the pointer has rested on it.
    void beginPanelHover(std::string target);
    // The pointer left `target` (none: whatever is pending or shown); the panel goes after a grace.
    void endPanelHover(const std::optional<std::string>& target);
    const KBRows& currentRows() const;
    const KeyDataMap& displayedKeyData() const;
    const KBKey* findKey(const std::string& id) const;
    std::string labelFor(const KBKey& key, bool shifted) const;
    std::optional<KeyDrillCallToAction::DrillCTA> drillCTAFor(const std::optional<MotorRoleChipEntry>& target) const;
    void prewarmCTADrill(const std::string& reason);
    void prewarmVisibleCTADrills(const std::string& reason);

    std::shared_ptr<KeyboardStore> store_;
    std::shared_ptr<KeyDetailLoader> detailLoader_;
    std::optional<LearningSummary> learningSummary_;
    MotorRoleChipPayload motorRoleChipPayload_;
    std::optional<MotorRoleChipEntry> motorRoleDrillTarget_;  // none: the call-to-action drills the key
    bool showAllPatterns_ = false;
    static constexpr const char* kAccuracyTarget = "accuracy";
    std::optional<std::string> panelHoverTarget_;  // the panel pending or shown: accuracy, or a chip's id
    std::optional<MotorRoleChipEntry> hoveredChip_;
    QTimer hoverShowTimer_;
    QTimer hoverHideTimer_;
    QTimer prewarmTimer_;
    std::string prewarmReason_;
    PrewarmBody prewarmBody_ = PrewarmBody::currentDrill;
    KeyboardHeatMap* heatMap_;
    QWidget* detail_;
    // The selected key's figures: what the hover panels belong to.
    QPointer<KeyDetailPanelView> detailPanel_;
    std::optional<std::string> selectedKeyId_;
    bool selectionIsShifted_ = false;
    bool shiftHeld_ = false;
    // The key event last acted on and its receiver: a key no receiver takes
    // travels on to each parent, through this filter each time.
    struct SeenKeyEvent {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        QPointer<QObject> receiver;
        bool sameEvent(const SeenKeyEvent& other) const {
            return event == other.event && type == other.type && key == other.key && modifiers == other.modifiers &&
                   timestamp == other.timestamp;
        }
    };
    SeenKeyEvent lastKeyEvent_;
    std::string shownLayoutID_;
    QString shownDetailSignature_;
    bool lastISO_ = false;
    ScopedConnection storeConnection_;
    ScopedConnection hintsConnection_;
    QPointer<QWidget> drillButton_;  // the detail's call-to-action, rebuilt with the detail
    QPointer<ShortcutHintBadge> returnBadge_;  // "↩" on the drill button while Ctrl is held
    ScopedConnection layoutConnection_;
    ScopedConnection labelsConnection_;
};

}  // namespace tarnwick
