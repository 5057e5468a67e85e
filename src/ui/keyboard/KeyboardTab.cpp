#include "ui/keyboard/KeyboardTab.hpp"

#include <QApplication>
#include <QCursor>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "capture/InputSourceManager.hpp"
#include "coaching/PathologyGlossary.hpp"
#include "diagnosis/PathologyGlossaryEntry.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/X11KeyCodeTable.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "ui/keyboard/KeyDetailPanelView.hpp"
#include "ui/keyboard/KeyboardHoverPanels.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "vocabulary/KeyMasteryBand.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {
namespace {

bool isShiftKeycode(std::uint16_t code) {
    return code == VirtualKeyCode::shift || code == VirtualKeyCode::rightShift;
}

bool isModifierKeycode(std::uint16_t code) {
    return code >= VirtualKeyCode::rightCommand && code <= VirtualKeyCode::function;
}

const QColor kKeyTeal(56, 178, 172);
const QColor kKeyTealLight(79, 209, 197);
const QColor kKeyAmber(236, 201, 75);
const QColor kKeyAmberLight(246, 224, 94);
const QColor kKeyOrange(237, 137, 54);
const QColor kKeyOrangeLight(251, 211, 141);

QColor keyAlpha(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor keyWhite(qreal opacity) { return keyAlpha(Qt::white, opacity); }

constexpr int kKeyUnlockPresses = 20;
constexpr double kKeyAppearSeconds = 0.25;  // one key's fade-in after its delay

QFont keyMonoFont(int size, QFont::Weight weight) {
    return tokens::monoFont(size, weight);
}

QFont keySystemFont(int size, QFont::Weight weight) {
    return tokens::sansFont(size, weight);
}

QLabel* keyLabelWidget(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

std::string keyFingerName(std::optional<std::uint16_t> keycode) {
    if (!keycode) return {};
    const auto& fingers = KeyboardGeometry::qwerty().fingerForKeycode;
    const auto it = fingers.find(*keycode);
    return it == fingers.end() ? std::string() : std::string(displayName(it->second));
}

}  // namespace

KeyTier keyTier(const KeyStats* stats, bool isMuted) {
    // A key the mastery runs have not scored yet has no tier to show.
    if (!stats || isMuted || stats->presses < kKeyUnlockPresses || !stats->hasMastery) return KeyTier::insufficient;
    switch (keyMasteryBand(stats->masteryScore, stats->errors)) {
        case KeyMasteryBand::good: return KeyTier::good;
        case KeyMasteryBand::moderate: return KeyTier::moderate;
        case KeyMasteryBand::weak: return KeyTier::weak;
        case KeyMasteryBand::unjudged: return KeyTier::insufficient;
    }
    return KeyTier::insufficient;
}

// ---------------------------------------------------------------------------

KeyboardHeatMap::KeyboardHeatMap(QWidget* parent) : QWidget(parent), rows_(&ansiKeyboardRows()) {
    setObjectName(QStringLiteral("keyboardHeatMap"));
    setAccessibleName(QStringLiteral("Keyboard heat map"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    delays_ = rippleDelays(*rows_);
    ripple_.setStartValue(0.0);
    ripple_.setEndValue(0.15 + kKeyAppearSeconds);
    ripple_.setDuration(static_cast<int>((0.15 + kKeyAppearSeconds) * 1000));
    ripple_.setEasingCurve(QEasingCurve::Linear);
    connect(&ripple_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void KeyboardHeatMap::setRows(const KBRows* rows) {
    if (rows_ == rows) return;
    rows_ = rows;
    delays_ = rippleDelays(*rows_);
    updateGeometry();
    relabel();
}

void KeyboardHeatMap::setKeyData(const KeyDataMap* data) {
    data_ = data;
    invalidateKeyLayer();
}

void KeyboardHeatMap::setShiftHeld(bool held) {
    if (shiftHeld_ == held) return;
    shiftHeld_ = held;
    invalidateKeyLayer();
}

void KeyboardHeatMap::setSelectedKeyId(std::optional<std::string> id) {
    selectedKeyId_ = std::move(id);
    update();
}

void KeyboardHeatMap::replayRipple() {
    ripple_.stop();
    ripple_.start();
}

qreal KeyboardHeatMap::unit() const {
    const double units = keyboardUnitsWidth(*rows_);
    return std::max<qreal>(1.0, (width() - (units - 1) * gap) / units);
}

QSize KeyboardHeatMap::sizeHint() const { return {600, heightForWidth(600)}; }

int KeyboardHeatMap::heightForWidth(int w) const {
    const double units = keyboardUnitsWidth(*rows_);
    const qreal u = std::max<qreal>(1.0, (w - (units - 1) * gap) / units);
    const auto n = static_cast<qreal>(rows_->size());
    return static_cast<int>(std::ceil(u * n + gap * (n - 1)));
}

QRectF KeyboardHeatMap::keyRect(const std::string& id) const {
    const qreal u = unit();
    qreal y = 0;
    for (const auto& row : *rows_) {
        qreal x = 0;
        for (const auto& key : row) {
            const qreal w = u * key.w + (key.w - 1) * gap;
            if (key.id == id) return {x, y, w, u};
            x += w + gap;
        }
        y += u + gap;
    }
    return {};
}

void KeyboardHeatMap::invalidateKeyLayer() {
    keyLayer_ = QPixmap();
    update();
}

void KeyboardHeatMap::relabel() {
    // The drawing's only words: its bottom row's key names, for a screen reader.
    if (rows_ && rows_->size() > 4) {
        QStringList names;
        for (const KBKey& key : rows_->back()) {
            if (key.id == "_left" || key.id == "_updown" || key.id == "_right") continue;
            names << (key.id == "_space" ? QStringLiteral("Space") : QString::fromStdString(KeyboardTab::specialLabelFor(key)));
        }
        setAccessibleDescription(QStringLiteral("Bottom row: ") + names.join(QStringLiteral(", ")));
    }
    invalidateKeyLayer();
}

void KeyboardHeatMap::resizeEvent(QResizeEvent* event) {
    keyLayer_ = QPixmap();
    QWidget::resizeEvent(event);
}

template <typename Visit>
void KeyboardHeatMap::forEachKeyFace(Visit&& visit) const {
    const qreal u = unit();
    qreal y = 0;
    for (const auto& row : *rows_) {
        qreal x = 0;
        for (const auto& key : row) {
            const qreal w = u * key.w + (key.w - 1) * gap;
            visit(key, QRectF(x, y, w, u));
            x += w + gap;
        }
        y += u + gap;
    }
}

const KeyStats* KeyboardHeatMap::statsFor(const KBKey& key) const {
    if (!data_ || key.isMuted) return nullptr;
    const auto it = data_->find(key.id);
    return it == data_->end() ? nullptr : &it->second;
}

bool KeyboardHeatMap::isTrackable(const KBKey& key) const {
    return data_ && !data_->empty() && statsFor(key) && !key.isMuted;
}

void KeyboardHeatMap::paintKey(QPainter& p, const KBKey& key, const QRectF& face, bool selected) const {
    const KeyStats* stats = statsFor(key);
    const bool trackable = isTrackable(key);
    const KeyTier tier = keyTier(stats, key.isMuted);
    KeyLabels labels;
    if (key.keycode && key.id != "_space" && labelsForKeycode) labels = labelsForKeycode(*key.keycode);

    QColor fill = keyWhite(0.03);
    QColor stroke = keyWhite(0.06);
    if (trackable && !labels.isDeadKey) {
        switch (tier) {
            case KeyTier::good: fill = keyAlpha(kKeyTeal, 0.2); break;
            case KeyTier::moderate: fill = keyAlpha(kKeyAmber, 0.15); break;
            case KeyTier::weak: fill = keyAlpha(kKeyOrange, 0.2); break;
            case KeyTier::insufficient: break;
        }
    }
    if (trackable) {
        switch (tier) {
            case KeyTier::good: stroke = keyAlpha(kKeyTeal, 0.4); break;
            case KeyTier::moderate: stroke = keyAlpha(kKeyAmber, 0.3); break;
            case KeyTier::weak: stroke = keyAlpha(kKeyOrange, 0.4); break;
            case KeyTier::insufficient: break;
        }
    }
    if (selected) stroke = kKeyTealLight;
    const bool shiftKey = key.id == "_lshift" || key.id == "_rshift";
    if (shiftHeld_ && shiftKey) fill = keyAlpha(kKeyTeal, 0.25);
    p.setPen(QPen(stroke, selected ? 2.0 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    QColor labelColor = keyWhite(0.4);
    if (!key.isMuted && trackable) {
        if (tier == KeyTier::good) labelColor = kKeyTealLight;
        if (tier == KeyTier::moderate) labelColor = kKeyAmberLight;
        if (tier == KeyTier::weak) labelColor = kKeyOrangeLight;
    }
    if (!key.keycode) {
        p.setFont(keySystemFont(11, QFont::Medium));
        p.setPen(shiftHeld_ && shiftKey ? kKeyTeal : keyWhite(0.4));
        drawElidedText(p, face.adjusted(3, 0, -3, 0), Qt::AlignCenter, QString::fromStdString(KeyboardTab::specialLabelFor(key)));
    } else if (!labels.shifted.empty() && labels.shifted != text::uppercased(labels.base)) {
        const QRectF top(face.left(), face.top() + 2, face.width(), face.height() / 2 - 1);
        const QRectF bottom(face.left(), face.center().y() - 1, face.width(), face.height() / 2 - 1);
        p.setFont(keyMonoFont(shiftHeld_ ? 10 : 9, QFont::Medium));
        p.setPen(shiftHeld_ ? labelColor : keyAlpha(labelColor, 0.5));
        p.drawText(top, Qt::AlignCenter, QString::fromStdString(labels.shifted));
        p.setFont(keyMonoFont(shiftHeld_ ? 9 : 10, QFont::Medium));
        p.setPen(shiftHeld_ ? keyAlpha(labelColor, 0.5) : labelColor);
        p.drawText(bottom, Qt::AlignCenter, QString::fromStdString(labels.base));
    } else {
        p.setFont(keyMonoFont(10, QFont::Medium));
        p.setPen(labelColor);
        p.drawText(face, Qt::AlignCenter, QString::fromStdString(text::uppercased(labels.base)));
    }
    if (labels.isDeadKey) {
        p.setPen(Qt::NoPen);
        p.setBrush(keyAlpha(kKeyAmber, 0.8));
        p.drawEllipse(QPointF(face.right() - 6, face.top() + 6), 2, 2);
    }
}

// Every key as it rests, none selected: the frames of the tab blit it and
// draw only the selected key (and, during the ripple, each key's fade) live.
void KeyboardHeatMap::ensureKeyLayer(qreal ratio) {
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!keyLayer_.isNull() && keyLayer_.size() == pixels && keyLayer_.devicePixelRatio() == ratio) return;
    keyLayer_ = QPixmap(pixels);
    keyLayer_.setDevicePixelRatio(ratio);
    keyLayer_.fill(Qt::transparent);
    QPainter p(&keyLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    forEachKeyFace([&](const KBKey& key, const QRectF& face) { paintKey(p, key, face, false); });
}

void KeyboardHeatMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal ratio = p.device()->devicePixelRatioF();
    ensureKeyLayer(ratio);
    p.setRenderHint(QPainter::Antialiasing);
    const bool animating = ripple_.state() == QAbstractAnimation::Running;
    const double elapsed = animating ? ripple_.currentValue().toDouble() : 1e9;
    // A key's drawing reaches half a point past its face (the selection's stroke).
    const auto bounds = [](const QRectF& face) { return face.adjusted(-1, -1, 1, 1); };
    const auto source = [ratio](const QRectF& area) {
        return QRectF(area.topLeft() * ratio, area.size() * ratio);
    };
    if (!animating) {
        const KBKey* selected = nullptr;
        QRectF selectedFace;
        if (selectedKeyId_) {
            forEachKeyFace([&](const KBKey& key, const QRectF& face) {
                if (key.id != *selectedKeyId_) return;
                selected = &key;
                selectedFace = face;
            });
        }
        if (selected) {
            QRegion outside(rect());
            outside -= bounds(selectedFace).toAlignedRect();
            p.setClipRegion(outside);
        }
        p.drawPixmap(QPointF(0, 0), keyLayer_);
        if (selected) {
            p.setClipping(false);
            paintKey(p, *selected, selectedFace, true);
        }
        return;
    }
    // The ripple: keys with figures fade in after their delay, the others show at once.
    forEachKeyFace([&](const KBKey& key, const QRectF& face) {
        qreal opacity = 1.0;
        if (isTrackable(key)) {
            const auto delay = delays_.find(key.id);
            const double t = elapsed - (delay == delays_.end() ? 0.0 : delay->second);
            opacity = std::clamp(t / kKeyAppearSeconds, 0.0, 1.0);
        }
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        if (selectedKeyId_ == key.id) {
            paintKey(p, key, face, true);
        } else {
            const QRectF area = bounds(face).intersected(QRectF(rect()));
            p.drawPixmap(area, keyLayer_, source(area));
        }
    });
}

void KeyboardHeatMap::mousePressEvent(QMouseEvent* event) {
    const qreal u = unit();
    qreal y = 0;
    for (const auto& row : *rows_) {
        qreal x = 0;
        for (const auto& key : row) {
            const qreal w = u * key.w + (key.w - 1) * gap;
            if (QRectF(x, y, w, u).contains(event->position()) && !key.isMuted) {
                if (onKeyClicked) onKeyClicked(key);
                return;
            }
            x += w + gap;
        }
        y += u + gap;
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

KeyboardTab::KeyboardTab(std::shared_ptr<KeyboardStore> store, std::shared_ptr<KeyDetailLoader> detailLoader,
                         QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      detailLoader_(std::move(detailLoader)),
      heatMap_(new KeyboardHeatMap),
      detail_(new QWidget) {
    hoverShowTimer_.setSingleShot(true);
    hoverShowTimer_.setInterval(kHoverDwellMs);
    hoverHideTimer_.setSingleShot(true);
    hoverHideTimer_.setInterval(kHoverGraceMs);
    // After the dwell: the freshest reasons, then the panel if it is still wanted.
    connect(&hoverShowTimer_, &QTimer::timeout, this, [this] {
        if (panelHoverTarget_ == kAccuracyTarget) {
            store_->loadHoverDiagnosis([self = QPointer<KeyboardTab>(this)] {
                if (self && self->panelHoverTarget_ == kAccuracyTarget && self->isVisible()) self->showDiagnosis();
            });
        } else if (hoveredChip_ && panelHoverTarget_ == hoveredChip_->id()) {
            showPatternExplanation(*hoveredChip_);
        }
    });
    connect(&hoverHideTimer_, &QTimer::timeout, this, [this] {
        if (!panelHoverTarget_) KeyboardHoverCoordinator::shared().dismiss();
    });
    prewarmTimer_.setSingleShot(true);
    prewarmTimer_.setInterval(kDrillPrewarmDelayMs);
    connect(&prewarmTimer_, &QTimer::timeout, this, [this] {
        if (prewarmBody_ == PrewarmBody::currentDrill) {
            prewarmCTADrill(prewarmReason_);
        } else {
            prewarmVisibleCTADrills(prewarmReason_);
        }
    });
    setObjectName(QStringLiteral("keyboardTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    auto* card = new GlassCard;
    card->contentLayout()->addWidget(heatMap_);
    auto* detailHost = new QVBoxLayout;
    detailHost->setContentsMargins(0, 12, 0, 0);
    detailHost->addWidget(detail_);
    card->contentLayout()->addLayout(detailHost, 1);
    column->addWidget(card, 1);

    heatMap_->labelsForKeycode = [](std::uint16_t code) {
        KeyboardHeatMap::KeyLabels labels;
        const auto manager = InputSourceManager::shared();
        if (!manager || !manager->layoutData()) return labels;
        const auto* layout = manager->layoutData().get();
        labels.base = InputSourceManager::translateKeycode(layout, code, 0).value_or("");
        labels.shifted = InputSourceManager::translateKeycode(layout, code, TranslationModifiers::shift).value_or("");
        labels.isDeadKey = InputSourceManager::isDeadKey(layout, code, 0);
        return labels;
    };
    heatMap_->onKeyClicked = [this](const KBKey& key) { tapKey(key); };
    storeConnection_ = store_->changed.connect([this] { storeChanged(); });
    if (const auto manager = InputSourceManager::shared()) {
        shownLayoutID_ = manager->currentLayoutID();
        layoutConnection_ = manager->currentLayoutIDChanged.connect([this] { layoutChanged(); });
        labelsConnection_ = manager->layoutDataChanged.connect([this] { layoutChanged(); });
    }
    heatMap_->setRows(&currentRows());
    storeChanged();
}

KeyboardTab::~KeyboardTab() {
    qApp->removeEventFilter(this);
    KeyboardHoverCoordinator::shared().dismiss();
}

const KBRows& KeyboardTab::currentRows() const {
    const auto manager = InputSourceManager::shared();
    return manager && manager->isISO() ? isoKeyboardRows() : ansiKeyboardRows();
}

const KeyDataMap& KeyboardTab::displayedKeyData() const {
    return shiftHeld_ ? store_->shiftKeyData() : store_->baseKeyData();
}

const KBKey* KeyboardTab::findKey(const std::string& id) const {
    for (const auto& row : currentRows())
        for (const auto& key : row)
            if (key.id == id) return &key;
    return nullptr;
}

std::string KeyboardTab::specialLabelFor(const KBKey& key) {
    // The modifier row as the layout in use names its keys: the right Alt is
    // AltGr where the layout has a third level, Compose where it composes.
    static const std::set<std::string> named = {"_ctrl", "_super", "_lalt", "_ralt", "_menu", "_rctrl"};
    if (named.contains(key.id)) {
        const auto manager = InputSourceManager::shared();
        const auto code = KBKey::specialKeycode(key.id);
        if (manager && manager->layoutData() && code) {
            if (auto name = manager->layoutData()->keyName(*code)) return *name;
        }
    }
    return KBKey::specialLabel(key.id);
}

std::string KeyboardTab::labelFor(const KBKey& key, bool shifted) const {
    if (!key.keycode || key.id == "_space") {
        return key.id == "_space" ? std::string("Space") : specialLabelFor(key);
    }
    const auto manager = InputSourceManager::shared();
    if (!manager || !manager->layoutData()) return {};
    return InputSourceManager::translateKeycode(manager->layoutData().get(), *key.keycode,
                                                shifted ? TranslationModifiers::shift : 0)
        .value_or("");
}

void KeyboardTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
    // The hint state is the window's, known once the tab is in it.
    hintsConnection_ = shortcutHintState(this).commandHeldChanged.connect([this](bool) { placeReturnBadge(true); });
    placeReturnBadge(false);
    if (const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr) loadDetails(*key);
    // Shift may have been released while the tab was hidden.
    setShiftHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    store_->start();
    store_->requestRefresh(KeyboardStore::RefreshReason::foreground);
    heatMap_->replayRipple();
}

void KeyboardTab::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    if (detailLoader_) detailLoader_->cancel();
    prewarmTimer_.stop();
    hoverShowTimer_.stop();
    hoverHideTimer_.stop();
    motorRoleChipPayload_ = {};
    motorRoleDrillTarget_.reset();
    panelHoverTarget_.reset();
    KeyboardHoverCoordinator::shared().dismiss();
    QWidget::hideEvent(event);
}

// The program's own key events while the tab shows: a key press selects its
// key, Shift switches the layer, Return starts the offered drill (wherever the
// focus is). Every other event is passed on, and so is Return while no drill
// is offered.
bool KeyboardTab::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == drillButton_ && (type == QEvent::Move || type == QEvent::Resize)) {
        placeReturnBadge(false);
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::ApplicationActivate) {
        setShiftHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
        return QWidget::eventFilter(watched, event);
    }
    const bool keyEvent = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    if (!keyEvent || !watched->isWidgetType() || !isVisible() || !window()->isActiveWindow()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type != QEvent::KeyRelease && key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier &&
        static_cast<QWidget*>(watched)->window() == window() && drillCTA()) {
        // The override is claimed so that no shortcut takes the key before its press comes here.
        key->accept();
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) startCTADrill();
        return true;
    }
    if (type == QEvent::ShortcutOverride) return QWidget::eventFilter(watched, event);
    // Acted on once, at its first receiver: the parents it is passed on to see the same event.
    const SeenKeyEvent seen{event, type, key->key(), key->modifiers(), key->timestamp(), watched};
    const auto* last = qobject_cast<QWidget*>(lastKeyEvent_.receiver.data());
    if (seen.sameEvent(lastKeyEvent_) && last && last != watched && static_cast<QWidget*>(watched)->isAncestorOf(last)) {
        return QWidget::eventFilter(watched, event);
    }
    lastKeyEvent_ = seen;
    const bool press = type == QEvent::KeyPress;
    const auto code = X11KeyCodeTable::keyCodeForXKeyCode(key->nativeScanCode());
    const auto id = keyIDForKeycode().find(code);
    if (isModifierKeycode(code) || isModifierKey(key->key())) {
        // A modifier change. A Shift event reports the state before it, so
        // its own press or release decides; any other modifier reads Shift.
        const bool down = key->key() == Qt::Key_Shift || isShiftKeycode(code)
                              ? press
                              : key->modifiers().testFlag(Qt::ShiftModifier);
        setShiftHeld(down);
        if (down && press && !key->isAutoRepeat() && id != keyIDForKeycode().end()) selectModifierKey(id->second);
    } else if (press && !key->isAutoRepeat()) {
        setShiftHeld(key->modifiers().testFlag(Qt::ShiftModifier));
        // Only keys with figures in the shown layer; pressing the selected key clears it.
        if (code != VirtualKeyCode::unmapped && !key->modifiers().testFlag(Qt::ControlModifier) &&
            id != keyIDForKeycode().end() && displayedKeyData().contains(id->second)) {
            if (selectedKeyId_ == id->second) {
                applySelection(std::nullopt, false);
            } else {
                selectKeycode(code);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KeyboardTab::setShiftHeld(bool held) {
    if (shiftHeld_ == held) return;
    shiftHeld_ = held;
    heatMap_->setShiftHeld(held);
    heatMap_->setKeyData(&displayedKeyData());
    heatMap_->setAccessibleName(held ? QStringLiteral("Keyboard heat map, Shift layer")
                                     : QStringLiteral("Keyboard heat map"));
}

void KeyboardTab::selectKeycode(std::uint16_t keycode) {
    const auto it = keyIDForKeycode().find(keycode);
    if (it == keyIDForKeycode().end()) return;
    if (const KBKey* key = findKey(it->second)) selectKey(*key, "key_event");
}

void KeyboardTab::tapKey(const KBKey& key) {
    if (key.isMuted) return;
    if (selectedKeyId_ == key.id) {
        applySelection(std::nullopt, false);
        return;
    }
    selectKey(key);
}

void KeyboardTab::selectKey(const KBKey& key, const std::string& reason) {
    if (key.isMuted) return;
    applySelection(key.id, shiftHeld_);
    loadDetails(key);
    scheduleDrillPrewarm(reason, PrewarmBody::currentDrill);
}

void KeyboardTab::selectModifierKey(const std::string& id) {
    if (detailLoader_) detailLoader_->cancel();  // a pending load is another key's
    applySelection(id, true);
}

void KeyboardTab::applySelection(std::optional<std::string> id, bool shifted) {
    selectedKeyId_ = std::move(id);
    selectionIsShifted_ = selectedKeyId_.has_value() && shifted;
    learningSummary_.reset();
    motorRoleChipPayload_ = {};
    motorRoleDrillTarget_.reset();
    showAllPatterns_ = false;
    if (!selectedKeyId_ && detailLoader_) detailLoader_->cancel();
    heatMap_->setSelectedKeyId(selectedKeyId_);
    setProperty("selectedKeyId", QString::fromStdString(selectedKeyId_.value_or(std::string())));
    showDetail();
}

std::string KeyboardTab::detailKeyText(const KBKey& key) const {
    if (!key.keycode || key.id == "_space") {
        const std::string label = text::trimmed(KBKey::specialLabel(key.id));
        return text::characterCount(label) == 1 ? label : std::string();
    }
    return labelFor(key, selectionIsShifted_);
}

void KeyboardTab::loadDetails(const KBKey& key) {
    if (!detailLoader_) return;
    const auto manager = InputSourceManager::shared();
    const std::string layoutID = manager ? manager->currentLayoutID() : std::string();
    detailLoader_->load(
        detailKeyText(key), layoutID,
        [self = QPointer<KeyboardTab>(this)](auto summary) {
            if (!self) return;
            self->learningSummary_ = summary;
            self->showDetail();
        },
        [self = QPointer<KeyboardTab>(this)](MotorRoleChipPayload chips) {
            if (!self) return;
            self->applyMotorRoleChips(std::move(chips));
            self->scheduleDrillPrewarm("detail_load", PrewarmBody::visibleDrills);
        });
}

void KeyboardTab::applyMotorRoleChips(MotorRoleChipPayload payload) {
    motorRoleChipPayload_ = std::move(payload);
    if (motorRoleDrillTarget_) {
        const auto& entries = motorRoleChipPayload_.entries;
        const bool survives = std::any_of(entries.begin(), entries.end(), [&](const MotorRoleChipEntry& entry) {
            return entry.id() == motorRoleDrillTarget_->id();
        });
        if (!survives) motorRoleDrillTarget_.reset();
    }
    showDetail();
}

std::string KeyboardTab::selectedCharacter() const {
    const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr;
    if (!key) return {};
    const std::string label = labelFor(*key, selectionIsShifted_);
    return text::characterCount(label) == 1 ? text::lowercased(label) : std::string();
}

void KeyboardTab::showDiagnosis() {
    const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr;
    if (!key) return;
    const auto& data = selectionIsShifted_ ? store_->shiftKeyData() : store_->baseKeyData();
    const auto it = data.find(key->id);
    const std::string character = selectedCharacter();
    std::string label = labelFor(*key, selectionIsShifted_);
    if (label.empty()) label = key->id;
    KeyboardHoverCoordinator::shared().requestDiagnosisTooltip(
        HoverOwner::accuracy(), character.empty() ? std::vector<KeyDiagnosisEngine::KeyReason>{}
                                                  : store_->reasonsFor(character),
        label, it == data.end() ? 0 : it->second.acc, QCursor::pos(), detailPanel_);
}

std::optional<KeyDrillCallToAction::DrillCTA> KeyboardTab::drillCTA() const { return drillCTAFor(motorRoleDrillTarget_); }

std::optional<KeyDrillCallToAction::DrillCTA> KeyboardTab::drillCTAFor(
    const std::optional<MotorRoleChipEntry>& target) const {
    const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr;
    if (!key) return std::nullopt;
    const auto& data = selectionIsShifted_ ? store_->shiftKeyData() : store_->baseKeyData();
    const auto it = data.find(key->id);
    if (it == data.end()) return std::nullopt;
    KeyDrillCallToAction::SelectedKey selected;
    selected.character = selectedCharacter();
    selected.accuracy = it->second.acc;
    selected.presses = it->second.presses;
    if (!selected.character.empty()) selected.reasons = store_->reasonsFor(selected.character);
    return KeyDrillCallToAction::drillCTA(selected, target);
}

void KeyboardTab::scheduleDrillPrewarm(const std::string& reason, PrewarmBody body) {
    prewarmReason_ = reason;
    prewarmBody_ = body;
    prewarmTimer_.start();  // replaces a pending one
}

void KeyboardTab::prewarmCTADrill(const std::string& reason) {
    const auto cta = drillCTA();
    if (!cta || !prewarmDrillTexts) return;
    prewarmDrillTexts({cta->diagnosis});
    PerformanceTelemetry::increment(
        "keyboard_cta_drill.prewarm", 1,
        {{"reason", reason}, {"drill_type", std::string(rawValueOf(cta->diagnosis.drillType))}});
}

void KeyboardTab::prewarmVisibleCTADrills(const std::string& reason) {
    if (!prewarmDrillTexts) return;
    std::vector<DrillDiagnosis> diagnoses;
    if (const auto own = drillCTAFor(std::nullopt)) diagnoses.push_back(own->diagnosis);
    for (const MotorRoleChipEntry& entry : motorRoleChipPayload_.entries) {
        if (const auto chip = drillCTAFor(entry)) diagnoses.push_back(chip->diagnosis);
    }
    if (diagnoses.empty()) return;
    prewarmDrillTexts(diagnoses);
    PerformanceTelemetry::increment("keyboard_cta_drill.prewarm_visible", 1,
                                    {{"reason", reason}, {"count", std::to_string(diagnoses.size())}});
}

void KeyboardTab::startCTADrill() {
    const double t0 = MonotonicClock::nowSeconds();
    const auto cta = drillCTA();
    if (!cta || !onStartDrill) return;
    PerformanceTelemetry::recordSample("keyboard_cta_drill.click_to_dispatch_ms",
                                       (MonotonicClock::nowSeconds() - t0) * 1000,
                                       {{"drill_type", std::string(rawValueOf(cta->diagnosis.drillType))},
                                        {"cache", "prepared_on_click"}});
    onStartDrill(cta->diagnosis);
}

void KeyboardTab::toggleAccuracyPanel() {
    if (panelHoverTarget_ == kAccuracyTarget) {
        KeyboardHoverCoordinator::shared().dismiss();
        panelHoverTarget_.reset();
        return;
    }
    showDiagnosis();
    panelHoverTarget_ = kAccuracyTarget;
}

void KeyboardTab::hoverMotorRole(const MotorRoleChipEntry& entry) {
    hoveredChip_ = entry;
    beginPanelHover(entry.id());
}

void KeyboardTab::showPatternExplanation(const MotorRoleChipEntry& entry) {
    if (!pathologyGlossaryEntry(entry.pathologyClass)) return;
    const PathologyGlossaryCopy copy = makePathologyGlossaryCopy(entry.pathologyClass);
    PatternExplanationHover::Content content;
    if (copy.title.empty()) {
        content.title = "Explanation pending";
        content.definition = "We're still writing this one up. Drill it anyway. The data is real.";
    } else {
        content.title = std::string(copy.title);
        content.definition = std::string(copy.definition);
        content.consequence = std::string(copy.consequence);
    }
    content.instanceLabel = patternInstanceLabel(entry);
    KeyboardHoverCoordinator::shared().requestPatternExplanation(HoverOwner::motorRole(entry.id()), std::move(content),
                                                                 QCursor::pos(), detailPanel_);
}

void KeyboardTab::beginPanelHover(std::string target) {
    hoverHideTimer_.stop();
    panelHoverTarget_ = std::move(target);
    hoverShowTimer_.start();
}

void KeyboardTab::endPanelHover(const std::optional<std::string>& target) {
    if (!target || panelHoverTarget_ == target) panelHoverTarget_.reset();
    hoverShowTimer_.stop();
    hoverHideTimer_.start();
}

void KeyboardTab::storeChanged() {
    heatMap_->setKeyData(&displayedKeyData());
    showDetail();
}

void KeyboardTab::layoutChanged() {
    const auto manager = InputSourceManager::shared();
    const std::string layout = manager ? manager->currentLayoutID() : std::string();
    heatMap_->setRows(&currentRows());
    heatMap_->relabel();
    if (layout != shownLayoutID_) {
        shownLayoutID_ = layout;
        motorRoleChipPayload_ = {};
        motorRoleDrillTarget_.reset();
        store_->relabelForCurrentLayout();
        store_->requestRefresh(KeyboardStore::RefreshReason::manual);
        heatMap_->replayRipple();
    }
    showDetail();
}

// What the detail area shows, so an unchanged state keeps its widgets (and
// the pointer's hover over them).
QString KeyboardTab::detailSignature() const {
    const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr;
    if (!key) return QStringLiteral("prompt");
    const auto& data = selectionIsShifted_ ? store_->shiftKeyData() : store_->baseKeyData();
    const auto it = data.find(key->id);
    QString signature = QString::fromStdString(key->id + "|" + labelFor(*key, selectionIsShifted_));
    if (it == data.end()) return signature + QStringLiteral("|none");
    const KeyStats& s = it->second;
    signature += QStringLiteral("|%1|%2|%3|%4").arg(s.acc).arg(s.masteryScore).arg(s.presses).arg(s.errors);
    if (!s.hasMastery) signature += QStringLiteral("|unscored");
    if (learningSummary_) {
        signature += QStringLiteral("|%1|%2").arg(learningSummary_->deltaPts).arg(int(learningSummary_->trend));
    }
    for (const auto& entry : motorRoleChipPayload_.entries) {
        signature += QStringLiteral("|%1:%2:%3")
                         .arg(QString::fromStdString(entry.id()))
                         .arg(entry.errorRate.value_or(0))
                         .arg(entry.totalCount.value_or(0));
    }
    signature += QStringLiteral("|%1|%2")
                     .arg(QString::fromStdString(motorRoleDrillTarget_ ? motorRoleDrillTarget_->id() : std::string()))
                     .arg(showAllPatterns_);
    if (const auto cta = drillCTA()) signature += QString::fromStdString("|" + cta->title);
    return signature;
}

void KeyboardTab::showDetail() {
    const QString signature = detailSignature();
    if (detail_->layout() && signature == shownDetailSignature_) return;
    shownDetailSignature_ = signature;
    auto* old = detail_->layout();
    if (old) {
        QLayoutItem* item;
        while ((item = old->takeAt(0))) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            if (item->layout()) {
                QLayoutItem* inner;
                while ((inner = item->layout()->takeAt(0))) {
                    if (inner->widget()) {
                        inner->widget()->hide();
                        inner->widget()->deleteLater();
                    }
                    delete inner;
                }
            }
            delete item;
        }
        delete old;
    }
    auto* layout = new QVBoxLayout(detail_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    const KBKey* key = selectedKeyId_ ? findKey(*selectedKeyId_) : nullptr;
    if (!key) {
        auto* prompt = keyLabelWidget(QString::fromUtf8(kPromptText), keySystemFont(12, QFont::Normal), keyWhite(0.4), detail_);
        prompt->setObjectName(QStringLiteral("keyboardDetailPrompt"));
        prompt->setAlignment(Qt::AlignCenter);
        layout->addWidget(prompt, 1);
        return;
    }
    const auto& data = selectionIsShifted_ ? store_->shiftKeyData() : store_->baseKeyData();
    const auto it = data.find(key->id);
    std::string label = labelFor(*key, selectionIsShifted_);
    if (label.empty()) label = key->id;
    if (it == data.end()) {
        auto* title = keyLabelWidget(QString::fromStdString(label), keyMonoFont(24, QFont::DemiBold), keyWhite(0.95), detail_);
        title->setObjectName(QStringLiteral("keyboardDetailKey"));
        title->setAlignment(Qt::AlignCenter);
        auto* note = keyLabelWidget(QString::fromUtf8(kNoDataText), keySystemFont(12, QFont::Normal), keyWhite(0.4), detail_);
        note->setObjectName(QStringLiteral("keyboardDetailNoData"));
        note->setAlignment(Qt::AlignCenter);
        layout->addStretch(1);
        layout->addWidget(title);
        layout->addWidget(note);
        layout->addStretch(1);
        return;
    }
    const KeyStats& stats = it->second;
    KeyDetailPanelView::Content content;
    content.keyLabel = label;
    content.accuracy = stats.acc;
    content.masteryScore = stats.masteryScore;
    content.hasMastery = stats.hasMastery;
    content.finger = keyFingerName(key->keycode);
    content.isUnlocked = stats.presses >= kKeyUnlockPresses;
    content.presses = stats.presses;
    content.slips = stats.errors;
    content.learning = learningSummary_;
    content.motorRoleChipPayload = motorRoleChipPayload_;
    if (motorRoleDrillTarget_) content.selectedMotorRoleEntryId = motorRoleDrillTarget_->id();
    content.showAllPatterns = showAllPatterns_;
    KeyDetailPanelView::Callbacks callbacks;
    callbacks.receiver = this;
    callbacks.onClickAccuracy = [this] { toggleAccuracyPanel(); };
    callbacks.onEnterAccuracy = [this] { beginPanelHover(kAccuracyTarget); };
    callbacks.onExitAccuracy = [this] { endPanelHover(std::string(kAccuracyTarget)); };
    callbacks.onEnterMotorRole = [this](const MotorRoleChipEntry& entry) { hoverMotorRole(entry); };
    callbacks.onExitMotorRole = [this] { endPanelHover(std::nullopt); };
    // Choosing a chip makes its pattern what the call-to-action drills.
    callbacks.onSelectMotorRole = [this](const MotorRoleChipEntry& entry) {
        motorRoleDrillTarget_ = entry;
        scheduleDrillPrewarm("motor_role_select", PrewarmBody::currentDrill);
        QTimer::singleShot(0, this, [this] { showDetail(); });
    };
    callbacks.onShowAllPatterns = [this] {
        showAllPatterns_ = true;
        QTimer::singleShot(0, this, [this] { showDetail(); });
    };
    auto* panel = new KeyDetailPanelView(std::move(content), std::move(callbacks), detail_);
    detailPanel_ = panel;
    layout->addWidget(panel);
    if (stats.presses >= kKeyUnlockPresses) {
        // The drill of what the detail shows; "Practice" and disabled when there is none.
        const auto cta = drillCTA();
        auto* button = new ActionButton(
            ActionButton::Content(QString::fromStdString(cta ? cta->title : std::string("Practice")),
                                  QStringLiteral("bolt.fill")),
            !cta, [this] { startCTADrill(); }, detail_);
        button->setObjectName(QStringLiteral("keyDetailDrillButton"));
        button->setAccessibleName(QString::fromStdString(cta ? cta->title : std::string("Practice")));
        layout->addWidget(button);
        drillButton_ = button;  // the badge follows its moves through the tab's application filter
    }
    placeReturnBadge(false);
    layout->addStretch(1);
}

// At the top-right corner of the drill button, 3 right and 3 up, while Ctrl
// is held and the button offers a drill.
void KeyboardTab::placeReturnBadge(bool animated) {
    if (!drillButton_) {
        if (returnBadge_) returnBadge_->setShown(false, false);
        return;
    }
    if (!returnBadge_) returnBadge_ = new ShortcutHintBadge(QStringLiteral("\u21A9"), this);
    const QRect button(drillButton_->mapTo(this, QPoint(0, 0)), drillButton_->size());
    returnBadge_->adjustSize();
    returnBadge_->move(button.right() + 1 + 3 - returnBadge_->width(), button.top() - 3);
    returnBadge_->raise();
    const bool offered = drillButton_->isEnabled() && drillButton_->isVisible();
    returnBadge_->setShown(offered && isVisible() && shortcutHintState(this).isCommandHeld(), animated);
}

}  // namespace tarnwick
