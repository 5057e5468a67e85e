#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>

class QPainter;
class QRectF;
class QWidget;

namespace tarnwick {

// A short figure that counts: when its text changes, the characters that
// differ roll out and the new ones roll in (upwards when counting up), with
// an ease-out over the duration; unchanged characters stay still. With
// reduced motion the new text lands at once. Paints with the painter's font.
class CountingText final : public QObject {
    Q_OBJECT
public:
    explicit CountingText(QWidget* host, int durationMs = 150);

    void setText(const QString& text, bool countingUp = true);
    const QString& text() const { return text_; }
    const QString& previousText() const { return previous_; }
    bool isTransitioning() const { return animation_.state() == QAbstractAnimation::Running; }
    // 0 at the start of a change, 1 when settled.
    qreal progress() const;

    // Draws the text centred in `rect`.
    void paint(QPainter& painter, const QRectF& rect) const;

private:
    QPointer<QWidget> host_;
    int durationMs_;
    QString text_;
    QString previous_;
    bool countingUp_ = true;
    QVariantAnimation animation_;
};

}  // namespace tarnwick
