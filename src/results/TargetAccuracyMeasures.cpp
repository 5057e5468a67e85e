#include "results/TargetAccuracyMeasures.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::TargetAccuracyMeasures {

namespace {

std::string wholeNumber(double value) {
    if (!std::isfinite(value)) return "–";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

bool isPairKind(DrillType type) {
    return type == DrillType::bigramFlow || type == DrillType::trigramFlow || type == DrillType::fingerReach ||
           type == DrillType::contrast;
}

bool isSpeedKind(DrillType type) {
    return type == DrillType::slowBurn || type == DrillType::rhythmBuilder || type == DrillType::onboarding;
}

}  // namespace

KeyAccuracy keyDrillAccuracy(const DrillResult& result, std::string_view key) {
    const std::string wanted = text::lowercased(key);
    // Each letter case has an entry of its own: the key is measured over both, and
    // a case typed without a slip (no entry) adds its keystrokes from the log.
    std::set<std::string> listed;
    int errors = 0;
    int total = 0;
    for (const KeyErrorEntry& entry : result.keyErrors) {
        if (text::lowercased(entry.key) != wanted) continue;
        listed.insert(entry.key);
        errors += entry.errors;
        total += entry.total;
    }
    if (!listed.empty()) {
        for (const DrillKeystroke& keystroke : result.keystrokeLog) {
            if (!listed.contains(keystroke.character) && text::lowercased(keystroke.character) == wanted) ++total;
        }
        if (total < 1) return {100.0, errors};
        return {100.0 * std::max(total - errors, 0) / static_cast<double>(total), errors};
    }
    // Typed, and never wrong.
    if (keyAttempts(result, key) > 0) return {100.0, 0};
    if (result.wordAccuracies && !result.wordAccuracies->empty()) {
        if (const auto found = result.wordAccuracies->find(std::string(key)); found != result.wordAccuracies->end()) {
            return {found->second, 0};
        }
    }
    return {result.accuracy, 0};
}

int keyAttempts(const DrillResult& result, std::string_view key) {
    const std::string wanted = text::lowercased(key);
    return static_cast<int>(std::count_if(result.keystrokeLog.begin(), result.keystrokeLog.end(),
                                          [&](const DrillKeystroke& k) { return text::lowercased(k.character) == wanted; }));
}

std::optional<int> slowestArrivalMs(const DrillResult& result, std::string_view key) {
    const auto& log = result.keystrokeLog;
    if (log.size() < 2) return std::nullopt;
    const std::string wanted = text::prefixCharacters(text::lowercased(key), 1);
    if (wanted.empty()) return std::nullopt;
    double slowest = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        if (text::prefixCharacters(text::lowercased(log[i].character), 1) != wanted) continue;
        const double gap = log[i].timestamp - log[i - 1].timestamp;
        if (gap > 0.1 && gap < 2.0) slowest = std::max(slowest, gap);
    }
    if (slowest <= 0.15) return std::nullopt;
    return static_cast<int>(slowest * 1000);
}

PairCount pairCounts(const DrillResult& result, std::string_view first, std::string_view second) {
    const auto& log = result.keystrokeLog;
    PairCount counts;
    if (log.size() < 2) return counts;
    const std::string a = text::lowercased(first);
    const std::string b = text::lowercased(second);
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        if (text::lowercased(log[i].character) != a || text::lowercased(log[i + 1].character) != b) continue;
        ++counts.total;
        if (log[i].correct && log[i + 1].correct) ++counts.clean;
    }
    return counts;
}

std::vector<LetterPair> trigramPairs(const DrillDiagnosis& diagnosis) {
    std::vector<std::string> letters;
    for (const std::string& character : text::characters(diagnosis.targetMetadata().primary)) {
        if (!text::isLetter(character)) continue;
        std::string lower = text::lowercased(character);
        if (text::characterCount(lower) == 1 && text::isLetter(lower)) letters.push_back(std::move(lower));
        if (letters.size() == 3) break;
    }
    if (letters.size() < 3) return {};
    return {{letters[0], letters[1]}, {letters[1], letters[2]}};
}

