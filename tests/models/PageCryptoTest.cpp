#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "models/db/DatabasePool.hpp"
#include "models/db/PageCrypto.hpp"
#include "tests/support/DatabaseTestSupport.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace page_crypto_test {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kReserve = 16 + 64;  // the IV, then the HMAC-SHA512
constexpr std::size_t kSaltSize = 16;

std::vector<unsigned char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The library's HMAC entry point now and the stock provider's, from their
// tables (the sixth of seventeen entries).
std::pair<void*, void*> currentAndStockHmac() {
    const auto current = reinterpret_cast<void** (*)()>(dlsym(RTLD_DEFAULT, "sqlcipher_get_provider"));
    const auto setup = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "sqlcipher_openssl_setup"));
    if (!current || !setup || !current()) return {nullptr, nullptr};
    std::array<void*, 17> stock{};
    setup(stock.data());
    return {current()[5], stock[5]};
}

class PageCryptoTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(PageCryptoTest, PagesWrittenAreTheLibrarysFormatAndTheReplacementOutlivesEveryConnection) {
    ASSERT_TRUE(page_crypto::install());
    const auto path = dir_ / "format.sqlite";
    {
        DatabasePool pool(path, keyedConfiguration());
        pool.write([](Connection& db) {
            db.execute("CREATE TABLE words (text TEXT NOT NULL)");
            db.run("INSERT INTO words (text) VALUES (?)", "zephyr");
        });
        pool.close();
    }
    // With every keyed connection closed the library would key the next with
    // its stock provider, were the replacement not held.
    const auto [current, stock] = currentAndStockHmac();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, stock);

    // Page 1, checked with OpenSSL alone: its salt, then the page enciphered
    // with AES-256-CBC under the raw key, then the IV and an HMAC-SHA512 of
    // the enciphered page, the IV and the page number (little-endian), keyed
    // with PBKDF2 of the key over the salt masked with 0x3a, two rounds.
    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), kPageSize);
    const std::vector<unsigned char> key(32, 0xaa);  // kTestKeyText
    std::array<unsigned char, kSaltSize> hmacSalt;
    for (std::size_t i = 0; i < kSaltSize; ++i) hmacSalt[i] = bytes[i] ^ 0x3a;
    std::array<unsigned char, 32> hmacKey;
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(key.data()), int(key.size()), hmacSalt.data(),
                                int(hmacSalt.size()), 2, EVP_sha512(), int(hmacKey.size()), hmacKey.data()),
              1);
    const std::size_t ivAt = kPageSize - kReserve;
    std::vector<unsigned char> authenticated(bytes.begin() + kSaltSize, bytes.begin() + ivAt + 16);
    for (const unsigned char b : {1, 0, 0, 0}) authenticated.push_back(b);
    std::array<unsigned char, 64> mac;
    unsigned int macSize = 0;
    ASSERT_NE(HMAC(EVP_sha512(), hmacKey.data(), int(hmacKey.size()), authenticated.data(), authenticated.size(),
                   mac.data(), &macSize),
              nullptr);
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), bytes.begin() + ivAt + 16));

    std::vector<unsigned char> plain(ivAt - kSaltSize + 16);
    int first = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), bytes.data() + ivAt), 1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_DecryptUpdate(context, plain.data(), &first, bytes.data() + kSaltSize, int(ivAt - kSaltSize)), 1);
    EXPECT_EQ(EVP_DecryptFinal_ex(context, plain.data() + first, &last), 1);
    EVP_CIPHER_CTX_free(context);
    // The database header from its 17th byte: the page size (big-endian), the
    // write and read versions, the reserved bytes and the payload fractions.
    EXPECT_EQ(plain[0], 0x10);
    EXPECT_EQ(plain[1], 0x00);
    EXPECT_EQ(plain[4], kReserve);
    EXPECT_EQ(plain[5], 64);
    EXPECT_EQ(plain[6], 32);
    EXPECT_EQ(plain[7], 32);

    // And it reads back, and a page whose HMAC no longer matches is refused.
    {
        DatabasePool pool(path, keyedConfiguration());
        EXPECT_EQ(pool.read([](Connection& db) { return db.fetchOne<std::string>("SELECT text FROM words"); }),
                  "zephyr");
        pool.close();
    }
    auto damaged = bytes;
    damaged[kPageSize + 100] ^= 0x01;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    }
    DatabasePool pool(path, keyedConfiguration());
    EXPECT_ANY_THROW(pool.read([](Connection& db) { return db.fetchOne<std::string>("SELECT text FROM words"); }));
    pool.close();
}

}  // namespace page_crypto_test
