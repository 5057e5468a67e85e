#pragma once

#include <QImage>
#include <QWidget>

#include "view_components/ResultsMood.hpp"

class QPainter;

namespace tarnwick {

// The dashboard's dark teal look: `backgroundBase` under a radial glow from the
// top centre that reaches the base colour exactly at the bottom corners.
class DashboardBackground final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardBackground(QWidget* parent = nullptr);
    // Paints the background into `rect` (also for images rendered off screen).
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage cache_;  // the glow at the current size
};

// Behind drills and their results: a 720 pt glow a fifth of the way down,
// coloured by the mood.
class TrainingBackground final : public QWidget {
    Q_OBJECT
public:
    explicit TrainingBackground(ResultsMood mood = ResultsMood::neutral, QWidget* parent = nullptr);
    ResultsMood mood() const { return mood_; }
    void setMood(ResultsMood mood);
    static void paint(QPainter& painter, const QRectF& rect, ResultsMood mood);
    // The glow as the window's own background lays it, drawn into `view`:
    // a screen below the window's top strip meets the strip without a seam.
    static void paintAsWindow(QPainter& painter, const QWidget& view, ResultsMood mood);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResultsMood mood_;
    QImage cache_;  // the glow at the current size and mood
};

}  // namespace tarnwick
