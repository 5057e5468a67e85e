// Every content the program shows in a floating window, hosted as the program
// hosts it on a desktop that cannot blend (the opaque window): it reads on the
// dark surface, keeps the surface's padding clear, and no text in it is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "tests/ui/support/Screenshots.hpp"
#include "diagnosis/RadarAxisReadings.hpp"
#include "drills/DrillRep.hpp"
#include "insight_cards/InsightsSnapshot.hpp"
#include "results/ResultsHistory.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "ui/insights/ProductiveHourCard.hpp"
#include "ui/insights/TypingCharacterCard.hpp"
#include "ui/drill/TrainingMistypeViews.hpp"
#include "ui/keyboard/KeyboardHoverPanels.hpp"
#include "ui/overview/AppRowDetailPanel.hpp"
#include "ui/results/DrillRepChart.hpp"
#include "ui/results/GauntletResultCards.hpp"
#include "ui/results/TargetProgressPanel.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/TooltipContent.hpp"

namespace tarnwick {
namespace {

double linear(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor c) { return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue()); }

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

DrillResult gauntlet() {
    DrillResult r;
    r.drillType = DrillType::keyFocus;
    r.exerciseFormat = DrillFormat::gauntlet;
    r.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{5000, 12000, 0};
    r.gauntletResetsPerCheckpoint = std::vector<int>{0, 2};
    r.gauntletHardestWord = "alpha";
    r.gauntletHardestWordResetCount = 3;
    r.gauntletResetCountPerWord = std::map<std::string, int>{{"alpha", 3}, {"beta", 1}, {"gamma", 2}, {"delta", 0}};
    r.keyErrors = {{"t", 3, 13}, {"h", 1, 11}, {"e", 1, 20}, {"a", 0, 0}};
    return r;
}

RadarReading accuracyReading() {
    RadarReading reading;
    reading.normalized = 0.96;
    reading.score = 0.96;
    reading.calibrating = false;
    reading.rawObserved = 0.96;
    return reading;
}

struct Content {
    const char* name;
    std::function<QWidget*()> make;
    FloatingPanelLook look = {};
};

}  // namespace

