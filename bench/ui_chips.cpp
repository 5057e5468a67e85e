// Frames of the title bar's chip lane and of the toast host, rendered at a
// device pixel ratio of 2 as a window would: the lane with its three kinds of
// chip, the lane rebuilt after a post, the host's column of three toasts, and
// a toast's arrival (the center evicts the earliest, the host re-lays its
// column and the frame is drawn). A frame budget at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/StatusChipLane.hpp"
#include "view_components/AppToastCenter.hpp"
#include "view_components/StatusChipCenter.hpp"

using namespace tarnwick;

namespace {

StatusChip benchChip(std::string id, StatusChip::Weight weight, StatusChip::Lane lane, std::int64_t priority) {
    StatusChip chip;
    chip.id = std::move(id);
    chip.text = "French detected";
    chip.icon = "info.circle.fill";
    chip.weight = weight;
    chip.lane = lane;
    chip.priority = priority;
    chip.action = StatusChip::Action{"Add", [] {}, "New language detected: French. Activate to add.", "plus"};
    chip.onDismiss = [] {};
    return chip;
}

void renderFrame(QWidget& widget, QImage& image) {
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

QImage frameFor(const QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    return image;
}

}  // namespace

static void BM_ChipLaneFrame(benchmark::State& state) {
    StatusChipCenter center;
    center.post(benchChip("capture", StatusChip::Weight::normal, StatusChip::Lane::exclusive, 100));
    center.post(benchChip("update", StatusChip::Weight::action, StatusChip::Lane::independent, 0));
    center.post(benchChip("other", StatusChip::Weight::suggestion, StatusChip::Lane::independent, 1));
    StatusChipLane lane(center);
    lane.resize(lane.sizeHint());
    QImage image = frameFor(lane);
    for (auto _ : state) renderFrame(lane, image);
}
BENCHMARK(BM_ChipLaneFrame)->Unit(benchmark::kMicrosecond);

static void BM_ChipLanePostAndFrame(benchmark::State& state) {
    StatusChipCenter center;
    StatusChipLane lane(center);
    lane.resize(600, 40);
    QImage image = frameFor(lane);
    int n = 0;
    for (auto _ : state) {
        StatusChip chip = benchChip("language", StatusChip::Weight::suggestion, StatusChip::Lane::exclusive, 40);
        chip.text = (n++ % 2) ? "French detected" : "French added";
        center.post(std::move(chip));
        renderFrame(lane, image);
    }
}
BENCHMARK(BM_ChipLanePostAndFrame)->Unit(benchmark::kMicrosecond);

namespace {

struct ToastWindow {
    ToastWindow() {
        setMotionReducedForTesting(true);
        window.resize(1100, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QWidget(&window);
        layout->addWidget(content);
        host = new AppToastHost(center, content);
        window.show();
    }
    ~ToastWindow() { setMotionReducedForTesting(std::nullopt); }

    AppToast toast(int n) {
        AppToast t;
        t.id = "toast-" + std::to_string(n);
        t.text = "Nice work! 15 min of focused practice today. Research shows short daily sessions build skill fastest.";
        t.tone = TWStatusTone::success;
        t.isDismissible = true;
        return t;
    }

    AppToastCenter center{BootClock::system(), MainThreadExecutor::current()};
    QWidget window;
    QWidget* content = nullptr;
    AppToastHost* host = nullptr;
};

}  // namespace

static void BM_ToastHostFrame(benchmark::State& state) {
    ToastWindow fixture;
    for (int i = 0; i < 3; ++i) fixture.center.show(fixture.toast(i));
    QImage image = frameFor(*fixture.host);
    for (auto _ : state) renderFrame(*fixture.host, image);
}
BENCHMARK(BM_ToastHostFrame)->Unit(benchmark::kMicrosecond);

static void BM_ToastArrivalFrame(benchmark::State& state) {
    ToastWindow fixture;
    int n = 0;
    for (; n < 3; ++n) fixture.center.show(fixture.toast(n));
    QImage image = frameFor(*fixture.host);
    for (auto _ : state) {
        fixture.center.show(fixture.toast(n++));  // evicts the earliest
        renderFrame(*fixture.host, image);
    }
}
BENCHMARK(BM_ToastArrivalFrame)->Unit(benchmark::kMicrosecond);
