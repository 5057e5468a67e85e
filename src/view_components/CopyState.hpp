#pragma once

#include <string_view>

namespace tarnwick {

// How far copying a share image to the clipboard has come. The share flows hold
// it and set it as the copy proceeds; the copy button only shows it.
enum class CopyState { idle, copying, copied, failed };

// What the copy button shows in a state: the leading symbol (empty while copying,
// which shows an activity indicator instead), its text, and whether it takes clicks.
// A running or finished copy is not started again until the caller returns the
// state to idle or failed; a failed copy can be retried at once.
struct CopyButtonContent {
    std::string_view symbol;
    std::string_view text;
    bool acceptsClicks;
};

constexpr CopyButtonContent copyButtonContent(CopyState state) {
    switch (state) {
        case CopyState::idle: return {"doc.on.doc", "Copy Image", true};
        case CopyState::copying: return {"", "Copying…", false};
        case CopyState::copied: return {"checkmark", "Copied!", false};
        case CopyState::failed: return {"xmark", "Failed", true};
    }
    return {"doc.on.doc", "Copy Image", true};
}

}  // namespace tarnwick
