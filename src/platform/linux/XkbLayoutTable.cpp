#include "platform/linux/XkbLayoutTable.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kUS = "com.apple.keylayout.US";
constexpr std::string_view kUSInternational = "com.apple.keylayout.USInternational-PC";
constexpr std::string_view kBritish = "com.apple.keylayout.British";
constexpr std::string_view kCanadian = "com.apple.keylayout.Canadian";
constexpr std::string_view kAustralian = "com.apple.keylayout.Australian";
constexpr std::string_view kIrish = "com.apple.keylayout.Irish";
constexpr std::string_view kGerman = "com.apple.keylayout.German";
constexpr std::string_view kAustrian = "com.apple.keylayout.Austrian";
constexpr std::string_view kSwissGerman = "com.apple.keylayout.SwissGerman";
constexpr std::string_view kSwissFrench = "com.apple.keylayout.SwissFrench";
constexpr std::string_view kCzech = "com.apple.keylayout.Czech";
constexpr std::string_view kHungarian = "com.apple.keylayout.Hungarian";
constexpr std::string_view kSlovak = "com.apple.keylayout.Slovak";
constexpr std::string_view kSpanish = "com.apple.keylayout.Spanish-ISO";
constexpr std::string_view kLatinAmerican = "com.apple.keylayout.LatinAmerican";
constexpr std::string_view kItalian = "com.apple.keylayout.Italian";
constexpr std::string_view kPortuguese = "com.apple.keylayout.Portuguese";
constexpr std::string_view kBrazilian = "com.apple.keylayout.Brazilian";
constexpr std::string_view kDutch = "com.apple.keylayout.Dutch";
constexpr std::string_view kSwedish = "com.apple.keylayout.Swedish";
constexpr std::string_view kNorwegian = "com.apple.keylayout.Norwegian";
constexpr std::string_view kDanish = "com.apple.keylayout.Danish";
constexpr std::string_view kFinnish = "com.apple.keylayout.Finnish";
constexpr std::string_view kIcelandic = "com.apple.keylayout.Icelandic";
constexpr std::string_view kFrench = "com.apple.keylayout.French";
constexpr std::string_view kColemak = "com.apple.keylayout.Colemak";
constexpr std::string_view kDvorak = "com.apple.keylayout.Dvorak";

// Only variants that keep every letter where the layout has it share its id
// (dead-key, Windows-key and Mac-keyboard variants).
constexpr XkbLayoutRow kRows[] = {
    {"us", "", kUS}, {"us", "basic", kUS}, {"us", "euro", kUS}, {"us", "mac", kUS},
    {"us", "intl", kUSInternational}, {"us", "alt-intl", kUSInternational},
    {"us", "colemak", kColemak},
    {"us", "dvorak", kDvorak}, {"us", "dvorak-intl", kDvorak}, {"us", "dvorak-alt-intl", kDvorak},
    {"us", "dvorak-mac", kDvorak},
    {"gb", "", kBritish}, {"gb", "extd", kBritish}, {"gb", "intl", kBritish}, {"gb", "mac", kBritish},
    {"gb", "mac_intl", kBritish}, {"gb", "colemak", kColemak}, {"gb", "dvorak", kDvorak},
    {"ca", "eng", kCanadian},
    {"au", "", kAustralian},
    {"ie", "", kIrish},
    {"de", "", kGerman}, {"de", "nodeadkeys", kGerman}, {"de", "deadacute", kGerman},
    {"de", "deadgraveacute", kGerman}, {"de", "deadtilde", kGerman}, {"de", "mac", kGerman},
    {"de", "mac_nodeadkeys", kGerman},
    {"at", "", kAustrian}, {"at", "nodeadkeys", kAustrian}, {"at", "mac", kAustrian},
    {"ch", "", kSwissGerman}, {"ch", "legacy", kSwissGerman}, {"ch", "de_nodeadkeys", kSwissGerman},
    {"ch", "de_mac", kSwissGerman},
    {"ch", "fr", kSwissFrench}, {"ch", "fr_nodeadkeys", kSwissFrench}, {"ch", "fr_mac", kSwissFrench},
    {"cz", "", kCzech}, {"cz", "bksl", kCzech},
    {"hu", "", kHungarian}, {"hu", "standard", kHungarian}, {"hu", "nodeadkeys", kHungarian},
    {"sk", "", kSlovak}, {"sk", "bksl", kSlovak},
    {"es", "", kSpanish}, {"es", "nodeadkeys", kSpanish}, {"es", "deadtilde", kSpanish},
    {"es", "winkeys", kSpanish},
    {"latam", "", kLatinAmerican}, {"latam", "nodeadkeys", kLatinAmerican},
    {"latam", "deadtilde", kLatinAmerican}, {"latam", "colemak", kColemak},
    {"it", "", kItalian}, {"it", "nodeadkeys", kItalian}, {"it", "winkeys", kItalian}, {"it", "mac", kItalian},
    {"pt", "", kPortuguese}, {"pt", "nodeadkeys", kPortuguese}, {"pt", "mac", kPortuguese},
    {"pt", "mac_nodeadkeys", kPortuguese},
    {"br", "", kBrazilian}, {"br", "nodeadkeys", kBrazilian},
    {"nl", "", kDutch}, {"nl", "mac", kDutch},
    {"se", "", kSwedish}, {"se", "nodeadkeys", kSwedish}, {"se", "mac", kSwedish},
    {"no", "", kNorwegian}, {"no", "nodeadkeys", kNorwegian}, {"no", "winkeys", kNorwegian},
    {"no", "mac", kNorwegian}, {"no", "mac_nodeadkeys", kNorwegian}, {"no", "colemak", kColemak},
    {"dk", "", kDanish}, {"dk", "nodeadkeys", kDanish}, {"dk", "winkeys", kDanish}, {"dk", "mac", kDanish},
    {"dk", "mac_nodeadkeys", kDanish},
    {"fi", "", kFinnish}, {"fi", "classic", kFinnish}, {"fi", "nodeadkeys", kFinnish},
    {"fi", "winkeys", kFinnish}, {"fi", "mac", kFinnish},
    {"is", "", kIcelandic}, {"is", "mac", kIcelandic}, {"is", "mac_legacy", kIcelandic},
    {"fr", "", kFrench}, {"fr", "nodeadkeys", kFrench}, {"fr", "mac", kFrench},
};

}  // namespace

std::span<const XkbLayoutRow> XkbLayoutTable::rows() { return kRows; }

XkbLayoutMapping XkbLayoutTable::map(std::string_view layout, std::string_view variant) {
    for (const auto& row : kRows) {
        if (row.layout == layout && row.variant == variant) return {std::string(row.layoutId), true};
    }
    std::string id = "xkb:";
    id += layout;
    if (!variant.empty()) {
        id += '(';
        id += variant;
        id += ')';
    }
    return {std::move(id), false};
}

}  // namespace tarnwick
