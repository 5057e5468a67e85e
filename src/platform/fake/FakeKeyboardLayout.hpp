#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/KeyboardLayout.hpp"

namespace tarnwick {

// A keyboard layout made of a table: (key code, modifiers) to text.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    // Letters, digits, punctuation and space of the US layout, plain and with Shift.
    static std::shared_ptr<FakeKeyboardLayout> usQwerty();

    void set(std::uint16_t keyCode, std::uint32_t modifiers, std::string text) {
        texts_[{keyCode, modifiers}] = std::move(text);
    }
    void setDeadKey(std::uint16_t keyCode, std::uint32_t modifiers, std::string accent) {
        set(keyCode, modifiers, std::move(accent));
        deadKeys_.insert({keyCode, modifiers});
    }

    std::optional<std::string> translate(std::uint16_t keyCode, std::uint32_t modifiers) const override {
        auto it = texts_.find({keyCode, modifiers});
        if (it == texts_.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
    bool isDeadKey(std::uint16_t keyCode, std::uint32_t modifiers) const override {
        return deadKeys_.contains({keyCode, modifiers});
    }
    void setKeyName(std::uint16_t keyCode, std::string name) { names_[keyCode] = std::move(name); }
    std::optional<std::string> keyName(std::uint16_t keyCode) const override {
        auto it = names_.find(keyCode);
        if (it == names_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> texts_;
    std::set<std::pair<std::uint16_t, std::uint32_t>> deadKeys_;
    std::map<std::uint16_t, std::string> names_;
};

}  // namespace tarnwick
