#pragma once

#include <optional>

#include "capture/WordAttempt.hpp"

namespace tarnwick {

// One finished word attempt. Every kind but `intentionalEdit` carries the
// attempt as it stood when it finished.
struct WordResult {
    enum class Kind {
        committed,        // finished without a correction
        corrected,        // finished after a backspace, or typed over after a selection
        abandoned,        // erased completely, or undone while composing
        intentionalEdit,  // a selection deleted, or typed over while the attempt was empty
    };

    Kind kind = Kind::intentionalEdit;
    std::optional<WordAttempt> attempt;

    static WordResult committed(WordAttempt a) { return {Kind::committed, std::move(a)}; }
    static WordResult corrected(WordAttempt a) { return {Kind::corrected, std::move(a)}; }
    static WordResult abandoned(WordAttempt a) { return {Kind::abandoned, std::move(a)}; }
    static WordResult intentionalEdit() { return {Kind::intentionalEdit, std::nullopt}; }

    bool operator==(const WordResult&) const = default;
};

}  // namespace tarnwick
