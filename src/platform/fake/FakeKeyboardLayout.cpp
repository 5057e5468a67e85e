#include "platform/fake/FakeKeyboardLayout.hpp"

#include "platform/VirtualKeyCode.hpp"

namespace tarnwick {

std::shared_ptr<FakeKeyboardLayout> FakeKeyboardLayout::usQwerty() {
    namespace K = VirtualKeyCode;
    struct Key {
        std::uint16_t code;
        const char* plain;
        const char* shifted;
    };
    static constexpr Key keys[] = {
        {K::a, "a", "A"}, {K::b, "b", "B"}, {K::c, "c", "C"}, {K::d, "d", "D"}, {K::e, "e", "E"},
        {K::f, "f", "F"}, {K::g, "g", "G"}, {K::h, "h", "H"}, {K::i, "i", "I"}, {K::j, "j", "J"},
        {K::k, "k", "K"}, {K::l, "l", "L"}, {K::m, "m", "M"}, {K::n, "n", "N"}, {K::o, "o", "O"},
        {K::p, "p", "P"}, {K::q, "q", "Q"}, {K::r, "r", "R"}, {K::s, "s", "S"}, {K::t, "t", "T"},
        {K::u, "u", "U"}, {K::v, "v", "V"}, {K::w, "w", "W"}, {K::x, "x", "X"}, {K::y, "y", "Y"},
        {K::z, "z", "Z"},
        {K::digit1, "1", "!"}, {K::digit2, "2", "@"}, {K::digit3, "3", "#"}, {K::digit4, "4", "$"},
        {K::digit5, "5", "%"}, {K::digit6, "6", "^"}, {K::digit7, "7", "&"}, {K::digit8, "8", "*"},
        {K::digit9, "9", "("}, {K::digit0, "0", ")"},
        {K::minus, "-", "_"}, {K::equal, "=", "+"}, {K::leftBracket, "[", "{"}, {K::rightBracket, "]", "}"},
        {K::backslash, "\\", "|"}, {K::semicolon, ";", ":"}, {K::quote, "'", "\""}, {K::grave, "`", "~"},
        {K::comma, ",", "<"}, {K::period, ".", ">"}, {K::slash, "/", "?"}, {K::space, " ", " "},
    };
    auto layout = std::make_shared<FakeKeyboardLayout>();
    for (const auto& key : keys) {
        layout->set(key.code, 0, key.plain);
        layout->set(key.code, TranslationModifiers::shift, key.shifted);
    }
    return layout;
}

}  // namespace tarnwick
