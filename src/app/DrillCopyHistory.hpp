#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "results/DrillResultCopy.hpp"

namespace tarnwick {

// When each verdict-copy variant was last shown. The stamps are derived from
// typing, so they live in the encrypted database's settings rows under
// "drillcopy.<id>"; this mirror keeps selection synchronous and writes each
// new stamp through `store`. Main thread only.
class DrillCopyHistory final : public DrillResultCopy::History {
public:
    using Store = std::function<void(const std::string& key, std::int64_t stampMs)>;

    void setStore(Store store) { store_ = std::move(store); }
    // The stored stamps, keyed by their full key; loaded once the database is open.
    void load(const std::map<std::string, std::int64_t>& storedByKey);

    std::optional<std::int64_t> lastShown(const std::string& id) const override;
    void markShown(const std::string& id, std::int64_t atMs) override;

private:
    std::map<std::string, std::int64_t> stamps_;  // by variant id
    Store store_;
};

}  // namespace tarnwick
