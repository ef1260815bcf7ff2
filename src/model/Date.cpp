/*
 * Reads the system clock in microseconds and converts it to reference-date seconds.
 */
#include "model/Date.hpp"

#include <chrono>

namespace pondril {

Date Date::now() {
    using namespace std::chrono;
    auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnix(static_cast<double>(since) / 1e6);
}

} // namespace pondril
