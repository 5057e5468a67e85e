#include "analysis/SlipClassifier.hpp"

#include <set>

namespace tarnwick {

SlipClassifier::Result SlipClassifier::classify(const std::vector<DrillRep>& reps, const std::vector<KeyErrorEntry>&) {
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
    if (signatures.size() == 1) result.signature = *signatures.begin();
    return result;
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
