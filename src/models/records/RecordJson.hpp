#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "models/records/RecordMapping.hpp"

// Records written as JSON outside the database (start-up caches) use their
// column names as keys and enumerations by raw text; absent optionals are null.
namespace tarnwick {

namespace record_json_detail {

template <typename T>
nlohmann::json encode(const T& value) {
    if constexpr (RawTextEnum<T>) {
        return std::string(rawValueOf(value));
    } else {
        return value;
    }
}

// None when `json` does not hold a value of type T.
template <typename T>
std::optional<T> decode(const nlohmann::json& json) {
    if constexpr (RawTextEnum<T>) {
        if (!json.is_string()) return std::nullopt;
        return enumFromRawValue<T>(json.get_ref<const std::string&>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) return std::nullopt;
        return json.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) return std::nullopt;
        return json.get<bool>();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!json.is_number_integer()) return std::nullopt;
        return json.get<std::int64_t>();
    } else {
        static_assert(std::is_same_v<T, double>, "unsupported field type");
        if (!json.is_number()) return std::nullopt;
        return json.get<double>();
    }
}

}  // namespace record_json_detail

template <MappedRecord R>
nlohmann::json recordToJson(const R& record) {
    nlohmann::json object = nlohmann::json::object();
    RecordMapping<R>::forEach([&](const auto& field, auto) {
        const auto& value = record.*(field.member);
        const std::string key(field.name.view());
        using Member = std::decay_t<decltype(value)>;
        if constexpr (record_detail::OptionalTraits<Member>::isOptional) {
            object[key] = value ? record_json_detail::encode(*value) : nlohmann::json();
        } else {
            object[key] = record_json_detail::encode(value);
        }
    });
    return object;
}

// As strict as a row: a required key that is missing, null or of the wrong
// kind throws `RecordDecodingError`.
template <MappedRecord R>
R recordFromJson(const nlohmann::json& json) {
    R record{};
    RecordMapping<R>::forEach([&](const auto& field, auto) {
        using Member = typename std::decay_t<decltype(field)>::MemberType;
        using Traits = record_detail::OptionalTraits<Member>;
        const std::string key(field.name.view());
        const auto found = json.is_object() ? json.find(key) : json.end();
        if (found == json.end() || found->is_null()) {
            if constexpr (Traits::isOptional) {
                record.*(field.member) = std::nullopt;
                return;
            } else {
                throw RecordDecodingError(std::string(RecordMapping<R>::table()), key, "required key missing or null");
            }
        }
        auto value = record_json_detail::decode<typename Traits::Value>(*found);
        if (!value) throw RecordDecodingError(std::string(RecordMapping<R>::table()), key, "value of the wrong kind");
        record.*(field.member) = std::move(*value);
    });
    return record;
}

}  // namespace tarnwick
