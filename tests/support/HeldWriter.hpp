#pragma once

#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "models/db/DatabasePool.hpp"

namespace tarnwick::test {

// Holds a pool's writer, in a write on a thread of its own, from construction
// until `release` or destruction: as a long write of the history's fills does.
class HeldWriter {
public:
    explicit HeldWriter(std::shared_ptr<DatabasePool> pool) : pool_(std::move(pool)) {
        thread_ = std::thread([this] {
            pool_->write([this](Connection&) {
                holding_.set_value();
                released_.get_future().wait();
            });
        });
        holding_.get_future().wait();
    }
    ~HeldWriter() { release(); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    void release() {
        if (!thread_.joinable()) return;
        released_.set_value();
        thread_.join();
    }

private:
    std::shared_ptr<DatabasePool> pool_;
    std::promise<void> holding_;
    std::promise<void> released_;
    std::thread thread_;
};

}  // namespace tarnwick::test
