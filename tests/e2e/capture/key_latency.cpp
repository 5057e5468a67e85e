// Measures the event tap: for every raw key event, the time from taking it off
// the X connection to the handler, and the capture thread's CPU time per event.
// Prints the figures once `count` key presses were seen (or typing stops).
//   key_latency <count>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/linux/X11KeyEventSource.hpp"
#include "shared/MonotonicClock.hpp"

using namespace tarnwick;

namespace {

double threadCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t wanted = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    std::vector<std::uint64_t> latencies;
    latencies.reserve(wanted * 2 + 16);
    std::atomic<std::size_t> presses{0};
    double cpuStart = 0, cpuEnd = 0;
    std::size_t eventsAtStart = 0;

    X11KeyEventSource source;
    const auto started = source.start([&](const RawInputEvent& event) {
        const std::uint64_t now = MonotonicClock::nowTicks();
        if (event.type != RawInputEvent::Type::keyDown && event.type != RawInputEvent::Type::keyUp) return;
        latencies.push_back(now - event.timestamp);
        if (latencies.size() == 1) {
            cpuStart = threadCpuMicroseconds();
            eventsAtStart = 1;
        }
        cpuEnd = threadCpuMicroseconds();
        if (event.type == RawInputEvent::Type::keyDown) presses.fetch_add(1, std::memory_order_release);
    });
    if (!started.started) {
        std::fprintf(stderr, "capture unavailable: %s\n", started.reason.c_str());
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    // Poll for the end (a waiter must not slow the capture thread); give up
    // after 5 s without a key press.
    std::size_t seen = 0;
    int idle = 0;
    while (presses.load(std::memory_order_acquire) < wanted && idle < 250) {
        usleep(20000);
        const std::size_t now = presses.load(std::memory_order_acquire);
        idle = now == seen ? idle + 1 : 0;
        seen = now;
    }
    source.stop();

    std::vector<std::uint64_t> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(q * (sorted.size() - 1))] / 1000.0; };
    const std::size_t events = latencies.size();
    std::printf("key events %zu (presses %zu)\n", events, presses.load());
    std::printf("socket to handler: median %.2f us, p90 %.2f us, p99 %.2f us, max %.2f us\n", at(0.5), at(0.9), at(0.99),
                at(1.0));
    if (events > eventsAtStart) {
        std::printf("capture thread CPU: %.2f us per key event\n", (cpuEnd - cpuStart) / double(events - eventsAtStart));
    }
    return 0;
}
