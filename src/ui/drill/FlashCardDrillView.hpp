#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <string>
#include <vector>

#include "ui/drill/CountingText.hpp"
#include "ui/drill/WordDrillScreen.hpp"

namespace tarnwick {

// The flash-card drill screen: one word at a time on a card, live accuracy,
// timer, the word counter, mute and Esc. A finished word leaves after 0.25 s
// (fading out) and the next one comes 0.1 s later (scaling and fading in);
// keys typed in between are held by the engine and land on the next word.
// Leaving before any key exits without a result.
class FlashCardDrillView final : public WordDrillScreen {
    Q_OBJECT
public:
    enum class WordPhase { typing, completing, loading };

    struct GlyphSize {
        qreal fontSize, charWidth, charHeight;
    };
    // The card's glyph size for a word of `characters`: never estimated wider than 560 points.
    static GlyphSize sizeGlyphs(int characters);

    FlashCardDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                       QWidget* parent = nullptr);

    const std::vector<std::string>& words() const { return words_; }
    int currentWordIndex() const { return currentWordIndex_; }
    WordPhase phase() const { return phase_; }
    TrainingSingleLineTextSurface* card() const { return surface(); }
    QString counterText() const;
    const CountingText& counter() const { return counter_; }
    // The leaving card's image while it fades out; null otherwise.
    const QPixmap& leavingCard() const { return leavingCard_; }
    void exitDrill() override;

private:
    void startWords() override;
    int surfaceCentreY() const override;
    void syncSurface() override;
    QColor accuracyColor() const override;
    void paintBody(QPainter& painter) override;

    void wordFinished();
    void advance(int index);
    void showWord(int index);
    void setCurrentWordIndex(int index);

    std::vector<std::string> words_;
    int currentWordIndex_ = 0;
    WordPhase phase_ = WordPhase::typing;
    GlyphSize glyphs_{42, 26.04, 50.4};
    QVariantAnimation enter_;
    QVariantAnimation leave_;
    QPixmap leavingCard_;
    QRect leavingRect_;
    CountingText counter_{this};
};

}  // namespace tarnwick
