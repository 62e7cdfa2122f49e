// The ctrl-C result callback the debugger runtime installs at machine
// registration (stored; nothing in this system polls for ctrl-C).
#pragma once

using CtrlcCallback = void (*)(int pollAnswer);

void set_ctrlc_callback(CtrlcCallback callback);
CtrlcCallback get_ctrlc_callback();
