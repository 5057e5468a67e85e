// Frames of the Words tab at the window's size (768 x 452 pt, scale 2) with 15
// problem words. A frame is what the GUI thread does between two screen
// updates: the interaction itself, the events it leaves behind (timers,
// layouts, posted results) and a paint of the whole tab, so it is an upper
// bound of the real frame, which repaints only what changed. Each scenario
// reports its mean frame (the benchmark's time), `longest_frame_ms`, the index
// of that frame and `frames_over_16ms` (the budget of a 60 Hz frame is 16 ms),
// and the GUI thread's CPU time per frame, mean and longest.
//
// Scenarios: switching to the tab (it is built on each switch), the replay
// playing in the expanded row, hovering the trend arrows and the drill button,
// moving the keyboard selection, expanding rows one after the other, scrolling
// the list, and the list refreshing after the user typed elsewhere.
// `WordsTabFirstSwitchInWindow` makes the first switch as the program does,
// in a window of its own, with the event loop running.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>


#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabSwitchTiming.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "support/GuiThreadTimeline.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TrendWithAttribution.hpp"
#include "ui/words/WordsTab.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "words/ProblemWordsStore.hpp"

namespace {

using namespace tarnwick;
using bench::GuiThreadTimeline;
using bench::runEventLoop;
using bench::threadCount;
using bench::TimelineWindow;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<problem_word_queries::ProblemWord> fifteenWords(std::int64_t now) {
    const char* pairs[][2] = {{"their", "thier"},     {"because", "becuase"}, {"receive", "recieve"},
                              {"dont", "dnot"},       {"which", "whihc"},     {"friend", "freind"},
                              {"people", "poeple"},   {"house", "hosue"},     {"the", "teh"},
                              {"would", "woudl"},     {"about", "abotu"},     {"little", "litle"},
                              {"morning", "mornign"}, {"window", "widnow"},   {"thought", "thougth"}};
    std::vector<problem_word_queries::ProblemWord> words;
    int i = 0;
    for (const auto& pair : pairs) {
        words.push_back({pair[0], pair[1], 0.6 - i * 0.03, 1200 - i * 70, now - i * 3'600'000, 0, 0});
        ++i;
    }
    return words;
}

// A long replay, so that it plays for the whole run.
std::optional<std::vector<KeystrokeReplayStep>> longReplay(const std::string&) {
    std::vector<KeystrokeReplayStep> steps;
    std::uint64_t ts = 0;
    for (int round = 0; round < 200; ++round) {
        for (const char* key : {"t", "h", "i", "e", "", "", "e", "i", "r"}) {
            steps.push_back({key, ts, *key == 0, false});
            ts += 40;
        }
    }
    return steps;
}

// The store over fixed loaders; the tab is built on demand, as on a tab switch.
struct WordsTabBench {
    std::int64_t lastSeenBase = nowMs();
    std::shared_ptr<ProblemWordsStore> store;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    std::unique_ptr<WordsTab> tab;
    QImage image{QSize(768, 452) * 2, QImage::Format_ARGB32_Premultiplied};
    std::vector<double> frames;    // milliseconds, wall clock
    std::vector<double> frameCpu;  // milliseconds of the GUI thread's CPU

    // `inlineLoads`: the store's loaders run at once on the GUI thread, so a
    // frame never waits for another thread; else on the program's task pool.
    explicit WordsTabBench(bool inlineLoads = true) {
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);  // the screen stands before the switch: its memory is not a cost of the frame
        ProblemWordsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        if (inlineLoads) deps.runInBackground = [](std::function<void()> job) { job(); };
        deps.activeWordsLoader = [this](DatabaseManager*, const std::string&) { return fifteenWords(lastSeenBase); };
        deps.attributionsLoader = [](DatabaseManager*, const std::string&) {
            DrillAttribution attribution;
            attribution.pattern = "ei";
            attribution.improvementPct = 0.12;
            return std::vector{attribution};
        };
        deps.trendSignalsLoader = [](DatabaseManager*, const std::vector<std::string>&, const std::string&) {
            return ProblemWordsStore::TrendSignals{{"dont", {0.30, 0.40}}, {"which", {0.50, 0.40}}};
        };
        store = ProblemWordsStore::create(std::move(deps));
        store->start();
        settle();
    }

    ~WordsTabBench() {
        tab.reset();
        store->stop();
        settle();
    }

    // Builds and shows the tab; it never reaches the screen, so the only paint is the frame's.
    void buildTab() {
        makeTab();
        tab->show();
    }

