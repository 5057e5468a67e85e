#pragma once

namespace tarnwick {

class Preferences;

// The keypress sounds of the drills, onboarding and the settings preview:
// the process-wide sound engine over SDL audio and Qt's key releases, and the
// sound pack catalogue that loads its packs into it. Only those screens play
// them (never typing in other programs); the sound device opens with the
// first sound, not here, and the packs are scanned when the catalogue is
// first used. `preferences` outlives both.
void configureSounds(Preferences& preferences);
// At quit, after the window: the catalogue goes, then the engine, which
// closes the sound device.
void releaseSounds();

}  // namespace tarnwick
