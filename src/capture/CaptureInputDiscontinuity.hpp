#pragma once

namespace tarnwick {

// A point where typed text must not be joined across.
enum class CaptureInputDiscontinuity {
    contextTransition,   // the typing context changed (click, Tab, chord, privacy invalidation): a new word starts
    droppedTextSegment,  // key events of the current word were withheld or discarded: its rest is not a word
};

}  // namespace tarnwick
