// The one-time repairs of `SpellCheckEngine`: mark stored words the spell
// checker rejects, then (twice, under two markers) clear the flag of words the
// current typing languages accept. Each recounts the daily misspelled words.
// On a history that needs the first two, one walk does both.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>

#include "capture/SpellBackfillStore.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "language/WordList.hpp"
#include "shared/StepSize.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {
namespace {

constexpr auto kPauseBetweenBatches = std::chrono::milliseconds(10);
constexpr auto kProgressSaveInterval = std::chrono::seconds(1);
constexpr std::size_t kRememberedVerdicts = 50'000;
// A write changes the events of whole days: each day it touches is
// recounted and its overview rows rebuilt in it, some 15-20 ms a heavy day
// of five years whatever its events, so the days per write are sized after
// each write towards kTargetWriteMs: low, since a day not in the cache costs
// twice that and a commit that checkpoints the log some 30-40 ms more. A day
// of more events than kMostEventsPerWrite goes in several writes.
constexpr std::int64_t kMostDaysPerWrite = 16;
constexpr std::size_t kMostEventsPerWrite = 6000;  // a heavy day's events: recounted once
// Pages end with their last day's events, so that no day is split between two writes.
constexpr SpellBackfillStore::PageBound kPageBound{.dayEndRows = 8000};
constexpr double kTargetWriteMs = 20;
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

void logStoppedForQuit() { AppLog::info(AppLog::EventID::databaseManagerBackgroundJobStoppedForQuit); }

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

// The saved progress of a walk (the last event id judged), 0 when there is
// none; nothing when it could not be read, which is logged.
std::optional<std::int64_t> savedProgress(SpellBackfillStore& store, const std::string& progressKey,
                                          std::stop_token stop) {
    try {
        std::int64_t value = 0;
        if (auto saved = store.settingValue(progressKey)) {
            // Unreadable progress starts over: the repairs are idempotent.
            const auto [end, error] = std::from_chars(saved->data(), saved->data() + saved->size(), value);
            if (error != std::errc() || end != saved->data() + saved->size() || value < 0) value = 0;
        }
        return value;
    } catch (const std::exception& error) {
        if (stop.stop_requested()) logStoppedForQuit();
        else logCaughtError("spell_check_engine_backfill.progress", error);
        return std::nullopt;  // tried again at the next start
    }
}

// Whether a marker is written; nothing when it could not be read, which is logged.
std::optional<bool> markerWritten(SpellBackfillStore& store, const std::string& marker, std::stop_token stop,
                                  AppLogName label) {
    try {
        return store.settingValue(marker).has_value();
    } catch (const std::exception& error) {
        if (stop.stop_requested()) logStoppedForQuit();
        else logCaughtError(label, error);
        return std::nullopt;  // tried again at the next start
    }
}

// The shared steps of the repairs: page through the candidates after
// `afterEventID`, judge each page's words (`judge`, remembered per word;
// `isChosen` tells from a candidate and its word's verdict whether it
// changes), and write the page's changes with the new progress (`write`).
// Returns whether it walked to the end. A stop request, or an error once one
// was made, ends it quietly: it resumes at the next start from the last
// saved page. Any other error is logged as `failed`.
//
// `languagesChanged` takes up the current typing languages and tells whether
// they changed since it was last asked. The language re-score rewrites the
// recent words at such a change, so a verdict of the old languages must never
// be written after it: the remembered verdicts are dropped, and a page judged
// under the old languages is read and judged again before anything of it is
// written.
template <typename Read, typename Judge, typename Chosen, typename Write, typename LanguagesChanged>
bool walkCandidates(const std::string& progressKey, std::int64_t afterEventID, Event failed, std::stop_token stop,
                    Read read, Judge judge, Chosen isChosen, Write write, LanguagesChanged languagesChanged) {
    using Candidate = SpellBackfillStore::Candidate;
    using Verdict = decltype(judge(std::string()));
    std::unordered_map<std::string, Verdict> verdicts;  // per stored word; bounded below
    std::int64_t daysPerWrite = 1;
    auto lastSave = std::chrono::steady_clock::now();
    try {
        for (;;) {
            user_activity::waitUntilIdle(stop);
            if (stop.stop_requested()) {
                logStoppedForQuit();
                return false;
            }
            if (languagesChanged()) verdicts.clear();
            const SpellBackfillStore::Page page = read(afterEventID);
            std::vector<const Candidate*> chosen;
            for (const auto& candidate : page.candidates) {
                auto verdict = verdicts.find(candidate.word);
                if (verdict == verdicts.end()) {
                    if (verdicts.size() >= kRememberedVerdicts) verdicts.clear();
                    verdict = verdicts.emplace(candidate.word, judge(candidate.word)).first;
                }
                if (isChosen(candidate, verdict->second)) chosen.push_back(&candidate);
            }
            // Writes in slices, each one short transaction with its own progress.
            bool judgedAgain = false;
            for (std::size_t start = 0; start < chosen.size();) {
                if (languagesChanged()) {
                    // Events already written no longer qualify; the rest are read again.
                    verdicts.clear();
                    judgedAgain = true;
                    break;
                }
                std::int64_t days = 0;
                std::size_t end = start;
                for (; end < chosen.size() && end - start < kMostEventsPerWrite; ++end) {
                    if (end == start || chosen[end]->day != chosen[end - 1]->day) {
                        if (days == daysPerWrite) break;
                        ++days;
                    }
                }
                const std::vector<const Candidate*> slice(chosen.begin() + static_cast<std::ptrdiff_t>(start),
                                                          chosen.begin() + static_cast<std::ptrdiff_t>(end));
                const auto began = std::chrono::steady_clock::now();
                write(slice, progressKey, end == chosen.size() ? page.lastEventID : slice.back()->eventID);
                lastSave = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(lastSave - began).count();
                // A slice cut short by the page's end or the event cap says little of a day's cost.
                if (days == daysPerWrite)
                    daysPerWrite = nextStepSize(daysPerWrite, ms, kTargetWriteMs, 1, kMostDaysPerWrite);
                start = end;
                if (stop.stop_requested()) break;
            }
            if (stop.stop_requested()) {
                logStoppedForQuit();
                return false;
            }
            if (judgedAgain) continue;
            const auto now = std::chrono::steady_clock::now();
            if (chosen.empty() && !page.finished && now - lastSave >= kProgressSaveInterval) {
                write({}, progressKey, page.lastEventID);
                lastSave = now;
            }
            afterEventID = page.lastEventID;
            if (page.finished) return true;
            // Leaves the writer and the spell checker to the words being typed meanwhile.
            std::this_thread::sleep_for(kPauseBetweenBatches);
        }
    } catch (...) {
        if (stop.stop_requested()) {
            logStoppedForQuit();
            return false;
        }
        AppLog::error(failed, {}, std::current_exception());
        return false;
    }
}

// A walked repair's last steps: its marker, and what it changed.
void finishRepair(SpellBackfillStore& store, const std::string& marker, const BackfillEvents& events,
                  std::int64_t changed, std::stop_token stop) {
    AppLog::info(events.selected);
    AppLog::info(events.found);
    try {
        store.setSettingValue("1", marker);
    } catch (const std::exception& error) {
        // The last pages repeat harmlessly at the next start.
        if (stop.stop_requested()) logStoppedForQuit();
        else logCaughtError("spell_check_engine_backfill.mark_done", error);
    }
    if (changed == 0) {
        AppLog::info(events.completeNone);
        return;
    }
    AppLog::info(events.updated, {AppLog::Field::integer(AppLog::FieldKey::updatedCount, changed)});
    AppLog::info(events.complete);
}

// One repair under its marker: walked unless done, then finished.
template <typename Read, typename Judge, typename Write, typename LanguagesChanged>
void runBackfill(SpellBackfillStore& store, const std::string& marker, const BackfillEvents& events,
                 std::stop_token stop, Read read, Judge judge, Write write, LanguagesChanged languagesChanged) {
    if (stop.stop_requested()) return;
    const std::string progressKey = SpellCheckEngine::backfillProgressKey(marker);
    const auto done = markerWritten(store, marker, stop, "spell_check_engine_backfill.progress");
    if (!done || *done) return;
    const auto after = savedProgress(store, progressKey, stop);
    if (!after) return;
    AppLog::info(events.started);
    std::int64_t changed = 0;
    const auto walked = walkCandidates(
        progressKey, *after, events.failed, stop, read, judge, [](const auto&, bool verdict) { return verdict; },
        [&](const std::vector<const SpellBackfillStore::Candidate*>& slice, const std::string& key,
            std::int64_t progress) {
            std::vector<std::int64_t> ids;
            ids.reserve(slice.size());
            for (const auto* candidate : slice) ids.push_back(candidate->eventID);
            changed += write(ids, key, progress);
        },
        languagesChanged);
    if (walked) finishRepair(store, marker, events, changed, stop);
}

// After the false-positive walk under `markerKeys[i]`: one that ended under
// unchanged typing languages cleared every flag a later one would, whose
// markers it then writes. Whether the later walks must still run: only when
// the languages changed under a walk that completed.
bool laterWalksOwed(SpellBackfillStore& store, const std::vector<std::string>& markerKeys, std::size_t i,
                    bool languagesChanged, std::stop_token stop) {
    try {
        if (!store.settingValue(markerKeys[i])) return false;  // failed: the next start goes on
        if (languagesChanged) return true;
        for (std::size_t later = i + 1; later < markerKeys.size(); ++later) store.setSettingValue("1", markerKeys[later]);
    } catch (const std::exception& error) {
        if (stop.stop_requested()) logStoppedForQuit();
        else logCaughtError("spell_check_engine_backfill.later_markers", error);  // the later walks run next time
    }
    return false;
}

// The typing languages a repair judges by, taken up again before each page
// and each write.
class TypingLanguageWatch {
public:
    explicit TypingLanguageWatch(const TypingLanguageSource& source) : source_(source) { changed(); }

