// Utility library (shared library "ut"): bounded formatting and CPU time.
#pragma once

#include <cstdarg>
#include <cstddef>

// Exported on Windows as platform/ut/exports.def lists.
#define UT_API __attribute__((visibility("default")))

extern "C" {

// vsnprintf with a bound: writes at most size bytes including the
// terminating zero (always terminated when size > 0). Returns the length
// the whole text would have had.
UT_API int utVSNprintf(char* buf, std::size_t size, const char* fmt, va_list args);
// CPU time of the process in seconds.
UT_API double utCPUtime(void);

}  // extern "C"
