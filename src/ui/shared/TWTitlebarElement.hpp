#pragma once

#include <QWidget>

namespace tarnwick {

// Places a piece of content in the title-bar row: `leadingInset` and
// `trailingInset` points beside it, 13 points from the top, in a row 40
// points high (content too tall for that sits higher; the row grows only for
// content over 40 points). Owns the content.
class TWTitlebarElement final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kTopPadding = 13;

    TWTitlebarElement(qreal leadingInset, qreal trailingInset, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize contentSize() const;
    int contentTop(int contentHeight) const;

    qreal leadingInset_;
    qreal trailingInset_;
    QWidget* content_;
};

}  // namespace tarnwick
