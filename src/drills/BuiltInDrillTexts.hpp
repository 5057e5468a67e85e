#pragma once

#include <string_view>

namespace tarnwick {

// The program's own drill texts: drills of their own (onboarding; slow-burn,
// rhythm-builder and code drills without data) and the last fallback of
// every drill text. Always used whole.
inline constexpr std::string_view letterLPassage =
    "All still pulling along the glass wall. Lilly will carefully fill small yellow bowls while older seagulls "
    "glide. Tall hillsides held level fields, where little lambs played slowly until evening fell across the valley.";
inline constexpr std::string_view bigramThPassage =
    "The three brothers thought through the thick leather with their teeth. Then those thirty thugs threw thread "
    "there, thanking the mother, the fathers, the others, thusly thrilling that throne path.";
inline constexpr std::string_view everydayProsePassage =
    "The morning light crept across the kitchen floor as she poured her coffee. A hungry cat waited by the door for "
    "its breakfast. She read the paper, took a slow sip, and smiled at sparrows chirping in the old trees outside.";
inline constexpr std::string_view fourLetterRhythmPassage =
    "jump over that side with each step then turn back from this path when your feet feel cold near dark rain keep "
    "your mind calm like slow wind.";
inline constexpr std::string_view fallbackCodeLine =
    "const result = await fetch('/api/data'); if (!result.ok) return handleError(result); export default function "
    "view({ item, user }) {";

// Whether a word-replay target item is a generic label rather than a word (compared in lower case).
bool isDrillTextStopWord(std::string_view item);

}  // namespace tarnwick
