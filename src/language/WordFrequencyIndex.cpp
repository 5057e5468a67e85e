#include "language/WordFrequencyIndex.hpp"

#include <charconv>
#include <optional>
#include <system_error>

#include <unicode/utf8.h>

#include "diagnostics/CaughtError.hpp"
#include "shared/RegularFile.hpp"
#include "shared/ResourceDirectory.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

// The bundled list is a few hundred kilobytes.
constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

bool isValidUtf8(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// An optional sign followed by digits and nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

WordFrequencyIndex::WordFrequencyIndex(const std::filesystem::path& file) : rankMap(load(file)) {}

const WordFrequencyIndex& WordFrequencyIndex::shared() {
    static const WordFrequencyIndex index(resourceDirectory() / "wordlist-en.txt");
    return index;
}

std::unordered_map<std::string, std::int64_t> WordFrequencyIndex::load(const std::filesystem::path& file) {
    std::unordered_map<std::string, std::int64_t> ranks;
    std::string content;
    try {
        content = readRegularFile(file, kMaxFileBytes);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("word_frequency_index.read", error);
        return ranks;
    }
    if (!isValidUtf8(content)) return ranks;
    std::int64_t counter = 0;
    for (const auto& rawLine : text::splitLines(content)) {
        const std::string line = text::trimmedSpacesAndTabs(rawLine);
        if (line.empty()) continue;
        ++counter;
        const auto tab = line.find('\t');
        const std::string_view first = std::string_view(line).substr(0, tab);
        std::int64_t rank = counter;
        if (tab != std::string::npos) {
            if (auto explicitRank = decimal(std::string_view(line).substr(tab + 1))) rank = *explicitRank;
        }
        ranks[text::lowercased(first)] = rank;
    }
    return ranks;
}

}  // namespace tarnwick
