// What an update check costs on the GUI thread once the bytes are in: the
// signature check and parse of a manifest (small and at its size cap), and the
// cache preparation before a check when the folders are already there.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "update/SignedManifest.hpp"
#include "update/UpdaterCacheHardener.hpp"

using namespace tarnwick;

namespace {

struct BenchSigner {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    BenchSigner() {
        EVP_PKEY* made = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &made);
        EVP_PKEY_CTX_free(context);
        key.reset(made);
    }
    UpdatePublicKey publicKey() const {
        UpdatePublicKey raw{};
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
        return raw;
    }
    std::string sign(const std::string& bytes) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get());
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(context);
        return encodeBase64(signature);
    }
};

void BM_VerifyAndParseManifest(benchmark::State& state) {
    const BenchSigner signer;
    std::string manifest = R"({"version":"1.4.0","displayVersion":"1.4","notes":")";
    manifest += std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\"}";
    const std::string signature = signer.sign(manifest);
    const auto key = signer.publicKey();
    for (auto _ : state) {
        const bool valid = verifyManifestSignature(manifest, signature, key);
        auto parsed = parseUpdateManifest(manifest);
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifest.size()));
}
BENCHMARK(BM_VerifyAndParseManifest)->Arg(64)->Arg(static_cast<int>(kMaxManifestBytes) - 64);

void BM_PrepareExistingCacheFolders(benchmark::State& state) {
    const auto caches = std::filesystem::temp_directory_path() / ("tarnwick-bench-update-" + std::to_string(::getpid()));
    const UpdaterCacheHardener hardener("tarnwick", UpdaterFileManager::standard(), caches);
    hardener.prepare();
    for (auto _ : state) benchmark::DoNotOptimize(hardener.prepare());
    std::filesystem::remove_all(caches);
}
BENCHMARK(BM_PrepareExistingCacheFolders);

}  // namespace