namespace {

std::vector<LetterPair> pairsOf(DrillType type, const DrillDiagnosis& diagnosis) {
    switch (type) {
        case DrillType::bigramFlow:
            if (auto pair = parseBigramLetters(diagnosis.target)) return {*pair};
            return {};
        case DrillType::trigramFlow:
            return trigramPairs(diagnosis);
        case DrillType::fingerReach:
            if (auto pair = parseBigramLetters(diagnosis.target)) return {*pair};
            if (auto letter = firstFoldedLetter(diagnosis.target)) return {{KeyboardGeometry::findHomeKey(*letter), *letter}};
            return {};
        case DrillType::contrast:
            return parseBigramPairs(diagnosis.target);
        default:
            return {};
    }
}

std::string foldedText(std::string_view text) { return text::lowercased(text::foldDiacritics(text)); }

}  // namespace

std::vector<LetterPair> targetPairs(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    return pairsOf(result.drillType, diagnosis);
}

bool showsTarget(std::string_view characters, const DrillDiagnosis& diagnosis) {
    const std::string text = foldedText(characters);
    const auto holds = [&](const std::string& part) { return !part.empty() && text.find(part) != std::string::npos; };
    if (isPairKind(diagnosis.drillType)) {
        const auto pairs = pairsOf(diagnosis.drillType, diagnosis);
        if (pairs.empty()) return true;  // nothing to look for: the drill is judged as a whole
        return std::any_of(pairs.begin(), pairs.end(), [&](const LetterPair& pair) {
            const std::string first = foldedText(pair.first);
            const std::string second = foldedText(pair.second);
            if (diagnosis.drillType == DrillType::fingerReach) return holds(first) && holds(second);
            return holds(first + second);
        });
    }
    if (isSpeedKind(diagnosis.drillType) || diagnosis.drillType == DrillType::codeDrill ||
        diagnosis.drillType == DrillType::speedLadder) {
        return true;
    }
    std::vector<std::string> items;
    for (const auto& item : diagnosis.targets()) {
        if (auto trimmed = text::trimmed(item); !trimmed.empty() && !isDrillTextStopWord(trimmed)) {
            items.push_back(foldedText(trimmed));
        }
    }
    if (items.empty()) return true;  // a label, not a target to find
    return std::any_of(items.begin(), items.end(), holds);
}

std::string typedCharacters(const DrillResult& result) {
    if (result.completionReason != DrillCompletionReason::manualExit) return result.drillText;
    int furthest = -1;
    for (const DrillKeystroke& keystroke : result.keystrokeLog) furthest = std::max(furthest, keystroke.expectedIndex);
    const auto characters = text::characters(result.drillText);
    std::string reached;
    for (int i = 0; i <= furthest && i < static_cast<int>(characters.size()); ++i) reached += characters[static_cast<std::size_t>(i)];
    return reached;
}

bool targetTyped(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    return showsTarget(typedCharacters(result), diagnosis);
}

std::optional<double> pairDrillAccuracy(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    if (!isPairKind(result.drillType)) return std::nullopt;
    PairCount sum;
    for (const auto& [first, second] : targetPairs(result, diagnosis)) {
        const PairCount counts = pairCounts(result, first, second);
        sum.clean += counts.clean;
        sum.total += counts.total;
    }
    if (sum.total < 1) return std::nullopt;
    return 100.0 * sum.clean / sum.total;
}

AccuracyTone accuracyTone(double accuracy) {
    if (accuracy >= 95) return AccuracyTone::teal;
    if (accuracy >= 80) return AccuracyTone::amber;
    return AccuracyTone::orange;
}

std::string percentText(double accuracy) { return wholeNumber(accuracy) + "%"; }

namespace {

KeyRow keyRow(const DrillResult& result, const std::string& key) {
    const KeyAccuracy measured = keyDrillAccuracy(result, key);
    return {key, measured.accuracy, measured.errors, slowestArrivalMs(result, key), keyAttempts(result, key)};
}

}  // namespace

