// Linked into every Windows test program. GoogleTest keeps a thread's
// scoped traces and failures apart from other threads'; on Windows it does
// so by starting, at a thread's first trace or failure, a thread that waits
// for that thread's end. Started in the middle of a test of a few
// milliseconds, that thread is often still starting when the program exits,
// and wine ends a thread that is still starting with a signal the thread
// cannot handle yet: the whole program then dies of a segmentation fault
// after its tests passed. So the main thread's trace is made before the
// first test, and the tests begin only once the thread started for it runs.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/os_support.h"

namespace {

// The loader calls a program's thread callbacks in every new thread once
// the thread is set up, before the thread's own function.
std::atomic<long> g_threadsBegun{0};
const HANDLE g_threadBegan = CreateEventA(nullptr, FALSE, FALSE, nullptr);

void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH) return;
    ++g_threadsBegun;
    SetEvent(g_threadBegan);
}

class FrameworkThreadRuns : public ::testing::Environment {
public:
    void SetUp() override {
        const long begun = g_threadsBegun;
        const int threads = testos::threadCount();
        { SCOPED_TRACE("the main thread's first trace"); }
        if (testos::threadCount() <= threads) return;
        while (g_threadsBegun <= begun) WaitForSingleObject(g_threadBegan, INFINITE);
    }
};

::testing::Environment* const kFrameworkThreadRuns = ::testing::AddGlobalTestEnvironment(new FrameworkThreadRuns);

}  // namespace

// In the program's list of thread callbacks (the sections .CRT$XLA to
// .CRT$XLZ, in name order, that the runtime hands to the loader).
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK sfblockOnThreadEvent = onThreadEvent;
