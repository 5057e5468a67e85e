#pragma once

#include <optional>

#include "diagnostics/AppLogField.hpp"

namespace tarnwick {

// The label that scheduled reads queued on this thread are filed under: a
// read queued while one is bound is reported as "<bound>.<its own label>".
// None unless a `ScopedDatabaseReadLabel` here says otherwise.
const std::optional<AppLogName>& currentDatabaseReadLabel();

class ScopedDatabaseReadLabel {
public:
    explicit ScopedDatabaseReadLabel(std::optional<AppLogName> label);
    ~ScopedDatabaseReadLabel();
    ScopedDatabaseReadLabel(const ScopedDatabaseReadLabel&) = delete;
    ScopedDatabaseReadLabel& operator=(const ScopedDatabaseReadLabel&) = delete;

private:
    std::optional<AppLogName> previous_;
};

}  // namespace tarnwick
