#include "capture/WordLifecycleFSM.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/VirtualKeyCode.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

constexpr const char* kDeleteCharacter = "\x7f";

bool isShiftHeld(const KeystrokeEvent& event) { return (event.flags & EventFlags::shift) != 0; }
bool isCommandHeld(const KeystrokeEvent& event) { return (event.flags & EventFlags::command) != 0; }
bool isReturnKey(std::uint16_t keycode) {
    return keycode == VirtualKeyCode::returnKey || keycode == VirtualKeyCode::keypadEnter;
}

bool isUndo(const KeystrokeEvent& event) {
    return isCommandHeld(event) && (event.character == "z" || event.keycode == VirtualKeyCode::z);
}

// Canonical equivalence of two characters.
bool sameCharacter(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (text::isAscii(a) && text::isAscii(b)) return false;
    return text::composed(a) == text::composed(b);
}

WordAttempt::Keystroke keystrokeOf(const std::string& character, const KeystrokeEvent& event, bool isBackspace) {
    return {character, event.keycode, event.timestamp, isBackspace, event.modifierFlags};
}

}  // namespace

WordLifecycleFSM::WordLifecycleFSM() = default;

bool WordLifecycleFSM::isArrowKey(std::uint16_t keycode) {
    return keycode >= VirtualKeyCode::leftArrow && keycode <= VirtualKeyCode::upArrow;
}

bool WordLifecycleFSM::isWordCharacter(const std::optional<std::string>& character) {
    if (!character) return false;
    const auto first = text::firstScalar(*character);
    if (!first) return false;
    if (text::isAlphabetic(*first) || text::hasNumericType(*first)) return true;
    return *character == "'" || *character == "-" || *character == "\u2019";
}

bool WordLifecycleFSM::isWordBoundary(const KeystrokeEvent& event) {
    if (event.keycode == VirtualKeyCode::tab || isReturnKey(event.keycode)) return true;
    if (!event.character) return false;
    const std::string& c = *event.character;
    if (c == " ") return true;
    if (c == "'" || c == "-" || c == "\u2019") return false;
    const std::u32string scalars = text::scalars(c);
    return scalars.size() == 1 && text::isPunctuation(scalars.front());
}

void WordLifecycleFSM::process(const KeystrokeEvent& event) {
    if (!event.isKeyDown) return;
    if (isUndo(event)) {
        if (state_ == WordState::composing) {
            publish(WordResult::abandoned(currentAttempt_));
            reset();
        }
        return;
    }
    if (isDiscardingUntilBoundary_) {
        if (isArrowKey(event.keycode) || isWordBoundary(event)) isDiscardingUntilBoundary_ = false;
        return;
    }
    switch (state_) {
    case WordState::idle:
        if (isWordCharacter(event.character)) startAttempt(*event.character, event);
        return;
    case WordState::composing:
        processComposing(event);
        return;
    case WordState::selecting:
        processSelecting(event);
        return;
    }
}

void WordLifecycleFSM::processComposing(const KeystrokeEvent& event) {
    if (event.keycode == VirtualKeyCode::backspace) {
        handleBackspace(event);
    } else if (isWordBoundary(event)) {
        commitWord();
    } else if (!isArrowKey(event.keycode)) {
        if (isWordCharacter(event.character)) {
            appendCharacter(*event.character, event);
            applyFastInputTest();
        }
    } else if (!isShiftHeld(event)) {
        commitWord();
    } else {
        state_ = WordState::selecting;
    }
}

void WordLifecycleFSM::processSelecting(const KeystrokeEvent& event) {
    if (event.keycode == VirtualKeyCode::backspace || event.character == kDeleteCharacter) {
        publish(WordResult::intentionalEdit());
        reset();
    } else if (isArrowKey(event.keycode) && !isShiftHeld(event)) {
        state_ = WordState::composing;
    } else if (isWordCharacter(event.character)) {
        // Typing over the selection replaces the word.
        if (!currentAttempt_.currentBuffer.empty()) {
            snapshotOriginal();
            currentAttempt_.hadCorrections = true;
            publish(WordResult::corrected(currentAttempt_));
        } else {
            publish(WordResult::intentionalEdit());
        }
        reset();
        startAttempt(*event.character, event);
    }
}

