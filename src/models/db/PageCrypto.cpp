#include "models/db/PageCrypto.hpp"

#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::page_crypto {

namespace {

// The provider table of the library's 4.6 series: seventeen entry points in
// this order. Only `hmac` and `cipher` are replaced; the rest stay the stock
// provider's.
struct ProviderTable {
    int (*activate)(void*);
    int (*deactivate)(void*);
    const char* (*providerName)(void*);
    int (*addRandom)(void*, void*, int);
    int (*random)(void*, void*, int);
    int (*hmac)(void*, int algorithm, unsigned char* key, int keySize, unsigned char* in, int inSize,
                unsigned char* in2, int in2Size, unsigned char* out);
    int (*kdf)(void*, int, const unsigned char*, int, unsigned char*, int, int, int, unsigned char*);
    int (*cipher)(void*, int mode, unsigned char* key, int keySize, unsigned char* iv, unsigned char* in, int inSize,
                  unsigned char* out);
    const char* (*cipherName)(void*);
    int (*keySize)(void*);
    int (*ivSize)(void*);
    int (*blockSize)(void*);
    int (*hmacSize)(void*, int algorithm);
    int (*contextInit)(void**);
    int (*contextFree)(void**);
    int (*fipsStatus)(void*);
    const char* (*providerVersion)(void*);
};
constexpr std::size_t kTableEntries = sizeof(ProviderTable) / sizeof(void*);
static_assert(kTableEntries == 17);

// The library's HMAC algorithm ids are 0, 1 and 2.
constexpr std::array<const char*, 3> kDigestNames{"SHA1", "SHA256", "SHA512"};
constexpr std::array<std::size_t, 3> kDigestSizes{20, 32, 64};
constexpr int kKeySize = 32;
constexpr int kIvSize = 16;

// Looked up once and kept for the life of the process.
EVP_MAC* hmacAlgorithm = nullptr;
EVP_CIPHER* aesAlgorithm = nullptr;

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// An HMAC context per algorithm with its digest set and no key, made once:
// setting the digest looks it up, so each call copies one of these instead.
// They are only ever read after `install` made them.
std::array<EVP_MAC_CTX*, 3> unkeyedMacs{};

bool makeUnkeyedMacs() {
    for (std::size_t algorithm = 0; algorithm < unkeyedMacs.size(); ++algorithm) {
        MacContext made(EVP_MAC_CTX_new(hmacAlgorithm));
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(kDigestNames[algorithm]), 0),
            OSSL_PARAM_construct_end()};
        if (!made || EVP_MAC_CTX_set_params(made.get(), params) != 1) return false;
        unkeyedMacs[algorithm] = made.release();
    }
    return true;
}

int pageHmac(void*, int algorithm, unsigned char* key, int keySize, unsigned char* in, int inSize, unsigned char* in2,
             int in2Size, unsigned char* out) {
    if (algorithm < 0 || algorithm > 2 || !key || keySize < 0 || !in || inSize < 0 || (in2 && in2Size < 0) || !out)
        return SQLITE_ERROR;
    // A copy per call, freed (and so cleansed) before returning, as the stock
    // provider's context is.
    const MacContext mac(EVP_MAC_CTX_dup(unkeyedMacs[static_cast<std::size_t>(algorithm)]));
    const std::size_t size = kDigestSizes[static_cast<std::size_t>(algorithm)];
    std::size_t written = 0;
    const bool done = mac && EVP_MAC_init(mac.get(), key, static_cast<std::size_t>(keySize), nullptr) == 1 &&
                      EVP_MAC_update(mac.get(), in, static_cast<std::size_t>(inSize)) == 1 &&
                      (!in2 || EVP_MAC_update(mac.get(), in2, static_cast<std::size_t>(in2Size)) == 1) &&
                      EVP_MAC_final(mac.get(), out, &written, size) == 1;
    return done && written == size ? SQLITE_OK : SQLITE_ERROR;
}

// AES-256-CBC without padding; `mode` 1 enciphers, 0 deciphers.
int pageCipher(void*, int mode, unsigned char* key, int keySize, unsigned char* iv, unsigned char* in, int inSize,
               unsigned char* out) {
    if ((mode != 0 && mode != 1) || !key || keySize != kKeySize || !iv || !in || inSize < 0 || !out)
        return SQLITE_ERROR;
    const CipherContext context(EVP_CIPHER_CTX_new());
    int first = 0;
    int last = 0;
    const bool done = context && EVP_CipherInit_ex2(context.get(), aesAlgorithm, key, iv, mode, nullptr) == 1 &&
                      EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                      EVP_CipherUpdate(context.get(), out, &first, in, inSize) == 1 &&
                      EVP_CipherFinal_ex(context.get(), out + first, &last) == 1;
    return done && first + last == inSize ? SQLITE_OK : SQLITE_ERROR;
}

std::string libraryVersion() {
    sqlite3* db = nullptr;
    std::string version;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            if (const auto* text = sqlite3_column_text(statement, 0)) version = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return version;
}

