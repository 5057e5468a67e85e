#pragma once

#include <exception>
#include <string>

namespace tarnwick {

// The message of a captured exception: its what() text, or `unknown` for one
// that is not a std::exception.
std::string exceptionText(const std::exception_ptr& error, const char* unknown = "Unknown error");

}  // namespace tarnwick
