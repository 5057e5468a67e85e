#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// One structured telemetry event.
struct PerformanceTelemetryEvent {
    std::chrono::system_clock::time_point timestamp;
    std::string name;
    std::map<std::string, std::string> fields;
};

// In-process performance measurements: counters, timing samples, gauges and
// small events, held in memory under one lock and never written anywhere.
// Bounded: the newest 1024 samples per key and the newest 512 events.
//
// Metric names are dotted lower-case words ("db_read.total_ms"); a name and
// its tags make the metric key "name|k1=v1,k2=v2" (tags sorted as whole
// "k=v" texts, byte order). Tag texts are not escaped, so they must not
// contain "=", "," or "|". Every operation may be called from any thread; the
// lock is held only for the map or list update.
class PerformanceTelemetry {
public:
    PerformanceTelemetry() = delete;

    static constexpr std::size_t kMaxSamplesPerKey = 1024;
    static constexpr std::size_t kMaxEvents = 512;

    using Tag = std::pair<std::string_view, std::string_view>;

    // The tags of one call: a braced list of {key, value} pairs, a vector of
    // them, or a map. Borrows the texts for the duration of the call.
    class Tags {
    public:
        Tags() : Tags(nullptr, 0) {}
        Tags(std::initializer_list<Tag> tags) : Tags(tags.begin(), tags.size()) {}
        Tags(const std::vector<Tag>& tags) : Tags(tags.data(), tags.size()) {}
        Tags(const std::map<std::string, std::string>& tags);
        Tags(const Tags&) = delete;
        Tags& operator=(const Tags&) = delete;

        const Tag* begin() const { return data_; }
        const Tag* end() const { return data_ + size_; }
        std::size_t size() const { return size_; }

    private:
        Tags(const Tag* data, std::size_t size) : data_(data), size_(size) {}
        std::vector<Tag> owned_;  // the views of a map's entries
        const Tag* data_;
        std::size_t size_;
    };

    static std::string makeMetricKey(std::string_view name, const Tags& tags);

    // Adds `amount` to the counter (a new counter starts at 0; saturates at
    // the 64-bit limits).
    static void increment(std::string_view name, std::int64_t amount = 1, const Tags& tags = {});
    // Appends the sample; a negative or non-finite value is stored as 0.
    static void recordSample(std::string_view name, double value, const Tags& tags = {});
    // Replaces the gauge's value (stored as given).
    static void setGauge(std::string_view name, double value, const Tags& tags = {});
    // Appends an event stamped with the current time.
    static void recordEvent(std::string_view name, std::map<std::string, std::string> fields = {});

    // A copy of everything recorded, for tests and debugging; nothing in the
    // program reads telemetry back.
    struct Snapshot {
        std::map<std::string, std::int64_t> counters;
        std::map<std::string, std::vector<double>> samples;
        std::map<std::string, double> gauges;
        std::vector<PerformanceTelemetryEvent> events;
    };
    static Snapshot snapshot();
};

}  // namespace tarnwick
