#include "models/db/SectorCipher.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace tarnwick {

namespace {

constexpr std::int64_t kBlockBytes = 16;
constexpr std::int64_t kBlocksPerSector = SectorCipher::kSectorBytes / kBlockBytes;
// Sectors per batch: the masks stay in the first-level cache.
constexpr std::int64_t kBatchSectors = 32;

void storeLittle(std::uint64_t value, std::uint8_t* into) {
    if constexpr (std::endian::native != std::endian::little) value = __builtin_bswap64(value);
    std::memcpy(into, &value, 8);
}

std::uint64_t loadLittle(const std::uint8_t* from) {
    std::uint64_t value = 0;
    std::memcpy(&value, from, 8);
    if constexpr (std::endian::native != std::endian::little) value = __builtin_bswap64(value);
    return value;
}

// `bytes` ^= `masks`, eight bytes at a time (`count` is whole sectors).
void xorMasks(std::uint8_t* bytes, const std::uint8_t* masks, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t word = 0;
        std::uint64_t mask = 0;
        std::memcpy(&word, bytes + i, 8);
        std::memcpy(&mask, masks + i, 8);
        word ^= mask;
        std::memcpy(bytes + i, &word, 8);
    }
}

// The 16-byte tweak of a sector, as the OpenSSL XTS initialisation vector.
void sectorTweak(std::int64_t sector, std::uint8_t* into) {
    storeLittle(static_cast<std::uint64_t>(sector), into);
    std::fill(into + 8, into + 16, std::uint8_t{0});
}

}  // namespace

struct SectorCipher::Contexts {
    EVP_CIPHER_CTX* sealData = EVP_CIPHER_CTX_new();   // AES-256-ECB, first XTS key
    EVP_CIPHER_CTX* openData = EVP_CIPHER_CTX_new();   // its inverse
    EVP_CIPHER_CTX* tweaks = EVP_CIPHER_CTX_new();     // AES-256-ECB, second XTS key
    EVP_CIPHER_CTX* sealShort = EVP_CIPHER_CTX_new();  // AES-256-XTS, for a short last sector
    EVP_CIPHER_CTX* openShort = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* tail = EVP_CIPHER_CTX_new();       // AES-256-ECB, the third key
    std::array<std::uint8_t, kBatchSectors * kBlockBytes> tweakBlocks{};
    std::array<std::uint8_t, kBatchSectors * SectorCipher::kSectorBytes> masks{};

    ~Contexts() {
        for (EVP_CIPHER_CTX* context : {sealData, openData, tweaks, sealShort, openShort, tail}) {
            EVP_CIPHER_CTX_free(context);
        }
        OPENSSL_cleanse(tweakBlocks.data(), tweakBlocks.size());
        OPENSSL_cleanse(masks.data(), masks.size());
    }
};

SectorCipher::SectorCipher(std::span<const std::uint8_t, kKeyBytes> key) : contexts_(std::make_unique<Contexts>()) {
    Contexts& c = *contexts_;
    const std::uint8_t* dataKey = key.data();
    const std::uint8_t* tweakKey = key.data() + 32;
    const std::uint8_t* tailKey = key.data() + 64;
    const bool ready = c.sealData && c.openData && c.tweaks && c.sealShort && c.openShort && c.tail &&
                       EVP_EncryptInit_ex(c.sealData, EVP_aes_256_ecb(), nullptr, dataKey, nullptr) == 1 &&
                       EVP_DecryptInit_ex(c.openData, EVP_aes_256_ecb(), nullptr, dataKey, nullptr) == 1 &&
                       EVP_EncryptInit_ex(c.tweaks, EVP_aes_256_ecb(), nullptr, tweakKey, nullptr) == 1 &&
                       EVP_EncryptInit_ex(c.sealShort, EVP_aes_256_xts(), nullptr, key.data(), nullptr) == 1 &&
                       EVP_DecryptInit_ex(c.openShort, EVP_aes_256_xts(), nullptr, key.data(), nullptr) == 1 &&
                       EVP_EncryptInit_ex(c.tail, EVP_aes_256_ecb(), nullptr, tailKey, nullptr) == 1;
    if (!ready) throw std::runtime_error("The scratch-file cipher could not be set up.");
    for (EVP_CIPHER_CTX* context : {c.sealData, c.openData, c.tweaks, c.tail}) EVP_CIPHER_CTX_set_padding(context, 0);
}

