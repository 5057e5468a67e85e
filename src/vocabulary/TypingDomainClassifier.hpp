#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/TypingDomain.hpp"

namespace tarnwick {

// Tags each word with the kind of typing it belongs to, from the application
// and the last 20 words typed in it. Safe from any thread.
class TypingDomainClassifier {
public:
    static constexpr std::size_t kWindowSize = 20;
    static constexpr std::string_view kDrillBundleId = "com.tarnwick.drill";

    // The instance of the database layer's word-event insert; the capture owns another.
    static TypingDomainClassifier& shared();

    // The application's default domain (unknown when not in the table).
    static TypingDomain defaultDomain(const std::optional<std::string>& bundleId);
    static bool isCodeLike(std::string_view word);

    // Only a hint of true counts as a known word.
    TypingDomain classify(const std::optional<std::string>& bundleId, const std::string& word,
                          std::optional<bool> knownWordHint);
    // Empties the window when the application changes.
    void setCurrentApp(const std::optional<std::string>& bundleId);

    std::size_t windowSizeForTesting() const;

private:
    mutable std::mutex lock_;
    std::deque<std::string> window_;  // oldest first
    std::optional<std::string> currentBundleId_;
};

}  // namespace tarnwick
