#pragma once

// While one lives on a thread, the word mastery observations recorded there
// keep each distinct word's lower-case form and length, and the local day of
// the last quarter hour (every zone's offset and change is whole quarter
// hours): the backfill of the observations walks every stored word, and the
// history holds a few thousand distinct words. Not to be nested.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace tarnwick {

class WordObservationMemo {
public:
    WordObservationMemo() { current_ = this; }
    ~WordObservationMemo() { current_ = nullptr; }
    WordObservationMemo(const WordObservationMemo&) = delete;
    WordObservationMemo& operator=(const WordObservationMemo&) = delete;

    static WordObservationMemo* current() { return current_; }

    static constexpr std::size_t kMostWords = 100'000;  // bounded whatever the history
    std::unordered_map<std::string, std::pair<std::string, std::int64_t>> words;  // stored word -> (lowered, characters)
    std::int64_t quarterHour = -1;  // of `day`
    std::string day;

private:
    static inline thread_local WordObservationMemo* current_ = nullptr;
};

}  // namespace tarnwick
