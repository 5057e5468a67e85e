#include "ui/drill/GauntletDrillView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "shared/UnicodeText.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

namespace {

constexpr int kGauntletWordsPerRun = 25;
constexpr int kGauntletCheckpoints = 5;
constexpr int kGauntletWordsPerCheckpoint = 5;
constexpr int kGauntletResetFlashMs = 150;
constexpr int kGauntletResetDimMs = 120;
constexpr int kGauntletCheckpointFadeMs = 150;
constexpr int kGauntletDotSettleMs = 200;
constexpr int kGauntletHandOverMs = 350;
constexpr int kGauntletRowHeight = 130;
constexpr int kGauntletRowPadding = 24;
constexpr int kGauntletFooterHeight = 12 + 16 + 24;
constexpr int kGauntletAreaTop = 24 + 28;
const QString kGauntletPlaceholder = QStringLiteral("—");

std::string trimmedWord(const std::string& word) { return QString::fromStdString(word).trimmed().toStdString(); }

int gauntletCharacterCount(const std::string& word) { return static_cast<int>(text::characters(word).size()); }

struct GauntletRowMetrics {
    double scale, spacing, inactiveFontSize, activeFontSize, charWidth, charHeight, underlineHeight, underlineOffset;
};

GauntletRowMetrics gauntletRowMetrics(GauntletDrillView::RowFit fit) {
    const double active = 32 * fit.scale;
    return {fit.scale,
            fit.spacing,
            22 * fit.scale,
            active,
            std::max(0.61 * active, 9.0),
            std::max(1.32 * active, 20.0),
            std::max(3 * fit.scale, 1.5),
            std::max(0.16 * active, 2.0)};
}

}  // namespace

GauntletDrillView::GauntletDrillView(std::string drillText, DrillDiagnosis diagnosis, QWidget* parent)
    // Backspace does nothing in a gauntlet, whatever the corrections setting says.
    : WordDrillScreen(std::move(drillText), diagnosis, false, parent), targetLetters_(targetLettersOf(diagnosis)) {
    drillEngine().onKeystroke = [this](bool correct, const std::string& typed) { handleKeystroke(correct, typed); };
    drillEngine().onBufferExhausted = [this] { handleWordCompleted(); };
    drillEngine().onTimerTick = [this] { updateStopwatch(); };
}

std::optional<std::set<std::uint8_t>> GauntletDrillView::targetLettersOf(const DrillDiagnosis& diagnosis) {
    std::set<std::uint8_t> letters;
    for (const auto& item : diagnosis.targets()) {
        for (const char c : item) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte >= 'A' && byte <= 'Z') letters.insert(static_cast<std::uint8_t>(byte - 'A' + 'a'));
            else if (byte >= 'a' && byte <= 'z') letters.insert(byte);
        }
    }
    if (letters.empty()) return std::nullopt;
    return letters;
}

std::vector<std::vector<std::string>> GauntletDrillView::buildCheckpoints(
    const std::string& text, const std::optional<std::set<std::uint8_t>>& letters) {
    std::vector<std::string> words;
    for (const QString& piece : QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                   Qt::SkipEmptyParts)) {
        words.push_back(piece.toStdString());
    }
    if (words.empty()) words = {"focus", "steady", "clean", "rhythm", "control"};
    const std::size_t given = words.size();
    if (given > kGauntletWordsPerRun) words.resize(kGauntletWordsPerRun);
    for (std::size_t i = given; i < kGauntletWordsPerRun; ++i) words.push_back(words[i % given]);

    struct ScoredWord {
        std::string word;
        int index;
        int score;
    };
    std::vector<ScoredWord> scored;
    for (int i = 0; i < kGauntletWordsPerRun; ++i) {
        const auto& word = words[static_cast<std::size_t>(i)];
        int score = gauntletCharacterCount(word);
        if (letters) {
            for (const char c : word) {
                const auto byte = static_cast<std::uint8_t>(c);
                const auto lower = byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte - 'A' + 'a') : byte;
                if (lower >= 'a' && lower <= 'z' && letters->contains(lower)) score += 2;
            }
        }
        scored.push_back({word, i, score});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.score < b.score; });
    std::vector<std::vector<std::string>> checkpoints;
    for (int c = 0; c < kGauntletCheckpoints; ++c) {
        std::vector<ScoredWord> part(scored.begin() + c * kGauntletWordsPerCheckpoint,
                                     scored.begin() + (c + 1) * kGauntletWordsPerCheckpoint);
        std::sort(part.begin(), part.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        std::vector<std::string> checkpoint;
        for (const auto& entry : part) checkpoint.push_back(entry.word);
        checkpoints.push_back(std::move(checkpoint));
    }
    return checkpoints;
}