// The stock provider's table, read through an oversized buffer so that a
// table of another length is seen as such rather than overrun.
std::optional<ProviderTable> stockTable(int (*setup)(void*)) {
    std::array<void*, 4 * kTableEntries> entries{};
    if (setup(entries.data()) != SQLITE_OK) return std::nullopt;
    const auto end = entries.begin() + kTableEntries;
    if (std::find(entries.begin(), end, nullptr) != end) return std::nullopt;
    if (std::any_of(end, entries.end(), [](void* entry) { return entry != nullptr; })) return std::nullopt;
    ProviderTable table;
    std::memcpy(&table, entries.data(), sizeof table);
    return table;
}

bool sameText(const char* text, std::string_view expected) {
    if (!text) return false;
    const std::string_view found(text);
    return std::equal(found.begin(), found.end(), expected.begin(), expected.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Whether the replacements answer as the stock provider does: a page's
// worth each way, and each HMAC with and without its second part.
bool matchesStock(const ProviderTable& stock) {
    void* context = nullptr;
    if (stock.contextInit(&context) != SQLITE_OK) return false;
    std::array<unsigned char, kKeySize> key;
    std::array<unsigned char, kIvSize> iv;
    std::array<unsigned char, 4016> page;
    std::array<unsigned char, 4> pageNumber{7, 0, 0, 0};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(0x5a ^ (i * 29));
    for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<unsigned char>(i * 17 + 3);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>((i * 131) >> 3);
    bool same = sameText(stock.cipherName(context), "aes-256-cbc") && stock.keySize(context) == kKeySize &&
                stock.ivSize(context) == kIvSize;
    for (int mode = 0; same && mode <= 1; ++mode) {
        std::array<unsigned char, 4016> ours{};
        std::array<unsigned char, 4016> theirs{};
        same = pageCipher(nullptr, mode, key.data(), kKeySize, iv.data(), page.data(), int(page.size()), ours.data()) ==
                   SQLITE_OK &&
               stock.cipher(context, mode, key.data(), kKeySize, iv.data(), page.data(), int(page.size()),
                            theirs.data()) == SQLITE_OK &&
               ours == theirs;
    }
    for (int algorithm = 0; same && algorithm <= 2; ++algorithm) {
        same = stock.hmacSize(context, algorithm) == int(kDigestSizes[std::size_t(algorithm)]);
        for (const bool second : {false, true}) {
            std::array<unsigned char, 64> ours{};
            std::array<unsigned char, 64> theirs{};
            unsigned char* in2 = second ? pageNumber.data() : nullptr;
            same = same &&
                   pageHmac(nullptr, algorithm, key.data(), kKeySize, page.data(), int(page.size()), in2, 4,
                            ours.data()) == SQLITE_OK &&
                   stock.hmac(context, algorithm, key.data(), kKeySize, page.data(), int(page.size()), in2, 4,
                              theirs.data()) == SQLITE_OK &&
                   ours == theirs;
        }
    }
    stock.contextFree(&context);
    return same;
}

// The library frees its provider when the last keyed connection closes and
// keys the next one with the stock provider again. An empty in-memory
// database, keyed with a throwaway key and never closed, keeps `table` in
// place for the life of the process. Whether `table` is the provider now.
bool holdProvider(const ProviderTable* table) {
    const auto current = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "sqlcipher_get_provider"));
    std::array<unsigned char, kKeySize> bytes;
    if (!current || RAND_bytes(bytes.data(), int(bytes.size())) != 1) return false;
    static constexpr char digits[] = "0123456789abcdef";
    std::string key = "x'";
    for (const auto byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 0x0f];
    }
    key += "'";
    sqlite3* holder = nullptr;
    const bool keyed =
        sqlite3_open_v2(":memory:", &holder, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_key(holder, key.data(), int(key.size())) == SQLITE_OK &&
        sqlite3_exec(holder, "PRAGMA cipher_provider", nullptr, nullptr, nullptr) == SQLITE_OK;
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!keyed) {
        sqlite3_close_v2(holder);
        return false;
    }
    return current() == table;
}

bool replaceProvider() {
    if (!libraryVersion().starts_with("4.6.")) return false;
    const auto setup = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "sqlcipher_openssl_setup"));
    const auto registerProvider = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "sqlcipher_register_provider"));
    const auto allocate = reinterpret_cast<void* (*)(sqlite3_uint64)>(dlsym(RTLD_DEFAULT, "sqlcipher_malloc"));
    if (!setup || !registerProvider || !allocate) return false;
    const auto stock = stockTable(setup);
    if (!stock || !sameText(stock->providerName(nullptr), "openssl")) return false;
    hmacAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    aesAlgorithm = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    if (!hmacAlgorithm || !aesAlgorithm || !makeUnkeyedMacs() || !matchesStock(*stock)) return false;
    // The library frees a provider it replaces with its own allocator.
    auto* table = static_cast<ProviderTable*>(allocate(sizeof(ProviderTable)));
    if (!table) return false;
    *table = *stock;
    table->hmac = &pageHmac;
    table->cipher = &pageCipher;
    if (registerProvider(table) != SQLITE_OK) return false;
    return holdProvider(table);
}

}  // namespace

bool install() {
    static const bool replaced = replaceProvider();
    return replaced;
}

}  // namespace tarnwick::page_crypto
