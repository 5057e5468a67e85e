#include "update/SignedManifest.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kEd25519SignatureBytes = 64;
constexpr std::size_t kMaxVersionParts = 4;
constexpr std::size_t kMaxVersionPartDigits = 9;

std::string_view trimmedManifestBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::vector<std::uint32_t>> versionParts(std::string_view version) {
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = version.find('.', start);
        const auto part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > kMaxVersionPartDigits || parts.size() == kMaxVersionParts) return std::nullopt;
        std::uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    text = trimmedManifestBlanks(text);
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto index = kBase64Alphabet.find(c);
        if (index == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

std::string encodeBase64(std::string_view bytes) {
    std::string text;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.push_back(kBase64Alphabet[(buffer >> bits) & 0x3F]);
        }
    }
    if (bits > 0) text.push_back(kBase64Alphabet[(buffer << (6 - bits)) & 0x3F]);
    while (text.size() % 4 != 0) text.push_back('=');
    return text;
}

std::optional<UpdatePublicKey> decodeUpdatePublicKey(std::string_view base64) {
    const auto bytes = decodeBase64(base64);
    if (!bytes || bytes->size() != UpdatePublicKey{}.size()) return std::nullopt;
    UpdatePublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool verifyManifestSignature(std::string_view manifest, std::string_view signatureText, const UpdatePublicKey& key) {
    const auto signature = decodeBase64(signatureText);
    if (!signature || signature->size() != kEd25519SignatureBytes) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    if (!publicKey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) == 1;
}

std::optional<UpdateManifest> parseUpdateManifest(std::string_view bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto version = json.find("version");
    if (version == json.end() || !version->is_string()) return std::nullopt;
    UpdateManifest manifest;
    manifest.version = version->get<std::string>();
    if (!versionParts(manifest.version)) return std::nullopt;
    manifest.displayVersion = manifest.version;
    if (const auto display = json.find("displayVersion"); display != json.end()) {
        if (!display->is_string() || trimmedManifestBlanks(display->get_ref<const std::string&>()).empty())
            return std::nullopt;
        manifest.displayVersion = std::string(trimmedManifestBlanks(display->get_ref<const std::string&>()));
    }
    return manifest;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    const std::size_t count = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t x = i < left->size() ? (*left)[i] : 0;
        const std::uint32_t y = i < right->size() ? (*right)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace tarnwick
