#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace tarnwick {

// The onboarding screens' main button: an accent pill with an optional icon,
// the title and a Return-key badge; it sinks slightly while pressed. The
// screen fades it by `setReveal` (0 hidden and 10 pt lower, 1 in place).
class OnboardingButton final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double fillTop = 0.30;     // accent opacity at the top leading corner
        double fillBottom = 0.12;  // and at the bottom trailing corner
        double badgeSymbol = 0.60;
        bool shadow = true;
    };
    OnboardingButton(QString title, std::string icon, Look look, QWidget* parent = nullptr);

    void setTitle(QString title, std::string icon);
    QString title() const { return title_; }
    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
    // 0..1: opacity, and the offset 10 pt down at 0.
    void setReveal(double reveal);
    double reveal() const { return reveal_; }
    // Where the button's pill is centred, in parent coordinates.
    void placeCentredAt(QPointF centre);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    std::string icon_;
    Look look_;
    std::function<void()> onClick_;
    double reveal_ = 1;
    bool pressed_ = false;
    QPointF centre_;
};

}  // namespace tarnwick
