// The Overview tab with the figures of a year of typing (a 365-point
// correction spark line, five applications): painting the grid and share
// mode, applying a new snapshot to the cards (what every refresh costs the
// GUI thread), a snapshot published into the shown tab up to its painted
// frame, the frames of the cards' count-up as the tab appears, and
// rendering the 2400 x 1350 share picture, and the hover panels of the apps
// card and the word accuracy. A frame has 16 ms. And launch to the first
// painted dashboard on the bulk fixture of one year.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "BulkFixtureDatabase.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowShellLayout.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "support/GuiThreadTimeline.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindowToolbar.hpp"
#include "ui/overview/OverviewShareView.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "view_components/ShortcutHintState.hpp"

namespace tarnwick {
namespace {

OverviewData yearData(double words) {
    OverviewData d;
    d.accuracy = 96.4;
    d.wordAccuracy = 92.1;
    d.wordAccuracyAvg = "91.0%";
    d.accuracyComparison = TrendComparison{1.2, true, "vs last month", std::nullopt, std::nullopt, std::nullopt};
    d.flowWpm = 78;
    d.wpm = 64;
    d.hasWpmData = true;
    d.wpmBest = "92";
    d.peakWpm = 131;
    d.burstCount = 5400;
    d.words = words;
    d.wordsAvg = "1.2k";
    d.wordsBest = "6.1k";
    d.correctionRate = 5.2;
    for (int i = 0; i < 365; ++i) d.correctionSparkData.push_back(5 + 2 * std::sin(i * 0.2));
    d.hasKeystrokeData = true;
    d.timeLostMs = 9'400'000;
    d.timeLostPct = 6.1;
    d.cleanTypingMs = 144'000'000;
    d.correctedWordCount = 18'000;
    d.hasTimeLostData = true;
    for (int i = 0; i < 5; ++i) {
        d.appsCard.topApps.push_back({"app" + std::to_string(i), "Application " + std::to_string(i), 60.0 + i, 95,
                                      40'000 - i * 5000, i - 2.0});
    }
    d.appsCard.avgWpm = 61;
    d.appsCard.totalAppCount = 12;
    return d;
}

// Every loader of the store answers with the same figures, the database is
// never opened, sleeps never end and settings live in `settings`.
void withFixedFigures(OverviewStore::Dependencies& deps, std::function<std::optional<OverviewSnapshot>()> figures,
                      std::map<std::string, std::string>& settings) {
    DatabaseManager::Dependencies database;
    database.secretStore = std::make_shared<InMemorySecretStore>();
    database.databasePath = "/nonexistent/overview-tab.sqlite";
    deps.db = DatabaseManager::create(std::move(database));
    const auto all = [figures] { return figures().value_or(OverviewSnapshot::placeholder()); };
    deps.sleep = [](std::uint64_t, std::stop_token, std::function<void()>) {};
    deps.snapshotLoader = [all](DatabaseManager&, std::int64_t) { return all(); };
    deps.lightweightSnapshotLoader = [all](DatabaseManager&, std::int64_t) { return all(); };
    deps.rangeLoader = [all](DatabaseManager&, const std::set<OverviewTimeRange>& ranges, std::int64_t) {
        auto byRange = all().byRange;
        std::erase_if(byRange, [&](const auto& entry) { return !ranges.contains(entry.first); });
        return byRange;
    };
    deps.projectionRefreshLoader = [all](const std::string&, bool, std::int64_t) {
        OverviewProjectionRefreshResult result;
        result.mode = OverviewProjectionRefreshResult::Mode::incremental;
        result.snapshot = all();
        return result;
    };
    deps.peek = [](DatabaseManager&, const std::string&, const std::optional<std::string>&) {
        return std::vector<PlannedStep>{};
    };
    // The store may read and write them on its background threads.
    auto lock = std::make_shared<std::mutex>();
    deps.readSetting = [&settings, lock](const std::string& key) -> std::optional<std::string> {
        std::lock_guard guard(*lock);
        const auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional(it->second);
    };
    deps.writeSetting = [&settings, lock](const std::string& key, const std::string& value) {
        std::lock_guard guard(*lock);
        settings[key] = value;
    };
    deps.removeSetting = [&settings, lock](const std::string& key) {
        std::lock_guard guard(*lock);
        settings.erase(key);
    };
    deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
}

// The calling thread's processor time so far.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct Fixture {
    ManualMainThreadExecutor main;
    std::map<std::string, std::string> settings;
    // Today's words in the figures the loaders answer with (the other ranges
    // keep theirs), and the store's clock.
    double todayWords = 1'200;
    std::size_t todaySparkPoints = 365;
    OverviewStore::Clock::time_point now = OverviewStore::Clock::now();
    // While set, background work waits in `jobs` instead of running inline.
    bool deferBackground = false;
    std::vector<std::function<void()>> jobs;
    // When set, the loaders answer no sooner (they wait on the thread that asks).
    std::optional<std::chrono::steady_clock::time_point> figuresAt;
    std::shared_ptr<OverviewStore> store;
    OverviewTab::Dependencies view;  // what `newTab` builds on
    std::unique_ptr<OverviewTab> tab;

    // `animated`: motion as on a desktop that allows it, and the tab left
    // unshown, so that its entrance is still to come. With `mainThread` the
    // store posts its results there and loads on the program's task pool, as
    // in the program, and no tab is built: `newTab` makes one.
    explicit Fixture(bool animated = false, MainThreadExecutor* mainThread = nullptr) {
        setMotionReducedForTesting(!animated);
        OverviewStore::Dependencies deps;
        deps.mainThread = mainThread ? mainThread : &main;
        deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
        if (!mainThread) {
            deps.runInBackground = [this](TaskPriority, std::function<void()> job) {
                if (deferBackground) jobs.push_back(std::move(job));
                else job();
            };
        }
        deps.now = [this] { return now; };
        deps.projectionSnapshotLoader = [this](const std::string&) {
            if (figuresAt) std::this_thread::sleep_until(*figuresAt);
            OverviewSnapshot snapshot;
            for (const auto range : kAllOverviewTimeRanges) snapshot.byRange[range] = yearData(250'000);
            snapshot.updatedAtMs = 1;
            return std::optional(snapshot);
        };
        withFixedFigures(deps, [this] {
            if (figuresAt) std::this_thread::sleep_until(*figuresAt);
            OverviewSnapshot snapshot;
            for (const auto range : kAllOverviewTimeRanges) snapshot.byRange[range] = yearData(250'000);
            auto& today = snapshot.byRange[OverviewTimeRange::today] = yearData(todayWords);
            today.correctionSparkData.resize(std::min(today.correctionSparkData.size(), todaySparkPoints));
            snapshot.updatedAtMs = 1;
            return std::optional(snapshot);
        }, settings);
        store = OverviewStore::create(std::move(deps));
        view.store = store;
        view.typingLanguageNames = [] { return std::vector<std::string>{"English", "German"}; };
        view.languageRows = [](OverviewTimeRange, LanguageAccuracyRow::Completion done) {
            done({{"en", "English", 180'000, 93.2}, {"de", "German", 60'000, 89.4}, {"unknown", "Unknown", 9'000, {}}});
        };
        // Every hero gets a full 31-day window of its series at once.
        view.loadHeroBonus = [](ShareableCard card, HeroBonusLoader::Apply apply) {
            HeroBonusData data;
            for (int day = 1; day <= 31; ++day) {
                char key[16];
                std::snprintf(key, sizeof key, "2026-01-%02d", day);
                data.dailyWpm.push_back({key, 60 + 10 * std::sin(day)});
                data.dailyAccuracy.push_back({key, 92 + 3 * std::cos(day)});
            }
            for (int i = 0; i < 5000; ++i) data.burstSpeeds.push_back(40 + i * 0.01);
            apply(heroBonusSeries(card), std::move(data));
        };
        if (mainThread) return;
        tab.reset(newTab());
        tab->resize(1100, 640);
        if (animated) return;
        tab->show();
        main.drain();
        QApplication::processEvents();
    }
    ~Fixture() { setMotionReducedForTesting(std::nullopt); }

    OverviewTab* newTab() const { return new OverviewTab(view); }
};

void paintGrid(benchmark::State& state) {
    Fixture f;
    QImage image(f.tab->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        f.tab->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(paintGrid)->Unit(benchmark::kMillisecond);

// A published snapshot rebuilds the cards' bodies; the next paint draws them.
void applySnapshot(benchmark::State& state) {
    Fixture f;
    double words = 10;
    for (auto _ : state) {
        f.tab->wordsTypedCard()->setInputs({yearData(words += 1), OverviewTimeRange::today, true});
        for (auto* card : std::initializer_list<OverviewCard*>{f.tab->wordAccuracyCard(), f.tab->peakWpmCard(),
                                                                f.tab->correctionRateCard(), f.tab->topAppsCard()}) {
            card->setInputs({yearData(words), OverviewTimeRange::today, true});
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}
BENCHMARK(applySnapshot)->Unit(benchmark::kMillisecond);

// Words typed elsewhere reach the shown tab: a change of the database asks
// for Today, the store loads it off the GUI thread and publishes it, the
// cards take the new figures and the window paints them. Iteration time is
// the GUI thread's share alone (the load is left out), from the publish to
// the painted frame; it has to stay far below a 16 ms frame. The tab is a
// shown window, so the turn of its event loop paints what changed into its
// backing store as the program's window does. The argument is the number of
// days in the correction spark line: 3 as Today has it, 365 as a range over
// a year of typing has it when its refresh lands. `longest_cpu_ms` is the
// GUI thread's own processor time in the longest of them.
void publishToPaintedFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture f;
    f.todaySparkPoints = std::size_t(state.range(0));
    f.deferBackground = true;
    double cpuMs = 0;  // the GUI thread's processor time in `guiWork`
    const auto guiWork = [&cpuMs](auto&& work) {
        const auto t0 = Clock::now();
        const double cpu0 = threadCpuMs();
        work();
        cpuMs += threadCpuMs() - cpu0;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        f.todayWords += 7;
        // Past the spacing of database-change refreshes.
        f.now += std::chrono::seconds(1);
        double seconds = guiWork([&] { f.store->requestRefresh(OverviewStore::RefreshReason::dbChange); });
        for (int round = 0; round < 100; ++round) {
            seconds += guiWork([&] { f.main.drain(); });
            if (f.jobs.empty()) break;
            for (auto& job : std::exchange(f.jobs, {})) job();
        }
        seconds += guiWork([] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        });
        if (f.tab->wordsTypedCard()->inputs()->data.words != f.todayWords) {
            state.SkipWithError("the new figures did not reach the words card");
            break;
        }
        longest = std::max(longest, seconds * 1000);
        longestCpu = std::max(longestCpu, std::exchange(cpuMs, 0));
        state.SetIterationTime(seconds);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}
BENCHMARK(publishToPaintedFrame)->Arg(3)->Arg(365)->Unit(benchmark::kMillisecond)->UseManualTime();

// The tab appears in a shown window (as on switching to it) and its six cards
// count up from zero. A frame is the GUI thread's turn, timed apart from the
// wait for the next one: the first includes the tab's showing (its reveal,
// layout and first paint into the window), later ones the animations' tick
// and the repaint of the figures that count. Iteration time is the
// entrance's work; the counters give its frames and the longest ones, which
// have to stay under 16 ms. Besides, every frame the whole tab is painted
// into an image (`longest_whole_tab_paint_ms`): what a frame costs when all
// of it has to be painted again, as on an expose. The `_cpu_ms` counters are
// the GUI thread's own processor time in the same frames: on a shared
// machine whose processors are taken away at times, the time a frame's work
// needs apart from those waits. The first iteration is the first entrance of
// the process: with argument 0 it pays Qt's one-time work itself, with 1 the
// idle warm-up has done it, as in the program by the time of a switch.
void entranceFrames(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    if (state.range(0) == 1) {
        for (const auto& step : idleWarmUpSteps()) step(1);
    }
    double longestFirst = 0, longestCounting = 0, longestWhole = 0, frameTotal = 0;
    double longestFirstCpu = 0, longestCountingCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1100, 640);
        Fixture f(true);
        f.tab->setParent(&window);
        f.tab->hide();
        window.show();
        QApplication::processEvents();
        // The figures are there before the tab appears, as after a warm start.
        f.store->start();
        f.main.drain();
        // Touched before timing: first writes into fresh memory are this
        // benchmark's, not the program's.
        QImage image(f.tab->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        double work = 0;
        bool first = true;
        const auto frame = [&](double shown, double shownCpu) {
            const auto t0 = Clock::now();
            const double cpu0 = threadCpuMs();
            QApplication::processEvents();
            const double ms = shown + since(t0);
            const double cpuMs = shownCpu + threadCpuMs() - cpu0;
            double& longestCpu = first ? longestFirstCpu : longestCountingCpu;
            longestCpu = std::max(longestCpu, cpuMs);
            work += ms;
            frameTotal += ms;
            ++frames;
            double& longest = std::exchange(first, false) ? longestFirst : longestCounting;
            longest = std::max(longest, ms);
            const auto t1 = Clock::now();
            image.fill(Qt::transparent);
            f.tab->render(&image);
            longestWhole = std::max(longestWhole, since(t1));
        };
        // The figures on screen (a rebuilt card replaces its own).
        const auto counting = [&] {
            const auto figures = f.tab->findChildren<CountUpNumber*>();
            return std::any_of(figures.begin(), figures.end(), [&](const CountUpNumber* n) {
                return n->isVisibleTo(f.tab.get()) && n->value() != n->targetValue();
            });
        };
        const auto t0 = Clock::now();
        const double cpu0 = threadCpuMs();
        f.tab->show();
        f.main.drain();
        frame(since(t0), threadCpuMs() - cpu0);
        for (const auto until = Clock::now() + std::chrono::seconds(5); counting() && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            frame(0, 0);
        }
        if (counting()) state.SkipWithError("the count-up did not end within 5 s");
        state.SetIterationTime(work / 1000);
    }
    state.counters["frames_per_entrance"] = double(frames) / double(state.iterations());
    state.counters["longest_first_frame_ms"] = longestFirst;
    state.counters["longest_count_up_frame_ms"] = longestCounting;
    state.counters["mean_frame_ms"] = frames ? frameTotal / frames : 0;
    state.counters["longest_whole_tab_paint_ms"] = longestWhole;
    state.counters["longest_first_frame_cpu_ms"] = longestFirstCpu;
    state.counters["longest_count_up_frame_cpu_ms"] = longestCountingCpu;
}
BENCHMARK(entranceFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The first entrance as the program makes it, in a window of the platform's
// own (on a display: QT_QPA_PLATFORM=xcb, and QT_SCALE_FACTOR=2 for a HiDPI
// screen; on the offscreen platform its backing store is an image) of the
// program's size, with the toolbar over the content, the event loop running
// throughout and the store loading on the task pool. The window opens on the
// Overview, as the program does at launch, once painted ahead into a picture
// as the program's is (`paint_ahead_ms`, which the show waits for), and its
// content view starts the idle warm-up after the tab's first frame. The
// argument is when the figures
// arrive: 0, before the window shows (a launch that reads the start-up copy
// of the figures), so the cards count up in the window's first frame; 2 or
// 35 seconds after it (a first launch over a large history), so the tab
// shows its empty cards first and counts up when the figures come; at 35,
// after a pause past which what Qt keeps for half a minute has gone unless
// the program keeps it. Reports the entrance's first
// frame, from the show (0) or the figures' publish to the end of the
// window's first update after it (wall and the GUI thread's CPU), and the
// threads started meanwhile; over the entrance (the count-up's 0.4 s after
// that frame), the longest stretch of work (see GuiThreadTimeline), the
// first frame among them, and how many took over 16 ms. One iteration: run
// it in several processes for a spread.
void firstEntranceInWindow(benchmark::State& state) {
    using bench::GuiThreadTimeline;
    if (!GuiThreadTimeline::available()) {
        state.SkipWithError("the event loop is not GLib's");
        return;
    }
    const int figuresAfterSeconds = int(state.range(0));
    Fixture f(true, &MainThreadExecutor::current());
    f.todaySparkPoints = 3;  // Today's spark line, as the window opens on Today
    auto hints = ShortcutHintState::create();
    DashboardToolbarCoordinator toolbarCoordinator;
    f.view.toolbarCoordinator = &toolbarCoordinator;
    GuiThreadTimeline timeline;
    bench::TimelineWindow window(timeline);
    window.setWindowTitle(QStringLiteral("Overview first entrance"));
    provideShortcutHintState(&window, *hints);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new MainWindowToolbar;
    toolbar->setCoordinator(&toolbarCoordinator);
    toolbar->setSurface(MainWindowSurface::dashboard(SidebarTab::overview, false));
    column->addWidget(toolbar);
    auto* row = new QHBoxLayout;
    row->addSpacing(int(sidebar_metrics::railWidth));  // where the sidebar is
    TabViewContext context;
    context.selectedTab.get = [] { return SidebarTab::overview; };
    auto* content = new MainContentView(
        context,
        [&f](SidebarTab tab, const TabViewContext&) -> QWidget* {
            return tab == SidebarTab::overview ? f.newTab() : nullptr;
        },
        &window);
    row->addWidget(content);
    column->addLayout(row, 1);
    window.resize(int(shell_metrics::contentWidth), int(shell_metrics::contentHeight));

    // The figures' publish: the store's first change with a snapshot.
    std::optional<std::size_t> published;
    ScopedConnection publish = f.store->changed.connect([&] {
        if (!published && f.store->snapshot()) published = timeline.add(GuiThreadTimeline::Kind::mark);
    });
    if (figuresAfterSeconds == 0) {
        f.store->start();
        for (int i = 0; i < 500 && !f.store->snapshot(); ++i) bench::runEventLoop(2);
        if (!f.store->snapshot()) {
            state.SkipWithError("no figures before the window showed");
            return;
        }
    } else {
        f.figuresAt = std::chrono::steady_clock::now() + std::chrono::seconds(figuresAfterSeconds);
    }
    int threadsAtStart = 0;
    std::optional<int> threadsAtFirstUpdate;
    std::size_t start = 0;
    const auto countThreads = [&] {
        if (!threadsAtFirstUpdate) threadsAtFirstUpdate = bench::threadCount();
    };
    // As the program does before its window shows.
    const auto paintStart = std::chrono::steady_clock::now();
    paintAhead(&window);
    state.counters["paint_ahead_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - paintStart).count();
    for (auto _ : state) {
        const auto shown = timeline.add(GuiThreadTimeline::Kind::mark);
        threadsAtStart = bench::threadCount();
        if (figuresAfterSeconds == 0) {
            start = shown;
            window.onUpdate = countThreads;
            window.show();
            bench::runEventLoop(1000);
        } else {
            window.show();
            // The warm-up, the figures, and the second after them.
            for (int i = 0; i < (figuresAfterSeconds + 10) * 100 && !published; ++i) bench::runEventLoop(10);
            if (!published) {
                state.SkipWithError("the figures were not published");
                break;
            }
            start = *published;
            threadsAtStart = bench::threadCount();
            window.onUpdate = countThreads;
            bench::runEventLoop(1000);
        }
    }
    if (!published) return;
    const auto& points = timeline.points();
    const auto firstUpdate = timeline.nextUpdate(start);
    if (!firstUpdate) {
        state.SkipWithError("the window did not update after the entrance began");
        return;
    }
    const auto& first = points[*firstUpdate];
    state.counters["first_frame_ms"] = first.ms - points[start].ms;
    state.counters["first_frame_cpu_ms"] = first.cpuMs - points[start].cpuMs;
    state.counters["first_frame_threads_started"] = threadsAtFirstUpdate.value_or(threadsAtStart) - threadsAtStart;
    state.SetIterationTime((first.ms - points[start].ms) / 1000);
    // The entrance: the count-up's 0.4 s after the first frame, which ends
    // before the warm-up starts half a second after the tab's first paint.
    const auto pointAt = [&](std::size_t from, double ms) {
        return static_cast<std::size_t>(
            std::find_if(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
                         [&](const auto& point) { return point.ms >= ms; }) -
            points.begin());
    };
    const auto entranceEnd = pointAt(start, first.ms + 480);
    const auto entrance = timeline.work(start, entranceEnd);
    const auto frame = GuiThreadTimeline::longest(entrance);
    state.counters["longest_frame_ms"] = frame.wallMs;
    state.counters["longest_frame_cpu_ms"] = frame.cpuMs;
    state.counters["frames_over_16ms"] = static_cast<double>(
        std::count_if(entrance.begin(), entrance.end(), [](const auto& work) { return work.wallMs > 16; }));
    state.counters["window_updates"] = static_cast<double>(
        std::count_if(points.begin() + static_cast<std::ptrdiff_t>(start),
                      points.begin() + static_cast<std::ptrdiff_t>(entranceEnd),
                      [](const auto& point) { return point.kind == GuiThreadTimeline::Kind::update; }));
    state.counters["pixel_ratio"] = window.devicePixelRatioF();
    state.SetLabel(QGuiApplication::platformName().toStdString());
    window.hide();
    f.store->stop();
}
BENCHMARK(firstEntranceInWindow)->Arg(0)->Arg(2)->Arg(35)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The GUI thread's wall and processor time of `work`, in milliseconds.
template <typename Work>
std::pair<double, double> guiTurn(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = threadCpuMs();
    work();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
            threadCpuMs() - cpu0};
}

// The pointer comes to rest on a row of the apps card (each iteration the
// next of its three rows): the panel with that app's figures is built,
// placed under the row and painted in its own window. Iteration time is that
// frame, from the pointer's entry to the painted panel; the counters give the
// longest and its GUI-thread processor time.
void hoverAppRow(benchmark::State& state) {
    Fixture f;
    const auto rows = f.tab->topAppsCard()->rows();
    double longest = 0, longestCpu = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        QWidget* row = rows[next++ % rows.size()];
        const auto [ms, cpuMs] = guiTurn([&] {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(row, &enter);
            QApplication::processEvents();
            QApplication::processEvents();
        });
        if (!FloatingPanels::hoverPanel().isShown()) {
            state.SkipWithError("no panel under the row");
            break;
        }
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
        state.SetIterationTime(ms / 1000);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QApplication::processEvents();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}
BENCHMARK(hoverAppRow)->Unit(benchmark::kMillisecond)->UseManualTime();

// The pointer rests on the word accuracy figure with two typing languages:
// after 0.3 s (a coarse timer: up to 5 % late) the rows per language arrive
// (at once here) and the panel is built, placed and painted. Iteration time
// is that frame, from the end of the rest to the painted panel.
void hoverLanguagePanel(benchmark::State& state) {
    Fixture f;
    auto* card = f.tab->wordAccuracyCard();
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        card->accuracyHoverChanged(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(int(WordAccuracyCard::hoverDelayMs * 1.1) + 10));
        const auto [ms, cpuMs] = guiTurn([] {
            QApplication::processEvents();
            QApplication::processEvents();
        });
        if (!card->isLanguagePanelShown() || !FloatingPanels::hoverPanel().isShown()) {
            state.SkipWithError("no language panel");
            break;
        }
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
        state.SetIterationTime(ms / 1000);
        card->accuracyHoverChanged(false);
        QApplication::processEvents();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}
BENCHMARK(hoverLanguagePanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// One launch over the database file at `path`, from opening it as the
// program opens it to the first paint of the grid with the figures the store
// published first; returns its seconds, or nothing when no figures came. The
// tab starts the store as it appears; the store's loads run inline, one after
// the other (the program runs them side by side). `settings` keeps the start-up copy of the figures between runs;
// `warm` lets the launch read it.
std::optional<double> launchToFirstPaint(const std::filesystem::path& path, OverviewStore::Clock::time_point now,
                                         std::map<std::string, std::string>& settings, bool warm) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    bench::BulkFixtureDatabase db("overview-first-paint", path);
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    OverviewStore::Dependencies deps;
    deps.db = db.manager;
    deps.mainThread = &main;
    deps.featureFlagsProvider = [] {
        PerformanceFeatureFlagsSnapshot flags;
        flags.overviewIncrementalEnabled = true;  // the program's default
        return flags;
    };
    deps.currentLayoutID = [] { return std::string(bench::kOneYearFixturePrimarySource); };
    deps.now = [now] { return now; };
    deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
    deps.runInBackground = [&jobs](TaskPriority, std::function<void()> job) { jobs.push_back(std::move(job)); };
    deps.readSetting = [&settings, warm](const std::string& key) -> std::optional<std::string> {
        const auto it = settings.find(key);
        return warm && it != settings.end() ? std::optional(it->second) : std::nullopt;
    };
    deps.writeSetting = [&settings](const std::string& key, const std::string& value) { settings[key] = value; };
    auto store = OverviewStore::create(std::move(deps));
    OverviewTab::Dependencies view;
    view.store = store;
    view.typingLanguageNames = [] { return std::vector<std::string>{"English", "German"}; };
    view.languageRows = [](OverviewTimeRange, LanguageAccuracyRow::Completion done) { done({}); };
    view.now = [now] { return now; };
    OverviewTab tab(std::move(view));
    tab.resize(1100, 640);
    tab.show();
    // One load at a time, the main thread's queue drained after each: the
    // first figures are painted as soon as a load publishes them, without
    // waiting for the loads started beside it.
    for (int round = 0; round < 500 && (main.drain(), !store->snapshot()) && !jobs.empty(); ++round) {
        auto job = std::move(jobs.front());
        jobs.erase(jobs.begin());
        job();
    }
    main.drain();
    QApplication::processEvents();
    QImage image(tab.size(), QImage::Format_ARGB32_Premultiplied);
    tab.render(&image);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const bool published = store->snapshot().has_value();
    // What the launch left to do finishes before the database closes.
    for (int round = 0; round < 500 && !jobs.empty(); ++round) {
        for (auto& job : std::exchange(jobs, {})) job();
        main.drain();
    }
    return published ? std::optional(seconds) : std::nullopt;
}

// Launch to the first painted dashboard on the bulk fixture (its last day is
// today), without (0) and with (1) the start-up copy of an earlier run.
// The fixture is copied first: the store refreshes its projection.
void launchToFirstPaintedDashboard(benchmark::State& state) {
    const int days = int(state.range(0));
    const bool warm = state.range(1) != 0;
    const auto fixture = bench::ensureBulkFixture(bench::bulkFixturePath(days), days);
    const auto copy = std::filesystem::temp_directory_path() /
                      ("tarnwick-bench-first-paint-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::copy_file(fixture, copy, std::filesystem::copy_options::overwrite_existing);
    const std::int64_t nowMs = bench::kOneYearFixtureStartMs + (days - 1) * 86'400'000LL + 43'200'000LL;
    const auto now = OverviewStore::Clock::time_point(std::chrono::milliseconds(nowMs));
    std::map<std::string, std::string> settings;
    setMotionReducedForTesting(true);
    // An untimed first launch leaves the start-up copy and brings the copied
    // file's projection up to date.
    launchToFirstPaint(copy, now, settings, false);
    for (auto _ : state) {
        const auto seconds = launchToFirstPaint(copy, now, settings, warm);
        if (!seconds) {
            state.SkipWithError("no figures were published");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    setMotionReducedForTesting(std::nullopt);
    std::filesystem::remove(copy);
}
BENCHMARK(launchToFirstPaintedDashboard)
    ->Args({365, 0})
    ->Args({365, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void paintShareMode(benchmark::State& state) {
    Fixture f;
    f.tab->enterShareMode();
    QApplication::processEvents();
    QImage image(f.tab->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        f.tab->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(paintShareMode)->Unit(benchmark::kMillisecond);

// Share mode with each hero's bonus panel (charts of 31 days, gauge, book
// ladder, app list, analogy grid) drawn large.
void paintShareHero(benchmark::State& state) {
    const auto card = static_cast<ShareableCard>(state.range(0));
    Fixture f;
    f.tab->enterShareMode();
    auto* share = f.tab->shareView();
    if (!share->selectedCards().count(card)) {
        share->removeShareCard(ShareableCard::correctionRate);
        share->removeShareCard(ShareableCard::accuracy);
    }
    share->setHeroCard(card);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    state.SetLabel(std::string(rawValue(card)));
    QImage image(f.tab->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        f.tab->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(paintShareHero)
    ->Arg(int(ShareableCard::accuracy))
    ->Arg(int(ShareableCard::wpm))
    ->Arg(int(ShareableCard::peakWPM))
    ->Arg(int(ShareableCard::wordsTyped))
    ->Arg(int(ShareableCard::topApp))
    ->Arg(int(ShareableCard::timeLost))
    ->Unit(benchmark::kMillisecond);

void renderSharePicture(benchmark::State& state) {
    Fixture f;
    f.tab->enterShareMode();
    for (auto _ : state) {
        const QImage picture = f.tab->shareView()->renderShareImage();
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(renderSharePicture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
