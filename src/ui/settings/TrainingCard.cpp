#include "ui/settings/TrainingCard.hpp"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <string_view>
#include <utility>

#include "settings/SettingsStore.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "ui/settings/SettingsComboBox.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TWToggle.hpp"

namespace tarnwick {

using namespace settingsStyle;

TrainingCard::TrainingCard(SettingsStore& store, KeypressSoundEngine* sounds, SoundPackManager* soundPacks,
                           QWidget* parent)
    : SettingsCard(QStringLiteral("Training"), parent), store_(store), sounds_(sounds), soundPacks_(soundPacks) {
    allowCorrections_ = new TWToggle;
    allowCorrections_->setAccessibleName(QStringLiteral("Allow Corrections During Drills"));
    onToggle(allowCorrections_, [this] { store_.setAllowDrillCorrections(allowCorrections_->isOn()); });
    rows()->addWidget(controlRow(rowLabel("delete.backward", QStringLiteral("Allow Corrections During Drills")),
                                 {allowCorrections_}));
    rows()->addWidget(
        caption(QStringLiteral("Disabling corrections trains accuracy. Recommended by typing research.")));
    rows()->addWidget(separator());

    cursorStyle_ = new SettingsComboBox;
    cursorStyle_->setAccessibleName(QStringLiteral("Cursor Style"));
    cursorStyle_->setFixedWidth(140);
    cursorStyle_->addItem(QStringLiteral("Smooth Caret"), QStringLiteral("smoothCaret"));
    cursorStyle_->addItem(QStringLiteral("Underline"), QStringLiteral("underline"));
    connect(cursorStyle_, &QComboBox::activated, this, [this](int index) {
        store_.setTrainingCursorStyleRaw(cursorStyle_->itemData(index).toString().toStdString());
    });
    rows()->addWidget(controlRow(rowLabel("text.cursor", QStringLiteral("Cursor Style")), {cursorStyle_}));
    rows()->addWidget(caption(QStringLiteral("Choose the moving position indicator shown during text drills")));

    if (sounds_) addSoundRows(*sounds_);
    if (soundPacks_) addPackRow(*soundPacks_);
    if (sounds_) dimSoundRows(sounds_->isMuted());
}

void TrainingCard::addSoundRows(KeypressSoundEngine& sounds) {
    rows()->addWidget(separator());
    auto* soundEnabled = new TWToggle;
    soundEnabled->setAccessibleName(QStringLiteral("Sound Enabled"));
    soundEnabled->setOn(!sounds.isMuted());
    connect(soundEnabled, &TWToggle::toggled, this, [this, engine = &sounds](bool on) {
        engine->setMuted(!on);
        dimSoundRows(!on);
    });
    rows()->addWidget(controlRow(rowLabel("speaker.wave.2", QStringLiteral("Sound Enabled")), {soundEnabled}));
    rows()->addWidget(separator());

    auto* volume = new QSlider(Qt::Horizontal);
    volume->setAccessibleName(QStringLiteral("Volume"));
    volume->setRange(0, 100);
    volume->setFixedWidth(100);
    volume->setValue(static_cast<int>(sounds.volume() * 100.0F));
    auto* percent = textLabel(QStringLiteral("%1%").arg(volume->value()), tokens::mono11Medium(), white(0.40));
    percent->setFixedWidth(32);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(volume, &QSlider::valueChanged, this, [engine = &sounds, percent](int value) {
        engine->setVolume(static_cast<float>(value) / 100.0F);
        percent->setText(QStringLiteral("%1%").arg(value));
    });
    volumeRow_ = controlRow(rowLabel("speaker.wave.1", QStringLiteral("Volume")), {volume, percent});
    rows()->addWidget(volumeRow_);
}

void TrainingCard::addPackRow(SoundPackManager& packs) {
    rows()->addWidget(separator());
    auto* pack = new SettingsComboBox;
    pack->setAccessibleName(QStringLiteral("Sound Pack"));
    pack->setFixedWidth(160);
    for (const auto& info : packs.availablePacks()) pack->addItem(qtext(info.brand + " " + info.name), qtext(info.id));
    pack->setCurrentIndex(pack->findData(qtext(packs.selectedPackId())));
    connect(pack, &QComboBox::activated, this, [manager = &packs, pack](int index) {
        manager->selectPack(pack->itemData(index).toString().toStdString());
    });
    previewButton_ = new QPushButton;
    previewButton_->setFlat(true);
    previewButton_->setCursor(Qt::PointingHandCursor);
    previewButton_->setFixedSize(24, 24);
    previewButton_->setIconSize(QSize(10, 10));
    previewButton_->setAccessibleName(QStringLiteral("Preview Sound Pack"));
    previewButton_->setToolTip(QStringLiteral("Preview Sound Pack"));
    previewButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; background: %1; }")
                                      .arg(rgba(QColor(30, 40, 45, qRound(255 * 0.45 * 0.30)))));
    new HoverBrighten(previewButton_);
    connect(previewButton_, &QPushButton::clicked, this,
            [this, manager = &packs] { previewSoundPack(manager->selectedPackId()); });
    showPreviewState();
    packRow_ = controlRow(rowLabel("keyboard", QStringLiteral("Sound Pack")), {pack, previewButton_});
    rows()->addWidget(packRow_);
}

