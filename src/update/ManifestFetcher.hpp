#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarnwick {

// What one fetch brought back.
struct FetchOutcome {
    enum class Status { ok, unreachable, tooLarge };
    Status status = Status::unreachable;
    std::string body;    // the response body when ok
    std::string detail;  // why it failed, for the error's description
};

// Reads one small document over the network without blocking the caller.
class ManifestFetcher {
public:
    virtual ~ManifestFetcher() = default;
    // Reads `url`; `done` runs later on the main thread, exactly once unless
    // the fetcher is destroyed first. A body longer than `maxBytes` is not
    // read further and reports `tooLarge`; a failed connection, TLS failure
    // or HTTP status other than 200 reports `unreachable`.
    virtual void fetch(const std::string& url, std::size_t maxBytes, std::function<void(FetchOutcome)> done) = 0;
};

}  // namespace tarnwick
