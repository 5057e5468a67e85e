#include "models/queries/KeystrokeReplayRetention.hpp"

#include <charconv>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick::keystroke_replay_retention {
namespace {

// Decimal with an optional sign; anything else, or an overflow, is 0.
std::int64_t parseMilliseconds(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > max + 1) return 0;
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > max ? 0 : static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::int64_t pruneKeystrokeReplayIfDue(std::int64_t nowMs, Connection& connection) {
    const auto setting = fetchRecordByKey<Setting>(connection, std::string(kReplayRetentionSettingKey));
    const std::int64_t last = setting ? parseMilliseconds(setting->value) : 0;
    // Wide arithmetic: a stored value far in the past or future must not overflow.
    if (static_cast<__int128>(nowMs) - last < kReplayRetentionCadenceMs) return 0;
    const std::int64_t deleted = deleteKeystrokeReplayBefore(nowMs - kReplayRetentionMs, connection);
    Setting stamp{kReplayRetentionSettingKey, std::to_string(nowMs)};
    saveRecord(connection, stamp);
    return deleted;
}

// Both walk the replays and look each one's word up by its id: a month of
// replays at most, where the words before the cutoff are all of the history
// but the last month (the planner would walk those).
std::int64_t deleteKeystrokeReplayBefore(std::int64_t cutoffMs, Connection& connection) {
    const auto count = connection.fetchOne<std::int64_t>(
        "SELECT COUNT(*) FROM keystroke_replay kr CROSS JOIN word_events we ON we.id = kr.word_event_id "
        "WHERE we.timestamp < ?",
        cutoffMs);
    if (!count || *count < 1) return 0;
    connection.run(
        "DELETE FROM keystroke_replay WHERE id IN (SELECT kr.id FROM keystroke_replay kr "
        "CROSS JOIN word_events we ON we.id = kr.word_event_id WHERE we.timestamp < ?)",
        cutoffMs);
    return *count;
}

std::int64_t deleteAllKeystrokeReplay(Connection& connection) {
    const auto count = connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keystroke_replay");
    if (!count || *count < 1) return 0;
    connection.execute("DELETE FROM keystroke_replay");
    return *count;
}

}  // namespace tarnwick::keystroke_replay_retention
