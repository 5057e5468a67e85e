#include "ui/shared/Symbols.hpp"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <memory>

namespace tarnwick {

namespace {

struct SymbolRow {
    std::string_view name;
    const char* resource;
};

// Symbol name → icon drawn in black on a 24-unit grid; one row a line, sorted by name.
constexpr SymbolRow symbolTable[] = {
    {"app.badge", ":/symbols/app.badge.svg"},
    {"arrow.clockwise", ":/symbols/arrow.clockwise.svg"},
    {"arrow.counterclockwise", ":/symbols/arrow.counterclockwise.svg"},
    {"arrow.down", ":/symbols/arrow.down.svg"},
    {"arrow.down.circle.fill", ":/symbols/arrow.down.circle.fill.svg"},
    {"arrow.down.right", ":/symbols/arrow.down.right.svg"},
    {"arrow.right", ":/symbols/arrow.right.svg"},
    {"arrow.triangle.2.circlepath.circle", ":/symbols/arrow.triangle.2.circlepath.circle.svg"},
    {"arrow.up", ":/symbols/arrow.up.svg"},
    {"arrow.up.circle.fill", ":/symbols/arrow.up.circle.fill.svg"},
    {"arrow.up.right", ":/symbols/arrow.up.right.svg"},
    {"arrow.uturn.up", ":/symbols/arrow.uturn.up.svg"},
    {"bolt.fill", ":/symbols/bolt.fill.svg"},
    {"books.vertical.fill", ":/symbols/books.vertical.fill.svg"},
    {"brain.head.profile", ":/symbols/brain.head.profile.svg"},
    {"briefcase.fill", ":/symbols/briefcase.fill.svg"},
    {"chart.line.uptrend.xyaxis", ":/symbols/chart.line.uptrend.xyaxis.svg"},
    {"chart.xyaxis.line", ":/symbols/chart.xyaxis.line.svg"},
    {"checkmark", ":/symbols/checkmark.svg"},
    {"checkmark.circle.fill", ":/symbols/checkmark.circle.fill.svg"},
    {"checkmark.seal.fill", ":/symbols/checkmark.seal.fill.svg"},
    {"clock", ":/symbols/clock.svg"},
    {"doc.on.doc", ":/symbols/doc.on.doc.svg"},
    {"dumbbell", ":/symbols/dumbbell.svg"},
    {"exclamationmark.arrow.trianglehead.2.clockwise.rotate.90", ":/symbols/exclamationmark.arrow.trianglehead.2.clockwise.rotate.90.svg"},
    {"exclamationmark.triangle.fill", ":/symbols/exclamationmark.triangle.fill.svg"},
    {"externaldrive.badge.exclamationmark", ":/symbols/externaldrive.badge.exclamationmark.svg"},
    {"flag.checkered.2.crossed", ":/symbols/flag.checkered.2.crossed.svg"},
    {"flame.fill", ":/symbols/flame.fill.svg"},
    {"gearshape", ":/symbols/gearshape.svg"},
    {"globe", ":/symbols/globe.svg"},
    {"hand.raised.fill", ":/symbols/hand.raised.fill.svg"},
    {"info.circle.fill", ":/symbols/info.circle.fill.svg"},
    {"keyboard", ":/symbols/keyboard.svg"},
    {"line.3.horizontal", ":/symbols/line.3.horizontal.svg"},
    {"lock.open", ":/symbols/lock.open.svg"},
    {"lock.shield", ":/symbols/lock.shield.svg"},
    {"macwindow", ":/symbols/macwindow.svg"},
    {"moon.stars.fill", ":/symbols/moon.stars.fill.svg"},
    {"pause", ":/symbols/pause.svg"},
    {"play", ":/symbols/play.svg"},
    {"play.fill", ":/symbols/play.fill.svg"},
    {"plus", ":/symbols/plus.svg"},
    {"power", ":/symbols/power.svg"},
    {"questionmark.circle", ":/symbols/questionmark.circle.svg"},
    {"return", ":/symbols/return.svg"},
    {"shield.lefthalf.filled.badge.exclamationmark", ":/symbols/shield.lefthalf.filled.badge.exclamationmark.svg"},
    {"sparkles", ":/symbols/sparkles.svg"},
    {"speaker.slash.fill", ":/symbols/speaker.slash.fill.svg"},
    {"speaker.wave.1", ":/symbols/speaker.wave.1.svg"},
    {"speaker.wave.2", ":/symbols/speaker.wave.2.svg"},
    {"speaker.wave.2.fill", ":/symbols/speaker.wave.2.fill.svg"},
    {"square.and.arrow.up", ":/symbols/square.and.arrow.up.svg"},
    {"square.grid.2x2", ":/symbols/square.grid.2x2.svg"},
    {"target", ":/symbols/target.svg"},
    {"text.book.closed", ":/symbols/text.book.closed.svg"},
    {"textformat.abc", ":/symbols/textformat.abc.svg"},
    {"textformat.size.larger", ":/symbols/textformat.size.larger.svg"},
    {"trophy.fill", ":/symbols/trophy.fill.svg"},
    {"water.waves", ":/symbols/water.waves.svg"},
    {"waveform.path.ecg", ":/symbols/waveform.path.ecg.svg"},
    {"wrench.and.screwdriver.fill", ":/symbols/wrench.and.screwdriver.fill.svg"},
    {"xmark", ":/symbols/xmark.svg"},
};

const SymbolRow* findSymbol(std::string_view name) {
    const auto* end = std::end(symbolTable);
    const auto* row = std::lower_bound(std::begin(symbolTable), end, name,
                                       [](const SymbolRow& entry, std::string_view key) { return entry.name < key; });
    return row != end && row->name == name ? row : nullptr;
}

QSvgRenderer* rendererFor(const SymbolRow& row) {
    // Kept until the process ends (never torn down after the application at exit).
    static auto* renderers = new QHash<const SymbolRow*, std::shared_ptr<QSvgRenderer>>;
    auto& renderer = (*renderers)[&row];
    if (!renderer) renderer = std::make_shared<QSvgRenderer>(QString::fromLatin1(row.resource));
    return renderer->isValid() ? renderer.get() : nullptr;
}

// The symbol tinted `color` on a transparent square `side` device pixels wide;
// recent images are kept, so repaints of one view draw no SVG.
QImage tintedSymbolImage(const SymbolRow& row, int side, const QColor& color) {
    static auto* images = new QCache<QString, QImage>(256);
    const QString key = QStringLiteral("%1|%2|%3").arg(QLatin1String(row.name.data(), qsizetype(row.name.size()))).arg(side).arg(color.rgba64().toArgb32(), 0, 16);
    if (const QImage* cached = images->object(key)) return *cached;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (QSvgRenderer* renderer = rendererFor(row)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, side, side));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    images->insert(key, new QImage(image));
    return image;
}

}  // namespace

bool hasSymbol(std::string_view name) { return findSymbol(name) != nullptr; }

QIcon symbolIcon(std::string_view name, const QColor& color) {
    const SymbolRow* row = findSymbol(name);
    if (!row) return {};
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(tintedSymbolImage(*row, side, color)));
    return icon;
}

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color) {
    const SymbolRow* row = findSymbol(name);
    if (!row || rect.isEmpty()) return;
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::ceil(side * ratio * painter.transform().m22())));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, tintedSymbolImage(*row, pixels, color));
    painter.restore();
}

qreal symbolSide(const QFont& font) {
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF() * 96.0 / 72.0;
}

}  // namespace tarnwick