KeyRow singleKeyRow(const DrillResult& result) {
    return keyRow(result, result.targets.empty() ? std::string() : result.targets.front());
}

std::vector<KeyRow> multiKeyRows(const DrillResult& result) {
    std::vector<KeyRow> rows;
    const std::size_t count = result.targets.size() >= 5 ? 4 : result.targets.size();
    for (std::size_t i = 0; i < count; ++i) rows.push_back(keyRow(result, result.targets[i]));
    std::stable_sort(rows.begin(), rows.end(), [](const KeyRow& a, const KeyRow& b) { return a.accuracy < b.accuracy; });
    return rows;
}

std::vector<PairRow> pairRows(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    std::vector<PairRow> rows;
    for (const auto& [first, second] : targetPairs(result, diagnosis)) {
        if (rows.size() == 2) break;
        const PairCount counts = pairCounts(result, first, second);
        const double accuracy = counts.total >= 1 ? 100.0 * counts.clean / counts.total : 0.0;
        rows.push_back({text::uppercased(first) + "→" + text::uppercased(second), accuracy, counts.total});
    }
    return rows;
}

std::vector<WordRow> wordRows(const DrillResult& result) {
    std::vector<WordRow> rows;
    if (result.wordAccuracies) {
        // The map iterates by word, so ties keep word order.
        for (const auto& [word, accuracy] : *result.wordAccuracies) rows.push_back({word, accuracy});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const WordRow& a, const WordRow& b) { return a.accuracy < b.accuracy; });
    if (rows.size() >= 4) rows.resize(3);
    return rows;
}

SpeedCapLine speedCapLine(double wpm) {
    if (wpm <= 90) return {true, "Stayed under 90 WPM"};
    return {false, "Went over 90 WPM (peak: " + wholeNumber(wpm) + ")"};
}

GaugeRange speedLadderGaugeRange(double wpm) { return {0.6 * wpm, std::max(1.5 * wpm, wpm + 20)}; }

std::string speedLadderWordsText(const DrillResult& result) {
    return std::to_string(result.wordsCompleted.value_or(0)) + "/" + std::to_string(result.totalWordCount) + " words";
}

AccuracySection accuracySection(const DrillResult& result, bool showKeyBreakdown, bool showPartialAccuracy) {
    if (!showKeyBreakdown) return showPartialAccuracy ? AccuracySection::partial : AccuracySection::notEnoughData;
    switch (result.drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::codeDrill:
        case DrillType::fingerDrill:
            return result.targets.size() > 1 ? AccuracySection::keyList : AccuracySection::singleKey;
        case DrillType::bigramFlow:
        case DrillType::trigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast:
            return AccuracySection::pairs;
        case DrillType::wordReplay:
            return AccuracySection::words;
        case DrillType::slowBurn:
            return AccuracySection::speedCap;
        case DrillType::rhythmBuilder:
            return AccuracySection::rhythmAverage;
        case DrillType::speedLadder:
            return AccuracySection::speedLadder;
        case DrillType::onboarding:
            return AccuracySection::startingSpeed;
    }
    return AccuracySection::notEnoughData;
}

std::string accuracyCardTitle(bool showKeyBreakdown) { return showKeyBreakdown ? "KEY FOCUS" : "ACCURACY"; }

std::optional<double> realAccuracy(const DrillDiagnosis& diagnosis) {
    if (diagnosis.baselineMeasure != BaselineMeasure::accuracy) return std::nullopt;
    return diagnosis.baselineAccuracy;
}

