#include "training/TrainingFocusLayoutMetrics.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

using Density = TrainingFocusLayoutMetrics::Density;

struct DensityValues {
    double outerHorizontalPadding, outerTopPadding, outerBottomPadding, splitSpacing;
    double railRowHeight, railRowSpacing, railSectionHeight, railSectionGap, railLeadingWidth,
        railHorizontalPadding;
    double cardHorizontalPadding, cardTopPadding, cardBottomPadding, cardSpacing;
    int headlineLineLimit, bodyLineLimit, maxRankedRows, graduatedChipLimit;
    double railCap, railMinimum, railShare, cardMinimum, miniCardCap, actionCap;
};

const DensityValues& valuesOf(Density density) {
    static const DensityValues compact{16, 16, 16, 14, 31, 6, 22, 6, 16, 10, 16, 15, 14, 10,
                                       2,  2,  5,  5,  280, 190, 0.32, 430, 168, 190};
    static const DensityValues regular{22, 14, 18, 18, 34, 7, 25, 8, 18, 11, 20, 18, 16, 12,
                                       2,  3,  5,  7,  280, 220, 0.32, 500, 200, 210};
    static const DensityValues spacious{28, 16, 22, 22, 36, 8, 28, 10, 18, 12, 24, 22, 18, 14,
                                        2,  3,  5,  8,  300, 220, 0.30, 500, 200, 210};
    switch (density) {
        case Density::compact: return compact;
        case Density::regular: return regular;
        case Density::spacious: return spacious;
    }
    return compact;
}

double clampedDimension(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

Density densityFor(double w, double h) {
    if (h < 660 || w < 900) return Density::compact;
    if (w < 1100 || h < 760) return Density::regular;
    return Density::spacious;
}

double railWidthFor(double contentWidth, double splitSpacing, const DensityValues& v) {
    const double upper = std::min(0.42 * contentWidth, v.railCap);
    double rail = v.railMinimum <= upper ? std::max(v.railMinimum, std::min(upper, v.railShare * contentWidth)) : upper;
    if (contentWidth - rail - splitSpacing < v.cardMinimum) rail = std::max(contentWidth - splitSpacing - v.cardMinimum, 170.0);
    return std::min(contentWidth, rail);
}

}  // namespace

TrainingFocusLayoutMetrics TrainingFocusLayoutMetrics::make(double width, double height) {
    TrainingFocusLayoutMetrics m;
    const double w = clampedDimension(width), h = clampedDimension(height);
    m.size = {w, h};
    m.density = densityFor(w, h);
    const auto& v = valuesOf(m.density);
    m.outerHorizontalPadding = v.outerHorizontalPadding;
    m.outerTopPadding = v.outerTopPadding;
    m.outerBottomPadding = v.outerBottomPadding;
    m.splitSpacing = v.splitSpacing;
    m.railRowHeight = v.railRowHeight;
    m.railRowSpacing = v.railRowSpacing;
    m.railSectionHeight = v.railSectionHeight;
    m.railSectionGap = v.railSectionGap;
    m.railLeadingWidth = v.railLeadingWidth;
    m.railHorizontalPadding = v.railHorizontalPadding;
    m.cardHorizontalPadding = v.cardHorizontalPadding;
    m.cardTopPadding = v.cardTopPadding;
    m.cardBottomPadding = v.cardBottomPadding;
    m.cardSpacing = v.cardSpacing;
    m.headlineLineLimit = v.headlineLineLimit;
    m.bodyLineLimit = v.bodyLineLimit;
    m.maxRankedRows = v.maxRankedRows;
    m.graduatedChipLimit = v.graduatedChipLimit;
    m.contentWidth = std::max(0.0, w - 2 * m.outerHorizontalPadding);
    m.bodyHeight = std::max(0.0, h - m.outerTopPadding - m.outerBottomPadding);
    m.railWidth = railWidthFor(m.contentWidth, m.splitSpacing, v);
    m.cardWidth = std::max(0.0, m.contentWidth - m.railWidth - m.splitSpacing);
    m.miniCardFrequencyWidth = std::min(std::max(0.36 * m.cardWidth, 148.0), v.miniCardCap);
    m.actionButtonWidth = std::min(std::max(0.34 * m.cardWidth, 166.0), v.actionCap);
    m.secondaryActionButtonWidth = std::min(std::max(0.32 * m.cardWidth, 150.0), 190.0);
    m.usesStackedActions = m.cardWidth < 560;
    return m;
}

std::string_view rawValueOf(TrainingFocusLayoutMetrics::Density density) {
    switch (density) {
        case Density::spacious: return "spacious";
        case Density::regular: return "regular";
        case Density::compact: return "compact";
    }
    return "compact";
}

std::optional<TrainingFocusLayoutMetrics::Density> trainingFocusDensity(std::string_view raw) {
    for (const auto density : {Density::spacious, Density::regular, Density::compact}) {
        if (rawValueOf(density) == raw) return density;
    }
    return std::nullopt;
}

TrainingRailRowBudget railRowBudget(int targetCount, int watchlistCount, bool showsClearedRow,
                                    const TrainingFocusLayoutMetrics& metrics) {
    const int wanted = showsClearedRow ? 1 : std::min(metrics.maxRankedRows, std::max(0, targetCount));
    const double rowPitch = metrics.railRowHeight + metrics.railRowSpacing;
    const double room = metrics.bodyHeight - (2 * metrics.railSectionHeight + metrics.railSectionGap);
    const double rows = rowPitch > 0 && std::isfinite(room) ? std::trunc(room / rowPitch) : 0;
    const int capacity = rows > 0 ? static_cast<int>(std::min(rows, 1e6)) : 0;
    TrainingRailRowBudget budget;
    budget.targetRows = std::min(capacity, wanted);
    const int remaining = capacity - budget.targetRows;
    const int patterns = std::max(0, watchlistCount);
    if (remaining >= patterns) {
        budget.watchlistRows = patterns;
    } else if (remaining >= 2) {
        budget.watchlistRows = std::min(remaining - 1, patterns);  // one slot for the overflow row
        budget.hiddenWatchlist = patterns - budget.watchlistRows;
    } else {
        budget.hiddenWatchlist = patterns;
    }
    return budget;
}

TrainingFlowLayout::Item TrainingFlowLayout::sizeThatFits(const std::vector<Item>& items, std::optional<double> width,
                                                          double spacing) {
    if (items.empty()) return {};
    double available = 0;
    if (width) {
        available = *width;
    } else {
        for (const auto& item : items) available += item.width;
        available += spacing * static_cast<double>(items.size() - 1);
    }
    double x = 0, lineHeight = 0, widest = 0, finishedHeight = 0;
    for (const auto& item : items) {
        if (x == 0 || x + spacing + item.width <= available) {
            x += item.width + (x == 0 ? 0 : spacing);
            lineHeight = std::max(lineHeight, item.height);
        } else {
            widest = std::max(widest, x);
            finishedHeight += lineHeight + spacing;
            x = item.width;
            lineHeight = item.height;
        }
    }
    widest = std::max(widest, x);
    return {width ? *width : widest, finishedHeight + lineHeight};
}

std::vector<TrainingFlowLayout::Placement> TrainingFlowLayout::place(const std::vector<Item>& items, double width,
                                                                     double spacing) {
    std::vector<Placement> placements;
    double x = 0, y = 0, lineHeight = 0;
    for (const auto& item : items) {
        if (x > 0 && x + item.width > width) {
            x = 0;
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        placements.push_back({x, y});
        x += item.width + spacing;
        lineHeight = std::max(lineHeight, item.height);
    }
    return placements;
}

}  // namespace tarnwick
