#include "drills/DrillTargetMetadata.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "drills/DrillTargetText.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

DrillTargetMetadata rawMetadata(const std::string& target) { return {DrillTargetKind::raw, target, {target}}; }

DrillTargetMetadata keyMetadata(const DrillDiagnosis& diagnosis) {
    std::vector<std::string> letters;
    for (const auto& item : diagnosis.targets()) {
        if (auto letter = firstFoldedLetter(item)) letters.push_back(std::move(*letter));
    }
    if (letters.empty()) return rawMetadata(diagnosis.target);
    const auto kind = letters.size() == 1 ? DrillTargetKind::key : DrillTargetKind::keySet;
    return {kind, letters.front(), letters};
}

DrillTargetMetadata bigramMetadata(const DrillDiagnosis& diagnosis) {
    const auto pair = parseBigramLetters(diagnosis.target);
    if (!pair) return rawMetadata(diagnosis.target);
    return {DrillTargetKind::bigram, pair->first + "→" + pair->second, {pair->first, pair->second}};
}

DrillTargetMetadata trigramMetadata(const DrillDiagnosis& diagnosis) {
    const std::string letters = parseTrigramLetters(diagnosis.target);
    if (text::characterCount(letters) != 3) return rawMetadata(diagnosis.target);
    return {DrillTargetKind::trigram, letters, {letters}};
}

DrillTargetMetadata wordMetadata(const DrillDiagnosis& diagnosis) {
    std::vector<std::string> words;
    for (const auto& item : diagnosis.targets()) {
        if (!text::trimmed(item).empty()) words.push_back(item);
    }
    if (words.empty()) return rawMetadata(diagnosis.target);
    const auto kind = words.size() == 1 ? DrillTargetKind::word : DrillTargetKind::wordSet;
    return {kind, words.front(), words};
}

DrillTargetMetadata contrastMetadata(const DrillDiagnosis& diagnosis) {
    std::vector<std::string> pairs;
    for (const auto& [first, second] : parseBigramPairs(diagnosis.target)) pairs.push_back(first + second);
    if (pairs.empty()) return rawMetadata(diagnosis.target);
    const auto kind = pairs.size() == 1 ? DrillTargetKind::bigram : DrillTargetKind::bigramSet;
    return {kind, pairs.front(), pairs};
}

std::vector<std::string> whitespacePieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    for (const auto& character : text::characters(text)) {
        const auto scalar = text::firstScalar(character);
        if (scalar && text::isSpaceOrNewline(*scalar)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    std::vector<std::string> kept;
    for (auto& piece : pieces) {
        if (auto trimmedPiece = text::trimmed(piece); !trimmedPiece.empty()) kept.push_back(std::move(trimmedPiece));
    }
    return kept;
}

std::size_t encodedSize(const std::string& primary, const std::vector<std::string>& components) {
    return encodeTargetPayloadJSON({DrillTargetKind::mode, primary, components}).size();
}

}  // namespace

DrillTargetMetadata targetMetadataOf(const DrillDiagnosis& diagnosis) {
    switch (diagnosis.drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::speedLadder:
        case DrillType::fingerDrill: return keyMetadata(diagnosis);
        case DrillType::bigramFlow:
        case DrillType::fingerReach: return bigramMetadata(diagnosis);
        case DrillType::trigramFlow: return trigramMetadata(diagnosis);
        case DrillType::wordReplay: return wordMetadata(diagnosis);
        case DrillType::contrast: return contrastMetadata(diagnosis);
        case DrillType::slowBurn:
        case DrillType::rhythmBuilder:
        case DrillType::codeDrill:
        case DrillType::onboarding: return {DrillTargetKind::mode, diagnosis.target, {diagnosis.target}};
    }
    return rawMetadata(diagnosis.target);
}

DrillTargetMetadata encodeDrillTargetMetadata(const DrillDiagnosis& diagnosis, const DrillResult& result,
                                              const std::vector<DrillWordResult>& wordResults) {
    if (!isModeDrill(diagnosis.drillType)) return targetMetadataOf(diagnosis);
    auto components = capModeComponents(modeDrillComponents(diagnosis.drillType, result.drillText, wordResults),
                                        diagnosis.target);
    if (components.empty()) components = {diagnosis.target};
    return {DrillTargetKind::mode, diagnosis.target, std::move(components)};
}

