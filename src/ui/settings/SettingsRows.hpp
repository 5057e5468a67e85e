#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <initializer_list>
#include <string>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tarnwick {

class GlassCard;

// The pieces every Settings card is built of: labels, rows, captions,
// separators and pill buttons in the tab's dark look.
namespace settingsStyle {

QString qtext(const std::string& text);

// A label in one font and colour on no background.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color);
// A row's symbol (the nearest drawing of the program's symbol set) in a colour.
QIcon rowSymbol(const char* symbol, const QColor& color);
// The symbol at 12 points in a 14-point frame.
QLabel* symbolLabel(const char* symbol, const QColor& color);
// The symbol (none for null) and the title, 6 points apart.
QWidget* rowLabel(const char* symbol, const QString& title);
// A row: label, flexible space, controls; 6 points above and below.
QWidget* controlRow(QWidget* label, std::initializer_list<QWidget*> controls);
// The faint line between two rows.
QWidget* separator();
// The small grey text under a row, indented under its title.
QLabel* caption(const QString& text);
// A plain button drawn as a small pill; brightens on hover.
QPushButton* pillButton(const QString& title, const QColor& text, const QColor& fill, const QColor& border);
QPushButton* plainPill(const QString& title);
// `content` indented under a row's title, `top` and `bottom` points apart from its neighbours.
QWidget* indented(QWidget* content, int top, int bottom);
// An indented line of a symbol and a wrapping text in one colour; `textOut` receives the text.
QWidget* symbolLine(const char* symbol, const QString& text, const QColor& color, QLabel** textOut = nullptr);
// A round "x" that removes the row it stands in.
QPushButton* removeButton(const QString& name);
// The glass card around a card's content.
GlassCard* glassCard(QWidget* content);
// A vertical layout of `owner` without margins or spacing.
QVBoxLayout* column(QWidget* owner);
// Takes every item out of `layout`; its widgets are deleted later.
void clearLayout(QBoxLayout* layout);

}  // namespace settingsStyle
}  // namespace tarnwick
