#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace tarnwick {

// One raised key with a letter, pressed or resting, framed `size` by `size`.
// It holds no interaction: whoever embeds it decides when it counts as pressed.
class KeyCapView final : public QWidget {
    Q_OBJECT
public:
    KeyCapView(QString letter, bool pressed, QColor pressedAccent, qreal size, QWidget* parent = nullptr);

    void setLetter(QString letter);
    void setPressed(bool pressed);
    void setPressedAccent(QColor accent);
    const QString& letter() const { return letter_; }
    bool isPressed() const { return pressed_; }
    qreal capSize() const { return size_; }

    // The letter's size in points: 9/23 of the key.
    static qreal letterPointSize(qreal size) { return size * 9.0 / 23.0; }
    // Paints a key into `frame` (a square); the glow and shadow spill outside it.
    static void paint(QPainter& painter, const QRectF& frame, const QString& letter, bool pressed,
                      const QColor& pressedAccent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString letter_;
    bool pressed_;
    QColor accent_;
    qreal size_;
};

}  // namespace tarnwick
