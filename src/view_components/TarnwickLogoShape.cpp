#include "view_components/TarnwickLogoShape.hpp"

namespace tarnwick::TarnwickLogoShape {

std::span<const Polygon> polygons() {
    static const std::vector<Polygon> table = {
        {{760, 554.5}, {683, 802}, {831, 673}},
        {{595.5, 281.5}, {683, 802}, {735, 513}},
        {{338, 149.5}, {683, 802}, {521.5, 158.5}, {426.5, 0}},
        {{218.5, 352}, {683, 802}, {303.5, 208}},
        {{114.5, 528.5}, {683, 802}, {193.5, 395}},
        {{683, 802}, {88, 573}, {0, 722.5}},
    };
    return table;
}

Point map(Point design, double x, double y, double width, double height) {
    return {x + design.x / kDesignWidth * width, y + design.y / kDesignHeight * height};
}

}  // namespace tarnwick::TarnwickLogoShape
