// The ctrl-C poll's state: the result callback the debugger runtime installs
// at machine registration, and when the last poll began.
#pragma once

// Takes the poll answer; the debugger's callback pauses on 2.
using CtrlcCallback = void (*)(int pollAnswer);

struct CtrlcPollState {
    CtrlcCallback ctrlcCallback;  // null at load; nothing clears it
    double lastPollTime;          // CPU seconds at the start of the last poll; 0.0 at load, never reset
};

void set_ctrlc_callback(CtrlcCallback callback);
CtrlcCallback get_ctrlc_callback();

// The one state of the loaded plug-in (the throttle reads and writes it).
CtrlcPollState& ctrlc_poll_state();
