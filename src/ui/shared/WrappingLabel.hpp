#pragma once

#include <QLabel>

namespace tarnwick {

// A label for text of any length (names, keys, user data) that has no line
// limit: it wraps at word boundaries and after underscores and, where one word
// is still wider than the lane, inside the word, so nothing is cut or elided. Its ideal width is the
// whole text on one line; its height follows the width it is given. Plain
// text only; the alignment's horizontal part places each line.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines the text takes at the label's current width.
    int lineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
