#pragma once

#include <QColor>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "vocabulary/BigramMovementType.hpp"
#include "vocabulary/KeyPosition.hpp"

class QKeyEvent;

namespace tarnwick {

// One of the two keys of a pair.
enum class BigramVizKey { from, to };

struct BigramVizInteractionModel {
    enum class Phase { idle, firstPressed, bothPressed, complete };
    Phase phase = Phase::idle;
    double arcProgress = 0;  // 0 idle, 0.5 after the first key, 1 after both
    bool operator==(const BigramVizInteractionModel&) const = default;

    // The model after a fresh press of `key`; unchanged when the press does not advance it.
    BigramVizInteractionModel advanced(BigramVizKey key) const;
    // The key the user should press next: `from` while idle, `to` after the first key.
    std::optional<BigramVizKey> expectedKey() const;
};

// A key pair drawn as two key caps side by side, each labelled with its finger
// and joined by the pair's movement connector. While shown it watches the
// program's own key presses (never consuming them): a held key sinks, the
// connector grows to half after the first key and to full after the second,
// and a moment later the try completes and starts over. The expected key
// breathes with a soft ring.
class BigramVizView final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        std::string from;  // one character, as typed
        std::string to;
        FingerID fromFinger = FingerID::leftIndex;
        FingerID toFinger = FingerID::leftIndex;
        BigramMovementType movementType = BigramMovementType::roll;
        bool operator==(const Input&) const = default;
    };

    explicit BigramVizView(Input input, QWidget* parent = nullptr);
    ~BigramVizView() override;

    void setInput(Input input);
    const Input& input() const { return input_; }
    const BigramVizInteractionModel& interaction() const { return model_; }
    const std::set<BigramVizKey>& heldKeys() const { return held_; }
    bool isMonitoring() const { return monitoring_; }
    // The expected key breathes unless it is held.
    bool shouldPulse(BigramVizKey key) const;
    bool pulseExpanded() const { return pulseExpanded_; }
    // The connector's drawn share now (1 whenever motion is reduced).
    double displayedArcProgress() const;
    // none: the desktop's reduced-motion setting.
    void setReduceMotion(std::optional<bool> reduce);
    bool reduceMotion() const;

    // A key event of the program: presses and releases the matched key; always lets it through.
    void handleKeyEvent(const QKeyEvent& event);

    // Upper-cased, first character; an empty result counts as a space.
    static QString normalizedKeyCharacter(const QString& character);
    // Which key of `input` a typed character is, given the phase and the keys held.
    static std::optional<BigramVizKey> matchKey(const QString& typed, bool isKeyUp, const Input& input,
                                                BigramVizInteractionModel::Phase phase,
                                                const std::set<BigramVizKey>& held);
    static QString fingerLabel(FingerID finger);
    static QColor fingerAccent(FingerID finger);

    static constexpr int kInactivityResetMs = 2500;
    static constexpr int kCompleteAfterMs = 250;
    static constexpr int kResetAfterCompleteMs = 600;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installKeyMonitor();
    void removeKeyMonitor();
    void cancelAllTasks();
    void setModel(BigramVizInteractionModel model);
    void advance(BigramVizKey key);
    void resetInteraction();
    void restartPulse();
    void paintKeyColumn(QPainter& painter, const QRectF& column, BigramVizKey key);
    void publishState();

    Input input_;
    BigramVizInteractionModel model_;
    std::set<BigramVizKey> held_;
    std::optional<bool> reduceMotion_;
    bool monitoring_ = false;
    const QEvent* lastEvent_ = nullptr;  // a key event reaches the filter once per widget it climbs through
    quint64 lastEventStamp_ = 0;
    QEvent::Type lastEventType_ = QEvent::None;
    QTimer inactivityTimer_;
    QTimer completeTimer_;
    QTimer resetTimer_;
    QTimer pulseTimer_;
    bool pulseExpanded_ = false;
    QVariantAnimation breath_;
    QVariantAnimation arc_;
};

}  // namespace tarnwick
