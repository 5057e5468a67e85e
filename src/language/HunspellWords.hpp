#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The words a Hunspell dictionary lists: each stem of `dic` that may stand on
// its own, and the forms its prefix and suffix rules in the `.aff` beside it
// make (one prefix, one suffix, or both where both allow it; a rule's own
// continuation classes and compounds are left out). In the order of the
// stems, possibly repeated. None when `dic` cannot be read; a missing or
// unreadable `.aff` gives the stems alone. A dictionary in another encoding
// than UTF-8 gives its ASCII words alone.
std::optional<std::vector<std::string>> hunspellDictionaryWords(const std::filesystem::path& dic);

}  // namespace tarnwick
