#include "ui/drill/FingerReachDrillView.hpp"

#include <QPainter>
#include <cmath>

#include "drills/DrillTargetText.hpp"
#include "shared/UnicodeText.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {

namespace {

constexpr int kReachAreaTop = 24 + 28;
constexpr int kReachSurfaceSlot = 56;
constexpr int kReachProgressSlot = 18;
constexpr int kReachReachRowBottom = kDrillScreenHeight - 40;

std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

}  // namespace

FingerReachDrillView::FingerReachDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                                           QWidget* parent)
    : WordDrillScreen(std::move(drillText), diagnosis, allowCorrections, parent), pair_(reachPairFor(diagnosis)) {
    drillEngine().onBufferExhausted = [this] { handleWordCompleted(); };
}

FingerReachDrillView::ReachPair FingerReachDrillView::reachPairFor(const DrillDiagnosis& diagnosis) {
    if (const auto pair = parseBigramLetters(diagnosis.target)) return {pair->first, pair->second};
    const std::string to = firstFoldedLetter(diagnosis.target).value_or("q");
    return {KeyboardGeometry::findHomeKey(to), to};
}

std::optional<double> FingerReachDrillView::targetTransitionMs(const std::vector<DrillKeystroke>& keystrokes,
                                                               const std::string& from, const std::string& to,
                                                               std::size_t firstIndex) {
    if (keystrokes.size() < 2) return std::nullopt;
    const std::string fromKey = lowerCased(from);
    const std::string toKey = lowerCased(to);
    // Newest first; the later key must belong to the word just finished, so an
    // older reach is never counted again under a word that lacks one.
    for (std::size_t newer = keystrokes.size() - 1; newer >= std::max<std::size_t>(firstIndex, 1); --newer) {
        const auto& older = keystrokes[newer - 1];
        const auto& latest = keystrokes[newer];
        if (older.correct && latest.correct && lowerCased(older.character) == fromKey &&
            lowerCased(latest.character) == toKey) {
            return (latest.timestamp - older.timestamp) * 1000;
        }
    }
    return std::nullopt;
}

QString FingerReachDrillView::formatReachMs(double ms) {
    return QStringLiteral("%1ms").arg(static_cast<long long>(std::llround(ms)));
}

std::optional<double> FingerReachDrillView::averageReachMs() const {
    if (reachTimings_.empty()) return std::nullopt;
    double sum = 0;
    for (const auto& timing : reachTimings_) sum += timing.targetTransitionMs;
    return sum / static_cast<double>(reachTimings_.size());
}

QString FingerReachDrillView::progressText() const {
    return QStringLiteral("%1 / %2").arg(currentWordIdx_ + 1).arg(words_.size());
}

void FingerReachDrillView::startWords() {
    words_ = drillTextWords(drillText());
    loadCurrentWord();
}

void FingerReachDrillView::loadCurrentWord() {
    if (currentWordIdx_ >= static_cast<int>(words_.size())) return;
    wordLogStart_ = engine().keystrokeLog().size();
    drillEngine().loadNextWord(words_[static_cast<std::size_t>(currentWordIdx_)]);
    syncSurface();
    update();
}

void FingerReachDrillView::handleWordCompleted() {
    if (isFinished()) return;
    recordReachTiming();
    ++currentWordIdx_;
    if (currentWordIdx_ >= static_cast<int>(words_.size())) {
        finish(DrillCompletionReason::textExhausted);
        return;
    }
    loadCurrentWord();
}

void FingerReachDrillView::recordReachTiming() {
    if (const auto ms = targetTransitionMs(engine().keystrokeLog(), pair_.from, pair_.to, wordLogStart_)) {
        reachTimings_.push_back({words_[static_cast<std::size_t>(currentWordIdx_)], *ms});
    }
}

int FingerReachDrillView::surfaceCentreY() const {
    const int blockTop = kReachAreaTop + (kDrillScreenHeight - kReachAreaTop - kReachSurfaceSlot - kReachProgressSlot) / 2;
    return blockTop + kReachSurfaceSlot / 2;
}

void FingerReachDrillView::paintBody(QPainter& painter) {
    const int surfaceTop = surfaceCentreY() - kReachSurfaceSlot / 2;
    painter.setFont(drillGlyphFont(13, QFont::Medium));
    painter.setPen(tokens::white30());
    painter.drawText(QRectF(0, surfaceTop + kReachSurfaceSlot, width(), kReachProgressSlot), Qt::AlignCenter, progressText());

    const auto mean = averageReachMs();
    if (!mean) return;  // invisible until the first timing
    const QString letters = QString::fromStdString(pair_.from).toUpper() + QStringLiteral("→") +
                            QString::fromStdString(pair_.to).toUpper();
    const QString time = formatReachMs(*mean);
    const QFont lettersFont = drillGlyphFont(11, QFont::DemiBold);
    const QFont timeFont = drillGlyphFont(11, QFont::Bold);
    const qreal lettersWidth = QFontMetricsF(lettersFont).horizontalAdvance(letters);
    const qreal timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    const qreal left = (width() - lettersWidth - 4 - timeWidth) / 2;
    const QRectF row(left, kReachReachRowBottom - 16, lettersWidth + 4 + timeWidth, 16);
    painter.setFont(lettersFont);
    painter.setPen(tokens::white50());
    painter.drawText(QRectF(row.left(), row.top(), lettersWidth, row.height()), Qt::AlignCenter, letters);
    painter.setFont(timeFont);
    painter.setPen(tokens::teal());
    painter.drawText(QRectF(row.left() + lettersWidth + 4, row.top(), timeWidth, row.height()), Qt::AlignCenter, time);
}

}  // namespace tarnwick
