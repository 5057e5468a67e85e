// Paint cost of each shared control on a 2x image, and one animation frame of
// the keycap's hover spring and of a count-up. Read against ui_smoke's empty
// widget; a frame has 16 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/shared/AnimatedKeycap.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/SparkLine.hpp"
#include "ui/shared/TWSegmentedPicker.hpp"
#include "ui/shared/TWToggle.hpp"
#include "ui/shared/TrendWithAttribution.hpp"

using namespace tarnwick;

namespace {

void paintLoop(benchmark::State& state, QWidget& widget, const std::function<void(int)>& beforeFrame = {}) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    int frame = 0;
    for (auto _ : state) {
        if (beforeFrame) beforeFrame(frame++);
        image.fill(Qt::transparent);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

std::vector<LanguageCode> benchLanguages() {
    std::vector<LanguageCode> languages;
    for (const char* code : {"en", "de", "fr", "es", "nl"}) languages.push_back(*LanguageCode::make(code));
    return languages;
}

}  // namespace

static void BM_TogglePaint2x(benchmark::State& state) {
    TWToggle toggle;
    toggle.setOn(true);
    paintLoop(state, toggle);
}
BENCHMARK(BM_TogglePaint2x);

static void BM_SegmentedPickerWithBadgesPaint2x(benchmark::State& state) {
    setMotionReducedForTesting(true);
    TWSegmentedPicker picker({"Today", "Week", "Month", "All Time"}, "Dashboard range");
    picker.setShowNumberBadges(true);
    paintLoop(state, picker);
    setMotionReducedForTesting(std::nullopt);
}
BENCHMARK(BM_SegmentedPickerWithBadgesPaint2x);

static void BM_SparkLinePaint2x(benchmark::State& state) {
    SparkLine line({12, 8, 15, 9, 7, 11, 6, 10, 9, 8, 7, 12, 6, 5}, tokens::teal());
    line.resize(160, 44);
    paintLoop(state, line);
}
BENCHMARK(BM_SparkLinePaint2x);

static void BM_TrendArrowPaint2x(benchmark::State& state) {
    TrendWithAttribution trend("↑", tokens::green(), std::nullopt, "word-the", std::string("Faster"));
    trend.resize(trend.sizeHint());
    paintLoop(state, trend);
}
BENCHMARK(BM_TrendArrowPaint2x);

static void BM_DashboardBackgroundPaint2x(benchmark::State& state) {
    DashboardBackground background;
    background.resize(1000, 800);
    paintLoop(state, background);
}
BENCHMARK(BM_DashboardBackgroundPaint2x)->Unit(benchmark::kMillisecond);

static void BM_TrainingBackgroundPaint2x(benchmark::State& state) {
    TrainingBackground background(ResultsMood::neutral);
    background.resize(1000, 800);
    paintLoop(state, background);
}
BENCHMARK(BM_TrainingBackgroundPaint2x)->Unit(benchmark::kMillisecond);

static void BM_KeycapPaint2x(benchmark::State& state) {
    setMotionReducedForTesting(true);
    AnimatedKeycap cap("K", 46, static_cast<KeycapState>(state.range(0)));
    paintLoop(state, cap);
    setMotionReducedForTesting(std::nullopt);
}
BENCHMARK(BM_KeycapPaint2x)->Arg(int(KeycapState::pressing))->Arg(int(KeycapState::held));

// One frame of the hover spring: the cap mid-way between two looks.
static void BM_KeycapSpringFrame2x(benchmark::State& state) {
    setMotionReducedForTesting(false);
    AnimatedKeycap cap("K", 46, KeycapState::held);
    cap.setHoveredForTesting(true);
    paintLoop(state, cap);
    setMotionReducedForTesting(std::nullopt);
}
BENCHMARK(BM_KeycapSpringFrame2x);

// One frame of a count-up: the next interpolated value's text and its paint.
static void BM_CountUpFrame2x(benchmark::State& state) {
    CountUpNumber number(0, 0);
    number.setFont(tokens::mono46Heavy());
    number.resize(260, 60);
    paintLoop(state, number, [&](int frame) { number.setValue(12345.9 * double(frame % 48) / 47.0); });
}
BENCHMARK(BM_CountUpFrame2x);

static void BM_LanguageTooltipPaint2x(benchmark::State& state) {
    LanguageAccuracyTooltipContent content({{"en", "English", 1204, 97.3},
                                            {"de", "German", 312, 91.2},
                                            {"unknown", "Unknown", 12, std::nullopt}});
    content.resize(content.sizeHint());
    paintLoop(state, content);
}
BENCHMARK(BM_LanguageTooltipPaint2x);

static void BM_LanguagePillRowPaint2x(benchmark::State& state) {
    LanguagePillRow pills(benchLanguages(), 4);
    pills.resize(pills.sizeHint());
    paintLoop(state, pills);
}
BENCHMARK(BM_LanguagePillRowPaint2x);

// A resize: the glow is drawn again for the new size (then copied on repaints).
static void BM_DashboardBackgroundResizeFrame2x(benchmark::State& state) {
    DashboardBackground background;
    QImage image(QSize(1001, 801) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    int frame = 0;
    for (auto _ : state) {
        background.resize(1000 + frame++ % 2, 800);
        background.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DashboardBackgroundResizeFrame2x)->Unit(benchmark::kMillisecond);
