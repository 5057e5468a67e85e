#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

#include "tests/support/MigrationTestSupport.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick::test {

// A database migrated to the current schema.
class RecordDatabase : public MigratedDatabase {
public:
    RecordDatabase() { migrateAll(); }
};

namespace record_sample {

template <typename T>
void fill(T& value, int seed, int index) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        value = seed * 100 + index;
    } else if constexpr (std::is_same_v<T, double>) {
        value = seed * 100 + index + 0.5;
    } else if constexpr (std::is_same_v<T, bool>) {
        value = true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = "t" + std::to_string(seed) + "_" + std::to_string(index);
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>((seed + index) % EnumRawValues<T>::texts.size());
    } else {
        static_assert(sizeof(T) == 0, "no sample value for this field type");
    }
}

template <typename T>
void fill(std::optional<T>& value, int seed, int index) {
    T inner{};
    fill(inner, seed, index);
    value = inner;
}

template <typename T>
std::string text(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return std::string(rawValueOf(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "'" + value + "'";
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

template <typename T>
std::string text(const std::optional<T>& value) {
    return value ? text(*value) : "NULL";
}

}  // namespace record_sample

// Every field of a record with a value made from `seed`; optionals present.
template <typename R>
R fullSample(int seed) {
    R record{};
    RecordMapping<R>::forEach([&](const auto& field, auto i) {
        record_sample::fill(record.*(field.member), seed, static_cast<int>(i.value));
    });
    return record;
}

// Every field of `record` as "column=value", in coding order.
template <typename R>
std::string describe(const R& record) {
    std::string out;
    RecordMapping<R>::forEach([&](const auto& field, auto) {
        out += std::string(field.name.view()) + "=" + record_sample::text(record.*(field.member)) + " ";
    });
    return out;
}

}  // namespace tarnwick::test
