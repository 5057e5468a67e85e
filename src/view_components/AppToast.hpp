#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view_components/TWStatusTone.hpp"

namespace tarnwick {

// A text whose ranges may be set in the monospaced body font.
struct AttributedText {
    struct Range {
        std::size_t start = 0;   // UTF-8 byte offset
        std::size_t length = 0;  // bytes
        bool operator==(const Range&) const = default;
    };

    std::string text;
    std::vector<Range> monospaced;

    AttributedText() = default;
    AttributedText(std::string plain) : text(std::move(plain)) {}
    AttributedText(const char* plain) : text(plain) {}
};

// A short transient notice in the window's bottom-trailing corner. Closures
// run on the main thread.
struct AppToast {
    struct Action {
        std::string title;
        std::string accessibilityLabel;
        bool dismissesToast = false;  // after the handler, dismiss with notification
        std::function<void()> handler;
    };

    std::string id;  // the center holds at most one toast per id
    AttributedText text;
    TWStatusTone tone = TWStatusTone::info;
    std::optional<Action> action;
    bool isDismissible = false;  // shows a close button
    std::optional<std::chrono::milliseconds> autoDismissAfter;
    std::int64_t priority = 0;  // orders the stored list, higher first
    // Runs after the toast was dismissed with notification.
    std::function<void()> onDismiss;
};

}  // namespace tarnwick
