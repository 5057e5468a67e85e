#pragma once

#include <span>
#include <string_view>

namespace tarnwick {

// Programs whose only job is to ask for a password or passphrase: while one of
// their windows is active the keyboard is in secure entry.
namespace CredentialPrompters {

// Names compared without case against WM_CLASS parts and the process name.
std::span<const std::string_view> exactNames();
// Name beginnings (every pinentry flavour, polkit agents).
std::span<const std::string_view> prefixes();
// Whether any of `names` is a credential prompter: an exact name, a prefix, or
// a name containing "askpass".
bool matches(std::span<const std::string_view> names);

}  // namespace CredentialPrompters
}  // namespace tarnwick
