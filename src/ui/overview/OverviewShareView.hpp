#pragma once

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "overview/HeroBonusData.hpp"
#include "overview/OverviewData.hpp"
#include "ui/overview/AppRowContent.hpp"
#include "view_components/CopyState.hpp"
#include "view_components/ShareableCard.hpp"

class QVBoxLayout;

namespace tarnwick {

class CopyImageButton;
class OverviewStore;

// "Jan 5, 2026", "Week of Dec 29–Jan 5, 2026", "January 2026", "All Time":
// the period a shared picture covers, in the user's locale.
QString shareDateLabel(OverviewTimeRange range, std::chrono::system_clock::time_point now);

// The share header's texts, in order: "Tarnwick", the tagline and the period,
// with a middle dot between each two (the product has no web address).
QStringList shareHeaderTexts(OverviewTimeRange range, std::chrono::system_clock::time_point now);

// Share mode of the Overview tab: up to five cards for the range, one drawn
// large as the hero, and below them the copy button; the picture copied to
// the clipboard is the same layout at 1200 × 675 drawn at scale 2, without any
// control, over the dashboard background with the share header under the
// cards. Escape or the close key cap leaves; so does a successful copy, 2 s later.
class OverviewShareView final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<OverviewStore> store;  // required
        std::function<OverviewTimeRange()> range;
        std::function<void()> leave;  // asks the tab to leave share mode
        AppIconProvider appIcons;
        std::function<std::chrono::system_clock::time_point()> now;
        // Puts the picture on the clipboard; none: the system clipboard.
        std::function<bool(const QImage&)> copyImage;
        // Reads a hero card's 30-day series off the GUI thread; none: the
        // bonus panels draw without them.
        std::function<void(ShareableCard, HeroBonusLoader::Apply)> loadHeroBonus;
    };

    explicit OverviewShareView(Dependencies dependencies, QWidget* parent = nullptr);

    // Resets the selection for the range's figures: five cards, those with
    // figures first, and the best of them as the hero.
    void enter();
    // Share mode is left: a pending close after a copy is cancelled.
    void leave();
    // Redraws the cards with the store's current figures; unchanged figures
    // keep the cards on screen.
    void update(bool animateValues);

    const std::set<ShareableCard>& selectedCards() const { return selectedCards_; }
    std::vector<ShareableCard> orderedSelectedCards() const;
    ShareableCard effectiveHeroCard() const;
    void setHeroCard(ShareableCard card);
    void removeShareCard(ShareableCard card);
    CopyState copyState() const { return copyState_; }
    bool hideControlsForCapture() const { return hideControlsForCapture_; }
    bool isAutoLeavePending() const { return autoLeave_.isActive(); }
    const HeroBonusData& heroBonusData() const { return heroBonusData_; }

    void startShareImageCopy();
    // The picture: the share layout and header at 1200 × 675, scale 2.
    QImage renderShareImage();
    // The laid-out, shown (never on screen) surface the picture is painted
    // from, 1200 x 675 points.
    std::unique_ptr<QWidget> makeShareImageSurface();
    QImage lastImage() const { return lastImage_; }

    // The cards the selection draws from: every card but the personality card.
    static const std::vector<ShareableCard>& shareCardCandidates();
    static std::set<ShareableCard> defaultShareSelection(const OverviewData& data);
    static QString cardTitle(ShareableCard card);

    // The widget tree of the layout (cards, hero first), for a surface of
    // `controls` (buttons on the cards) or not.
    QWidget* buildLayout(bool controls);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Empties the series and loads the hero card's own.
    void reloadHeroBonusData();
    void copyShareImage();
    void render();
    void placeCloseButton();
    OverviewData data() const;
    QWidget* shareCardShell(ShareableCard card, bool isHero, bool controls);

    // What the cards on screen were built from, besides the selection.
    struct BuiltFrom {
        OverviewData data;
        OverviewTimeRange range;
        bool animateValues;
        QString period;
        bool operator==(const BuiltFrom&) const = default;
    };
    BuiltFrom builtFrom() const;

    Dependencies deps_;
    std::optional<BuiltFrom> built_;
    std::set<ShareableCard> selectedCards_;
    std::set<ShareableCard> seenCards_;
    ShareableCard heroCard_ = ShareableCard::wpm;
    CopyState copyState_ = CopyState::idle;
    bool hideControlsForCapture_ = false;
    bool animateValues_ = false;
    QVBoxLayout* column_;
    QPointer<QWidget> layout_;
    QWidget* controlBar_;
    QWidget* headerRow_;
    CopyImageButton* copyButton_;
    QWidget* closeButton_;
    QTimer autoLeave_;
    QImage lastImage_;
    HeroBonusData heroBonusData_;
    // The bonus panels on screen after the last build; a panel new to the
    // screen fades in.
    QSet<QString> shownPanels_;
    QSet<QString> nextPanels_;
    // One counter per series: only the latest load of a series is applied.
    std::array<std::uint64_t, 4> bonusGenerations_{};
};

}  // namespace tarnwick