    // The tab built at the window's size, not shown yet.
    void makeTab() {
        tab.reset(newTab());
        provideShortcutHintState(tab.get(), *hints);
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->resize(768, 452);
    }

    // A tab over the store, as the window's tab factory makes it.
    WordsTab* newTab() const {
        WordsTab::Dependencies view;
        view.store = store;
        view.currentLayoutID = [] { return std::string("us"); };
        view.lastDrilledTimestamps = [](const std::vector<std::string>&, const std::string&) {
            return std::map<std::string, std::int64_t>{};
        };
        view.replayLoader = longReplay;
        return new WordsTab(std::move(view));
    }

    void settle() {
        for (int i = 0; i < 50; ++i) QApplication::processEvents();
    }

    // Lets the expanded row's replay load (off the GUI thread) and start.
    void waitForReplay() {
        for (int i = 0; i < 200; ++i) {
            settle();
            const auto rows = tab->rows();
            if (std::any_of(rows.begin(), rows.end(), [](WordsTabRow* row) {
                    return row->replayView() && row->replayView()->findChild<QWidget*>("keystrokeReplayStrip");
                })) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // One frame: `work`, the events it left, a paint of the whole tab.
    void frame(benchmark::State& state, const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        work();
        QApplication::processEvents();
        image.fill(Qt::black);
        tab->render(&image);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(image.constBits());
        frames.push_back(elapsed.count() * 1000);
        frameCpu.push_back(threadCpuMs() - cpuStart);
        state.SetIterationTime(elapsed.count());
    }

    static double threadCpuMs() { return bench::threadCpuMs(); }

    void report(benchmark::State& state) const {
        const auto longest = std::max_element(frames.begin(), frames.end());
        if (longest == frames.end()) return;
        state.counters["longest_frame_ms"] = *longest;
        state.counters["longest_frame_cpu_ms"] = *std::max_element(frameCpu.begin(), frameCpu.end());
        state.counters["mean_frame_cpu_ms"] =
            std::accumulate(frameCpu.begin(), frameCpu.end(), 0.0) / static_cast<double>(frameCpu.size());
        state.counters["longest_frame_index"] = static_cast<double>(longest - frames.begin());
        state.counters["frames_over_16ms"] =
            static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; }));
    }
};

// The first switch in a process, alone (run each with its own
// --benchmark_filter): argument 0 switches to the tab cold, argument 1 after
// text in the tab's fonts was painted once, as the window shell and the
// overview do before any switch, and the desktop's reduced-motion setting was
// read, as the program does before its window shows; so the difference is
// Qt's one-time start of its font database and glyph caches. Argument 2
// switches after that and the program's idle warm-up (`idleWarmUpSteps`), and
// reports the warm-up's longest step and its total.
void WordsTabFirstSwitch(benchmark::State& state) {
    WordsTabBench bench;
    if (state.range(0) >= 1) {
        QLabel text(QStringLiteral("Overview 0123456789 \u2191\u2193\u00d7%"));
        text.resize(400, 40);
        for (const QFont& font : {tokens::system13Regular(), tokens::system11Regular(), tokens::system10Medium(),
                                  tokens::mono11Bold(), tokens::mono11Medium()}) {
            text.setFont(font);
            text.render(&bench.image);
        }
        motionReduced();
    }
    if (state.range(0) == 2) {
        // What the program warms in its idle time after its window first paints.
        double longest = 0, total = 0;
        // The frame paints at both ratios (the hidden window's backing store and the image).
        for (const qreal ratio : {1.0, 2.0}) {
            for (const auto& step : idleWarmUpSteps()) {
                const auto start = std::chrono::steady_clock::now();
                step(ratio);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                longest = std::max(longest, ms);
                total += ms;
            }
        }
        state.counters["warm_up_longest_step_ms"] = longest;
        state.counters["warm_up_total_ms"] = total;
    }
    // The frame's phases, each its own counter: building the widgets, showing
    // them (polish, show events), the events left behind (layouts, posted
    // results) and the paint.
    double built = 0, shown = 0, settled = 0, painted = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto lap = [last = start](double& phase) mutable {
            const auto now = std::chrono::steady_clock::now();
            phase = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
        };
        bench.frame(state, [&] {
            bench.makeTab();
            lap(built);
            bench.tab->show();
            lap(shown);
            QApplication::processEvents();
            lap(settled);
        });
        lap(painted);
    }
    state.counters["build_ms"] = built;
    state.counters["show_ms"] = shown;
    state.counters["events_ms"] = settled;
    state.counters["paint_ms"] = painted;
    bench.report(state);
}

