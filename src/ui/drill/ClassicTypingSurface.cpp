#include "ui/drill/ClassicTypingSurface.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

#include "training/TrainingTextSurfaceModel.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

std::vector<std::vector<CharItem>> wrapCharacters(const std::vector<std::string>& characters, int maxChars) {
    maxChars = std::max(maxChars, 1);
    std::vector<std::vector<CharItem>> lines;
    std::vector<CharItem> line;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        line.push_back({static_cast<int>(i), characters[i]});
        if (static_cast<int>(line.size()) < maxChars) continue;
        std::optional<std::size_t> space;
        for (std::size_t p = line.size(); p-- > 0;) {
            if (line[p].character == " ") {
                space = p;
                break;
            }
        }
        if (!space) {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            std::vector<CharItem> rest(line.begin() + static_cast<std::ptrdiff_t>(*space) + 1, line.end());
            line.resize(*space + 1);
            lines.push_back(std::move(line));
            line = std::move(rest);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

const std::vector<std::vector<CharItem>>& WrappingLineCache::lines(const std::vector<std::string>& characters,
                                                                   int maxChars, int layoutVersion) {
    if (cachedMaxChars_ == maxChars && cachedLayoutVersion_ == layoutVersion) return cachedLines_;
    cachedMaxChars_ = maxChars;
    cachedLayoutVersion_ = layoutVersion;
    cachedLines_ = wrapCharacters(characters, maxChars);
    return cachedLines_;
}

QFont drillGlyphFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = tokens::mono12Medium();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

std::size_t hashCharacters(const std::vector<std::string>& characters) {
    std::size_t hash = characters.size();
    for (const auto& c : characters) hash = hash * 1000003u ^ std::hash<std::string>{}(c);
    return hash;
}

namespace {

// A typing surface is one paragraph named by the text it shows.
QAccessibleInterface* drillSurfaceAccessibleFactory(const QString& className, QObject* object) {
    if ((className == QLatin1String("tarnwick::ClassicDrillTypingSurfaceView") ||
         className == QLatin1String("tarnwick::TrainingSingleLineTextSurface") ||
         className == QLatin1String("tarnwick::SpeedLadderLane")) &&
        object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Paragraph);
    }
    return nullptr;
}

QString joined(const std::vector<std::string>& characters) {
    std::string text;
    for (const auto& c : characters) text += c;
    return QString::fromStdString(text);
}

}  // namespace

void installDrillSurfaceAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(drillSurfaceAccessibleFactory);
        return true;
    }();
    (void)installed;
}

ClassicDrillTypingSurfaceView::ClassicDrillTypingSurfaceView(QWidget* parent)
    : QWidget(parent), caret_([this] { QWidget::update(); }) {
    installDrillSurfaceAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ClassicDrillTypingSurfaceView::setState(const ClassicSurfaceState& state) {
    const bool redraw = state.characters != state_.characters || state.charStates != state_.charStates ||
                        state.layoutVersion != state_.layoutVersion || state.currentIndex != state_.currentIndex ||
                        state.shakeOffset != state_.shakeOffset || state.showErrorBorder != state_.showErrorBorder ||
                        state.targetASCIILetters != state_.targetASCIILetters ||
                        state.targetBigramIndices != state_.targetBigramIndices;
    const bool textChanged = state.characters != state_.characters;
    state_ = state;
    if (textChanged) {
        contentHash_ = hashCharacters(state_.characters);
        setAccessibleName(joined(state_.characters));
    }
    if (redraw) QWidget::update();
    updateCaret(false);
}

namespace {

constexpr qreal kBlockReserve = 4.1;  // under the text block when centring

qreal blockHeight(std::size_t lineCount) {
    const auto n = static_cast<qreal>(lineCount);
    return n * ClassicDrillTypingSurfaceView::kCellHeight +
           std::max<qreal>(n - 1, 0) * (ClassicDrillTypingSurfaceView::kLinePitch - ClassicDrillTypingSurfaceView::kCellHeight);
}

int maxCharsFor(qreal width) { return std::max(1, static_cast<int>(width / ClassicDrillTypingSurfaceView::kCellWidth)); }

}  // namespace

int ClassicDrillTypingSurfaceView::contentHeight(int width) {
    const auto& lines = lineCache_.lines(state_.characters, maxCharsFor(width), state_.layoutVersion);
    return std::max(kRestingHeight, static_cast<int>(std::ceil(blockHeight(lines.size()) + kBlockReserve)));
}

std::pair<const std::vector<std::vector<CharItem>>*, QPointF> ClassicDrillTypingSurfaceView::lineLayout() {
    const auto& lines = lineCache_.lines(state_.characters, maxCharsFor(width()), state_.layoutVersion);
    std::size_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line.size());
    const qreal x = std::max((width() - static_cast<qreal>(widest) * kCellWidth) / 2, 0.0);
    const qreal y = std::max((height() - blockHeight(lines.size()) - kBlockReserve) / 2, 0.0);
    return {&lines, QPointF(x, y)};
}

int ClassicDrillTypingSurfaceView::visibleLineCount() {
    const auto [lines, origin] = lineLayout();
    const qreal room = height() - origin.y() + (kLinePitch - kCellHeight);
    return std::clamp(static_cast<int>(room / kLinePitch), 0, static_cast<int>(lines->size()));
}

