#pragma once

#include <string_view>

#include "diagnostics/AppLogField.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {

// An input source as event lines print it: the supported layout it is, else
// "unsupported", or "none" for no id. Never the id's own text, which the
// system hands over and the code cannot vouch for.
inline AppLogName inputSourceLogName(std::string_view inputSourceId) {
    if (inputSourceId.empty()) return "none";
    const auto layout = enumFromRawValue<LayoutID>(inputSourceId);
    switch (layout.value_or(LayoutID::unsupported)) {
        case LayoutID::qwertyUS: return "qwerty_us";
        case LayoutID::qwertyUK: return "qwerty_uk";
        case LayoutID::qwertyCanadian: return "qwerty_canadian";
        case LayoutID::qwertyAustralian: return "qwerty_australian";
        case LayoutID::qwertyIrish: return "qwerty_irish";
        case LayoutID::qwertzDE: return "qwertz_de";
        case LayoutID::qwertzAT: return "qwertz_at";
        case LayoutID::qwertzSwissDE: return "qwertz_swiss_de";
        case LayoutID::qwertzSwissFR: return "qwertz_swiss_fr";
        case LayoutID::qwertzCzech: return "qwertz_czech";
        case LayoutID::qwertzHungarian: return "qwertz_hungarian";
        case LayoutID::qwertzSlovak: return "qwertz_slovak";
        case LayoutID::qwertyESISO: return "qwerty_es_iso";
        case LayoutID::qwertyESLatAm: return "qwerty_es_lat_am";
        case LayoutID::qwertyItalian: return "qwerty_italian";
        case LayoutID::qwertyPortuguese: return "qwerty_portuguese";
        case LayoutID::qwertyBrazilian: return "qwerty_brazilian";
        case LayoutID::qwertyDutch: return "qwerty_dutch";
        case LayoutID::qwertySwedish: return "qwerty_swedish";
        case LayoutID::qwertyNorwegian: return "qwerty_norwegian";
        case LayoutID::qwertyDanish: return "qwerty_danish";
        case LayoutID::qwertyFinnish: return "qwerty_finnish";
        case LayoutID::qwertyIcelandic: return "qwerty_icelandic";
        case LayoutID::unsupported: break;
    }
    return "unsupported";
}

}  // namespace tarnwick
