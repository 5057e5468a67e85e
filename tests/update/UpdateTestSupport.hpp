#pragma once

#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "update/SignedManifest.hpp"
#include "update/Updater.hpp"
#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick::test {

// A main-thread timer the test fires by hand; remembers every delay asked for.
class ManualUpdateTimer final : public OneShotTimer {
public:
    void schedule(double seconds, std::function<void()> work) override {
        delays.push_back(seconds);
        work_ = std::move(work);
    }
    void cancel() override { work_ = nullptr; }
    bool isPending() const override { return static_cast<bool>(work_); }
    void fire() {
        if (auto work = std::exchange(work_, nullptr)) work();
    }
    std::vector<double> delays;

private:
    std::function<void()> work_;
};

// Hands out `ManualUpdateTimer`s and keeps a pointer to each for the test.
struct ManualUpdateTimers {
    std::vector<ManualUpdateTimer*> made;
    std::function<std::unique_ptr<OneShotTimer>()> factory() {
        return [this] {
            auto timer = std::make_unique<ManualUpdateTimer>();
            made.push_back(timer.get());
            return timer;
        };
    }
};

// An Ed25519 key pair for signing test manifests.
class TestSigningKey {
public:
    TestSigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_keygen_init(context.get());
        EVP_PKEY_keygen(context.get(), &key);
        key_.reset(key);
    }
    // Base64 of the raw public key, as the build passes it.
    std::string publicKeyBase64() const {
        std::string raw(32, '\0');
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return encodeBase64(raw);
    }
    // Base64 of the signature of exactly `bytes`.
    std::string sign(const std::string& bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return encodeBase64(signature);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// The value of a counter now; tests compare before and after.
inline std::int64_t counterValue(std::string_view name, const PerformanceTelemetry::Tags& tags = {}) {
    const auto counters = PerformanceTelemetry::snapshot().counters;
    const auto it = counters.find(PerformanceTelemetry::makeMetricKey(name, tags));
    return it == counters.end() ? 0 : it->second;
}

}  // namespace tarnwick::test
