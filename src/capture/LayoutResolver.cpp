#include "capture/LayoutResolver.hpp"

#include <unordered_map>

#include "vocabulary/KeyboardGeometry.hpp"
#include <memory>
#include <mutex>
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick::LayoutResolver {
namespace {

const std::unordered_map<std::string, LayoutFamily>& familyByInputSource() {
    static const std::unordered_map<std::string, LayoutFamily> table = [] {
        std::unordered_map<std::string, LayoutFamily> t;
        for (const char* id : {"US", "USInternational-PC", "British", "Canadian", "Australian", "Irish", "Dutch", "Italian",
                               "Portuguese", "Brazilian", "Spanish-ISO", "LatinAmerican", "Swedish", "Norwegian", "Danish",
                               "Finnish", "Icelandic"})
            t[std::string("com.apple.keylayout.") + id] = LayoutFamily::staggeredQwertyUS;
        for (const char* id : {"German", "Austrian", "SwissGerman"})
            t[std::string("com.apple.keylayout.") + id] = LayoutFamily::staggeredQwertzDE;
        t["com.apple.keylayout.SwissFrench"] = LayoutFamily::staggeredQwertzSwissFR;
        for (const char* id : {"Czech", "Hungarian", "Slovak"})
            t[std::string("com.apple.keylayout.") + id] = LayoutFamily::staggeredQwertzCzech;
        t["com.apple.keylayout.Colemak"] = LayoutFamily::staggeredColemak;
        t["com.apple.keylayout.Dvorak"] = LayoutFamily::staggeredDvorak;
        return t;
    }();
    return table;
}

const std::unordered_map<std::string, LayoutID>& extraLettersByInputSource() {
    static const std::unordered_map<std::string, LayoutID> table = {
        {"com.apple.keylayout.Spanish-ISO", LayoutID::qwertyESISO},
        {"com.apple.keylayout.LatinAmerican", LayoutID::qwertyESLatAm},
        {"com.apple.keylayout.Swedish", LayoutID::qwertySwedish},
        {"com.apple.keylayout.Norwegian", LayoutID::qwertyNorwegian},
        {"com.apple.keylayout.Danish", LayoutID::qwertyDanish},
        {"com.apple.keylayout.Finnish", LayoutID::qwertyFinnish},
        {"com.apple.keylayout.Icelandic", LayoutID::qwertyIcelandic},
    };
    return table;
}

std::mutex reporterMutex;
std::shared_ptr<const Reporter> currentReporter;

std::shared_ptr<const Reporter> reporter() {
    std::lock_guard lock(reporterMutex);
    return currentReporter;
}

std::optional<std::string> trimmedId(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const std::string trimmed(trimWhitespace(*id));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

void setReporter(Reporter value) {
    auto next = std::make_shared<const Reporter>(std::move(value));
    std::lock_guard lock(reporterMutex);
    currentReporter = std::move(next);
}

std::optional<LayoutFamily> resolveFamily(const std::optional<std::string>& inputSourceId) {
    const auto id = trimmedId(inputSourceId);
    if (!id) return std::nullopt;
    const auto& table = familyByInputSource();
    const auto it = table.find(*id);
    const auto report = reporter();
    if (it == table.end()) {
        if (report && report->observedUnmapped) report->observedUnmapped(*id);
        return std::nullopt;
    }
    if (report && report->resolved) report->resolved(*id);
    return it->second;
}

std::optional<Resolution> resolve(const std::optional<std::string>& inputSourceId) {
    const auto family = resolveFamily(inputSourceId);
    if (!family) return std::nullopt;
    PositionMap map;
    switch (*family) {
    case LayoutFamily::staggeredQwertyUS: map = buildPositionMap(LayoutID::qwertyUS); break;
    case LayoutFamily::staggeredQwertzDE: map = buildPositionMap(LayoutID::qwertzDE); break;
    case LayoutFamily::staggeredQwertzSwissFR: map = buildPositionMap(LayoutID::qwertzSwissFR); break;
    case LayoutFamily::staggeredQwertzCzech: map = buildPositionMap(LayoutID::qwertzCzech); break;
    case LayoutFamily::staggeredColemak: map = colemakPositions(); break;
    case LayoutFamily::staggeredDvorak: map = dvorakPositions(); break;
    }
    const auto& extras = extraLettersByInputSource();
    if (const auto it = extras.find(*trimmedId(inputSourceId)); it != extras.end())
        for (const auto& [key, position] : buildPositionMap(it->second)) map[key] = position;
    return Resolution{*family, std::move(map)};
}

}  // namespace tarnwick::LayoutResolver