    // Takes up the current languages; whether they changed since the last call.
    bool changed() {
        auto snapshot = source_.typingLanguages();
        if (snapshot.languages.empty()) snapshot.languages.push_back(LanguageCode::english());
        const bool differs = version_ && *version_ != snapshot.version;
        version_ = snapshot.version;
        languages_ = std::move(snapshot.languages);
        return differs;
    }
    const std::vector<LanguageCode>& languages() const { return languages_; }

private:
    const TypingLanguageSource& source_;
    std::optional<std::int64_t> version_;
    std::vector<LanguageCode> languages_;
};

}  // namespace

const std::vector<std::string>& SpellCheckEngine::codeEditorBundleIdentifiers() {
    static const std::vector<std::string> identifiers = {
        "com.apple.dt.Xcode",  "com.microsoft.VSCode",   "com.todesktop.230313mzl4w4u92",
        "com.sublimetext.4",   "com.googlecode.iterm2",  "dev.warp.Warp-Stable",
        "com.mitchellh.ghostty", "com.apple.Terminal",   "com.jetbrains.intellij",
        "com.jetbrains.WebStorm", "com.jetbrains.pycharm", "org.vim.MacVim"};
    return identifiers;
}

std::string SpellCheckEngine::backfillProgressKey(const std::string& markerKey) { return markerKey + "_progress"; }

