#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"

namespace tarnwick {

struct CharItem {
    int index = 0;
    std::string character;
    bool operator==(const CharItem&) const = default;
};

// Wraps characters into lines of at most `maxChars` (at least 1), breaking
// after the last space of a full line, or hard inside a word without one.
std::vector<std::vector<CharItem>> wrapCharacters(const std::vector<std::string>& characters, int maxChars);

// The wrapped lines of one text version at one line length.
class WrappingLineCache {
public:
    const std::vector<std::vector<CharItem>>& lines(const std::vector<std::string>& characters, int maxChars,
                                                    int layoutVersion);

private:
    std::optional<int> cachedMaxChars_;
    std::optional<int> cachedLayoutVersion_;
    std::vector<std::vector<CharItem>> cachedLines_;
};

// What the classic surface shows; the screen hands it over after every engine change.
struct ClassicSurfaceState {
    std::vector<std::string> characters;
    std::vector<CharState> charStates;
    int layoutVersion = 0;
    int currentIndex = 0;
    bool cursorVisible = true;
    double shakeOffset = 0;
    bool showErrorBorder = false;
    std::optional<std::set<std::uint8_t>> targetASCIILetters;
    std::optional<std::set<int>> targetBigramIndices;
    TrainingCursorStyle cursorStyle = TrainingCursorStyle::smoothCaret;
    bool reduceMotion = false;
};

// The classic drill's text: wrapped lines of fixed 13 × 30 cells, glyphs
// coloured by their typing state, dots under pending targets, the caret and
// the target pulse. One accessible element named by its text.
class ClassicDrillTypingSurfaceView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCellWidth = 13;
    static constexpr qreal kCellHeight = 30;
    static constexpr qreal kLinePitch = 35;

    struct Slot {
        QRectF cell;
        bool trailing = false;
        int lineIndex = 0;
    };

    explicit ClassicDrillTypingSurfaceView(QWidget* parent = nullptr);
    void setState(const ClassicSurfaceState& state);
    const ClassicSurfaceState& state() const { return state_; }

    static constexpr int kRestingHeight = 160;

    QSize sizeHint() const override { return QSize(600, kRestingHeight); }
    // The height the current text's lines take at `width`, never below the resting height.
    int contentHeight(int width);
    // The wrapped lines and the top-left of the text block.
    std::pair<const std::vector<std::vector<CharItem>>*, QPointF> lineLayout();
    // How many lines show whole; the lines below them are left out, never cut.
    int visibleLineCount();
    std::optional<Slot> caretSlot();
    std::optional<int> pendingTargetIndexAtCaret() const;
    const TrainingCaretLayerController& caret() const { return caret_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isTarget(int index) const;
    void updateCaret(bool forceImmediate);

    TrainingCaretLayerController caret_;
    TrainingCaretEventTracker tracker_;
    WrappingLineCache lineCache_;
    ClassicSurfaceState state_;
    std::size_t contentHash_ = 0;
};

// The glyph font of the drill surfaces: the token monospace family at `pixelSize`.
QFont drillGlyphFont(qreal pixelSize, QFont::Weight weight);
// Makes each typing surface one accessible paragraph named by its text.
void installDrillSurfaceAccessibility();
// A hash of a character array.
std::size_t hashCharacters(const std::vector<std::string>& characters);

}  // namespace tarnwick