std::optional<ClassicDrillTypingSurfaceView::Slot> ClassicDrillTypingSurfaceView::caretSlot() {
    const auto [lines, origin] = lineLayout();
    if (lines->empty()) return std::nullopt;
    const auto cell = [origin = origin](std::size_t line, std::size_t item) {
        return QRectF(origin.x() + kCellWidth * static_cast<qreal>(item), origin.y() + kLinePitch * static_cast<qreal>(line),
                      kCellWidth, kCellHeight);
    };
    const auto shown = static_cast<std::size_t>(visibleLineCount());
    for (std::size_t l = 0; l < lines->size(); ++l) {
        const auto& line = (*lines)[l];
        for (std::size_t j = 0; j < line.size(); ++j) {
            if (line[j].index != state_.currentIndex) continue;
            if (l >= shown) return std::nullopt;  // on a line left out
            return Slot{cell(l, j), false, static_cast<int>(l)};
        }
    }
    if (state_.currentIndex >= static_cast<int>(state_.characters.size()) && !lines->back().empty()) {
        if (lines->size() > shown) return std::nullopt;
        return Slot{cell(lines->size() - 1, lines->back().size() - 1), true, static_cast<int>(lines->size() - 1)};
    }
    return Slot{QRectF(origin, QSizeF(kCellWidth, kCellHeight)), false, 0};
}

bool ClassicDrillTypingSurfaceView::isTarget(int index) const {
    if (state_.targetBigramIndices && state_.targetBigramIndices->contains(index)) return true;
    if (!state_.targetASCIILetters) return false;
    const auto letter = lowercaseASCIILetter(state_.characters[static_cast<std::size_t>(index)]);
    return letter && state_.targetASCIILetters->contains(*letter);
}

std::optional<int> ClassicDrillTypingSurfaceView::pendingTargetIndexAtCaret() const {
    const int i = state_.currentIndex;
    if (i < 0 || i >= static_cast<int>(state_.characters.size()) || i >= static_cast<int>(state_.charStates.size())) {
        return std::nullopt;
    }
    if (state_.charStates[static_cast<std::size_t>(i)] != CharState::pending || !isTarget(i)) return std::nullopt;
    return i;
}

void ClassicDrillTypingSurfaceView::updateCaret(bool forceImmediate) {
    const auto slot = caretSlot();
    if (!slot) {
        caret_.hide();
        return;
    }
    TrainingCaretEvent event = tracker_.classify(state_.currentIndex, contentHash_, state_.cursorStyle);
    if (forceImmediate) event = TrainingCaretEvent::relayout;
    QRectF frame;
    if (state_.cursorStyle == TrainingCursorStyle::smoothCaret) {
        frame = QRectF(slot->trailing ? slot->cell.right() : slot->cell.left(), slot->cell.center().y() - 12, 2, 24);
    } else {
        frame = QRectF(slot->cell.left(), slot->cell.bottom() + 2, slot->cell.width(), 2);
    }
    const qreal scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio()
                                                               : devicePixelRatioF();
    caret_.place({TrainingCaretTarget{frame, slot->lineIndex, state_.layoutVersion}, state_.cursorStyle,
                  state_.cursorVisible, state_.reduceMotion, event},
                 scale);
    const auto target = pendingTargetIndexAtCaret();
    if (!state_.reduceMotion && target) {
        const QPointF centre(slot->cell.center().x(), slot->cell.bottom() - 1.0 + 1.05);
        caret_.showTargetPulse(*target, QRectF(centre.x() - 1.8, centre.y() - 1.8, 3.6, 3.6), state_.cursorVisible);
    } else {
        caret_.stopTargetPulse();
    }
}

void ClassicDrillTypingSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCaret(true);
    QWidget::update();
}

void ClassicDrillTypingSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [lines, origin] = lineLayout();
    static const QFont glyphFont = drillGlyphFont(20, QFont::Medium);
    painter.setFont(glyphFont);
    const QColor errorFill = tokens::withOpacity(tokens::orange(), 0.15);
    const QColor errorBorder = tokens::withOpacity(tokens::salmon(), 0.6);
    const QColor dot = tokens::withOpacity(tokens::mint(), 0.32);
    const auto stateCount = static_cast<int>(state_.charStates.size());
    const auto shown = static_cast<std::size_t>(visibleLineCount());
    for (std::size_t l = 0; l < shown; ++l) {
        const auto& line = (*lines)[l];
        for (std::size_t j = 0; j < line.size(); ++j) {
            const CharItem& item = line[j];
            const QRectF unshifted(origin.x() + kCellWidth * static_cast<qreal>(j),
                                   origin.y() + kLinePitch * static_cast<qreal>(l), kCellWidth, kCellHeight);
            QRectF cell = unshifted;
            if (item.index == state_.currentIndex) cell.translate(state_.shakeOffset, 0);
            const CharState charState = item.index < stateCount ? state_.charStates[static_cast<std::size_t>(item.index)]
                                                                : CharState::pending;
            const QRectF inset = cell.adjusted(1, 3, -1, -3);
            if (item.index < stateCount && charState == CharState::error) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(errorFill);
                painter.drawRoundedRect(inset, 2, 2);
            }
            if (item.index == state_.currentIndex && state_.showErrorBorder) {
                painter.setPen(QPen(errorBorder, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(inset, 2, 2);
            }
            switch (charState) {
            case CharState::pending: painter.setPen(tokens::white40()); break;
            case CharState::correct: painter.setPen(tokens::white95()); break;
            case CharState::error: painter.setPen(tokens::salmon()); break;
            }
            painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(item.character));
            if (item.index < stateCount && charState == CharState::pending && isTarget(item.index)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(dot);
                painter.drawEllipse(QRectF(unshifted.center().x() - 1.05, unshifted.bottom() - 1.0, 2.1, 2.1));
            }
        }
    }
    caret_.paint(painter);
}

}  // namespace tarnwick
