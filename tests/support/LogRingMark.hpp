#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/AppLog.hpp"

namespace tarnwick::test {

// A point in the process-wide 200-line log ring. Earlier tests of the same
// binary may have filled the ring, so the lines logged after the point are
// found after a line of the mark's own, never by counting lines.
class LogRingMark {
public:
    // The mark is an info line of a harmless event, told apart by its id.
    LogRingMark() : id_(nextId()) {
        AppLog::info(AppLog::EventID::tarnwickAppDatabaseReady, {AppLog::Field::integer(AppLog::FieldKey::eventId, id_)});
    }

    // The lines logged after the mark, oldest first.
    std::vector<std::string> linesSince() const {
        auto lines = AppLog::recentLines(200);
        const std::string tail = " event_id=" + std::to_string(id_);
        for (std::size_t i = lines.size(); i-- > 0;) {
            const auto& line = lines[i];
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
                return {lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end()};
            }
        }
        ADD_FAILURE() << "the log mark has left the ring: more than 199 lines since";
        return lines;
    }

private:
    static std::int64_t nextId() {
        static std::atomic<std::int64_t> next{[] {
            std::random_device seed;
            return static_cast<std::int64_t>(seed() & 0x7fffffff) * 1'000'000;
        }()};
        return next++;
    }

    std::int64_t id_;
};

}  // namespace tarnwick::test
