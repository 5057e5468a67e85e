#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// The label of the scheduled reads queued on this thread, carried into their
// read telemetry (tag "label"); none unless a `ScopedDatabaseReadLabel` here
// says otherwise. A read takes the label bound when it is queued, so reads
// queued together under one binding all carry it.
const std::optional<std::string>& currentDatabaseReadLabel();

class ScopedDatabaseReadLabel {
public:
    explicit ScopedDatabaseReadLabel(std::optional<std::string> label);
    ~ScopedDatabaseReadLabel();
    ScopedDatabaseReadLabel(const ScopedDatabaseReadLabel&) = delete;
    ScopedDatabaseReadLabel& operator=(const ScopedDatabaseReadLabel&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace tarnwick
