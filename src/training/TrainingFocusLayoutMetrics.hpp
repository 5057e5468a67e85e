#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Paddings, widths and limits of the Training tab's focus area, from the size
// it is given: fixed values step with the density class, while the rail and
// card widths follow the width continuously. Pure arithmetic.
struct TrainingFocusLayoutMetrics {
    enum class Density { spacious, regular, compact };
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    Size size;  // after clamping negative or undefined values to 0
    Density density = Density::compact;
    double outerHorizontalPadding = 0;
    double outerTopPadding = 0;
    double outerBottomPadding = 0;
    double headerHeight = 0;
    double headerBodySpacing = 0;
    double splitSpacing = 0;
    double contentWidth = 0;
    double bodyHeight = 0;
    double railWidth = 0;
    double cardWidth = 0;
    double railRowHeight = 0;
    double railRowSpacing = 0;  // as the row budget counts it
    double railSectionHeight = 0;
    double railSectionGap = 0;  // as the row budget counts it
    double railLeadingWidth = 0;
    double railHorizontalPadding = 0;
    double cardHorizontalPadding = 0;
    double cardTopPadding = 0;
    double cardBottomPadding = 0;
    double cardSpacing = 0;
    double miniCardFrequencyWidth = 0;
    double actionButtonWidth = 0;
    double secondaryActionButtonWidth = 0;
    int headlineLineLimit = 0;
    int bodyLineLimit = 0;
    bool usesStackedActions = true;
    int maxRankedRows = 0;
    int graduatedChipLimit = 0;

    static TrainingFocusLayoutMetrics make(double width, double height);
    bool operator==(const TrainingFocusLayoutMetrics&) const = default;
};

std::string_view rawValueOf(TrainingFocusLayoutMetrics::Density density);
// None for any text but "spacious", "regular" and "compact".
std::optional<TrainingFocusLayoutMetrics::Density> trainingFocusDensity(std::string_view raw);

// How many rail rows fit: the focus targets shown, the watchlist patterns
// shown and those counted by the overflow row instead.
struct TrainingRailRowBudget {
    int targetRows = 0;
    int watchlistRows = 0;
    int hiddenWatchlist = 0;
    bool operator==(const TrainingRailRowBudget&) const = default;
};
TrainingRailRowBudget railRowBudget(int targetCount, int watchlistCount, bool showsClearedRow,
                                    const TrainingFocusLayoutMetrics& metrics);

// A wrapping row of items: left-aligned lines, items top-aligned on a line,
// `spacing` between items and between lines. An item wider than a line gets
// a line of its own and overflows it.
struct TrainingFlowLayout {
    struct Item {
        double width = 0;
        double height = 0;
    };
    struct Placement {
        double x = 0;
        double y = 0;
    };
    // The size the items need; without a width, all of them on one line.
    static Item sizeThatFits(const std::vector<Item>& items, std::optional<double> width, double spacing);
    // Top-left corners of the items in a line of `width`, from (0, 0).
    static std::vector<Placement> place(const std::vector<Item>& items, double width, double spacing);
};

}  // namespace tarnwick
