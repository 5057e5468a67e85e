#include "shared/HeapTrim.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick {

void releaseFreedHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tarnwick
