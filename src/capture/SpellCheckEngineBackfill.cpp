// The one-time repairs of `SpellCheckEngine`: mark stored words the spell
// checker rejects, then (twice, under two markers) clear the flag of words the
// current typing languages accept. Each recounts the daily misspelled words.
#include <chrono>
#include <thread>

#include "capture/SpellBackfillStore.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "dashboard/WordList.hpp"
#include "shared/AppLog.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kBatchSize = 100;
constexpr auto kPauseBetweenBatches = std::chrono::milliseconds(10);
constexpr const char* kMisspellingMarker = "spell_backfill_v1_done";

using Event = AppLog::EventID;

struct BackfillEvents {
    Event started, selected, found, completeNone, updated, complete, failed;
};

constexpr BackfillEvents kMisspellingEvents{
    Event::spellCheckEngineStartingSpellCheckBackfillForExistingWordEvents,
    Event::spellCheckEngineBackfillUniqueWordsToCheck,
    Event::spellCheckEngineBackfillMisspelledWordsFound,
    Event::spellCheckEngineBackfillCompleteNoMisspelledWordsFound,
    Event::spellCheckEngineBackfillMarkedWordEventsAsMisspelled,
    Event::spellCheckEngineSpellCheckBackfillComplete,
    Event::spellCheckEngineSpellCheckBackfillFailed};

constexpr BackfillEvents kFalsePositiveEvents{
    Event::spellCheckEngineStartingBackfillToClearMisspellingFalsePositives,
    Event::spellCheckEngineBackfillUniqueMisspelledWordsToReCheck,
    Event::spellCheckEngineBackfillFalsePositivesToClear,
    Event::spellCheckEngineBackfillCompleteNoFalsePositivesFound,
    Event::spellCheckEngineBackfillClearedFalsePositiveWordEvents,
    Event::spellCheckEngineBackfillComplete,
    Event::spellCheckEngineBackfillFailed};

bool isJudgeable(const std::string& word) {
    if (word.empty()) return false;
    for (const auto& c : text::characters(word)) {
        if (text::isLetter(c)) continue;
        const auto scalars = text::scalars(c);
        if (scalars.size() == 1 && SpellCheckEngine::isWordJoiner(scalars[0])) continue;
        return false;
    }
    return true;
}

// The shared steps of both repairs. `judge` picks, from one batch of stored
// words, those whose flag must change; `update` changes them and recounts.
template <typename Select, typename Judge, typename Update>
void runBackfill(SpellBackfillStore& store, const std::string& marker, const BackfillEvents& events,
                 Select select, Judge judge, Update update) {
    try {
        if (store.settingValue(marker)) return;
    } catch (...) {
        return;  // tried again at the next start
    }
    AppLog::info(events.started);
    std::vector<std::string> candidates;
    try {
        candidates = select();
    } catch (...) {
        AppLog::error(events.failed, {}, std::current_exception());
        return;
    }
    AppLog::info(events.selected);
    std::unordered_set<std::string> chosen;
    for (std::size_t start = 0; start < candidates.size(); start += kBatchSize) {
        const std::size_t end = std::min(candidates.size(), start + kBatchSize);
        for (std::size_t i = start; i < end; ++i) {
            if (judge(candidates[i])) chosen.insert(candidates[i]);
        }
        // Leaves the spell checker to the words being typed meanwhile.
        std::this_thread::sleep_for(kPauseBetweenBatches);
    }
    const std::vector<std::string> words(chosen.begin(), chosen.end());
    AppLog::info(events.found);
    auto writeMarker = [&] {
        try {
            store.setSettingValue("1", marker);
        } catch (...) {
            // The run repeats harmlessly at the next start.
        }
    };
    if (words.empty()) {
        writeMarker();
        AppLog::info(events.completeNone);
        return;
    }
    try {
        const std::int64_t changed = update(words);
        AppLog::info(events.updated, {AppLog::Field::integer(AppLog::FieldKey::updatedCount, changed)});
    } catch (...) {
        AppLog::error(events.failed, {}, std::current_exception());
        return;
    }
    writeMarker();
    AppLog::info(events.complete);
}

}  // namespace

const std::vector<std::string>& SpellCheckEngine::codeEditorBundleIdentifiers() {
    static const std::vector<std::string> identifiers = {
        "com.apple.dt.Xcode",  "com.microsoft.VSCode",   "com.todesktop.230313mzl4w4u92",
        "com.sublimetext.4",   "com.googlecode.iterm2",  "dev.warp.Warp-Stable",
        "com.mitchellh.ghostty", "com.apple.Terminal",   "com.jetbrains.intellij",
        "com.jetbrains.WebStorm", "com.jetbrains.pycharm", "org.vim.MacVim"};
    return identifiers;
}

void SpellCheckEngine::runMisspellingBackfill(SpellBackfillStore& store) {
    const auto& editors = codeEditorBundleIdentifiers();
    runBackfill(
        store, kMisspellingMarker, kMisspellingEvents, [&] { return store.selectMisspellingCandidates(editors); },
        [&](const std::string& stored) {
            const std::string word = text::trimmed(stored);
            if (!isJudgeable(word)) return false;
            return isSpelledCorrectly(word) == false;
        },
        [&](const std::vector<std::string>& words) { return store.markMisspelled(words, editors); });
}

void SpellCheckEngine::runFalsePositiveBackfill(SpellBackfillStore& store, const std::string& markerKey) {
    std::vector<LanguageCode> languages;
    runBackfill(
        store, markerKey, kFalsePositiveEvents,
        [&] {
            languages = effectiveTypingLanguages();
            return store.selectFalsePositiveCandidates();
        },
        [&](const std::string& stored) {
            const std::string word = text::trimmed(stored);
            if (firstAcceptingLanguage(word, languages)) return true;
            const std::string key = text::lowercased(word);
            return isSystemWord(key) || isLearnedWord(key);
        },
        [&](const std::vector<std::string>& words) { return store.clearMisspelled(words); });
}

}  // namespace tarnwick
