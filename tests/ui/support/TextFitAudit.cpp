#include "tests/ui/support/TextFitAudit.hpp"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPointer>
#include <QRegion>
#include <QTextItem>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/shared/DesignTokens.hpp"

#include <array>
#include <cmath>

namespace tarnwick::test {
namespace {

// Antialiasing and rounding may put a glyph's edge a pixel past an exact fit.
constexpr qreal kTolerance = 1.0;

QString describeWidget(const QWidget* widget) {
    if (!widget) return QStringLiteral("?");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    // A long accessible name (a drill's whole text) is cut short: it only tells the widget.
    QString accessible = widget->accessibleName();
    if (accessible.size() > 40) accessible = accessible.left(39) + QChar(0x2026);
    if (!accessible.isEmpty()) name += QStringLiteral(" \"%1\"").arg(accessible);
    return name;
}

// The rectangle of the scroll area's viewport that `widget` lies in, in window
// coordinates; none outside a scroll area. What lies outside it was scrolled away.
std::optional<QRectF> scrolledViewport(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w) return QRectF(w->mapTo(window, QPoint(0, 0)), QSizeF(w->size()));
    }
    return std::nullopt;
}

// Keeps the text runs the painter sends it; draws nothing else.
class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath& path) override { cover(path); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        cover(path);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        const QList<QPointF> converted(points, points + count);
        drawPolygon(converted.data(), count, mode);
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            cover(path);
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) drawRects(std::array{QRectF(rects[i])}.data(), 1);
    }
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        QPainter* p = painter();
        const QString text = item.text();
        if (!p || text.trimmed().isEmpty()) return;
        if (p->opacity() < 0.01) return;
        const QPen pen = p->pen();
        if (pen.style() == Qt::NoPen || (pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 0)) return;
        // The ink of the glyphs alone: a space before them moves them on but
        // has none (the font's tight box of " (0%)" would start at the space).
        const QFontMetricsF metrics(item.font());
        qsizetype lead = 0;
        while (lead < text.size() && text.at(lead).isSpace()) ++lead;
        const QString glyphs = text.mid(lead).trimmed();
        const QRectF logicalInk =
            metrics.tightBoundingRect(glyphs).translated(origin + QPointF(metrics.horizontalAdvance(text.left(lead)), 0));
        if (logicalInk.isEmpty()) return;
        const QTransform toDevice = p->deviceTransform();
        const QRectF ink = toDevice.mapRect(logicalInk);
        QRegion clip = systemClip();
        if (clip.isEmpty()) clip = QRegion(QRect(QPoint(0, 0), size));
        if (p->hasClipping()) clip &= toDevice.map(p->clipRegion());
        runs.push_back({text, currentWidget, ink, clip, int(covers.size())});
    }

    // An opaque fill hides what was drawn under it before: text covered by a
    // sheet, a dialog's face or a card laid over it is not on screen.
    void cover(const QPainterPath& path) {
        QPainter* p = painter();
        if (!p || p->opacity() < 0.999) return;
        const QBrush brush = p->brush();
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() < 255) return;
        QRegion area(p->deviceTransform().map(path).toFillPolygon().toPolygon());
        QRegion clip = systemClip();
        if (!clip.isEmpty()) area &= clip;
        if (p->hasClipping()) area &= p->deviceTransform().map(p->clipRegion());
        if (!area.isEmpty()) covers.push_back(area);
    }

    struct Run {
        QString text;
        QPointer<QWidget> widget;
        QRectF ink;
        QRegion clip;
        int coversBefore;  // the covers painted before this run
    };
    std::vector<Run> runs;
    std::vector<QRegion> covers;
    QPointer<QWidget> currentWidget;
    QSize size;
};

class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) { engine_.size = size; }
    QPaintEngine* paintEngine() const override { return &engine_; }
    RecordingEngine& engine() { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return engine_.size.width();
            case PdmHeight: return engine_.size.height();
            case PdmWidthMM: return qRound(engine_.size.width() * 25.4 / 96);
            case PdmHeightMM: return qRound(engine_.size.height() * 25.4 / 96);
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable RecordingEngine engine_;
};

// Follows which widget is painting: paint events of one render come one
// after another, a parent's before its children's.
class PaintFollower final : public QObject {
public:
    explicit PaintFollower(RecordingEngine& engine) : engine_(engine) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) engine_.currentWidget = static_cast<QWidget*>(watched);
        return false;
    }