std::optional<std::string> transferLine(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    const auto real = realAccuracy(diagnosis);
    if (isSpeedKind(result.drillType) || !real || !(*real > 0) || !targetTyped(result, diagnosis)) {
        return std::nullopt;
    }
    double drill = result.accuracy;
    if (isPairKind(result.drillType)) {
        drill = pairDrillAccuracy(result, diagnosis).value_or(result.accuracy);
    } else if (result.drillType == DrillType::wordReplay) {
        // The real figure of several words is their mean: the drill's is too.
        if (result.wordAccuracies && !result.wordAccuracies->empty()) {
            const auto words = diagnosis.targets();
            double sum = 0;
            int found = 0;
            for (const auto& word : words.size() > 1 ? words : std::vector<std::string>{diagnosis.primaryTarget()}) {
                if (const auto entry = result.wordAccuracies->find(word); entry != result.wordAccuracies->end()) {
                    sum += entry->second;
                    ++found;
                }
            }
            if (found > 0) drill = sum / found;
        }
    } else {
        drill = keyDrillAccuracy(result, diagnosis.primaryTarget()).accuracy;
    }
    return diagnosis.targetLabel() + ": " + wholeNumber(*real) + "% real → " + wholeNumber(drill) +
           "% drill";
}

std::optional<std::string> weeklyDeltaLine(const DrillDiagnosis& diagnosis, const std::optional<WeeklyDelta>& delta) {
    if (!delta) return std::nullopt;
    // The history read is the first target's: a set of words is not named
    // over one word's days, that word is.
    const bool wordSet = diagnosis.drillType == DrillType::wordReplay && diagnosis.targets().size() > 1;
    const std::string name = wordSet ? "\"" + diagnosis.primaryTarget() + "\"" : diagnosis.targetLabel();
    return name + ": " + wholeNumber(delta->before) + "% → " + wholeNumber(delta->after) + "% this week";
}

ProgressPanel progressPanel(std::string_view target, double accuracy, std::optional<double> real,
                            const std::optional<ResultsHistory::Progress>& progress) {
    ProgressPanel panel;
    panel.target = text::lowercased(target);
    if (progress) {
        const double change = progress->current - progress->first;
        const long long delta = std::isfinite(change) ? std::llround(change) : 0;
        panel.deltaTone = delta > 0 ? ProgressDeltaTone::gained
                          : delta < 0 ? ProgressDeltaTone::lost
                                      : ProgressDeltaTone::unchanged;
        panel.deltaText = (delta > 0 ? "+" : "") + std::to_string(delta) + " pts";
        // Everyday typing's figures, named as the real bar is: never read as the drill's.
        panel.progressLine = "real " + wholeNumber(progress->first) + "% → " + wholeNumber(progress->current) + "%";
    } else {
        panel.deltaText = "First drill!";
    }
    const double shown = std::clamp(accuracy, 0.0, 100.0);
    panel.drillShare = shown / 100;
    panel.drillTone = shown >= 95 ? AccuracyTone::teal : shown >= 85 ? AccuracyTone::amber : AccuracyTone::orange;
    panel.drillLegend = "drill " + wholeNumber(shown) + "%";
    if (real) {
        const double realShown = std::clamp(*real, 0.0, 100.0);
        panel.realShare = realShown / 100;
        panel.realLegend = "real " + wholeNumber(realShown) + "%";
    }
    return panel;
}

ProgressPanel keyProgressPanel(std::string_view key, double accuracy, std::optional<double> realAccuracy,
                               const std::optional<ResultsHistory::ProgressMap>& keyProgress) {
    std::optional<ResultsHistory::Progress> progress;
    if (keyProgress) {
        if (const auto found = keyProgress->find(text::lowercased(key)); found != keyProgress->end()) {
            progress = found->second;
        }
    }
    return progressPanel(key, accuracy, realAccuracy, progress);
}

ProgressPanel wordProgressPanel(const std::string& word, double accuracy,
                                const std::optional<ResultsHistory::ProgressMap>& wordProgress) {
    std::optional<ResultsHistory::Progress> progress;
    if (wordProgress) {
        if (const auto found = wordProgress->find(word); found != wordProgress->end()) progress = found->second;
    }
    return progressPanel(word, accuracy, progress ? std::optional<double>(progress->current) : std::nullopt, progress);
}

std::string keyHoverId(std::string_view key) { return "baseline.hover." + text::lowercased(key); }
std::string wordHoverId(std::string_view word) { return "word.hover." + std::string(word); }

}  // namespace tarnwick::TargetAccuracyMeasures
