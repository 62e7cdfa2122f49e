// Services the hosting layer offers generated chart code: a block's dialog
// and run-time parameters, its function-call output events, and the ctrl-C
// poll that lets MATLAB redraw and stops the current method on a break.
// Refusals raise through the error channel; a user break jumps with status 2.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

// A copy of dialog parameter `index` that the caller destroys: unchanged
// when `raw` is nonzero, else converted by MATLAB "double" (NULL when that
// fails). An index outside the parameters raises.
mxArray* get_dialog_param(BlockRecord* block, int index, int raw);

// The data of run-time parameter `index`; bounded by the number of dialog
// parameters, outside which it raises.
void* get_runtime_param_data(BlockRecord* block, int index);

// Function-call output event `index`: call its subsystem, or enable
// (`enable` nonzero) / disable it. With `check` nonzero they refuse to run
// before the chart's initialize callback; `name` serves only the message.
// A user break raised while the subsystem ran ends the current method.
void broadcast_output_event(BlockRecord* block, int index, const char* name, int check);
void switch_output_event(BlockRecord* block, int index, const char* name, int check, int enable);
void enable_output_event(BlockRecord* block, int index, const char* name, int check);
void disable_output_event(BlockRecord* block, int index, const char* name, int check);

// Asks MATLAB once whether the user pressed ctrl-C: 0 nothing, 1 a break
// (which ends the current method and never returns), other answers are
// returned as they are.
std::uint32_t poll_ctrlc(BlockRecord* block);

// Lets MATLAB redraw; a failure raises.
void run_drawnow();

// Redraws, polls and hands the answer to the ctrl-C callback, at most once
// per 0.3 s of CPU time. Always answers 0.
int throttled_ctrlc_poll(BlockRecord* block);
// The same throttle with the CPU-time reading given (`now`, in seconds).
int throttled_ctrlc_poll_at(BlockRecord* block, double now);
