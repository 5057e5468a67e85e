#include "ui/drill/DrillTargetMarks.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::vector<std::uint8_t> asciiLetterBytes(std::string_view text) {
    std::vector<std::uint8_t> letters;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 'A' && byte <= 'Z') letters.push_back(static_cast<std::uint8_t>(byte + 32));
        else if (byte >= 'a' && byte <= 'z') letters.push_back(byte);
    }
    return letters;
}

std::optional<TargetLetterSequence> TargetLetterSequence::make(std::string_view target, int length) {
    std::string_view first = target;
    std::size_t start = 0;
    while (start < target.size()) {
        const std::size_t colon = target.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? target.size() : colon;
        if (end > start) {
            first = target.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    auto letters = asciiLetterBytes(text::foldDiacritics(first));
    if (length < 1 || static_cast<int>(letters.size()) < length) return std::nullopt;
    letters.resize(static_cast<std::size_t>(length));
    return TargetLetterSequence{std::move(letters)};
}

std::set<TargetLetterSequence> targetLetterSequences(const DrillDiagnosis& diagnosis) {
    const int length = diagnosis.drillType == DrillType::trigramFlow ? 3 : 2;
    std::set<TargetLetterSequence> sequences;
    for (const auto& target : diagnosis.targets()) {
        if (auto sequence = TargetLetterSequence::make(target, length)) sequences.insert(std::move(*sequence));
    }
    return sequences;
}

std::set<int> targetNGramIndices(std::string_view text, const std::set<TargetLetterSequence>& sequences) {
    std::set<int> indices;
    if (sequences.empty()) return indices;
    const auto characters = text::characters(text);
    if (characters.size() < 2) return indices;
    // The first folded ASCII letter of each character, 0 for none.
    std::vector<std::uint8_t> letters;
    letters.reserve(characters.size());
    for (const auto& character : characters) {
        const auto folded = asciiLetterBytes(text::foldDiacritics(character));
        letters.push_back(folded.empty() ? 0 : folded.front());
    }
    for (const auto& sequence : sequences) {
        const std::size_t n = sequence.bytes.size();
        if (n == 0 || n > letters.size()) continue;
        for (std::size_t s = 0; s + n <= letters.size(); ++s) {
            bool match = true;
            for (std::size_t k = 0; k < n && match; ++k) match = letters[s + k] == sequence.bytes[k];
            if (!match) continue;
            for (std::size_t k = 0; k < n; ++k) indices.insert(static_cast<int>(s + k));
        }
    }
    return indices;
}

DrillTargetMarks DrillTargetMarks::make(const DrillDiagnosis& diagnosis, std::string_view drillText) {
    DrillTargetMarks marks;
    switch (diagnosis.drillType) {
    case DrillType::keyFocus:
    case DrillType::fingerDrill: {
        std::set<std::uint8_t> letters;
        for (const auto& target : diagnosis.targets()) {
            for (const auto byte : asciiLetterBytes(target)) letters.insert(byte);
        }
        if (!letters.empty()) marks.letters = std::move(letters);
        break;
    }
    case DrillType::bigramFlow:
    case DrillType::trigramFlow: {
        auto indices = targetNGramIndices(drillText, targetLetterSequences(diagnosis));
        if (!indices.empty()) marks.ngramIndices = std::move(indices);
        break;
    }
    default: break;
    }
    return marks;
}

}  // namespace tarnwick
