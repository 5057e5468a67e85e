#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

class Statement;

// Who produced a word_events row; stored as its text.
enum class WordEventSource { legacy, pipelineV1Legacy, passive, drill, syntheticModel };

// Which classifier filled a row's error columns; stored as its text.
enum class ClassificationSource { legacyDetect, pipelineV1 };

inline constexpr std::array<WordEventSource, 5> kAllWordEventSources = {
    WordEventSource::legacy, WordEventSource::pipelineV1Legacy, WordEventSource::passive, WordEventSource::drill,
    WordEventSource::syntheticModel};
inline constexpr std::array<ClassificationSource, 2> kAllClassificationSources = {ClassificationSource::legacyDetect,
                                                                                 ClassificationSource::pipelineV1};

std::string_view storedText(WordEventSource source);
std::string_view storedText(ClassificationSource source);
std::optional<WordEventSource> wordEventSourceFromText(std::string_view text);
std::optional<ClassificationSource> classificationSourceFromText(std::string_view text);

// A text column, or a blob of UTF-8 text, holding a stored text; nothing for
// any other value.
std::optional<WordEventSource> wordEventSourceFromDatabaseValue(const Statement& row, int column);
std::optional<ClassificationSource> classificationSourceFromDatabaseValue(const Statement& row, int column);

// JSON as the stored text; an unknown text fails to decode.
void to_json(nlohmann::json& json, WordEventSource source);
void from_json(const nlohmann::json& json, WordEventSource& source);
void to_json(nlohmann::json& json, ClassificationSource source);
void from_json(const nlohmann::json& json, ClassificationSource& source);

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::WordEventSource> {
    std::size_t operator()(tarnwick::WordEventSource s) const noexcept {
        return std::hash<std::string_view>()(tarnwick::storedText(s));
    }
};
template <>
struct std::hash<tarnwick::ClassificationSource> {
    std::size_t operator()(tarnwick::ClassificationSource s) const noexcept {
        return std::hash<std::string_view>()(tarnwick::storedText(s));
    }
};
