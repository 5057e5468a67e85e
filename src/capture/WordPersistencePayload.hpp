#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureWriteQueue.hpp"
#include "capture/WordAttempt.hpp"
#include "shared/UUID.hpp"
#include "vocabulary/AttemptID.hpp"
#include "vocabulary/WordCommit.hpp"

namespace tarnwick {

// The data of one word write, built by the capture processor from a finished
// attempt.
struct WordPersistencePayload {
    std::string currentBuffer;   // the final word
    std::string originalBuffer;  // the first attempt
    std::vector<WordAttempt::Keystroke> keystrokes;
    bool hadCorrections = false;
    bool wasAutocomplete = false;
    std::uint64_t startTimestamp = 0;
    std::optional<std::string> appBundleId;
    std::string inputSourceID;
    AttemptID attemptID;
    UUID sessionID;

    static WordPersistencePayload from(const WordAttempt& attempt);
};

// What the word write reports: its database signal and, for a stored word
// that classification must see, the commit to hand on.
struct WordPersistenceOutcome {
    CaptureWriteQueue::Signal signal = CaptureWriteQueue::Signal::none;
    std::optional<WordCommit> commit;
};

// Stores one word with its statistics, given the payload and its typing
// domain; runs on the persistence queue's worker and may be run again once.
using WordWrite = std::function<WordPersistenceOutcome(const WordPersistencePayload& payload, const std::string& domain)>;

}  // namespace tarnwick