private:
    RecordingEngine& engine_;
};

QRect inner(const QRectF& rect) {
    return rect.adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance).toAlignedRect();
}

}  // namespace

bool TextFitReport::drew(const QString& part) const {
    for (const DrawnText& text : texts)
        if (text.text.contains(part)) return true;
    return false;
}

QString TextFitReport::describe(const QString& title) const {
    return title + QStringLiteral(": ") + QString::number(problems.size()) + QStringLiteral(" problem(s)\n  ") +
           problems.join(QStringLiteral("\n  "));
}

TextFitReport auditTextFit(QWidget& window) {
    RecordingDevice device(window.size());
    PaintFollower follower(device.engine());
    qApp->installEventFilter(&follower);
    window.render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    qApp->removeEventFilter(&follower);

    TextFitReport report;
    const QRectF windowRect(QPointF(0, 0), QSizeF(window.size()));
    struct Shown {
        QRectF ink;
        QString text;
        QString widget;
    };
    std::vector<Shown> shown;
    // What was laid over each run after it was drawn.
    const auto& covers = device.engine().covers;
    std::vector<QRegion> coveredAfter(covers.size() + 1);
    for (int i = int(covers.size()) - 1; i >= 0; --i) coveredAfter[i] = coveredAfter[i + 1] | covers[i];
    for (const auto& run : device.engine().runs) {
        const QString widget = describeWidget(run.widget);
        const bool elided = run.text.contains(QChar(0x2026));
        report.texts.push_back({run.text, widget, run.ink, elided});
        // What must show of the run: all of it, less what a scroll area scrolled away.
        QRectF expected = run.ink;
        if (run.widget) {
            if (const auto viewport = scrolledViewport(run.widget, &window)) expected &= *viewport;
        }
        if (expected.isEmpty()) continue;
        const QRegion laidOver = coveredAfter[std::size_t(run.coversBefore)];
        const QRegion visible = run.clip & QRegion(windowRect.toRect());
        const QRegion cut = QRegion(inner(expected)) - visible - laidOver;
        const QRect shownPart = ((QRegion(expected.toAlignedRect()) & visible) - laidOver).boundingRect();
        if (shownPart.isEmpty()) continue;  // wholly hidden: nothing of it shows
        if (!cut.isEmpty()) {
            const QRect c = cut.boundingRect();
            report.problems << QStringLiteral("cut: \"%1\" in %2, ink %3,%4 %5x%6, cut %7,%8 %9x%10")
                                   .arg(run.text, widget)
                                   .arg(run.ink.x(), 0, 'f', 0).arg(run.ink.y(), 0, 'f', 0)
                                   .arg(run.ink.width(), 0, 'f', 0).arg(run.ink.height(), 0, 'f', 0)
                                   .arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height());
        }
        shown.push_back({QRectF(shownPart), run.text, widget});
    }
    // Text on text: two runs whose ink overlaps by more than the tolerance,
    // unless one is the other drawn again in place (a glow, a shadow).
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRectF both = shown[i].ink.adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance) &
                                shown[j].ink.adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance);
            if (both.isEmpty()) continue;
            if (shown[i].text == shown[j].text) continue;
            report.problems << QStringLiteral("overlap: \"%1\" in %2 and \"%3\" in %4 at %5,%6 %7x%8")
                                   .arg(shown[i].text, shown[i].widget, shown[j].text, shown[j].widget)
                                   .arg(both.x(), 0, 'f', 0).arg(both.y(), 0, 'f', 0)
                                   .arg(both.width(), 0, 'f', 0).arg(both.height(), 0, 'f', 0);
        }
    }
    return report;
}

QString textFitShotName(const QString& screen) {
    const QString family = QFontInfo(tokens::system13Regular()).family();
    const QString face = family == QLatin1String("Inter")
                             ? QString()
                             : QLatin1Char('-') + family.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("textfit-") + screen + face;
}

void expectTextFits(QWidget& window, const QString& screen) {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    renderAndSave(window, textFitShotName(screen));
    const TextFitReport report = auditTextFit(window);
    EXPECT_FALSE(report.texts.empty()) << screen.toStdString() << ": no text recorded";
    EXPECT_TRUE(report.problems.isEmpty()) << report.describe(screen).toStdString();
}

}  // namespace tarnwick::test
