#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// Which stored layout id a desktop (XKB) layout and variant stand for.
struct XkbLayoutRow {
    std::string_view layout;
    std::string_view variant;  // "" is the layout's default
    std::string_view layoutId;
};

struct XkbLayoutMapping {
    std::string id;
    bool isMapped = false;
};

namespace XkbLayoutTable {

std::span<const XkbLayoutRow> rows();
// The layout id of `layout`/`variant`. A pair without a row is reported as
// unmapped, with the id "xkb:<layout>" or "xkb:<layout>(<variant>)": a variant
// not in the table may move letters, so it never borrows its layout's id.
XkbLayoutMapping map(std::string_view layout, std::string_view variant);

}  // namespace XkbLayoutTable
}  // namespace tarnwick