bool SpellCheckEngine::isRejectedForBackfill(const std::string& word, const std::vector<LanguageCode>& languages) {
    if (!isJudgeable(word)) return false;
    if (isSpelledCorrectly(word) != false) return false;
    // The one checker language of the word's script may reject a word of a
    // later typing language; what any of them accepts is stored as correct
    // by capture and the language re-score, and stays so.
    return !classifyWord(word, languages).accepted;
}

void SpellCheckEngine::runMisspellingBackfill(SpellBackfillStore& store, std::stop_token stop) {
    const auto& editors = codeEditorBundleIdentifiers();
    TypingLanguageWatch watch(languages_);
    runBackfill(
        store, kMisspellingMarker, kMisspellingEvents, stop,
        [&](std::int64_t after) { return store.readMisspellingCandidates(after, editors, kPageBound); },
        [&](const std::string& stored) { return isRejectedForBackfill(text::trimmed(stored), watch.languages()); },
        [&](const std::vector<std::int64_t>& ids, const std::string& progressKey, std::int64_t progress) {
            return store.markMisspelled(ids, editors, progressKey, progress);
        },
        [&] { return watch.changed(); });
}

void SpellCheckEngine::runFalsePositiveBackfill(SpellBackfillStore& store, const std::string& markerKey,
                                                std::stop_token stop) {
    TypingLanguageWatch watch(languages_);
    runBackfill(
        store, markerKey, kFalsePositiveEvents, stop,
        [&](std::int64_t after) { return store.readFalsePositiveCandidates(after, kPageBound); },
        [&](const std::string& stored) { return classifyWord(text::trimmed(stored), watch.languages()).accepted; },
        [&](const std::vector<std::int64_t>& ids, const std::string& progressKey, std::int64_t progress) {
            return store.clearMisspelled(ids, progressKey, progress);
        },
        [&] { return watch.changed(); });
}

