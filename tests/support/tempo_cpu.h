#pragma once
// CPU time of the calling thread, for time bounds that a loaded machine does not break.
#include <ctime>

namespace testsupport {

inline double segundos_cpu_da_thread() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace testsupport
