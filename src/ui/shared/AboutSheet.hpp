#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "view_components/Win31Scrollbar.hpp"

class QPropertyAnimation;

namespace tarnwick {

// The About sheet's scroll bar: arrow buttons, a dotted track that pages and
// a thumb that drags, all moving `fraction`.
class Win31ScrollbarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 16;
    static constexpr int kButtonHeight = 16;
    static constexpr int kThumbHeight = 24;

    explicit Win31ScrollbarView(QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    QRect upButtonRect() const;
    QRect downButtonRect() const;
    QRect trackRect() const;
    QRect thumbRect() const;

Q_SIGNALS:
    void fractionChanged(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Part { none, up, down, track, thumb };
    Part partAt(QPoint point) const;
    void change(double fraction);

    double fraction_ = 0;
    Part pressed_ = Part::none;
    QPoint pressPoint_;
    win31::ThumbDrag drag_;
};

// The notice box: a read-only, selectable text in a dark well and the scroll
// bar beside it, sharing `fraction` both ways, under a hairline edge.
class Win31LicenseBox final : public QWidget {
    Q_OBJECT
public:
    explicit Win31LicenseBox(const QString& text, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    QTextEdit* textView() const { return textView_; }
    Win31ScrollbarView* scrollbar() const { return scrollbar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollTextToFraction();
    void textScrolled();

    QTextEdit* textView_;
    Win31ScrollbarView* scrollbar_;
    QWidget* bevel_;  // the sunken bevel, laid over the text and the bar
    double fraction_ = 0;
    bool isUpdatingFromScrollbar_ = false;
};

// The About sheet: a dialog in the program's dark look on a dim veil over the
// whole window (which stays drawn behind it), with the version, the privacy
// statements and the notice of the keypress sounds. It fades in and out in 0.2 s and
// starts at the top of the notice each time it is shown. While shown it is
// modal over the window: Return, Enter and Escape close it and no other key
// reaches the window beneath.
class AboutSheet final : public QWidget {
    Q_OBJECT
public:
    // Over the whole of `window`, hidden until presented. The notice comes
    // from the program's resources unless `notice` is given.
    explicit AboutSheet(QWidget* window, const QString& notice = QString());

    void present();
    void dismiss();
    bool isPresented() const { return presented_; }
    QWidget* dialog() const { return dialog_; }
    Win31LicenseBox* licenseBox() const { return licenseBox_; }
    QAbstractButton* okButton() const { return okButton_; }
    QAbstractButton* closeBox() const { return closeBox_; }

    // The notice text shipped with the program.
    static QString bundledNotice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fade(bool in);

    QWidget* dialog_;
    Win31LicenseBox* licenseBox_;
    QAbstractButton* okButton_;
    QAbstractButton* closeBox_;
    QPointer<QPropertyAnimation> fadeAnimation_;
    QPointer<QWidget> focusBefore_;
    bool presented_ = false;
};

}  // namespace tarnwick
