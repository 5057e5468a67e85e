#include "ui/drill/ContrastDrillView.hpp"

#include <QPainter>
#include <algorithm>
#include <random>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

constexpr int kContrastRetrySlot = 18;
constexpr int kContrastSurfaceSlot = 54;
constexpr int kContrastProgressSlot = 18;
constexpr int kContrastAreaTop = 24 + 28;
constexpr int kContrastFooterBottom = kDrillScreenHeight - 32;

void randomShuffle(std::vector<std::string>& words) {
    static std::mt19937 generator{std::random_device{}()};
    std::shuffle(words.begin(), words.end(), generator);
}

}  // namespace

ContrastDrillView::ContrastDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                                     QWidget* parent, Shuffle shuffle)
    : WordDrillScreen(std::move(drillText), std::move(diagnosis), allowCorrections, parent),
      shuffle_(shuffle ? std::move(shuffle) : Shuffle(randomShuffle)) {
    drillEngine().onKeystroke = [this](bool correct, const std::string& typed) {
        DrillSound::playKeyDown(typed);
        // A corrected wrong key still counts against the word.
        if (!correct) currentWordHadError_ = true;
    };
    drillEngine().onBufferExhausted = [this] { handleWordCompleted(); };
}

void ContrastDrillView::startWords() {
    wordQueue_ = drillTextWords(drillText());
    shuffle_(wordQueue_);
    advanceToNextWord();
}

void ContrastDrillView::advanceToNextWord() {
    currentWordHadError_ = false;
    if (wordQueue_.empty() && !retryQueue_.empty()) {
        wordQueue_ = std::move(retryQueue_);
        retryQueue_.clear();
        shuffle_(wordQueue_);
    }
    if (wordQueue_.empty()) {
        currentWord_.clear();
        finish(DrillCompletionReason::textExhausted);
        return;
    }
    currentWord_ = wordQueue_.front();
    wordQueue_.erase(wordQueue_.begin());
    isRetry_ = firstAttemptResults_.contains(currentWord_);
    drillEngine().loadNextWord(currentWord_);
    syncSurface();
    update();
}

void ContrastDrillView::handleWordCompleted() {
    if (isFinished()) return;
    if (!isRetry_) {
        ++totalFirstAttemptTotal_;
        if (currentWordHadError_) {
            firstAttemptResults_[currentWord_] = false;
            retryQueue_.push_back(currentWord_);
        } else {
            ++totalFirstAttemptCorrect_;
            firstAttemptResults_[currentWord_] = true;
        }
    }
    advanceToNextWord();
}

QString ContrastDrillView::accuracyText() const {
    const int percent =
        totalFirstAttemptTotal_ >= 1 ? totalFirstAttemptCorrect_ * 100 / totalFirstAttemptTotal_ : 100;
    return QStringLiteral("%1%").arg(percent);
}

QString ContrastDrillView::progressText() const {
    const auto pending = static_cast<int>(wordQueue_.size() + retryQueue_.size()) + (currentWord_.empty() ? 0 : 1);
    return QStringLiteral("%1 / %2").arg(totalFirstAttemptTotal_).arg(totalFirstAttemptTotal_ + pending);
}

QString ContrastDrillView::footerText() const {
    if (totalFirstAttemptTotal_ < 1) return {};
    return QStringLiteral("%1/%2 correct on first attempt").arg(totalFirstAttemptCorrect_).arg(totalFirstAttemptTotal_);
}

int ContrastDrillView::surfaceCentreY() const {
    const int blockHeight = kContrastRetrySlot + kContrastSurfaceSlot + kContrastProgressSlot;
    const int blockTop = kContrastAreaTop + (kContrastFooterBottom - 16 - kContrastAreaTop - blockHeight) / 2;
    return blockTop + kContrastRetrySlot + kContrastSurfaceSlot / 2;
}

void ContrastDrillView::paintBody(QPainter& painter) {
    const int surfaceTop = surfaceCentreY() - kContrastSurfaceSlot / 2;
    if (isRetry_) {
        QFont retryFont = drillGlyphFont(10, QFont::DemiBold);
        retryFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        painter.setFont(retryFont);
        painter.setPen(tokens::yellow());
        painter.drawText(QRectF(0, surfaceTop - kContrastRetrySlot, width(), kContrastRetrySlot), Qt::AlignCenter,
                         QStringLiteral("RETRY"));
    }
    painter.setFont(drillGlyphFont(13, QFont::Medium));
    painter.setPen(tokens::white30());
    painter.drawText(QRectF(0, surfaceTop + kContrastSurfaceSlot, width(), kContrastProgressSlot), Qt::AlignCenter, progressText());
    const QString footer = footerText();
    if (!footer.isEmpty()) {
        painter.setFont(tokens::system11Medium());
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(0, kContrastFooterBottom - 16, width(), 16), Qt::AlignCenter, footer);
    }
}

}  // namespace tarnwick
