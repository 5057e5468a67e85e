#pragma once

#include <exception>

namespace tarnwick {

// Thrown by work that stopped because its `std::stop_token` asked it to.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

// Whether `error` holds a CancellationError (a stop, not a failure).
inline bool isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tarnwick
