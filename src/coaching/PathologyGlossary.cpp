#include "coaching/PathologyGlossary.hpp"

#include <algorithm>

#include "coaching/TemplateFragments.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

PathologyGlossaryCopy makePathologyGlossaryCopy(PathologyClass pathology) {
    switch (pathology) {
        case PathologyClass::sfb:
            return {"Same-finger bigrams (SFBs)", "Two letters in a row that share the same finger.",
                    "Your finger has to lift and replant. That costs time on every hit.",
                    "{topBigram} hits about {hitsPerMin} a minute and slips {errorRate} of the time."};
        case PathologyClass::geminate:
            return {"Doubled letters", "The same key pressed twice in a row.",
                    "If your finger doesn't fully reset between hits, the second press misfires.",
                    "{topBigram} fires about {hitsPerMin} a minute and trips {errorRate} of the time."};
        case PathologyClass::lsb:
            return {"Lateral stretches", "Two adjacent fingers reaching across columns at the same time.",
                    "The reach pulls one finger out of position and slows the next key.",
                    "{topBigram} stretches about {hitsPerMin} a minute and breaks {errorRate} of the time."};
        case PathologyClass::scissor:
            return {"Scissor transitions", "A short finger and a long finger crossing rows.",
                    "Your hand twists slightly to clear the row. That twist costs accuracy.",
                    "{topBigram} crosses about {hitsPerMin} a minute and misses {errorRate} of the time."};
        case PathologyClass::shiftChord:
            return {"Shift chords", "Holding shift while striking another key.",
                    "Releasing shift early or late drops the capital. The chord has to land clean.",
                    "{topBigram} shifts about {hitsPerMin} a minute and breaks {errorRate} of the time."};
        case PathologyClass::rollover:
            return {"Rollovers", "Two keys pressed nearly together across different fingers.",
                    "When the order slips, the letters come out swapped.",
                    "{topBigram} rolls about {hitsPerMin} a minute and flips {errorRate} of the time."};
        case PathologyClass::sfs:
            return {"Same-finger skips",
                    "Three-letter motions where one finger has to leave and come back around another key.",
                    "The skip breaks the flow of the whole trigram, not just one pair.",
                    "{topBigram} skips about {hitsPerMin} a minute and slips {errorRate} of the time."};
        case PathologyClass::redirect:
            return {"Redirects", "Three-letter motions where your hand reverses direction mid-pattern.",
                    "The reversal burns coordination and makes the final letter fragile.",
                    "{topBigram} redirects about {hitsPerMin} a minute and breaks {errorRate} of the time."};
        case PathologyClass::unclassified: break;
    }
    return {"Mixed transitions", "Slow transitions that don't fit a single named pattern.",
            "These add drag without a clear cause. Drilling the worst ones still helps.",
            "{topBigram} drags about {hitsPerMin} a minute and slips {errorRate} of the time."};
}

std::string_view pathologyChipName(PathologyClass pathology) {
    switch (pathology) {
        case PathologyClass::sfb: return "SFB";
        case PathologyClass::geminate: return "Doubled";
        case PathologyClass::lsb: return "LSB";
        case PathologyClass::scissor: return "Scissor";
        case PathologyClass::shiftChord: return "Capital";
        case PathologyClass::rollover: return "Rollover";
        case PathologyClass::sfs: return "SFS";
        case PathologyClass::redirect: return "Redirect";
        case PathologyClass::unclassified: return "";
    }
    return "";
}

std::string formatMotorRoleChipLabel(PathologyClass pathology, std::string_view detail, std::int64_t missed,
                                     std::int64_t total) {
    const std::string_view chip = pathologyChipName(pathology);
    std::string label = chip.empty() ? std::string(detail) : std::string(chip) + " " + std::string(detail);
    if (total < 1) return label;
    return label + " \xC2\xB7 missed " + std::to_string(std::max<std::int64_t>(missed, 0)) + " of " +
           std::to_string(total);
}

std::string formatPathologyPatternLabel(PathologyClass pathology, std::string_view otherKey,
                                        const std::optional<std::string>& fromKey,
                                        const std::optional<std::string>& toKey,
                                        const std::optional<std::string>& trigram) {
    std::string label = capitalizedWords(pathologyPluralLabel(pathology));
    if (trigram && text::characterCount(*trigram) == 3) {
        const auto characters = text::characters(*trigram);
        return label + " " + text::uppercased(characters[0]) + " to " + text::uppercased(characters[1]) + " to " +
               text::uppercased(characters[2]);
    }
    if (pathology == PathologyClass::geminate) {
        return label + " on " + text::uppercased(fromKey ? std::string_view(*fromKey) : otherKey);
    }
    if (fromKey && toKey) return label + " " + text::uppercased(*fromKey) + " to " + text::uppercased(*toKey);
    return label + " with " + text::uppercased(otherKey);
}

}  // namespace tarnwick
