// The ctrl-C result callback, kept for the debugger runtime.
#include "hosting/ctrlc.h"

namespace {
// Null at load; nothing clears it once set.
CtrlcCallback g_ctrlcCallback = nullptr;
}  // namespace

void set_ctrlc_callback(CtrlcCallback callback) { g_ctrlcCallback = callback; }

CtrlcCallback get_ctrlc_callback() { return g_ctrlcCallback; }
