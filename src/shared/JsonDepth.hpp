#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick {

// How deep arrays and objects nest in JSON text, outside strings; stops
// counting once past `limit`, so a hostile text costs no more than its scan.
// For refusing text nested deeper than its kind ever is before it is parsed.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);

}  // namespace tarnwick
