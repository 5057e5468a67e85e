#pragma once

#include <QLabel>

namespace tarnwick {

// A one-line label for text of any length (names, words, user data) in a
// lane of fixed width: it shows as much as fits and ends with "…" instead of
// widening its layout or being cut through its letters. Its ideal width is the
// whole text, its minimum the ellipsis alone. Plain text only.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setElideMode(Qt::TextElideMode mode);
    // Whether the text does not fit the label's width now.
    bool isElided() const;
    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_ = Qt::ElideRight;
};

}  // namespace tarnwick
