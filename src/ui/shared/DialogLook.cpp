#include "ui/shared/DialogLook.hpp"

#include <QColor>
#include <QWidget>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

}  // namespace

QPalette darkWindowPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, tokens::backgroundBase());
    palette.setColor(QPalette::WindowText, tokens::white95());
    palette.setColor(QPalette::Base, tokens::backgroundDeep());
    palette.setColor(QPalette::AlternateBase, tokens::backgroundMid());
    palette.setColor(QPalette::Text, tokens::white95());
    palette.setColor(QPalette::Button, tokens::backgroundDeep());
    palette.setColor(QPalette::ButtonText, tokens::white95());
    palette.setColor(QPalette::Highlight, tokens::teal());
    palette.setColor(QPalette::HighlightedText, tokens::white());
    palette.setColor(QPalette::ToolTipBase, tokens::backgroundDeep());
    palette.setColor(QPalette::ToolTipText, tokens::white95());
    palette.setColor(QPalette::PlaceholderText, tokens::white50());
    // Disabled commands (a "Check for Updates..." without a feed) read plainly
    // dimmed: the style's etched highlight under their text is switched off.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tokens::white30());
    palette.setColor(QPalette::Disabled, QPalette::Text, tokens::white30());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tokens::white30());
    palette.setColor(QPalette::Disabled, QPalette::Light, QColor(Qt::transparent));
    return palette;
}

void applyDialogLook(QWidget& dialog) {
    dialog.setPalette(darkWindowPalette());
    dialog.setFont(tokens::system13Regular());
    dialog.setAttribute(Qt::WA_StyledBackground);
    const QString sheet = QStringLiteral(
        "QDialog { background: %1; }"
        "QLabel { color: %2; }"
        "QPushButton { background: %3; color: %2; border: 1px solid %4; border-radius: 6px;"
        " padding: 5px 14px; min-width: 64px; }"
        "QPushButton:hover { background: %5; }"
        "QPushButton:default { background: %6; color: %7; border-color: %8; }"
        "QPushButton:disabled { color: %9; }"
        "QLineEdit, QListView, QTreeView, QComboBox { background: %10; color: %2; border: 1px solid %4;"
        " border-radius: 4px; selection-background-color: %11; }")
                              .arg(css(tokens::backgroundDeep()), css(tokens::white95()), css(tokens::white08()),
                                   css(tokens::white12()), css(tokens::white15()), css(tokens::teal30()),
                                   css(tokens::tealLight()), css(tokens::withOpacity(tokens::teal(), 0.6)),
                                   css(tokens::white40()))
                              .arg(css(tokens::backgroundBase()), css(tokens::teal30()));
    dialog.setStyleSheet(sheet);
}

void showAlert(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    applyDialogLook(box);
    box.exec();
}

}  // namespace tarnwick
