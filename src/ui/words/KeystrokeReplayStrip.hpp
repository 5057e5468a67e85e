#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "shared/Signal.hpp"
#include "words/KeystrokeReplayPlayback.hpp"

class QToolButton;

namespace tarnwick {

// Re-types a recorded key sequence on one line at its recorded pace, shows
// each erased character in orange before it goes, and offers a replay button.
// Panel style sits in an expanded problem-word row; tooltip style in a drill
// result's chart tooltip. Plays when shown (with autoplay) and goes stale when hidden.
class KeystrokeReplayStrip final : public QWidget {
    Q_OBJECT
public:
    enum class Style { panel, tooltip };

    KeystrokeReplayStrip(std::vector<KeystrokeReplayStep> steps, Style style, bool autoplay, QWidget* parent = nullptr);

    KeystrokeReplayPlayback& playback() const { return *playback_; }
    QToolButton* replayButton() const { return replayButton_; }
    // The characters shown now, for tests and the accessibility name.
    QString shownText() const;

    QSize sizeHint() const override;

    static QColor color(KeystrokeReplayPlayback::CharRole role);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void playbackChanged();

    Style style_;
    bool autoplay_;
    std::shared_ptr<KeystrokeReplayPlayback> playback_;
    QToolButton* replayButton_;
    ScopedConnection playbackConnection_;
};

}  // namespace tarnwick
