#include "vocabulary/AttemptID.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

#include "shared/UUID.hpp"

namespace tarnwick {

namespace {

// xoshiro256**, one per thread, seeded once from the system's random source.
// Attempt ids need to be unique, not secret; a system read per id cost more
// than the rest of a key event's processing.
class AttemptIdGenerator {
public:
    AttemptIdGenerator() {
        const UUID::Bytes a = UUID::random().bytes();
        const UUID::Bytes b = UUID::random().bytes();
        for (std::size_t i = 0; i < 4; ++i) {
            const UUID::Bytes& source = i < 2 ? a : b;
            std::uint64_t word = 0;
            for (std::size_t j = 0; j < 8; ++j) word = (word << 8) | source[(i % 2) * 8 + j];
            state_[i] = word;
        }
        // An all-zero state would stay zero; nudge it (never happens in practice).
        if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 0x9e3779b97f4a7c15ULL;
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> state_{};
};

// Lower-case canonical text of a version 4 UUID made of `high` and `low`.
std::string attemptIdText(std::uint64_t high, std::uint64_t low) {
    high = (high & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;  // version 4
    low = (low & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;    // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(36, '-');
    std::size_t at = 0;
    const auto put = [&](std::uint64_t value, int nibbles) {
        for (int shift = (nibbles - 1) * 4; shift >= 0; shift -= 4) {
            if (at == 8 || at == 13 || at == 18 || at == 23) ++at;
            text[at++] = kDigits[(value >> shift) & 0xf];
        }
    };
    put(high, 16);
    put(low, 16);
    return text;
}

}  // namespace

AttemptID AttemptID::make() {
    thread_local AttemptIdGenerator generator;
    const std::uint64_t high = generator.next();
    const std::uint64_t low = generator.next();
    return AttemptID{attemptIdText(high, low)};
}

void to_json(nlohmann::json& json, const AttemptID& id) { json = nlohmann::json{{"rawValue", id.rawValue}}; }

void from_json(const nlohmann::json& json, AttemptID& id) { json.at("rawValue").get_to(id.rawValue); }

}  // namespace tarnwick
