#include "shared/GroupedNumberFormat.hpp"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <memory>
#include <optional>

namespace tarnwick {
namespace {

// Formatting with a LocalizedNumberFormatter is thread-safe, so one instance serves all.
const std::optional<icu::number::LocalizedNumberFormatter>& groupedIntegerFormatter() {
    static const std::optional<icu::number::LocalizedNumberFormatter> formatter =
        []() -> std::optional<icu::number::LocalizedNumberFormatter> {
        UErrorCode status = U_ZERO_ERROR;
        icu::DecimalFormatSymbols symbols(icu::Locale::getDefault(), status);
        if (U_FAILURE(status)) return std::nullopt;
        symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(u","));
        return icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
            .symbols(symbols)
            .grouping(UNUM_GROUPING_ON_ALIGNED)
            .precision(icu::number::Precision::integer());
    }();
    return formatter;
}

}  // namespace

std::string formatGroupedInteger(std::int64_t value) {
    const auto& formatter = groupedIntegerFormatter();
    if (formatter) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString text = formatter->formatInt(value, status).toString(status);
        if (U_SUCCESS(status) && !text.isEmpty()) {
            std::string utf8;
            text.toUTF8String(utf8);
            return utf8;
        }
    }
    return std::to_string(value);
}

}  // namespace tarnwick