SectorCipher::~SectorCipher() = default;

bool SectorCipher::apply(bool seal, std::int64_t first, std::uint8_t* bytes, std::int64_t length) {
    if (length <= 0) return length == 0;
    const std::int64_t whole = length / kSectorBytes;
    for (std::int64_t done = 0; done < whole; done += kBatchSectors) {
        const std::int64_t count = std::min(kBatchSectors, whole - done);
        if (!applyWhole(seal, first + done, bytes + done * kSectorBytes, count)) return false;
    }
    const std::int64_t rest = length - whole * kSectorBytes;
    return rest == 0 || applyShort(seal, first + whole, bytes + whole * kSectorBytes, rest);
}

// XTS over whole sectors: C = E1(P ^ T) ^ T, with T = E2(tweak) times alpha
// to the power of the block's place in its sector.
bool SectorCipher::applyWhole(bool seal, std::int64_t first, std::uint8_t* bytes, std::int64_t sectors) {
    Contexts& c = *contexts_;
    const int tweakBytes = static_cast<int>(sectors * kBlockBytes);
    for (std::int64_t i = 0; i < sectors; ++i) sectorTweak(first + i, c.tweakBlocks.data() + i * kBlockBytes);
    int written = 0;
    if (EVP_EncryptUpdate(c.tweaks, c.tweakBlocks.data(), &written, c.tweakBlocks.data(), tweakBytes) != 1 ||
        written != tweakBytes) {
        return false;
    }
    for (std::int64_t i = 0; i < sectors; ++i) {
        std::uint64_t low = loadLittle(c.tweakBlocks.data() + i * kBlockBytes);
        std::uint64_t high = loadLittle(c.tweakBlocks.data() + i * kBlockBytes + 8);
        std::uint8_t* mask = c.masks.data() + i * kSectorBytes;
        for (std::int64_t block = 0; block < kBlocksPerSector; ++block, mask += kBlockBytes) {
            storeLittle(low, mask);
            storeLittle(high, mask + 8);
            // Multiplication by alpha in GF(2^128), x^128 + x^7 + x^2 + x + 1.
            const std::uint64_t carry = high >> 63;
            high = (high << 1) | (low >> 63);
            low = (low << 1) ^ (carry * 0x87);
        }
    }
    const std::size_t dataBytes = static_cast<std::size_t>(sectors * kSectorBytes);
    xorMasks(bytes, c.masks.data(), dataBytes);
    const bool ok = EVP_CipherUpdate(seal ? c.sealData : c.openData, bytes, &written, bytes,
                                     static_cast<int>(dataBytes)) == 1 &&
                    static_cast<std::size_t>(written) == dataBytes;
    xorMasks(bytes, c.masks.data(), dataBytes);
    return ok;
}

bool SectorCipher::applyShort(bool seal, std::int64_t sector, std::uint8_t* bytes, std::int64_t length) {
    Contexts& c = *contexts_;
    std::uint8_t tweak[kBlockBytes];
    sectorTweak(sector, tweak);
    if (length < kBlockBytes) {
        tweak[15] = 0xff;  // apart from every sector's tweak
        std::uint8_t mask[kBlockBytes];
        int written = 0;
        if (EVP_EncryptUpdate(c.tail, mask, &written, tweak, kBlockBytes) != 1 || written != kBlockBytes) return false;
        for (std::int64_t i = 0; i < length; ++i) bytes[i] ^= mask[i];
        OPENSSL_cleanse(mask, sizeof mask);
        return true;
    }
    EVP_CIPHER_CTX* context = seal ? c.sealShort : c.openShort;
    int written = 0;
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, tweak, seal ? 1 : 0) != 1) return false;
    return EVP_CipherUpdate(context, bytes, &written, bytes, static_cast<int>(length)) == 1 && written == length;
}

}  // namespace tarnwick
