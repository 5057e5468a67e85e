#pragma once

// The refresh queue lives with the shared utilities so engine stores can use it.
#include "shared/RefreshEngine.hpp"
