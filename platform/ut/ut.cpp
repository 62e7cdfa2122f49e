// The utility library: bounded formatting and CPU time.

#include "platform/ut.h"

#include <cstdio>
#include <ctime>

extern "C" {

int utVSNprintf(char* buf, std::size_t size, const char* fmt, va_list args) {
    if (buf == nullptr) size = 0;
    if (fmt == nullptr) {
        if (size > 0) buf[0] = '\0';
        return 0;
    }
    int n = std::vsnprintf(size > 0 ? buf : nullptr, size, fmt, args);
    if (n < 0 && size > 0) buf[0] = '\0';  // encoding error: leave an empty text
    return n;
}

double utCPUtime(void) {
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // extern "C"
