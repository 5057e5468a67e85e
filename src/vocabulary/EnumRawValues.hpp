#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tarnwick {

// Enumerations stored by raw text: specialise with the raw texts in case order
// (the enumerators being 0, 1, 2, ...).
template <typename E>
struct EnumRawValues;

template <typename E>
concept RawTextEnum = std::is_enum_v<E> && requires { EnumRawValues<E>::texts; };

template <RawTextEnum E>
constexpr std::string_view rawValueOf(E value) {
    return EnumRawValues<E>::texts[static_cast<std::size_t>(value)];
}

// The case whose raw text is exactly `text`; none for any other text.
template <RawTextEnum E>
constexpr std::optional<E> enumFromRawValue(std::string_view text) {
    const auto& texts = EnumRawValues<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace tarnwick