TEST(FloatingPanelContents, EveryPanelReadsOnTheOpaqueSurfaceWithItsPaddingClearAndNothingCut) {
    setCompositorRunningForTesting(false);
    using KeyReasonType = KeyDiagnosisEngine::KeyReasonType;
    EnergyMapData::HourBucket bucket;
    bucket.hour = 9;
    bucket.accuracy = 0.955;
    bucket.zone = EnergyZone::moderate;
    bucket.wpm = 55;
    bucket.wordCount = 240;
    bucket.rhythmCV = 0.25;
    ResultsHistory::ProgressMap progress{{"t", {80.0, 87.5}}};
    const std::vector<Content> contents{
        {"keyboard diagnosis",
         [] {
             return new DiagnosisTooltipView({{KeyReasonType::lowAccuracy, 0.6, "90%", true},
                                              {KeyReasonType::badTransition, 0.3, "d\u2192e 25%", true},
                                              {KeyReasonType::hesitation, 0.1, "410ms", true}},
                                             "e", 90);
         }},
        {"keyboard diagnosis steady key", [] { return new DiagnosisTooltipView({}, "a", 96); }},
        {"keyboard pattern",
         [] {
             return new PatternExplanationHover(
                 {"Same-finger bigram", "D \u2192 E", "Two keys in a row typed by the same finger.",
                  "The finger has to travel while the next key waits, which slows the pair and invites slips."});
         }},
        {"insights radar corner", [] { return new AxisTooltipContent(RadarAxisID::accuracy, accuracyReading()); }},
        {"insights hour bar", [bucket] { return new ProductiveHourTooltip(bucket, 57.5); }},
        {"results target progress",
         [progress] {
             return new TargetProgressPanel(TargetAccuracyMeasures::keyProgressPanel("t", 92, 88, progress));
         }},
        {"results stuck on", [] { return new GauntletHoverPanel(GauntletResultCards::Card::stuckOn, gauntlet()); }},
        {"results splits", [] { return new GauntletHoverPanel(GauntletResultCards::Card::splits, gauntlet()); }},
        {"results key focus", [] { return new GauntletHoverPanel(GauntletResultCards::Card::keyFocus, gauntlet()); }},
        {"results key focus every key on its card",
         [] {
             DrillResult r = gauntlet();
             r.keyErrors.resize(2);
             return new GauntletHoverPanel(GauntletResultCards::Card::keyFocus, r);
         }},
        {"results rep",
         [] {
             DrillRep rep;
             rep.word = "the";
             rep.durationMs = 245;
             rep.keystrokes = {{"t", "t", 0, 0.0, true, std::nullopt},
                               {"h", "g", 1, 0.12, false, std::nullopt},
                               {"e", "e", 2, 0.24, true, std::nullopt}};
             return new RepTooltipContent(rep, {"t", "h"});
         },
         RepTooltipContent::look()},
        {"recent mistypes",
         [] {
             return new TrainingMistypeExamplesPanel(
                 {{"teh", "the"}, {"adn", "and"}, {"hte", "the"}, {"waht", "what"}, {"becuase", "because"}});
         }},
        {"tooltip", [] { return new TooltipContent(QStringLiteral("Words committed without corrections."), std::nullopt); }},
        {"help tooltip",
         [] { return new TooltipContent(QStringLiteral("Dashboard (Ctrl+1)"), std::nullopt, TooltipContent::Width::text); }},
        {"overview app row",
         [] { return new AppRowDetailPanel({"org.example.Editor", "Text Editor", 74, 96, 842, 12}, {}); },
         FloatingPanelLook::surfacePadded(AppRowDetailPanel::kPadding)},
        {"overview word accuracy",
         [] {
             return new LanguageAccuracyTooltipContent(
                 {{"en", "English", 1204, 97.34}, {"de", "German", 9, std::nullopt}, {"unknown", "Unknown", 1, std::nullopt}});
         },
         FloatingPanelLook::popover()},
    };
    const double surface = luminance(tokens::backgroundDeep());
    for (const Content& c : contents) {
        FloatingPanel panel;
        QWidget* content = c.make();
        const auto size = panel.setContent(content, c.look);
        ASSERT_TRUE(size) << c.name;
        panel.resize(int(size->width), int(size->height));
        panel.show();
        QApplication::processEvents();
        // As the window system shows the window: its own background first, over
        // a light desktop, then what it and its content paint.
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(224, 224, 224));
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        test::saveScreenshot(image, QStringLiteral("floating-%1").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));

        // The background under the content is the dark surface, and the text on it reads.
        QHash<QRgb, int> counts;
        const QRect inner = panel.rect().adjusted(3, 3, -3, -3);
        double best = 1;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                ++counts[pixel.rgb()];
                best = std::max(best, contrast(luminance(pixel), surface));
            }
        }
        const QRgb mostFrequent =
            std::max_element(counts.cbegin(), counts.cend(), [](int a, int b) { return a < b; }).key();
        EXPECT_LT(luminance(QColor(mostFrequent)), 0.05) << c.name << ": background " << QColor(mostFrequent).name().toStdString();
        EXPECT_GE(best, 4.5) << c.name;

        // The padding stays the surface: nothing reaches into it.
        const QMargins pad = c.look.padding;
        const QRect content_(pad.left(), pad.top(), panel.width() - pad.left() - pad.right(),
                             panel.height() - pad.top() - pad.bottom());
        EXPECT_EQ(panel.container()->geometry(), content_) << c.name;
        int stray = 0;
        for (int y = 3; y < panel.height() - 3; ++y) {
            for (int x = 3; x < panel.width() - 3; ++x) {
                if (content_.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
                if (QColor(image.pixel(x, y)).lightness() > 70) ++stray;
            }
        }
        EXPECT_EQ(stray, 0) << c.name << ": light pixels in the padding";

        // No label is narrower than its text, or outside the content.
        for (const QLabel* label : content->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisibleTo(content)) continue;
            const QRect in(label->mapTo(content, QPoint(0, 0)), label->size());
            EXPECT_TRUE(content->rect().contains(in)) << c.name << ": " << label->text().toStdString();
            if (!label->wordWrap()) {
                EXPECT_GE(label->width(), label->minimumSizeHint().width()) << c.name << ": " << label->text().toStdString();
            } else {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name << ": "
                                                                                  << label->text().toStdString();
            }
        }
    }
    setCompositorRunningForTesting(std::nullopt);
}

TEST(FloatingPanelContents, ALongListOfMistypesScrollsBehindAThinDarkIndicatorClearOfItsRows) {
    setCompositorRunningForTesting(false);
    std::vector<TrainingFocusMistypePair> pairs;
    for (int i = 0; i < 14; ++i) pairs.push_back({"kas" + std::to_string(i), "was" + std::to_string(i)});
    FloatingPanel panel;
    auto* content = new TrainingMistypeExamplesPanel(std::move(pairs));
    const auto size = panel.setContent(content);
    ASSERT_TRUE(size);
    panel.resize(int(size->width), int(size->height));
    panel.show();
    QApplication::processEvents();
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(224, 224, 224));
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    test::saveScreenshot(image, QStringLiteral("floating-recent-mistypes-scrolling"));

    const QScrollBar* bar = content->list()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LE(bar->width(), 8);
    const QRect onPanel(bar->mapTo(&panel, QPoint(0, 0)), bar->size());
    int light = 0;
    for (int y = onPanel.top(); y <= onPanel.bottom(); ++y)
        for (int x = onPanel.left(); x <= onPanel.right(); ++x) light += QColor(image.pixel(x, y)).lightness() > 110;
    EXPECT_EQ(light, 0) << "light pixels in the scroll indicator's column";
    const int viewport = content->list()->viewport()->width();
    for (const QWidget* row : content->list()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_LE(row->geometry().right(), viewport - 1) << "a row runs under the indicator";
    }
    setCompositorRunningForTesting(std::nullopt);
}

}  // namespace tarnwick