// The first switch as the program makes it, in a window of the platform's own
// (on a display: QT_QPA_PLATFORM=xcb, and QT_SCALE_FACTOR=2 for a HiDPI
// screen; on the offscreen platform the window's backing store is an image).
// The content view shows its first tab, starts the idle warm-up after that
// tab's first frame, and the argument's seconds later switches to the Words
// tab, whose store loaded at start-up and loads on the task pool: 2, or 35, a
// pause after which what Qt keeps for half a minute (its paint threads, the
// pixmap cache's pictures) has gone unless the program keeps it. The event
// loop runs throughout. Reports the switch's first frame, from the switch to
// the end of the window's first update (wall and the GUI thread's CPU; and the
// program's own "tab_switch.first_frame_ms"), and the threads started
// meanwhile; over the second after it, the longest stretch of work (see
// GuiThreadTimeline) and how many took over 16 ms; and the warm-up's longest
// turn. One iteration: run it in several processes for a spread.
void WordsTabFirstSwitchInWindow(benchmark::State& state) {
    if (!GuiThreadTimeline::available()) {
        state.SkipWithError("the event loop is not GLib's");
        return;
    }
    WordsTabBench bench(false);
    GuiThreadTimeline timeline;
    TimelineWindow window(timeline);
    window.setWindowTitle(QStringLiteral("Words tab first switch"));
    provideShortcutHintState(&window, *bench.hints);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    TabViewContext context;
    context.selectedTab.get = [] { return SidebarTab::overview; };
    auto* content = new MainContentView(
        context,
        [&bench](SidebarTab tab, const TabViewContext&) -> QWidget* {
            return tab == SidebarTab::words ? bench.newTab() : nullptr;
        },
        &window);
    column->addWidget(content);
    window.resize(768, 452);
    motionReduced();  // read before the window shows, as the program does

    const auto shown = timeline.add(GuiThreadTimeline::Kind::mark);
    window.show();
    // The first tab's frame, the warm-up from half a second after it, the pause.
    runEventLoop(static_cast<int>(state.range(0)) * 1000);
    std::size_t switched = 0;
    int threadsAtSwitch = 0;
    std::optional<int> threadsAtFirstUpdate;
    for (auto _ : state) {
        window.onUpdate = [&] {
            if (!threadsAtFirstUpdate && switched > 0) threadsAtFirstUpdate = threadCount();
        };
        QTimer::singleShot(0, &window, [&] {
            threadsAtSwitch = threadCount();
            switched = timeline.add(GuiThreadTimeline::Kind::mark);
            recordTabSwitchClick("words");
            content->showTab(SidebarTab::words);
        });
        runEventLoop(1000);
    }
    const auto& points = timeline.points();
    const auto firstUpdate = std::find_if(points.begin() + static_cast<std::ptrdiff_t>(switched), points.end(),
                                          [](const auto& point) { return point.kind == GuiThreadTimeline::Kind::update; });
    if (firstUpdate == points.end()) {
        state.SkipWithError("the window did not update after the switch");
        return;
    }
    state.counters["first_frame_ms"] = firstUpdate->ms - points[switched].ms;
    state.counters["first_frame_cpu_ms"] = firstUpdate->cpuMs - points[switched].cpuMs;
    // Threads Qt's paint started for the frame, which the GUI thread waited for.
    state.counters["first_frame_threads_started"] = threadsAtFirstUpdate.value_or(threadsAtSwitch) - threadsAtSwitch;
    state.SetIterationTime((firstUpdate->ms - points[switched].ms) / 1000);
    const auto samples = PerformanceTelemetry::snapshot().samples;
    const auto sample = samples.find(PerformanceTelemetry::makeMetricKey("tab_switch.first_frame_ms", {{"tab", "words"}}));
    if (sample != samples.end() && !sample->second.empty()) state.counters["program_first_frame_ms"] = sample->second.back();

    const auto longest = &GuiThreadTimeline::longest;
    const auto afterSwitch = timeline.work(switched, points.size());
    const auto frame = longest(afterSwitch);
    state.counters["longest_frame_ms"] = frame.wallMs;
    state.counters["longest_frame_cpu_ms"] = frame.cpuMs;
    state.counters["frames_over_16ms"] = static_cast<double>(
        std::count_if(afterSwitch.begin(), afterSwitch.end(), [](const auto& work) { return work.wallMs > 16; }));
    state.counters["window_updates"] = static_cast<double>(
        std::count_if(points.begin() + static_cast<std::ptrdiff_t>(switched), points.end(),
                      [](const auto& point) { return point.kind == GuiThreadTimeline::Kind::update; }));
    // The warm-up's steps, one a turn: from 400 ms after the window showed up to the switch.
    const auto warmStart = std::find_if(points.begin() + static_cast<std::ptrdiff_t>(shown), points.end(),
                                        [&](const auto& point) { return point.ms >= points[shown].ms + 400; });
    const auto warmUp = longest(timeline.work(static_cast<std::size_t>(warmStart - points.begin()), switched, true));
    state.counters["warm_up_longest_turn_ms"] = warmUp.wallMs;
    state.counters["warm_up_longest_turn_cpu_ms"] = warmUp.cpuMs;
    state.counters["pixel_ratio"] = window.devicePixelRatioF();
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

// A switch after the first: the process has drawn the tab once (see
// WordsTabFirstSwitch for the first).
void WordsTabSwitchTo(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    bench.tab->render(&bench.image);
    bench.tab.reset();
    for (auto _ : state) {
        bench.frame(state, [&] { bench.buildTab(); });
        bench.settle();
        bench.tab.reset();
    }
    bench.report(state);
}

void WordsTabReplayPlaying(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    bench.tab->toggleExpanded("their");
    bench.waitForReplay();
    for (auto _ : state) bench.frame(state, [] {});
    bench.report(state);
}

void WordsTabHover(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    std::vector<QWidget*> targets;
    for (auto* arrow : bench.tab->findChildren<TrendWithAttribution*>()) targets.push_back(arrow);
    targets.push_back(bench.tab->drillButton());
    std::size_t next = 0;
    QWidget* hovered = nullptr;
    for (auto _ : state) {
        bench.frame(state, [&] {
            if (hovered) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(hovered, &leave);
            }
            hovered = targets[next++ % targets.size()];
            const QPointF centre = QRectF(hovered->rect()).center();
            QEnterEvent enter(centre, centre, hovered->mapToGlobal(centre));
            QApplication::sendEvent(hovered, &enter);
        });
    }
    bench.report(state);
}

