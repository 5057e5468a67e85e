#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "models/db/SectorCipher.hpp"

using namespace tarnwick;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kSector = SectorCipher::kSectorBytes;

// OpenSSL's own XTS over one sector of 16 bytes or more.
Bytes openSslXts(const std::array<std::uint8_t, SectorCipher::kKeyBytes>& key, std::int64_t sector, const Bytes& in) {
    std::uint8_t tweak[16] = {};
    for (int i = 0; i < 8; ++i) tweak[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(sector) >> (8 * i));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes out(in.size());
    int written = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_256_xts(), nullptr, key.data(), tweak), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())), 1);
    EVP_CIPHER_CTX_free(context);
    return out;
}

// Spans sealed at once give, sector by sector, what OpenSSL's XTS gives, and
// open back to the plaintext: whole sectors across several batches, a short
// last sector (ciphertext stealing), a tail under one block, high sector
// numbers (the tweak's upper bytes).
TEST(SectorCipher, SealsAsXtsPerSectorAndOpensBack) {
    std::mt19937_64 random(42);
    std::array<std::uint8_t, SectorCipher::kKeyBytes> key{};
    for (auto& byte : key) byte = static_cast<std::uint8_t>(random());
    SectorCipher cipher(key);

    struct Case {
        std::int64_t first;
        std::int64_t length;
    };
    const Case cases[] = {{0, kSector},         {3, 8 * kSector},
                          {7, 100 * kSector + 300}, {(std::int64_t{1} << 40) + 5, 40 * kSector},
                          {2, 16},              {9, 2 * kSector + 7},
                          {11, 5}};
    for (const auto& [first, length] : cases) {
        SCOPED_TRACE(testing::Message() << "first " << first << ", length " << length);
        Bytes plain(static_cast<std::size_t>(length));
        for (auto& byte : plain) byte = static_cast<std::uint8_t>(random());
        Bytes sealed = plain;
        ASSERT_TRUE(cipher.apply(true, first, sealed.data(), length));
        EXPECT_NE(sealed, plain);
        for (std::int64_t at = 0; at < length; at += kSector) {
            const std::int64_t size = std::min(kSector, length - at);
            if (size < 16) continue;
            const Bytes piece(plain.begin() + at, plain.begin() + at + size);
            const Bytes sealedPiece(sealed.begin() + at, sealed.begin() + at + size);
            EXPECT_EQ(sealedPiece, openSslXts(key, first + at / kSector, piece)) << "sector " << first + at / kSector;
        }
        ASSERT_TRUE(cipher.apply(false, first, sealed.data(), length));
        EXPECT_EQ(sealed, plain);
    }
}

}  // namespace
