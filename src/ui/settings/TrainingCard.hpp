#pragma once

#include <cstddef>
#include <string>

#include "ui/settings/SettingsCard.hpp"

class QComboBox;
class QPushButton;

namespace tarnwick {

class KeypressSoundEngine;
class SettingsStore;
class SoundPackManager;

// The Settings tab's "Training" card: corrections during drills, the drills'
// cursor, and the keypress sounds (on or off, volume, pack and its preview).
class TrainingCard final : public SettingsCard {
    Q_OBJECT
public:
    // The volume and pack rows at this opacity while sounds are off.
    static constexpr qreal kDimmedSoundRowOpacity = 0.45;

    // `sounds`: null, no sound rows; `soundPacks`: null, no pack row. Both are the process's.
    TrainingCard(SettingsStore& store, KeypressSoundEngine* sounds, SoundPackManager* soundPacks,
                 QWidget* parent = nullptr);

    void syncFromStore();
    // "thock test" in the given pack, key by key 90 ms apart; the pack
    // selected before comes back afterwards. One at a time.
    void previewSoundPack(const std::string& packId);
    bool isPlayingPreview() const { return isPlayingPreview_; }

private:
    void dimSoundRows(bool dimmed);
    void addSoundRows(KeypressSoundEngine& sounds);
    void addPackRow(SoundPackManager& packs);
    void showPreviewState();
    void playPreviewKey(std::size_t index, std::string packId, std::string restorePackId);

    SettingsStore& store_;
    KeypressSoundEngine* sounds_;
    SoundPackManager* soundPacks_;
    TWToggle* allowCorrections_;
    QComboBox* cursorStyle_;
    QPushButton* previewButton_ = nullptr;
    QWidget* volumeRow_ = nullptr;  // dimmed while sounds are off, as is the pack row
    QWidget* packRow_ = nullptr;
    bool isPlayingPreview_ = false;
};

}  // namespace tarnwick
