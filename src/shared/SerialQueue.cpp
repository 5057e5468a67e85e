#include "shared/SerialQueue.hpp"

#include <cassert>

namespace tarnwick {

SerialQueue::~SerialQueue() {
    assert(!isCurrent() && "a SerialQueue cannot be destroyed from its own work");
}

}  // namespace tarnwick
