#include "diagnostics/AppLogField.hpp"


namespace tarnwick {

namespace {

struct KeyRow {
    AppLogFieldKey key;
    std::string_view text;
    AppLogFieldKind kind;
};

constexpr KeyRow kKeyRows[] = {
    {AppLogFieldKey::candidateCount, "candidate_count", AppLogFieldKind::integer},
    {AppLogFieldKey::attemptCount, "attempt_count", AppLogFieldKind::integer},
    {AppLogFieldKey::budgetMilliseconds, "budget_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::computeMilliseconds, "compute_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::context, "context", AppLogFieldKind::token},
    {AppLogFieldKey::defaultSessionSize, "default_session_size", AppLogFieldKind::integer},
    {AppLogFieldKey::defaultSoundCount, "default_sound_count", AppLogFieldKind::integer},
    {AppLogFieldKey::didDrain, "did_drain", AppLogFieldKind::boolean},
    {AppLogFieldKey::durationMilliseconds, "duration_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::droppedCount, "dropped_count", AppLogFieldKind::integer},
    {AppLogFieldKey::engineEnabled, "engine_enabled", AppLogFieldKind::boolean},
    {AppLogFieldKey::eventId, "event_id", AppLogFieldKind::integer},
    {AppLogFieldKey::executionMilliseconds, "execution_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::failedBurstCount, "failed_burst_count", AppLogFieldKind::integer},
    {AppLogFieldKey::failedCount, "failed_count", AppLogFieldKind::integer},
    {AppLogFieldKey::failedWordCount, "failed_word_count", AppLogFieldKind::integer},
    {AppLogFieldKey::finalizedCount, "finalized_count", AppLogFieldKind::integer},
    {AppLogFieldKey::generatedCount, "generated_count", AppLogFieldKind::integer},
    {AppLogFieldKey::hitCount, "hit_count", AppLogFieldKind::integer},
    {AppLogFieldKey::inFlightCount, "in_flight_count", AppLogFieldKind::integer},
    {AppLogFieldKey::insertedCount, "inserted_count", AppLogFieldKind::integer},
    {AppLogFieldKey::iterations, "iterations", AppLogFieldKind::integer},
    {AppLogFieldKey::materializedReadEnabled, "materialized_read_enabled", AppLogFieldKind::boolean},
    {AppLogFieldKey::mergedCount, "merged_count", AppLogFieldKind::integer},
    {AppLogFieldKey::pendingAfter, "pending_after", AppLogFieldKind::integer},
    {AppLogFieldKey::pendingBefore, "pending_before", AppLogFieldKind::integer},
    {AppLogFieldKey::poolSize, "pool_size", AppLogFieldKind::integer},
    {AppLogFieldKey::poolSizePass0, "pool_size_pass0", AppLogFieldKind::integer},
    {AppLogFieldKey::queryMilliseconds, "query_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::queueDelayMilliseconds, "queue_delay_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::quarantinedCount, "quarantined_count", AppLogFieldKind::integer},
    {AppLogFieldKey::rankerExhausted, "ranker_exhausted", AppLogFieldKind::integer},
    {AppLogFieldKey::rankerReturned, "ranker_returned", AppLogFieldKind::integer},
    {AppLogFieldKey::relaxationRetry, "relaxation_retry", AppLogFieldKind::integer},
    {AppLogFieldKey::repairedCount, "repaired_count", AppLogFieldKind::integer},
    {AppLogFieldKey::resetCount, "reset_count", AppLogFieldKind::integer},
    {AppLogFieldKey::result, "result", AppLogFieldKind::token},
    {AppLogFieldKey::seededCount, "seeded_count", AppLogFieldKind::integer},
    {AppLogFieldKey::shadowModeEnabled, "shadow_mode_enabled", AppLogFieldKind::boolean},
    {AppLogFieldKey::skipDuplicate, "skip_duplicate", AppLogFieldKind::integer},
    {AppLogFieldKey::skipGraduated, "skip_graduated", AppLogFieldKind::integer},
    {AppLogFieldKey::skipLowFrequency, "skip_low_frequency", AppLogFieldKind::integer},
    {AppLogFieldKey::skipNoCorpus, "skip_no_corpus", AppLogFieldKind::integer},
    {AppLogFieldKey::skipRecentWord, "skip_recent_word", AppLogFieldKind::integer},
    {AppLogFieldKey::skipRecentWordPre, "skip_recent_word_pre", AppLogFieldKind::integer},
    {AppLogFieldKey::skipShort, "skip_short", AppLogFieldKind::integer},
    {AppLogFieldKey::skipSpacing, "skip_spacing", AppLogFieldKind::integer},
    {AppLogFieldKey::skipVariety, "skip_variety", AppLogFieldKind::integer},
    {AppLogFieldKey::skipVarietyPre, "skip_variety_pre", AppLogFieldKind::integer},
    {AppLogFieldKey::skippedCount, "skipped_count", AppLogFieldKind::integer},
    {AppLogFieldKey::specialKeyCount, "special_key_count", AppLogFieldKind::integer},
    {AppLogFieldKey::supportsKeyUp, "supports_key_up", AppLogFieldKind::boolean},
    {AppLogFieldKey::stepCount, "step_count", AppLogFieldKind::integer},
    {AppLogFieldKey::totalMilliseconds, "total_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::upSoundCount, "up_sound_count", AppLogFieldKind::integer},
    {AppLogFieldKey::wordLength, "word_length", AppLogFieldKind::integer},
    {AppLogFieldKey::warningCount, "warning_count", AppLogFieldKind::integer},
    {AppLogFieldKey::updatedCount, "updated_count", AppLogFieldKind::integer},
    {AppLogFieldKey::id, "id", AppLogFieldKind::integer},
    {AppLogFieldKey::intent, "intent", AppLogFieldKind::name},
    {AppLogFieldKey::lane, "lane", AppLogFieldKind::name},
    {AppLogFieldKey::label, "label", AppLogFieldKind::name},
    {AppLogFieldKey::reason, "reason", AppLogFieldKind::name},
    {AppLogFieldKey::source, "source", AppLogFieldKind::name},
    {AppLogFieldKey::drillType, "drill_type", AppLogFieldKind::name},
    {AppLogFieldKey::target, "target", AppLogFieldKind::name},
    {AppLogFieldKey::ranges, "ranges", AppLogFieldKind::name},
    {AppLogFieldKey::phase, "phase", AppLogFieldKind::name},
    {AppLogFieldKey::enrichMilliseconds, "enrich_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::snapshotReadMilliseconds, "snapshot_read_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::readMilliseconds, "read_ms", AppLogFieldKind::integer},
    {AppLogFieldKey::keys, "keys", AppLogFieldKind::integer},
    {AppLogFieldKey::drills, "drills", AppLogFieldKind::integer},
    {AppLogFieldKey::targets, "targets", AppLogFieldKind::integer},
    {AppLogFieldKey::cards, "cards", AppLogFieldKind::integer},
    {AppLogFieldKey::confidence, "confidence", AppLogFieldKind::name},
    {AppLogFieldKey::inputSource, "input_source", AppLogFieldKind::name},
    {AppLogFieldKey::inputSourceId, "input_source_id", AppLogFieldKind::name},
    {AppLogFieldKey::driftCount, "drift_count", AppLogFieldKind::integer},
};
static_assert(std::size(kKeyRows) == 79);

constexpr std::string_view kTokenTexts[] = {"completed", "starved", "stop", "terminate"};

constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < std::size(kKeyRows); ++i) {
        if (static_cast<std::size_t>(kKeyRows[i].key) != i) return false;
    }
    return true;
}
static_assert(rowsFollowDeclarationOrder());

}  // namespace

void AppLogName::appendTo(std::string& out) const {
    for (std::uint8_t i = 0; i < count_; ++i) {
        if (i > 0) out += '.';
        out += parts_[i];
    }
}

std::string AppLogName::text() const {
    std::string out;
    appendTo(out);
    return out;
}

AppLogName appLogNameAmong(std::string_view text, std::initializer_list<AppLogName> names, AppLogName otherwise) {
    for (const AppLogName& name : names) {
        if (name.text() == text) return name;
    }
    return otherwise;
}

bool isAppLogNameText(std::string_view text) {
    if (text.empty() || text.size() > 200 || text.front() == '.' || text.back() == '.') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && text[i + 1] == '.') return false;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
    }
    return true;
}

