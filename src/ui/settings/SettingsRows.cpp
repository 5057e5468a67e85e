#include "ui/settings/SettingsRows.hpp"

#include <map>
#include <string_view>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick::settingsStyle {

namespace {

// The nearest drawing of the program's symbol set for a row's symbol.
const char* drawnSymbol(const char* symbol) {
    static const std::map<std::string_view, const char*> nearest = {
        {"menubar.rectangle", "macwindow"},
        {"dock.rectangle", "macwindow"},
        {"circle.lefthalf.filled", "square.grid.2x2"},
        {"lock.shield", "lock.open"},
        {"record.circle", "waveform.path.ecg"},
        {"pause.circle", "pause"},
        {"hand.raised", "hand.raised.fill"},
        {"arrow.trianglehead.2.clockwise.rotate.90", "arrow.counterclockwise"},
        {"app.dashed", "macwindow"},
        {"delete.backward", "arrow.counterclockwise"},
        {"text.cursor", "textformat.abc"},
        {"square.and.arrow.down", "arrow.down.circle.fill"},
        {"doc.on.clipboard", "doc.on.doc"},
        {"externaldrive.badge.icloud", "externaldrive.badge.exclamationmark"},
        {"xmark.circle.fill", "xmark"},
    };
    const auto found = nearest.find(symbol);
    return found == nearest.end() ? symbol : found->second;
}

}  // namespace

QString qtext(const std::string& text) { return QString::fromStdString(text); }

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return label;
}

QIcon rowSymbol(const char* symbol, const QColor& color) { return symbolIcon(drawnSymbol(symbol), color); }

QLabel* symbolLabel(const char* symbol, const QColor& color) {
    auto* icon = new QLabel;
    icon->setFixedWidth(14);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(rowSymbol(symbol, color).pixmap(12, 12));
    return icon;
}

QWidget* rowLabel(const char* symbol, const QString& title) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (symbol) row->addWidget(symbolLabel(symbol, white(0.40)));
    row->addWidget(textLabel(title, tokens::system12Regular(), white(0.95)));
    return label;
}

QWidget* separator() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(white(0.06))));
    return line;
}

QWidget* controlRow(QWidget* label, std::initializer_list<QWidget*> controls) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(label);
    layout->addStretch(1);
    for (auto* control : controls) layout->addWidget(control);
    return row;
}

QLabel* caption(const QString& text) {
    auto* label = textLabel(text, tokens::system10Medium(), white(0.40));
    label->setWordWrap(true);
    label->setContentsMargins(20, 0, 0, 2);
    return label;
}

QPushButton* pillButton(const QString& title, const QColor& text, const QColor& fill, const QColor& border) {
    auto* button = new QPushButton(title);
    button->setFont(tokens::system10Semibold());
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 4px 10px; }")
                              .arg(rgba(text), rgba(fill), rgba(border)));
    new HoverBrighten(button);
    return button;
}

QPushButton* plainPill(const QString& title) { return pillButton(title, white(0.95), white(0.05), white(0.08)); }

QWidget* indented(QWidget* content, int top, int bottom) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, top, 0, bottom);
    layout->setSpacing(4);
    layout->addWidget(content);
    layout->addStretch(1);
    return box;
}

QWidget* symbolLine(const char* symbol, const QString& text, const QColor& color, QLabel** textOut) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, 0, 0, 6);
    layout->setSpacing(4);
    layout->addWidget(symbolLabel(symbol, color));
    auto* label = textLabel(text, tokens::system10Medium(), color);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (textOut) *textOut = label;
    return box;
}

namespace {

// The small cross of remove buttons: an 8-point "xmark" in white at 40 % on a
// 16-point circle of white at 6 %.
QIcon removeCrossIcon() {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.06));
        painter.drawEllipse(QRectF(0, 0, 16, 16));
        paintSymbol(painter, QRectF(4, 4, 8, 8), "xmark", white(0.40));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QPushButton* removeButton(const QString& name) {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(removeCrossIcon());
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(name);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    new HoverBrighten(button);
    return button;
}

GlassCard* glassCard(QWidget* content) {
    auto* glass = new GlassCard;
    glass->contentLayout()->addWidget(content);
    return glass;
}

QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void clearLayout(QBoxLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

}  // namespace tarnwick::settingsStyle
