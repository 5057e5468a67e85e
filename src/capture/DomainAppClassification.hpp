#pragma once

namespace tarnwick {

// Whether the front application is a known browser; `unknown` before the
// first reading (and then treated as browser-capable).
enum class DomainAppClassification { browserCapable, nonBrowser, unknown };

}  // namespace tarnwick
