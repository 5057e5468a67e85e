#include "ui/app/IdleWarmUp.hpp"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"
#include "view_components/CountUpText.hpp"

namespace tarnwick {

namespace {

// The characters the tabs show: letters, digits and the signs of their figures.
const QString& sampleText() {
    static const QString text = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 %\u00d7+-.,:/'()#\u2191\u2193\u2014\u2026");
    return text;
}

// A scratch surface at `ratio`, as large as a line of text; its pixels are never read.
QImage scratch(qreal ratio, QSize size = QSize(160, 80)) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Loads the font's file and metrics.
void loadFont(const QFont& font) { (void)QFontMetricsF(font).ascent(); }

// Caches the font's glyphs at `ratio`.
void warmFont(const QFont& font, qreal ratio) {
    QImage image = scratch(ratio);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), sampleText());
}

// Qt builds its style-sheet style the first time a widget sets a style sheet.
void warmStyleSheets(qreal ratio) {
    QPushButton button(QStringLiteral("Warm"));
    button.setStyleSheet(QStringLiteral("QPushButton { color: rgba(56,178,172,1); padding: 6px 12px;"
                                        " border-radius: 12px; border: 1px solid rgba(56,178,172,0.3);"
                                        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                        " stop:0 rgba(56,178,172,0.2), stop:1 rgba(56,178,172,0.05)); }"));
    button.resize(button.sizeHint());
    QImage image = scratch(ratio, button.size());
    button.render(&image);
}

// The corner tiles every untinted card of the window draws from.
void warmGlassCards(qreal ratio) {
    GlassCard card;
    card.resize(64, 64);
    QImage image = scratch(ratio, card.size());
    card.render(&image);
}

// The SVG renderer, on the first symbol.
void warmSymbols(qreal ratio) {
    QImage image = scratch(ratio, QSize(16, 16));
    QPainter painter(&image);
    paintSymbol(painter, QRectF(0, 0, 16, 16), "bolt.fill", Qt::white);
}

// ICU's number formatter, which grouped figures build on their first use.
void warmNumberText(qreal) { (void)countUpNumberText(1234, 0); }

// Qt splits each large fill among the threads of its global pool and waits
// for them. The pool ends a thread after 30 s without work, and starting them
// anew held up the next large frame (the first switch to a tab after a pause
// took 25-55 ms instead of 8-10); the threads stay instead.
void keepPaintThreads() { QThreadPool::globalInstance()->setExpiryTimeout(-1); }

}  // namespace

std::vector<std::function<void(qreal)>> idleWarmUpSteps() {
    std::vector<std::function<void(qreal)>> steps;
    // A font's load and its glyphs in two steps: together they took over a frame's time.
#define TARNWICK_WARM_FONT(name, ...)                                  \
    steps.push_back([](qreal) { loadFont(tokens::name()); });          \
    steps.push_back([](qreal ratio) { warmFont(tokens::name(), ratio); });
    TARNWICK_SYSTEM_FONT_TOKENS(TARNWICK_WARM_FONT)
    TARNWICK_MONO_FONT_TOKENS(TARNWICK_WARM_FONT)
#undef TARNWICK_WARM_FONT
    steps.insert(steps.end(), {warmGlassCards, warmStyleSheets, warmSymbols, warmNumberText});
    return steps;
}

void startIdleWarmUp(QWidget* window, int delayMs) {
    keepPaintThreads();
    auto* timer = new QTimer(window);
    auto steps = std::make_shared<std::vector<std::function<void(qreal)>>>(idleWarmUpSteps());
    auto next = std::make_shared<std::size_t>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, window, steps, next] {
        if (*next >= steps->size()) {
            timer->deleteLater();
            return;
        }
        (*steps)[(*next)++](window->devicePixelRatioF());
        timer->setInterval(0);
    });
    timer->start(delayMs);
}

void paintAhead(QWidget* window) {
    QImage image = scratch(window->devicePixelRatioF(), window->size());
    window->render(&image);
}

}  // namespace tarnwick
