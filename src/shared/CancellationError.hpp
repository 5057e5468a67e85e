#pragma once

#include <exception>

namespace tarnwick {

// Thrown by work that stopped because its `std::stop_token` asked it to.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace tarnwick
