#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A 128-bit universally unique identifier. `random()` makes a version 4 one;
// `uuidString()` is the canonical 36-character upper-case text.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero); use `random()` for a fresh one.
    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    static UUID random();
    // Parses 8-4-4-4-12 hexadecimal digits, either case; nothing otherwise.
    static std::optional<UUID> parse(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    std::string uuidString() const;
    std::string lowercasedString() const;

    auto operator<=>(const UUID&) const = default;

private:
    Bytes bytes_{};
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::UUID> {
    std::size_t operator()(const tarnwick::UUID& id) const noexcept {
        std::uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = (a << 8) | id.bytes()[static_cast<std::size_t>(i)];
        for (int i = 8; i < 16; ++i) b = (b << 8) | id.bytes()[static_cast<std::size_t>(i)];
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
