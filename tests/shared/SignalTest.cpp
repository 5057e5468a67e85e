#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shared/Signal.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

TEST(Signal, DeliversToConnectedSlotsInOrderUntilDisconnected) {
    Signal<int, std::string> signal;
    std::vector<std::string> seen;
    auto first = signal.connect([&](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
    ScopedConnection second =
        signal.connect([&](int n, const std::string& s) { seen.push_back("b" + std::to_string(n) + s); });
    signal.emit(1, "x");
    second.disconnect();
    signal.emit(2, "y");
    {
        auto scoped = signal.connect([&](int, const std::string&) { seen.push_back("c"); });
        signal.emit(3, "z");
    }
    signal.emit(4, "w");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "b1x", "a2y", "a3z", "c", "a4w"}));
    EXPECT_EQ(signal.connectionCount(), 1u);
}

TEST(Signal, ASlotMayDisconnectItselfAndAConnectionMayOutliveItsSignal) {
    ScopedConnection survivor;
    int calls = 0;
    {
        Signal<> signal;
        ScopedConnection self;
        self = signal.connect([&] {
            ++calls;
            self.disconnect();
        });
        signal.emit();
        signal.emit();
        survivor = signal.connect([] {});
    }
    EXPECT_EQ(calls, 1);
    survivor.disconnect();  // the signal is gone: nothing to do, no crash
}

TEST(Signal, DisconnectWaitsForARunningCallOnAnotherThread) {
    Signal<> signal;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    auto connection = signal.connect([&] {
        inside = true;
        // Holds the call while disconnect comes; a disconnect that came later passes too.
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread emitter([&] { signal.emit(); });
    while (!inside) std::this_thread::yield();
    connection.disconnect();
    EXPECT_TRUE(finished);  // the slot's state may be destroyed safely now
    emitter.join();
}
