// Replaces the program's operator new and delete (all but the aligned
// ones, which keep theirs) with malloc and free, counting down to the
// allocation that is to fail, and overwriting every block before it is
// freed. Blocks the C++ runtime allocated itself come from malloc too, so
// they may be freed here.
#include "tests/failing_new.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#define SFBLOCK_BLOCK_SIZE _msize
#else
#include <malloc.h>
#define SFBLOCK_BLOCK_SIZE malloc_usable_size
#endif

namespace {

unsigned g_countdown = 0;  // 0: nothing armed
bool g_failed = false;

void* allocate(std::size_t size) {
    if (g_countdown != 0 && --g_countdown == 0) {
        g_failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void release(void* block) noexcept {
    if (!block) return;
    std::memset(block, 0xA5, SFBLOCK_BLOCK_SIZE(block));
    std::free(block);
}

}  // namespace

namespace failingnew {

void fail_nth_allocation(unsigned n) {
    g_countdown = n;
    g_failed = false;
}

void stop_failing() { g_countdown = 0; }

bool allocation_failed() { return g_failed; }

}  // namespace failingnew

void* operator new(std::size_t size) {
    void* block = allocate(size);
    if (!block) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
