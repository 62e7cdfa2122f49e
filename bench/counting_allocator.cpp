// Interposes the C allocator and mexCallMATLAB for the whole process: the
// executable's definitions come first in the dynamic symbol lookup, so the
// plug-in, the platform libraries and the C++ runtime all reach them. Each
// counts and hands the call on to the C library or to the MEX runtime.
#include "bench/counting_allocator.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>

#include "platform/mex.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* pointer);
}

namespace {
// Plain counters: the process is single-threaded while it measures, and
// they must work before any constructor has run.
std::size_t g_allocations = 0;
std::size_t g_matlabCalls = 0;
}  // namespace

namespace bench {
std::size_t heap_allocations() { return g_allocations; }
std::size_t matlab_calls() { return g_matlabCalls; }
}  // namespace bench

extern "C" {

void* malloc(std::size_t size) {
    ++g_allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    ++g_allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    ++g_allocations;
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) {
    ++g_allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++g_allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    ++g_allocations;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0) return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(std::size_t size) {
    ++g_allocations;
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) {
    ++g_allocations;
    return __libc_pvalloc(size);
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    using Call = int (*)(int, mxArray*[], int, mxArray*[], const char*);
    static const Call next = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "mexCallMATLAB"));
    ++g_matlabCalls;
    return next(nlhs, plhs, nrhs, prhs, name);
}

}  // extern "C"