void SpellCheckEngine::runFalsePositiveBackfills(SpellBackfillStore& store, const std::vector<std::string>& markerKeys,
                                                 std::stop_token stop) {
    for (std::size_t i = 0; i < markerKeys.size(); ++i) {
        // A walk done by an earlier version vouches for nothing the later markers stand for.
        const auto done = markerWritten(store, markerKeys[i], stop, "spell_check_engine_backfill.marker");
        if (!done) return;
        if (*done) continue;
        const auto before = languages_.typingLanguages().version;
        runFalsePositiveBackfill(store, markerKeys[i], stop);
        if (stop.stop_requested()) return;
        if (!laterWalksOwed(store, markerKeys, i, languages_.typingLanguages().version != before, stop)) return;
    }
}

void SpellCheckEngine::runBackfills(SpellBackfillStore& store, const std::vector<std::string>& falsePositiveMarkers,
                                    std::stop_token stop) {
    if (stop.stop_requested()) return;
    const auto misspellingDone = markerWritten(store, kMisspellingMarker, stop, "spell_check_engine_backfill.progress");
    if (!misspellingDone) return;
    std::optional<bool> firstDone = true;
    if (!*misspellingDone && !falsePositiveMarkers.empty())
        firstDone = markerWritten(store, falsePositiveMarkers.front(), stop, "spell_check_engine_backfill.marker");
    if (!firstDone) return;
    if (*misspellingDone || *firstDone) {
        runMisspellingBackfill(store, stop);
        runFalsePositiveBackfills(store, falsePositiveMarkers, stop);
        return;
    }
    // Both pending, as on the first start on a history from before the
    // flags were kept: one walk does both. A word the misspelling repair
    // marks is one the false-positive repair would leave marked, so each
    // event is judged by the repair its flag makes it a candidate of.
    const auto after = savedProgress(store, kBackfillsTogetherProgressKey, stop);
    if (!after) return;
    AppLog::info(kMisspellingEvents.started);
    AppLog::info(kFalsePositiveEvents.started);
    const auto& editors = codeEditorBundleIdentifiers();
    const auto before = languages_.typingLanguages().version;
    TypingLanguageWatch watch(languages_);
    struct Judgement {
        bool rejected = false, accepted = false;
    };
    SpellBackfillStore::RepairCounts changed;
    const bool walked = walkCandidates(
        kBackfillsTogetherProgressKey, *after, kMisspellingEvents.failed, stop,
        [&](std::int64_t from) { return store.readRepairCandidates(from, editors, kPageBound); },
        [&](const std::string& stored) {
            const std::string word = text::trimmed(stored);
            Judgement judgement;
            judgement.accepted = classifyWord(word, watch.languages()).accepted;
            judgement.rejected = !judgement.accepted && isRejectedForBackfill(word, watch.languages());
            return judgement;
        },
        [](const SpellBackfillStore::Candidate& candidate, const Judgement& judgement) {
            return candidate.misspelled ? judgement.accepted : judgement.rejected;
        },
        [&](const std::vector<const SpellBackfillStore::Candidate*>& slice, const std::string& key,
            std::int64_t progress) {
            std::vector<std::int64_t> marked, cleared;
            for (const auto* candidate : slice) (candidate->misspelled ? cleared : marked).push_back(candidate->eventID);
            const auto counts = store.repairFlags(marked, cleared, editors, key, progress);
            changed.marked += counts.marked;
            changed.cleared += counts.cleared;
        },
        [&] { return watch.changed(); });
    if (!walked) return;
    finishRepair(store, kMisspellingMarker, kMisspellingEvents, changed.marked, stop);
    finishRepair(store, falsePositiveMarkers.front(), kFalsePositiveEvents, changed.cleared, stop);
    if (laterWalksOwed(store, falsePositiveMarkers, 0, languages_.typingLanguages().version != before, stop))
        runFalsePositiveBackfills(store, falsePositiveMarkers, stop);
}

}  // namespace tarnwick