std::vector<std::string> modeDrillComponents(DrillType type, std::string_view drillText,
                                             const std::vector<DrillWordResult>& wordResults) {
    std::vector<std::string> words;
    for (const auto& result : wordResults) {
        if (auto word = text::trimmed(result.word); !word.empty()) words.push_back(std::move(word));
    }
    if (!words.empty()) return words;
    switch (type) {
        case DrillType::slowBurn:
        case DrillType::rhythmBuilder: return whitespacePieces(drillText);
        case DrillType::codeDrill: {
            std::vector<std::string> lines;
            for (const auto& line : text::splitLines(drillText)) {
                if (auto trimmedLine = text::trimmed(line); !trimmedLine.empty()) lines.push_back(std::move(trimmedLine));
            }
            if (lines.size() > 1) return lines;
            return whitespacePieces(drillText);
        }
        default: return {};
    }
}

std::vector<std::string> capModeComponents(std::vector<std::string> components, const std::string& primary) {
    if (components.size() > kModeComponentLimit) components.resize(kModeComponentLimit);
    for (auto& component : components) {
        if (text::characterCount(component) > kModeComponentCharacterLimit) {
            component = text::prefixCharacters(component, kModeComponentCharacterLimit);
        }
    }
    while (!components.empty()) {
        std::size_t size = 0;
        try {
            size = encodedSize(primary, components);
        } catch (const std::exception& error) {
            logCaughtError("drill_target_metadata.mode_components_size", error);
            return components;
        }
        if (size <= kTargetPayloadByteLimit) return components;
        if (components.size() >= 2) {
            components.pop_back();
            continue;
        }
        const std::string fitted = fitComponentToBudget(components.front(), primary, kTargetPayloadByteLimit);
        if (fitted.empty()) return {};
        if (fitted == components.front()) return components;
        components.front() = fitted;
    }
    return components;
}

std::string fitComponentToBudget(const std::string& component, const std::string& primary, std::size_t budget) {
    if (component.empty()) return {};
    const auto fits = [&](const std::string& candidate) {
        try {
            return encodedSize(primary, {candidate}) <= budget;
        } catch (const std::exception& error) {
            logCaughtError("drill_target_metadata.component_size", error);
            return false;
        }
    };
    if (fits(component)) return component;
    const auto characters = text::characters(component);
    long long low = 0;
    long long high = static_cast<long long>(characters.size());
    std::string best;
    while (low <= high) {
        const long long middle = (low + high) / 2;
        std::string prefix;
        for (long long i = 0; i < middle; ++i) prefix += characters[static_cast<std::size_t>(i)];
        if (fits(prefix)) {
            best = std::move(prefix);
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return text::trimmed(best);
}

std::string encodeTargetPayloadJSON(const DrillTargetMetadata& metadata) {
    nlohmann::ordered_json json;
    json["kind"] = std::string(rawValueOf(metadata.kind));
    json["primary"] = metadata.primary;
    json["components"] = metadata.components;
    const std::string compact = json.dump();
    // Solidus only ever occurs inside strings here; escaping it keeps the
    // stored bytes (and the byte cap) the same as the other writers'.
    std::string escaped;
    escaped.reserve(compact.size());
    for (const char c : compact) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string targetPayloadColumnText(const DrillTargetMetadata& metadata) {
    try {
        return encodeTargetPayloadJSON(metadata);
    } catch (const std::exception& error) {
        logCaughtError("drill_target_metadata.payload_column", error);
        return "[]";
    }
}

std::optional<DrillTargetMetadata> decodeTargetPayloadJSON(std::string_view json) {
    try {
        const auto value = nlohmann::json::parse(json);
        if (!value.is_object() || !value.contains("kind") || !value.contains("primary") ||
            !value.contains("components")) {
            return std::nullopt;
        }
        auto kind = enumFromRawValue<DrillTargetKind>(value.at("kind").get<std::string>());
        if (!kind) return std::nullopt;
        return DrillTargetMetadata{*kind, value.at("primary").get<std::string>(),
                                   value.at("components").get<std::vector<std::string>>()};
    } catch (const std::exception& error) {
        logCaughtError("drill_target_metadata.decode_payload", error);
        return std::nullopt;
    }
}

}  // namespace tarnwick