GauntletDrillView::RowFit GauntletDrillView::fitWordRow(std::vector<std::string> words, int activeIndex,
                                                        bool activeHasTrailingSlot, double availableWidth) {
    while (words.size() < kGauntletWordsPerCheckpoint) words.push_back("—");
    double estimated = 0;
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
        const bool active = i == activeIndex;
        const int count = std::max(gauntletCharacterCount(words[static_cast<std::size_t>(i)]), 1) +
                          (active && activeHasTrailingSlot ? 1 : 0);
        estimated += count * 0.61 * (active ? 32 : 22);
    }
    const double available = std::max(availableWidth, 1.0);
    const double gaps = words.empty() ? 0 : static_cast<double>(words.size() - 1);
    if (estimated + gaps * 20 <= available) return {1, 20};
    if (gaps >= 1) {
        const double s = std::max((available - estimated) / gaps, 8.0);
        if (s > 8) return {1, std::min(s, 20.0)};
    }
    const double scale = estimated <= 1 ? available - gaps * 8 : (available - gaps * 8) / estimated;
    return {std::clamp(scale, 0.62, 1.0), 8};
}

QString GauntletDrillView::stopwatchText(std::int64_t ms) {
    const std::int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

GauntletHardestCheckpoint GauntletDrillView::hardestCheckpoint() const {
    if (resetsPerCheckpoint_.empty()) return {};
    // Ascending keys: a tie keeps the lowest checkpoint.
    auto hardest = resetsPerCheckpoint_.begin();
    for (auto it = resetsPerCheckpoint_.begin(); it != resetsPerCheckpoint_.end(); ++it) {
        if (it->second > hardest->second) hardest = it;
    }
    GauntletHardestCheckpoint h;
    h.resetCount = hardest->second;
    if (const auto word = resetTriggerWord_.find(hardest->first); word != resetTriggerWord_.end()) h.word = word->second;
    if (const auto keys = resetTopErrorKeyByCheckpoint_.find(hardest->first);
        keys != resetTopErrorKeyByCheckpoint_.end() && !keys->second.empty()) {
        auto top = keys->second.begin();  // ascending text order: a tie keeps the first
        for (auto it = keys->second.begin(); it != keys->second.end(); ++it) {
            if (it->second > top->second) top = it;
        }
        h.topErrorKey = top->first;
    }
    return h;
}

const std::vector<std::string>& GauntletDrillView::currentCheckpointWords() const {
    static const std::vector<std::string> none;
    if (currentCheckpoint_ < 0 || currentCheckpoint_ >= static_cast<int>(checkpointWords_.size())) return none;
    return checkpointWords_[static_cast<std::size_t>(currentCheckpoint_)];
}

std::optional<std::string> GauntletDrillView::currentWord() const {
    const auto& words = currentCheckpointWords();
    if (currentWordInCheckpoint_ < 0 || currentWordInCheckpoint_ >= static_cast<int>(words.size())) return std::nullopt;
    return words[static_cast<std::size_t>(currentWordInCheckpoint_)];
}

void GauntletDrillView::startWords() {
    checkpointWords_ = buildCheckpoints(drillText(), targetLetters_);
    loadWord();
    if (personalBestRead_) {
        personalBestRead_([self = QPointer<GauntletDrillView>(this)](std::optional<std::int64_t> best) {
            if (self) self->pbTimeMs_ = best;
        });
    }
}

void GauntletDrillView::loadWord() {
    const auto word = currentWord();
    if (!word) return;
    std::string loaded = trimmedWord(*word);
    // The space after a word is typed, but not after a checkpoint's last.
    if (currentWordInCheckpoint_ < kGauntletWordsPerCheckpoint - 1) loaded += ' ';
    drillEngine().loadNextWord(loaded);
    syncSurface();
    update();
}

void GauntletDrillView::handleKeystroke(bool correct, const std::string& typed) {
    DrillSound::playKeyDown(typed);
    if (!drillStart_) {
        drillStart_.emplace();
        drillStart_->start();
        showFirstSessionHint_ = false;
    }
    if (!correct) handleWrongKey(typed);
}

void GauntletDrillView::recordReset(const std::string& typed) {
    const int c = currentCheckpoint_;
    const std::string word = trimmedWord(currentWord().value_or(std::string()));
    ++resetsPerCheckpoint_[c];
    ++resetCountPerWord_[word];
    resetTriggerWord_[c] = word;
    ++resetTopErrorKeyByCheckpoint_[c][typed];
    const int n = ++consecutiveResetsByCheckpoint_[c];
    if (n >= 4 && slowDownShownForCheckpoint_.insert(c).second) showSlowDownHint_ = true;
}

void GauntletDrillView::handleWrongKey(const std::string& typed) {
    if (checkpointResetInProgress_ || checkpointTransitionInProgress_ || didCompleteDrill_ || !currentWord()) return;
    checkpointResetInProgress_ = true;
    recordReset(typed);
    activeWordAmberPulse_ = true;
    update();
    // Both steps die with the screen; a finished run restarts nothing.
    QTimer::singleShot(kGauntletResetFlashMs, this, [this] {
        if (isFinished()) return;
        activeWordAmberPulse_ = false;
        checkpointRowOpacity_ = 0.35;
        syncSurface();
        update();
        QTimer::singleShot(kGauntletResetDimMs, this, [this] {
            if (!isFinished()) restartCheckpoint();
        });
    });
}

void GauntletDrillView::restartCheckpoint() {
    currentWordInCheckpoint_ = 0;
    checkpointRowOpacity_ = 1;
    checkpointResetInProgress_ = false;
    loadWord();  // the engine banks the interrupted word
    syncSurface();
    update();
}

void GauntletDrillView::handleWordCompleted() {
    if (checkpointResetInProgress_ || checkpointTransitionInProgress_ || didCompleteDrill_ || isFinished()) return;
    if (!currentWord()) return;
    consecutiveResetsByCheckpoint_[currentCheckpoint_] = 0;
    showSlowDownHint_ = false;
    if (currentWordInCheckpoint_ < kGauntletWordsPerCheckpoint - 1) {
        ++currentWordInCheckpoint_;
        loadWord();
        return;
    }
    checkpointTransitionInProgress_ = true;
    dotSpringCheckpoint_ = currentCheckpoint_;
    checkpointSplits_.push_back(std::max<std::int64_t>(stopwatchMs_ - checkpointStartMs_, 0));
    checkpointStartMs_ = stopwatchMs_;
    if (currentCheckpoint_ >= kGauntletCheckpoints - 1) {
        completeDrill();
        return;
    }
    checkpointRowOpacity_ = 0;
    syncSurface();
    update();
    QTimer::singleShot(kGauntletCheckpointFadeMs, this, [this] {
        if (!isFinished()) enterNextCheckpoint();
    });
}

void GauntletDrillView::enterNextCheckpoint() {
    ++currentCheckpoint_;
    currentWordInCheckpoint_ = 0;
    showSlowDownHint_ = false;
    checkpointRowOpacity_ = 1;
    // Open before the load: keys held through the fade are scored by it and may finish the word.
    checkpointTransitionInProgress_ = false;
    loadWord();
    update();
    QTimer::singleShot(kGauntletDotSettleMs, this, [this] {
        dotSpringCheckpoint_.reset();
        update();
    });
}

void GauntletDrillView::updateStopwatch() {
    if (drillStart_) stopwatchMs_ = std::max<std::int64_t>(drillStart_->elapsed(), 0);
    update();
}

void GauntletDrillView::addGauntletFields(DrillResult& result) const {
    const auto h = hardestCheckpoint();
    result.gauntletCheckpointSplitsMs = checkpointSplits_;
    result.gauntletHardestWord = h.word;
    result.gauntletHardestWordResetCount = h.resetCount;
    result.gauntletHardestWordTopErrorKey = h.topErrorKey;
    result.gauntletResetCountPerWord = resetCountPerWord_;
    std::vector<int> resets;
    for (int c = 0; c < kGauntletCheckpoints; ++c) {
        const auto it = resetsPerCheckpoint_.find(c);
        resets.push_back(it == resetsPerCheckpoint_.end() ? 0 : it->second);
    }
    result.gauntletResetsPerCheckpoint = resets;
}

void GauntletDrillView::completeDrill() {
    if (std::exchange(didCompleteDrill_, true)) return;
    checkpointTransitionInProgress_ = true;
    updateStopwatch();
    const std::int64_t total = stopwatchMs_;
    auto result = finishEngine(DrillCompletionReason::textExhausted);
    result.gauntletTimeMs = total;
    result.gauntletPBBeaten = !pbTimeMs_ || total < *pbTimeMs_;
    addGauntletFields(result);
    update();
    handOver(std::move(result), kGauntletHandOverMs);
}

void GauntletDrillView::exitDrill() {
    if (isFinished()) return;  // also between the last word and the hand-over
    // Left before any key: the keystroke log decides, since totalTyped is no record of a key.
    if (engine().keystrokeLog().empty()) {
        leaveWithoutResult();
        return;
    }
    auto result = finishEngine(DrillCompletionReason::manualExit);
    addGauntletFields(result);
    handOver(std::move(result));
}

bool GauntletDrillView::activeHasTrailingSlot() const {
    return currentWordInCheckpoint_ < kGauntletWordsPerCheckpoint - 1 && currentWord() && !currentWord()->empty();
}

GauntletDrillView::RowFit GauntletDrillView::currentFit() const {
    return fitWordRow(currentCheckpointWords(), currentWordInCheckpoint_, activeHasTrailingSlot(),
                      kDrillScreenWidth - 2 * kGauntletRowPadding);
}

int GauntletDrillView::surfaceCentreY() const {
    const int rowTop = kGauntletAreaTop + (kDrillScreenHeight - kGauntletFooterHeight - kGauntletAreaTop - kGauntletRowHeight) / 2;
    return rowTop + kGauntletRowHeight / 2;
}

namespace {

// The five slots of the row, centred in the full width: the active slot is the surface's frame.
std::vector<QRectF> gauntletSlotRects(const std::vector<std::string>& words, int active, bool trailing, const GauntletRowMetrics& m,
                              qreal centreY) {
    const QFont inactive = drillGlyphFont(m.inactiveFontSize, QFont::Medium);
    const QFontMetricsF fm(inactive);
    std::vector<QRectF> rects;
    qreal total = 0;
    for (int i = 0; i < kGauntletWordsPerCheckpoint; ++i) {
        qreal w = 0;
        qreal h = fm.height();
        if (i == active && i < static_cast<int>(words.size())) {
            w = m.charWidth * (gauntletCharacterCount(words[static_cast<std::size_t>(i)]) + (trailing ? 1 : 0)) + 4;
            h = m.charHeight + 10;
        } else {
            const QString text = i < static_cast<int>(words.size())
                                     ? QString::fromStdString(words[static_cast<std::size_t>(i)])
                                     : kGauntletPlaceholder;
            w = fm.horizontalAdvance(text);
        }
        rects.emplace_back(0, centreY - h / 2, w, h);
        total += w;
    }
    total += m.spacing * (kGauntletWordsPerCheckpoint - 1);
    qreal x = (kDrillScreenWidth - total) / 2;
    for (auto& r : rects) {
        r.moveLeft(x);
        x += r.width() + m.spacing;
    }
    return rects;
}

}  // namespace

void GauntletDrillView::syncSurface() {
    auto* card = surface();
    const auto word = currentWord();
    if (!word || engine().characters().empty()) {
        card->hide();
        return;
    }
    const GauntletRowMetrics m = gauntletRowMetrics(currentFit());
    const bool trailing = activeHasTrailingSlot();
    TrainingTextSurfaceModel model;
    const std::size_t shown = text::characters(trimmedWord(*word)).size();
    model.characters = engine().characters();
    model.charStates = engine().charStates();
    model.characters.resize(std::min(shown, model.characters.size()));
    model.charStates.resize(std::min(shown, model.charStates.size()));
    model.currentIndex = engine().currentIndex();
    auto& metrics = model.metrics;
    metrics.fontSize = m.activeFontSize;
    metrics.fontWeight = QFont::Medium;
    metrics.charWidth = m.charWidth;
    metrics.charHeight = m.charHeight;
    metrics.caretHeight = std::max(0.82 * m.charHeight, 12.0);
    metrics.underlineHeight = m.underlineHeight;
    metrics.underlineOffset = m.underlineOffset;
    metrics.targetDotRadius = 1;
    metrics.targetDotOffset = 2 - std::max((m.charHeight - 1.2 * m.activeFontSize) / 2, 0.0);
    model.targetLetters = targetLetters_;
    model.includesTrailingCursorSlot = trailing;
    const auto rects = gauntletSlotRects(currentCheckpointWords(), currentWordInCheckpoint_, trailing, m, surfaceCentreY());
    const QRectF frame = rects[static_cast<std::size_t>(currentWordInCheckpoint_)];
    card->setGeometry(frame.toAlignedRect());
    card->setState(model, engine().cursorVisible(), engine().shakeOffset(), false, storedCursorStyle(), motionReduced());
    card->setVisible(checkpointRowOpacity_ > 0);
}

void GauntletDrillView::paintHeaderFigures(QPainter& painter, qreal right, const QRectF& header) {
    const QString text = stopwatchText(stopwatchMs_);
    const QFont font = drillGlyphFont(12, QFont::Medium);
    const qreal w = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(tokens::white80());
    painter.drawText(QRectF(right + 2 - w, header.top(), w, header.height()), Qt::AlignCenter, text);
}

void GauntletDrillView::paintBody(QPainter& painter) {
    if (showFirstSessionHint_) {
        painter.setFont(tokens::system11Medium());
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(0, kGauntletAreaTop + 8, width(), 16), Qt::AlignCenter,
                         QStringLiteral("No backspace. Wrong key restarts the checkpoint."));
    }
    const auto& words = currentCheckpointWords();
    const GauntletRowMetrics m = gauntletRowMetrics(currentFit());
    const bool trailing = activeHasTrailingSlot();
    const int centreY = surfaceCentreY();
    const auto rects = gauntletSlotRects(words, currentWordInCheckpoint_, trailing, m, centreY);
    painter.save();
    painter.setOpacity(checkpointRowOpacity_);
    const QFont inactive = drillGlyphFont(m.inactiveFontSize, QFont::Medium);
    painter.setFont(inactive);
    for (int i = 0; i < kGauntletWordsPerCheckpoint; ++i) {
        const QRectF& r = rects[static_cast<std::size_t>(i)];
        if (i >= static_cast<int>(words.size())) {
            painter.setPen(tokens::white18());
            painter.drawText(r, Qt::AlignCenter, kGauntletPlaceholder);
        } else if (i < currentWordInCheckpoint_) {
            painter.setPen(tokens::white55());
            painter.drawText(r, Qt::AlignCenter, QString::fromStdString(words[static_cast<std::size_t>(i)]));
            painter.fillRect(QRectF(r.left(), r.bottom() + 6, r.width(), std::max(1.5 * m.scale, 1.0)),
                             tokens::withOpacity(tokens::teal(), 0.55));
        } else if (i > currentWordInCheckpoint_) {
            painter.setPen(tokens::white18());
            painter.drawText(r, Qt::AlignCenter, QString::fromStdString(words[static_cast<std::size_t>(i)]));
        } else if (activeWordAmberPulse_) {
            QPainterPath path;
            path.addRoundedRect(r, 6, 6);
            painter.fillPath(path, tokens::withOpacity(tokens::yellow(), 0.55));
        }
    }
    painter.restore();

    if (showSlowDownHint_) {
        painter.setFont(drillGlyphFont(10, QFont::Medium));
        painter.setPen(tokens::white30());
        painter.drawText(QRectF(0, centreY + kGauntletRowHeight / 2 + 8, width(), 14), Qt::AlignCenter,
                         QStringLiteral("slow down"));
    }

    // Footer: a hairline, the five checkpoint dots, the stopwatch.
    const qreal footerTop = kDrillScreenHeight - kGauntletFooterHeight;
    painter.fillRect(QRectF(0, footerTop, width(), 1), tokens::white06());
    const qreal rowY = footerTop + 12 + 8;
    for (int i = 0; i < kGauntletCheckpoints; ++i) {
        const qreal scale = dotSpringCheckpoint_ == i ? 1.4 : 1.0;
        const QPointF centre(width() / 2.0 + (i - 2) * 16, rowY);
        const qreal r = 4 * scale;
        QColor fill = Qt::transparent;
        if (didCompleteDrill_ || i < currentCheckpoint_) fill = tokens::teal();
        else if (i == currentCheckpoint_) fill = tokens::withOpacity(tokens::teal(), 0.35);
        const QColor border =
            !didCompleteDrill_ && i > currentCheckpoint_ ? tokens::white20() : tokens::withOpacity(tokens::teal(), 0.9);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(centre, r, r);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r - 0.5, r - 0.5);
    }
    const QString stopwatch = stopwatchText(stopwatchMs_);
    painter.setFont(drillGlyphFont(13, QFont::Medium));
    painter.setPen(tokens::white80());
    painter.drawText(QRectF(32, rowY - 10, width() - 64, 20), Qt::AlignRight | Qt::AlignVCenter, stopwatch);
}

}  // namespace tarnwick
