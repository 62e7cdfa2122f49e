// Leaks on purpose: under the sanitizer build it must fail, which shows that
// leak detection is really on for the 32-bit test programs.
#include <cstdio>
#include <cstdlib>

int main() {
    void* volatile lost = std::malloc(64);
    std::printf("%p\n", lost);
    lost = nullptr;
    return 0;
}
