#include "diagnosis/SlipClassifier.hpp"

#include <cstdlib>
#include <set>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

SlipClassifier::Result SlipClassifier::classify(const std::vector<DrillRep>& reps,
                                                const std::vector<KeyErrorEntry>& keyErrors,
                                                const std::optional<PositionMap>& positions) {
    Result result;
    std::set<Signature> signatures;
    for (const DrillRep& rep : reps) {
        if (rep.clean || !rep.errorTyped || !rep.errorIntended) continue;
        result.repIndexes.push_back(rep.index);
        signatures.insert({*rep.errorIntended, *rep.errorTyped});
    }
    result.slipCount = static_cast<int>(result.repIndexes.size());
    if (result.slipCount == 0) return result;
    if (result.slipCount == 1) {
        result.pattern = Pattern::single;
    } else {
        result.pattern = signatures.size() == 1 ? Pattern::clusteredSameSignature : Pattern::mixed;
    }
    if (signatures.size() != 1) return result;
    result.signature = *signatures.begin();
    if (!positions) return result;
    const auto& [intended, typed] = *result.signature;
    if (isWrongOrder(intended, typed, keyErrors)) {
        result.mechanism = Mechanism::wrongOrder;
    } else if (isNeighborKeyReach(intended, typed, *positions)) {
        result.mechanism = Mechanism::neighborKeyReach;
    }
    return result;
}

bool SlipClassifier::isWrongOrder(const std::string& intended, const std::string& typed,
                                  const std::vector<KeyErrorEntry>& keyErrors) {
    const std::string pair = text::lowercased(typed + "->" + intended);
    for (const auto& entry : keyErrors) {
        if (text::lowercased(entry.key) == pair) return true;
    }
    return false;
}

bool SlipClassifier::isNeighborKeyReach(const std::string& intended, const std::string& typed,
                                        const PositionMap& positions) {
    const auto lookUp = [&](const std::string& character) -> const KeyPosition* {
        const auto characters = text::characters(text::lowercased(character));
        if (characters.empty()) return nullptr;
        const auto found = positions.find(characters.front());
        return found == positions.end() ? nullptr : &found->second;
    };
    const KeyPosition* a = lookUp(intended);
    const KeyPosition* b = lookUp(typed);
    if (!a || !b) return false;
    const int dr = std::abs(a->row - b->row);
    const int dc = std::abs(a->column - b->column);
    return dr <= 1 && dc <= 1 && dr + dc > 0;
}

std::string SlipClassifier::summary(const Result& result) {
    const std::string count = std::to_string(result.slipCount);
    switch (result.pattern) {
        case Pattern::none: return "No slips in this set";
        case Pattern::single:
            if (!result.signature) return "One slip in this set";
            return "One slip: " + result.signature->intended + " became " + result.signature->typed;
        case Pattern::clusteredSameSignature:
            if (!result.signature) return count + " slips repeated";
            return count + " slips repeated " + result.signature->intended + " to " + result.signature->typed;
        case Pattern::mixed: return count + " slips across mixed keys";
    }
    return "No slips in this set";
}

}  // namespace tarnwick
