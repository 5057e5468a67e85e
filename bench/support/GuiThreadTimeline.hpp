// The GUI thread's timeline while the event loop runs, for the benchmarks
// that open a window of their own: each turn of the loop (a poll for events,
// seen in GLib's poll, Qt's event loop on Linux), where each wait for events
// starts and ends, and where each window update (paint and flush) ends. A
// poll that returns within 0.2 ms is no wait: the work goes on at once.
#pragma once

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::bench {

// The calling thread's own CPU time: a long frame with a short CPU time was
// waiting for a core on a busy machine, not working.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

class GuiThreadTimeline {
public:
    enum class Kind { mark, turn, waitStart, waitEnd, update };
    struct Point {
        Kind kind;
        double ms;
        double cpuMs;  // the GUI thread's CPU clock
    };
    // A stretch of the GUI thread's work that nothing on screen interrupts:
    // from the end of a wait or an update to the next wait or update.
    struct Work {
        double wallMs;
        double cpuMs;
    };

    GuiThreadTimeline() {
        instance_ = this;
        original_ = g_main_context_get_poll_func(g_main_context_default());
        g_main_context_set_poll_func(g_main_context_default(), &GuiThreadTimeline::poll);
        clock_.start();
    }
    ~GuiThreadTimeline() {
        g_main_context_set_poll_func(g_main_context_default(), original_);
        instance_ = nullptr;
    }
    GuiThreadTimeline(const GuiThreadTimeline&) = delete;
    GuiThreadTimeline& operator=(const GuiThreadTimeline&) = delete;

    static bool available() {
        const auto* dispatcher = QAbstractEventDispatcher::instance();
        return dispatcher && QByteArray(dispatcher->metaObject()->className()).contains("Glib");
    }

    // Adds a point now; returns its index.
    std::size_t add(Kind kind) {
        points_.push_back({kind, clock_.nsecsElapsed() / 1e6, threadCpuMs()});
        return points_.size() - 1;
    }
    const std::vector<Point>& points() const { return points_; }

    // The first window update at or after point `from`, if any.
    std::optional<std::size_t> nextUpdate(std::size_t from) const {
        for (std::size_t i = from; i < points_.size(); ++i) {
            if (points_[i].kind == Kind::update) return i;
        }
        return std::nullopt;
    }

    // The work from point `from` up to point `to` (exclusive), cut at waits
    // and updates, and with `byTurn` at each turn of the loop too: a turn is
    // the longest that input waits, a stretch without a wait or an update the
    // longest the screen waits.
    std::vector<Work> work(std::size_t from, std::size_t to, bool byTurn = false) const {
        std::vector<Work> result;
        std::optional<Point> start;
        for (std::size_t i = from; i < std::min(to, points_.size()); ++i) {
            const Point& point = points_[i];
            const bool cuts = point.kind == Kind::waitStart || point.kind == Kind::update ||
                              (byTurn && point.kind == Kind::turn);
            if (start && cuts) result.push_back({point.ms - start->ms, point.cpuMs - start->cpuMs});
            if (point.kind == Kind::waitStart) start.reset();
            else if (cuts || point.kind == Kind::waitEnd || !start) start = point;
        }
        return result;
    }

    // The longest of `work` by wall time; zero when there is none.
    static Work longest(const std::vector<Work>& work) {
        return work.empty() ? Work{0, 0}
                            : *std::max_element(work.begin(), work.end(),
                                                [](const Work& a, const Work& b) { return a.wallMs < b.wallMs; });
    }

private:
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        auto* self = instance_;
        const Point start{Kind::waitStart, self->clock_.nsecsElapsed() / 1e6, threadCpuMs()};
        const gint result = self->original_(fds, count, timeout);
        if (timeout != 0 && self->clock_.nsecsElapsed() / 1e6 - start.ms >= 0.2) {
            self->points_.push_back(start);
            self->add(Kind::waitEnd);
        } else {
            self->points_.push_back({Kind::turn, start.ms, start.cpuMs});
        }
        return result;
    }

    static inline GuiThreadTimeline* instance_ = nullptr;
    GPollFunc original_ = nullptr;
    QElapsedTimer clock_;
    std::vector<Point> points_;
};

// A top-level window that adds a point to a timeline at the end of each of
// its updates: the paints of its update requests once it is mapped, and of
// the exposes that paint it when it shows.
class TimelineWindow final : public QWidget {
public:
    explicit TimelineWindow(GuiThreadTimeline& timeline) : timeline_(timeline) {}
    std::function<void()> onUpdate;  // after the point is added

protected:
    bool event(QEvent* event) override {
        // Until the first expose maps the window an update request paints nothing.
        const bool isUpdate = event->type() == QEvent::UpdateRequest && testAttribute(Qt::WA_Mapped);
        // The platform window exists now and is exposed after this event.
        if (event->type() == QEvent::Show && windowHandle()) windowHandle()->installEventFilter(this);
        const bool handled = QWidget::event(event);
        if (isUpdate) updated();
        return handled;
    }

    // An expose is painted by the platform window's own handler: it runs
    // here, and the point follows it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != windowHandle() || event->type() != QEvent::Expose || inExpose_) return false;
        inExpose_ = true;
        static_cast<QObject*>(watched)->event(event);
        inExpose_ = false;
        if (windowHandle()->isExposed()) updated();
        return true;
    }

private:
    void updated() {
        timeline_.add(GuiThreadTimeline::Kind::update);
        if (onUpdate) onUpdate();
    }

    GuiThreadTimeline& timeline_;
    bool inExpose_ = false;
};

// The process's threads now.
inline int threadCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Runs the event loop for `ms`.
inline void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tarnwick::bench
