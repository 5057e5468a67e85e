#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/CapturePermission.hpp"

namespace tarnwick {

class FakeCapturePermission final : public CapturePermission {
public:
    explicit FakeCapturePermission(bool trusted = true) : trusted_(trusted) {}

    bool isTrusted() override { return trusted_.load(); }
    std::string unavailableReason() const override {
        return trusted_.load() ? std::string() : std::string("Accessibility is switched off");
    }

    // Counts the request; grants it when `grantOnRequest`.
    void requestAccess() override {
        ++requests_;
        if (grantOnRequest_) trusted_.store(true);
    }

    void setTrusted(bool trusted) { trusted_.store(trusted); }
    void setGrantOnRequest(bool grant) { grantOnRequest_ = grant; }
    int requestCount() const { return requests_.load(); }

private:
    std::atomic<bool> trusted_;
    std::atomic<bool> grantOnRequest_{false};
    std::atomic<int> requests_{0};
};

}  // namespace tarnwick