void WordsTabKeyboardSelection(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    int step = 0;
    for (auto _ : state) {
        // Down through the 15 rows, then back up.
        bench.frame(state, [&] { (step++ / 14) % 2 == 0 ? bench.tab->selectNext() : bench.tab->selectPrevious(); });
    }
    bench.report(state);
}

void WordsTabExpandRows(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    const auto words = bench.store->words();
    int frameIndex = 0;
    for (auto _ : state) {
        // Every tenth frame opens the next row (closing the open one); the
        // frames between play its replay.
        bench.frame(state, [&] {
            if (frameIndex % 10 == 0) bench.tab->toggleExpanded(words[(frameIndex / 10) % words.size()].finalWord);
            ++frameIndex;
        });
    }
    bench.report(state);
}

void WordsTabScroll(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    bench.tab->toggleExpanded("their");
    bench.waitForReplay();
    auto* bar = bench.tab->findChild<QScrollArea*>()->verticalScrollBar();
    int direction = 1;
    for (auto _ : state) {
        // A wheel notch at a time down to the end of the list and back up.
        bench.frame(state, [&] {
            if (bar->value() >= bar->maximum()) direction = -1;
            if (bar->value() <= bar->minimum()) direction = 1;
            bar->setValue(bar->value() + direction * 20);
        });
    }
    state.counters["scroll_range_px"] = bar->maximum();
    bench.report(state);
}

void WordsTabRefreshAfterTyping(benchmark::State& state) {
    WordsTabBench bench;
    bench.buildTab();
    bench.settle();
    bench.tab->toggleExpanded("their");
    bench.waitForReplay();
    int frameIndex = 0;
    for (auto _ : state) {
        // Every tenth frame the store publishes the list again, each word seen a
        // little later, while the expanded row's replay plays.
        bench.frame(state, [&] {
            if (frameIndex++ % 10 == 0) {
                bench.lastSeenBase += 1000;
                bench.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
            }
        });
    }
    bench.report(state);
}

BENCHMARK(WordsTabFirstSwitch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(WordsTabFirstSwitchInWindow)->Arg(2)->Arg(35)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(WordsTabSwitchTo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(WordsTabReplayPlaying)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(WordsTabHover)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(WordsTabKeyboardSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(WordsTabExpandRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(WordsTabScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(WordsTabRefreshAfterTyping)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

}  // namespace
