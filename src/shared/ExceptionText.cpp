#include "shared/ExceptionText.hpp"

namespace tarnwick {

std::string exceptionText(const std::exception_ptr& error, const char* unknown) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return unknown;
    }
}

}  // namespace tarnwick
