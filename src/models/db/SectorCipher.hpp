#pragma once

// The cipher of sealed scratch files: AES-256-XTS over 512-byte sectors, the
// sector number (little-endian) as the tweak. Whole sectors are done a batch
// at a time, as XTS is defined (one AES pass over the tweaks, one over the
// data between two XORs with the tweak masks): the same bytes as OpenSSL's
// XTS run sector by sector, without setting up the cipher once per sector.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tarnwick {

class SectorCipher {
public:
    static constexpr std::int64_t kSectorBytes = 512;
    // The two AES-256 keys of XTS (data, then tweak) and one for short tails.
    static constexpr std::size_t kKeyBytes = 96;

    // Throws `std::runtime_error` when OpenSSL cannot set the cipher up.
    explicit SectorCipher(std::span<const std::uint8_t, kKeyBytes> key);
    ~SectorCipher();
    SectorCipher(const SectorCipher&) = delete;
    SectorCipher& operator=(const SectorCipher&) = delete;

    // Seals or opens `length` bytes in place, starting at sector `first`;
    // every sector is whole but the last, which may be short. A last sector
    // under 16 bytes (too short for XTS: only a file's tail while it grows) is
    // masked with a block of its own. False when OpenSSL fails.
    bool apply(bool seal, std::int64_t first, std::uint8_t* bytes, std::int64_t length);

private:
    struct Contexts;
    bool applyWhole(bool seal, std::int64_t first, std::uint8_t* bytes, std::int64_t sectors);
    bool applyShort(bool seal, std::int64_t sector, std::uint8_t* bytes, std::int64_t length);

    std::unique_ptr<Contexts> contexts_;
};

}  // namespace tarnwick
