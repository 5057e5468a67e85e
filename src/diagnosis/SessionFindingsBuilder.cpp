#include "diagnosis/SessionFindingsBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "shared/UnicodeText.hpp"

namespace tarnwick::SessionFindingsBuilder {
namespace {

constexpr double kBreakSeconds = 2.0;
constexpr double kHesitationSeconds = 0.3;

double gapBefore(const std::vector<DrillKeystroke>& log, std::size_t i) {
    return log[i].timestamp - log[i - 1].timestamp;
}

bool timed(double gap) { return gap > 0 && gap < kBreakSeconds; }

}  // namespace

SessionFindings build(const DrillResult& result, const SessionContext& context) {
    SessionFindings findings;
    findings.result = result;
    const auto& log = result.keystrokeLog;
    findings.weakestKeys = weakestKeys(log);
    findings.weakestBigrams = weakestBigrams(log);
    findings.hesitationEvents = hesitationEvents(log);
    findings.rhythmShape = rhythmShape(log);
    findings.errorClusters = errorClusters(log);
    findings.sessionContext = context;
    return findings;
}

std::vector<KeyFinding> weakestKeys(const std::vector<DrillKeystroke>& log) {
    if (log.size() < 2) return {};
    struct Accumulator {
        int errorCount = 0;
        int totalCount = 0;
        double totalDelay = 0;
        int delayCount = 0;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Accumulator> keys;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto key = text::lowercased(log[i].character);
        auto [entry, inserted] = keys.try_emplace(key);
        if (inserted) order.push_back(key);
        Accumulator& a = entry->second;
        a.totalCount += 1;
        if (!log[i].correct) a.errorCount += 1;
        if (i >= 1 && timed(gapBefore(log, i))) {
            a.totalDelay += gapBefore(log, i);
            a.delayCount += 1;
        }
    }
    std::vector<KeyFinding> findings;
    for (const auto& key : order) {
        const Accumulator& a = keys.at(key);
        if (a.errorCount < 1) continue;
        findings.push_back({key, a.errorCount, a.totalCount,
                            static_cast<double>(a.errorCount) / static_cast<double>(a.totalCount),
                            a.delayCount >= 1 ? a.totalDelay / a.delayCount * 1000.0 : 0.0});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const KeyFinding& a, const KeyFinding& b) { return a.errorRate > b.errorRate; });
    return findings;
}

std::vector<BigramFinding> weakestBigrams(const std::vector<DrillKeystroke>& log) {
    if (log.size() < 2) return {};
    struct Accumulator {
        double totalFlight = 0;
        int errorCount = 0;
        int count = 0;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Accumulator> pairs;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const double gap = gapBefore(log, i);
        if (!timed(gap)) continue;
        const auto pair = text::lowercased(log[i - 1].character) + text::lowercased(log[i].character);
        auto [entry, inserted] = pairs.try_emplace(pair);
        if (inserted) order.push_back(pair);
        Accumulator& a = entry->second;
        a.count += 1;
        a.totalFlight += gap;
        if (!log[i].correct) a.errorCount += 1;
    }
    std::vector<BigramFinding> findings;
    for (const auto& pair : order) {
        const Accumulator& a = pairs.at(pair);
        if (a.count < 2) continue;
        findings.push_back({pair, a.totalFlight / a.count * 1000.0, std::nullopt,
                            static_cast<double>(a.errorCount) / a.count, a.count});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const BigramFinding& a, const BigramFinding& b) { return a.avgFlightMs > b.avgFlightMs; });
    return findings;
}

std::vector<HesitationEvent> hesitationEvents(const std::vector<DrillKeystroke>& log) {
    if (log.size() < 2) return {};
    std::vector<HesitationEvent> events;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const double gap = gapBefore(log, i);
        if (!(gap > kHesitationSeconds && gap < kBreakSeconds)) continue;
        events.push_back({log[i].character, static_cast<int>(std::lround(gap * 1000.0)), static_cast<int>(i),
                          log[i - 1].character});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const HesitationEvent& a, const HesitationEvent& b) { return a.delayMs > b.delayMs; });
    return events;
}

RhythmShape rhythmShape(const std::vector<DrillKeystroke>& log) {
    if (log.size() < 3) return {};
    struct Gap {
        double seconds;
        std::string key;
    };
    std::vector<Gap> gaps;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const double gap = gapBefore(log, i);
        if (timed(gap)) gaps.push_back({gap, log[i].character});
    }
    if (gaps.size() < 3) return {};
    const double n = static_cast<double>(gaps.size());
    double sum = 0;
    for (const auto& g : gaps) sum += g.seconds;
    const double mean = sum / n;
    double squares = 0;
    for (const auto& g : gaps) squares += (g.seconds - mean) * (g.seconds - mean);
    const double deviation = std::sqrt(squares / n);

    RhythmShape shape;
    shape.cv = mean > 0 ? deviation / mean : 0.0;
    shape.meanIntervalMs = mean * 1000.0;
    shape.stddevMs = deviation * 1000.0;
    std::vector<Gap> breakers;
    for (const auto& g : gaps) {
        if (g.seconds > mean + 2.0 * deviation) breakers.push_back(g);
    }
    std::stable_sort(breakers.begin(), breakers.end(),
                     [](const Gap& a, const Gap& b) { return a.seconds > b.seconds; });
    if (breakers.size() > 5) breakers.resize(5);
    for (const auto& g : breakers) {
        auto key = text::lowercased(g.key);
        if (std::find(shape.breakerKeys.begin(), shape.breakerKeys.end(), key) == shape.breakerKeys.end()) {
            shape.breakerKeys.push_back(std::move(key));
        }
    }
    return shape;
}

std::vector<ErrorCluster> errorClusters(const std::vector<DrillKeystroke>& log) {
    std::vector<int> wrong;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (!log[i].correct) wrong.push_back(static_cast<int>(i));
    }
    std::vector<ErrorCluster> clusters;
    std::vector<int> current;
    const auto close = [&] {
        if (current.size() >= 2) {
            ErrorCluster cluster;
            cluster.startPosition = current.front();
            cluster.endPosition = current.back();
            for (const int index : current) cluster.keys.push_back(log[static_cast<std::size_t>(index)].character);
            cluster.clusterSize = static_cast<int>(current.size());
            clusters.push_back(std::move(cluster));
        }
        current.clear();
    };
    for (const int index : wrong) {
        if (!current.empty() && index - current.back() >= 4) close();
        current.push_back(index);
    }
    close();
    return clusters;
}

}  // namespace tarnwick::SessionFindingsBuilder