const std::array<AppLogFieldKey, 79> kAllAppLogFieldKeys = [] {
    std::array<AppLogFieldKey, 79> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = kKeyRows[i].key;
    return all;
}();

const std::array<AppLogFieldToken, 4> kAllAppLogFieldTokens = {
    AppLogFieldToken::completed, AppLogFieldToken::starved, AppLogFieldToken::stop, AppLogFieldToken::terminate};

std::string_view rawValue(AppLogFieldKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < std::size(kKeyRows) ? kKeyRows[index].text : std::string_view();
}

std::string_view rawValue(AppLogFieldToken token) {
    const auto index = static_cast<std::size_t>(token);
    return index < std::size(kTokenTexts) ? kTokenTexts[index] : std::string_view();
}

AppLogFieldKind valueKind(AppLogFieldKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < std::size(kKeyRows) ? kKeyRows[index].kind : AppLogFieldKind::integer;
}

std::optional<AppLogFieldKey> appLogFieldKey(std::string_view text) {
    for (const auto& row : kKeyRows) {
        if (row.text == text) return row.key;
    }
    return std::nullopt;
}

std::optional<AppLogFieldToken> appLogFieldToken(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kTokenTexts); ++i) {
        if (kTokenTexts[i] == text) return static_cast<AppLogFieldToken>(i);
    }
    return std::nullopt;
}

}  // namespace tarnwick
