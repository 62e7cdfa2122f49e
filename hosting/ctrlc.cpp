// The ctrl-C poll's state, one per loaded plug-in. Neither terminate nor the
// error channel's reset touches it.
#include "hosting/ctrlc.h"

namespace {
CtrlcPollState g_ctrlcPoll = {nullptr, 0.0};
}  // namespace

void set_ctrlc_callback(CtrlcCallback callback) { g_ctrlcPoll.ctrlcCallback = callback; }

CtrlcCallback get_ctrlc_callback() { return g_ctrlcPoll.ctrlcCallback; }

CtrlcPollState& ctrlc_poll_state() { return g_ctrlcPoll; }
