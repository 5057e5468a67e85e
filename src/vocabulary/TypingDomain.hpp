#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

enum class TypingDomain { prose, code, chat, terminal, unknown };

// "prose", "code", "chat", "terminal", "unknown".
std::string_view rawValue(TypingDomain domain);
// None for any other text.
std::optional<TypingDomain> typingDomainFromRawValue(std::string_view raw);

}  // namespace tarnwick
