#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diagnosis/RhythmClassifier.hpp"
#include "diagnosis/SlipClassifier.hpp"
#include "drills/DrillRepSeries.hpp"
#include "results/DrillResultCopy.hpp"
#include "ui/shared/AccessibleElements.hpp"
#include "ui/shared/FloatingPanel.hpp"

namespace tarnwick {

class ChartTooltipAnchor;
class KeystrokeReplayStrip;

// A single-target drill word by word: the header naming the target, the
// rhythm of the set, one bar per word (taller for slower, mint to teal when
// clean, coral when slipped, dashed placeholders for words never reached), a
// dashed line at the median clean pace and the caption. The bars grow in from
// left to right once the chart is revealed. Hovering a bar opens a panel with
// the word, whether it was clean, its duration and a replay of its keys.
class DrillRepChart final : public QWidget, public AccessibleElementSource {
    Q_OBJECT
public:
    struct Inputs {
        QString target;  // as the screen names it: upper-cased in the header, as given in the panel's id
        DrillRepSeries series;
        RhythmClassifier::Result rhythm;
        SlipClassifier::Result slip;
        ResultVerdict verdict = ResultVerdict::firstLook;
    };

    DrillRepChart(Inputs inputs, bool isVisible, QWidget* parent = nullptr);

    // The screen revealed (true) the chart: the bars grow in, once.
    void setRevealed(bool revealed);

    const Inputs& inputs() const { return inputs_; }
    QString headerText() const;
    QString captionText() const;
    QString hoverId() const;
    // Where the bars stand, in the chart's coordinates.
    QRectF barArea() const;
    // The bar (or placeholder) of slot `index` at full height, in the chart's coordinates.
    QRectF slotRect(int index) const;
    // How far bar `index` has grown, 0 .. 1 (its vertical scale and opacity).
    qreal barGrowth(int index) const;
    bool barsShown() const { return animateBars_; }
    // The rep under a pointer at `point` of an area of `size` (its own
    // coordinates), for a set of `totalCount` slots of which `repCount` were
    // typed: slots of equal width, gaps counted in; none off the area or over
    // a placeholder.
    static std::optional<int> repIndex(QPointF point, QSizeF size, int totalCount, int repCount);
    // The characters of the lower-cased target that are letters, highlighted in replays.
    std::set<std::string> targetLetters() const;
    // A bar's spoken label: "word theme, slip, 245 ms".
    static QString barLabel(const DrillRep& rep);
    // A duration as whole milliseconds, halves away from zero.
    static long long roundedMs(double ms);

    std::vector<Element> accessibleElements() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TextLayout {
        QRectF header, rhythm, bars, caption;
    };
    TextLayout textLayout() const;
    void growBars();
    QWidget* tooltipFor(int index) const;

    Inputs inputs_;
    bool revealed_;
    bool animateBars_ = false;
    qreal growMs_ = 0;  // time since the bars were told to grow
    QVariantAnimation grow_;
    ChartTooltipAnchor* anchor_ = nullptr;
};

// What the hover panel of a rep shows: the word in capitals, "clean" or
// "slip" and its duration on one line, and under it the replay of its keys,
// which starts as the panel opens. The floating window frames it with
// `look()`: the panel is 200 wide with its insets.
class RepTooltipContent final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static FloatingPanelLook look();

    RepTooltipContent(const DrillRep& rep, const std::set<std::string>& highlighting, QWidget* parent = nullptr);
    KeystrokeReplayStrip* replay() const { return replay_; }
    // The first line: the word in capitals, "clean" or "slip", "245ms".
    QStringList headline() const;

private:
    QString word_;
    bool clean_;
    long long durationMs_;
    KeystrokeReplayStrip* replay_;
};

}  // namespace tarnwick
