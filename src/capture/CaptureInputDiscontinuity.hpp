#pragma once

namespace tarnwick {

// A point where typed text must not be joined across.
enum class CaptureInputDiscontinuity {
    contextTransition,   // the typing context changed (click, Tab, chord, privacy invalidation)
    droppedTextSegment,  // key events of the current segment were withheld or discarded
};

}  // namespace tarnwick
