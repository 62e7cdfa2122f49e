// Counters of the benchmark's interposed heap allocator and MATLAB entry:
// every malloc, calloc, realloc and aligned allocation of the process
// (operator new included) and every mexCallMATLAB of a plug-in.
#pragma once

#include <cstddef>

namespace bench {

std::size_t heap_allocations();
std::size_t matlab_calls();

}  // namespace bench
