#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/AppLogEventID.hpp"
#include "diagnostics/AppLogField.hpp"

namespace tarnwick::test {

// The field keys an event's text id declares: the allow-listed keys found in
// its last part as whole words ("..._total_ms_reason" declares total_ms and
// reason), the longest first so "queue_delay_ms" is not also read as "delay".
inline std::vector<AppLogFieldKey> declaredKeys(AppLogEventID event) {
    const std::string_view name = appLogEventName(event);
    std::string slug = "_" + std::string(name.substr(name.rfind('.') + 1)) + "_";
    std::vector<AppLogFieldKey> keys(kAllAppLogFieldKeys.begin(), kAllAppLogFieldKeys.end());
    std::stable_sort(keys.begin(), keys.end(),
                     [](AppLogFieldKey a, AppLogFieldKey b) { return rawValue(a).size() > rawValue(b).size(); });
    std::vector<AppLogFieldKey> declared;
    for (const AppLogFieldKey key : keys) {
        const std::string word = "_" + std::string(rawValue(key)) + "_";
        const auto at = slug.find(word);
        if (at == std::string::npos) continue;
        declared.push_back(key);
        slug.replace(at, word.size(), "_#_");
    }
    return declared;
}

}  // namespace tarnwick::test