void TrainingCard::syncFromStore() {
    const SyncScope scope(*this);
    const QSignalBlocker blocker(cursorStyle_);
    allowCorrections_->setOn(store_.allowDrillCorrections());
    const int cursor = cursorStyle_->findData(qtext(store_.trainingCursorStyleRaw()));
    cursorStyle_->setCurrentIndex(cursor < 0 ? 0 : cursor);
}

// While sounds are off, the rows that only matter for sounds are dimmed; they
// stay usable, so volume and pack can be set beforehand.
void TrainingCard::dimSoundRows(bool dimmed) {
    for (QWidget* row : {volumeRow_, packRow_}) {
        if (!row) continue;
        if (!dimmed) {
            row->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(kDimmedSoundRowOpacity);
        row->setGraphicsEffect(effect);
    }
}

void TrainingCard::showPreviewState() {
    if (!previewButton_) return;
    previewButton_->setIcon(symbolIcon(isPlayingPreview_ ? "speaker.wave.2.fill" : "play.fill", white(0.40)));
    previewButton_->setEnabled(!isPlayingPreview_);
}

void TrainingCard::previewSoundPack(const std::string& packId) {
    if (isPlayingPreview_ || !sounds_) return;
    const std::string restore = soundPacks_ ? soundPacks_->selectedPackId() : packId;
    if (soundPacks_ && restore != packId) soundPacks_->selectPack(packId);
    isPlayingPreview_ = true;
    showPreviewState();
    playPreviewKey(0, packId, restore);
}

// One key of "thock test", then a pause of 90 ms; a muted engine stays silent
// but the preview keeps its length. It outlives the card: the engine and the
// pack manager are the process's.
void TrainingCard::playPreviewKey(std::size_t index, std::string packId, std::string restorePackId) {
    static constexpr std::string_view kPreviewKeys[] = {"t", "h", "o", "c", "k", " ", "t", "e", "s", "t"};
    sounds_->playKeyDown(kPreviewKeys[index]);
    QTimer::singleShot(90, qApp,
                       [card = QPointer<TrainingCard>(this), packs = soundPacks_, index, packId = std::move(packId),
                        restorePackId = std::move(restorePackId)]() mutable {
                           if (card && index + 1 < std::size(kPreviewKeys)) {
                               card->playPreviewKey(index + 1, std::move(packId), std::move(restorePackId));
                               return;
                           }
                           if (card) {
                               card->isPlayingPreview_ = false;
                               card->showPreviewState();
                           }
                           if (packs && packId != restorePackId) packs->selectPack(restorePackId);
                       });
}

}  // namespace tarnwick