void WordLifecycleFSM::startAttempt(const std::string& character, const KeystrokeEvent& event) {
    // Filled in place: a default-made attempt draws its ids from the system's
    // random source, which cost more than the rest of a key's processing.
    clearAttempt();
    WordAttempt& attempt = currentAttempt_;
    attempt.attemptID = AttemptID::make();
    attempt.sessionID = sessionId_;
    attempt.startTimestamp = event.timestamp;
    attempt.appBundleId = event.appBundleId;
    attempt.inputSourceID = event.inputSourceID;
    attempt.currentBuffer.push_back(character);
    attempt.keystrokes.push_back(keystrokeOf(character, event, false));
    hasSnapshotted_ = false;
    state_ = WordState::composing;
}

void WordLifecycleFSM::appendCharacter(const std::string& character, const KeystrokeEvent& event) {
    currentAttempt_.currentBuffer.push_back(character);
    currentAttempt_.keystrokes.push_back(keystrokeOf(character, event, false));
    if (currentAttempt_.currentBuffer.size() >= kMaximumWordLength) commitWord();
}

void WordLifecycleFSM::applyFastInputTest() {
    const auto& keystrokes = currentAttempt_.keystrokes;
    if (keystrokes.size() < 4) return;
    const auto span = machElapsedMilliseconds(keystrokes[keystrokes.size() - 4].timestamp, keystrokes.back().timestamp);
    if (span < kFastInputWindowMs) currentAttempt_.wasAutocomplete = true;
}

void WordLifecycleFSM::handleBackspace(const KeystrokeEvent& event) {
    snapshotOriginal();
    currentAttempt_.hadCorrections = true;
    currentAttempt_.keystrokes.push_back(keystrokeOf(kBackspaceCharacter, event, true));
    if (!currentAttempt_.currentBuffer.empty()) currentAttempt_.currentBuffer.pop_back();
    if (currentAttempt_.currentBuffer.empty()) {
        publish(WordResult::abandoned(currentAttempt_));
        reset();
    }
}

void WordLifecycleFSM::commitWord() {
    if (!currentAttempt_.currentBuffer.empty()) {
        snapshotOriginal();
        publish(currentAttempt_.hadCorrections ? WordResult::corrected(currentAttempt_)
                                               : WordResult::committed(currentAttempt_));
    }
    reset();
}

void WordLifecycleFSM::snapshotOriginal() {
    if (hasSnapshotted_) return;
    currentAttempt_.originalBuffer = currentAttempt_.currentBuffer;
    hasSnapshotted_ = true;
}

void WordLifecycleFSM::reset() {
    state_ = WordState::idle;
    clearAttempt();
    hasSnapshotted_ = false;
}

// Empties the attempt; its ids stay until the next attempt sets new ones.
void WordLifecycleFSM::clearAttempt() {
    WordAttempt& attempt = currentAttempt_;
    attempt.keystrokes.clear();
    attempt.currentBuffer.clear();
    attempt.originalBuffer.clear();
    attempt.hadCorrections = false;
    attempt.wasAutocomplete = false;
    attempt.startTimestamp = 0;
    attempt.appBundleId.reset();
    attempt.inputSourceID.clear();
}

void WordLifecycleFSM::rotateSession() {
    const UUID previous = sessionId_;
    sessionId_ = UUID::random();
    if (pipelineHandle_ && pipelineHandle_->flushSession) pipelineHandle_->flushSession(previous);
}

void WordLifecycleFSM::publish(WordResult result) { wordResultPublisher_.emit(result); }

WordLifecycleFSM::CharacterMismatches WordLifecycleFSM::characterMismatches(const WordAttempt& attempt) {
    CharacterMismatches result;
    const auto count = std::min(attempt.currentBuffer.size(), attempt.originalBuffer.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (sameCharacter(attempt.originalBuffer[i], attempt.currentBuffer[i])) continue;
        result.positions.push_back(static_cast<int>(i));
        result.typed.push_back(attempt.originalBuffer[i]);
        result.intended.push_back(attempt.currentBuffer[i]);
    }
    return result;
}

std::vector<std::pair<int, int>> WordLifecycleFSM::hesitationPauses(const WordAttempt& attempt) {
    std::vector<std::pair<int, int>> pauses;
    const auto& keystrokes = attempt.keystrokes;
    for (std::size_t i = 1; i < keystrokes.size(); ++i) {
        const double ms = machElapsedMilliseconds(keystrokes[i].timestamp, keystrokes[i - 1].timestamp);
        if (ms > kHesitationThresholdMs) pauses.emplace_back(static_cast<int>(i), static_cast<int>(ms));
    }
    return pauses;
}

}  // namespace tarnwick
