#pragma once

#include "model/Error.hpp"

#include <exception>

namespace pondril {

// Any failure of an export or backup command as the Error its alert shows: our own errors as
// they are, anything else (out of memory, a library's exception) with its own message.
inline Error failureOf(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Error*>(&failure))
        return *own;
    return Error("pondril", 0, failure.what());
}

} // namespace pondril
