#include "diagnostics/PerformanceTelemetry.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace tarnwick {

namespace {

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

template <typename Value>
using KeyedMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

struct Store {
    std::mutex lock;
    KeyedMap<std::int64_t> counters;
    KeyedMap<std::deque<double>> samples;
    KeyedMap<double> gauges;
    std::deque<PerformanceTelemetryEvent> events;
};

// Never released: measurements may be recorded until the process ends.
Store& store() {
    static auto* const instance = new Store();
    return *instance;
}

// Byte order of "key=value" texts, without building them.
bool joinedLess(const PerformanceTelemetry::Tag& a, const PerformanceTelemetry::Tag& b) {
    auto at = [](const PerformanceTelemetry::Tag& tag, std::size_t i) -> int {
        if (i < tag.first.size()) return static_cast<unsigned char>(tag.first[i]);
        if (i == tag.first.size()) return '=';
        i -= tag.first.size() + 1;
        return i < tag.second.size() ? static_cast<unsigned char>(tag.second[i]) : -1;
    };
    for (std::size_t i = 0;; ++i) {
        const int x = at(a, i), y = at(b, i);
        if (x != y) return x < y;
        if (x < 0) return false;
    }
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

PerformanceTelemetry::Tags::Tags(const std::map<std::string, std::string>& tags) : Tags() {
    owned_.reserve(tags.size());
    for (const auto& [key, value] : tags) owned_.emplace_back(key, value);
    data_ = owned_.data();
    size_ = owned_.size();
}

std::string PerformanceTelemetry::makeMetricKey(std::string_view name, const Tags& tags) {
    if (tags.size() == 0) return std::string(name);
    std::vector<const Tag*> sorted;
    sorted.reserve(tags.size());
    for (const Tag& tag : tags) sorted.push_back(&tag);
    std::sort(sorted.begin(), sorted.end(), [](const Tag* a, const Tag* b) { return joinedLess(*a, *b); });

    std::string key;
    std::size_t length = name.size() + 1;
    for (const Tag* tag : sorted) length += tag->first.size() + tag->second.size() + 2;
    key.reserve(length);
    key += name;
    key += '|';
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) key += ',';
        key += sorted[i]->first;
        key += '=';
        key += sorted[i]->second;
    }
    return key;
}

void PerformanceTelemetry::increment(std::string_view name, std::int64_t amount, const Tags& tags) {
    // Without tags the name is the key: look it up without building a string.
    std::string built = tags.size() == 0 ? std::string() : makeMetricKey(name, tags);
    const std::string_view key = tags.size() == 0 ? name : std::string_view(built);
    auto& s = store();
    std::lock_guard lock(s.lock);
    if (auto it = s.counters.find(key); it != s.counters.end()) {
        it->second = saturatingAdd(it->second, amount);
    } else {
        s.counters.emplace(std::string(key), amount);
    }
}

void PerformanceTelemetry::recordSample(std::string_view name, double value, const Tags& tags) {
    std::string key = makeMetricKey(name, tags);
    if (!std::isfinite(value) || value < 0) value = 0;
    auto& s = store();
    std::lock_guard lock(s.lock);
    auto& list = s.samples[std::move(key)];
    if (list.size() >= kMaxSamplesPerKey) list.pop_front();
    list.push_back(value);
}

void PerformanceTelemetry::setGauge(std::string_view name, double value, const Tags& tags) {
    std::string key = makeMetricKey(name, tags);
    auto& s = store();
    std::lock_guard lock(s.lock);
    s.gauges.insert_or_assign(std::move(key), value);
}

void PerformanceTelemetry::recordEvent(std::string_view name, std::map<std::string, std::string> fields) {
    PerformanceTelemetryEvent event{std::chrono::system_clock::now(), std::string(name), std::move(fields)};
    PerformanceTelemetryEvent removed;
    auto& s = store();
    {
        std::lock_guard lock(s.lock);
        if (s.events.size() >= kMaxEvents) {
            removed = std::move(s.events.front());  // freed after the lock is released
            s.events.pop_front();
        }
        s.events.push_back(std::move(event));
    }
}

PerformanceTelemetry::Snapshot PerformanceTelemetry::snapshot() {
    Snapshot copy;
    auto& s = store();
    std::lock_guard lock(s.lock);
    copy.counters.insert(s.counters.begin(), s.counters.end());
    for (const auto& [key, list] : s.samples) copy.samples.emplace(key, std::vector<double>(list.begin(), list.end()));
    copy.gauges.insert(s.gauges.begin(), s.gauges.end());
    copy.events.assign(s.events.begin(), s.events.end());
    return copy;
}

}  // namespace tarnwick
