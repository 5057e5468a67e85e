#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

namespace tarnwick {

// Shows the help texts of the program's controls (a widget's tool tip, an item
// view's item tool tip) in the program's own tooltip, sized to the text and
// kept inside the window, where the platform would show its own tool tip
// window. One per application, installed once on the GUI thread.
class HelpTooltips final : public QObject {
    Q_OBJECT
public:
    static void install();

    // The help tooltip `text` for `anchor`, placed by `anchorOnScreen` (the
    // anchor's own rectangle when empty); an empty text hides the tooltip.
    static void show(QWidget* anchor, const QString& text, QRect anchorOnScreen = {});
    static void hide(QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HelpTooltips(QObject* parent);
    static HelpTooltips& instance();
    bool showToolTip(QWidget* widget, QEvent* event);
    static std::string ownerOf(const QWidget* anchor);

    QPointer<QWidget> shownFor_;
};

}  // namespace tarnwick
