#include "classification/WordEventSource.hpp"

#include <nlohmann/json.hpp>

#include "models/db/Statement.hpp"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 5> kWordEventSourceTexts = {"legacy", "pipeline_v1_legacy", "passive", "drill",
                                                                   "synthetic_model"};
constexpr std::array<std::string_view, 2> kClassificationSourceTexts = {"legacy_detect", "pipeline_v1"};

template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::array<std::string_view, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

std::optional<std::string> databaseText(const Statement& row, int column) {
    switch (row.columnType(column)) {
    case Statement::ValueType::text:
        return row.columnText(column);
    case Statement::ValueType::blob: {
        const auto blob = row.columnBlob(column);
        return std::string(blob.begin(), blob.end());
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::string_view storedText(WordEventSource source) { return kWordEventSourceTexts[static_cast<std::size_t>(source)]; }
std::string_view storedText(ClassificationSource source) {
    return kClassificationSourceTexts[static_cast<std::size_t>(source)];
}

std::optional<WordEventSource> wordEventSourceFromText(std::string_view text) {
    return lookUp<WordEventSource>(kWordEventSourceTexts, text);
}
std::optional<ClassificationSource> classificationSourceFromText(std::string_view text) {
    return lookUp<ClassificationSource>(kClassificationSourceTexts, text);
}

std::optional<WordEventSource> wordEventSourceFromDatabaseValue(const Statement& row, int column) {
    const auto text = databaseText(row, column);
    return text ? wordEventSourceFromText(*text) : std::nullopt;
}
std::optional<ClassificationSource> classificationSourceFromDatabaseValue(const Statement& row, int column) {
    const auto text = databaseText(row, column);
    return text ? classificationSourceFromText(*text) : std::nullopt;
}

void to_json(nlohmann::json& json, WordEventSource source) { json = std::string(storedText(source)); }
void to_json(nlohmann::json& json, ClassificationSource source) { json = std::string(storedText(source)); }

void from_json(const nlohmann::json& json, WordEventSource& source) {
    const auto value = wordEventSourceFromText(json.get<std::string>());
    if (!value) throw nlohmann::json::other_error::create(501, "unknown word event source", &json);
    source = *value;
}
void from_json(const nlohmann::json& json, ClassificationSource& source) {
    const auto value = classificationSourceFromText(json.get<std::string>());
    if (!value) throw nlohmann::json::other_error::create(501, "unknown classification source", &json);
    source = *value;
}

}  // namespace tarnwick
