#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The update feed's manifest: a JSON object {"version": "1.4.0",
// "displayVersion": "1.4"}, "displayVersion" optional. It is accepted only
// together with its detached signature: the Ed25519 signature of the exact
// manifest bytes, base64 encoded, at the feed address with ".sig" appended.
struct UpdateManifest {
    std::string version;         // dotted decimal numbers, compared numerically
    std::string displayVersion;  // the version shown to users
};

using UpdatePublicKey = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::size_t kMaxSignatureBytes = 1024;

// The 32-byte Ed25519 public key of a base64 text; none for anything else.
std::optional<UpdatePublicKey> decodeUpdatePublicKey(std::string_view base64);
// Standard base64 (padding optional, surrounding blanks ignored); none when malformed.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// Whether `signatureText` (base64 of 64 bytes) is `key`'s signature of exactly `manifest`.
bool verifyManifestSignature(std::string_view manifest, std::string_view signatureText, const UpdatePublicKey& key);

// The manifest in `bytes`; none when it is not a JSON object with a valid "version".
std::optional<UpdateManifest> parseUpdateManifest(std::string_view bytes);

// Negative, zero or positive as `a` is older than, equal to or newer than `b`
// (missing trailing parts count as 0); none when either is not dotted decimal.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

}  // namespace tarnwick
