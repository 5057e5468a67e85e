#include "view_components/KeycapAppearance.hpp"

namespace tarnwick {

KeycapAppearance keycapAppearance(KeycapState state, bool hovered) {
    KeycapAppearance look;
    switch (state) {
        case KeycapState::hidden:
            look.opacity = 0;
            look.scale = 0.85;
            look.baseOffsetY = 4;
            look.shadow = {0.5, 5, 3};
            look.letter = KeycapLetterStyle::dim;
            break;
        case KeycapState::pressing:
            look.offsetY = 2;
            look.glow = KeycapGlow{0.4, 6, 3};
            look.baseOffsetY = 1;
            look.flatFace = true;
            look.dimRim = true;
            look.shadow = {0.3, 2, 1};
            look.letter = KeycapLetterStyle::brightest;
            break;
        case KeycapState::held:
            look.scale = hovered ? 1.08 : 1.0;
            look.glow = KeycapGlow{0.25, 4, 5};
            look.baseOffsetY = 4;
            look.shadow = {0.5, 5, 3};
            look.letter = KeycapLetterStyle::resting;
            break;
    }
    return look;
}

}  // namespace tarnwick
