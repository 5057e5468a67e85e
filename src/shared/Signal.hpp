#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnwick {

// Disconnects its slot when destroyed or reset. After `disconnect()` returns,
// the slot is not running on another thread and will not run again; a slot may
// disconnect itself from inside its own call.
class ScopedConnection {
public:
    ScopedConnection() = default;
    explicit ScopedConnection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    ScopedConnection(ScopedConnection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            disconnect_ = std::exchange(other.disconnect_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { disconnect(); }

    bool connected() const { return static_cast<bool>(disconnect_); }
    void disconnect() {
        if (auto fn = std::exchange(disconnect_, {})) fn();
    }

private:
    std::function<void()> disconnect_;
};

// A typed publisher: `connect` subscribes, `emit` calls every subscriber on the
// emitting thread, in subscription order. Safe to use from several threads; no
// lock is held while a slot runs other than the slot's own.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] ScopedConnection connect(Slot slot) {
        auto entry = std::make_shared<Entry>();
        entry->slot = std::move(slot);
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        return ScopedConnection([weakState, weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->active.store(false);
            { std::lock_guard wait(entry->callMutex); }  // let a running call finish
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->entries, entry);
            }
        });
    }

    void emit(const Args&... args) const {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state_->mutex);
            entries = state_->entries;
        }
        for (const auto& entry : entries) {
            std::lock_guard call(entry->callMutex);
            if (entry->active.load()) entry->slot(args...);
        }
    }

    std::size_t connectionCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        Slot slot;
        std::atomic<bool> active{true};
        std::recursive_mutex callMutex;
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tarnwick
