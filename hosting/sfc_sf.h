// The chart-hosting method functions ("sfc_sf"): the S-function methods the
// gateway installs in a block's slots and calls for the host's method codes.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// Methods that must never be called directly (no trap).
void mdlInitializeSizes(BlockRecord* block);
void mdlInitializeSampleTimes(BlockRecord* block);

// Trapped method functions: each runs its body under an error trap.
void trapped_mdlInitializeConditions(BlockRecord* block);   // 102
void trapped_mdlOutputs(BlockRecord* block, std::int32_t taskId);  // 104
void trapped_mdlDerivatives(BlockRecord* block);            // 106
void trapped_flag108(BlockRecord* block);                   // 108
void trapped_mdlStart(BlockRecord* block);                  // 117
void trapped_mdlExtModeExec(BlockRecord* block);            // 134
void trapped_mdlEnable(BlockRecord* block);                 // 139
void trapped_mdlDisable(BlockRecord* block);                // 140

// Untrapped method functions.
void host_terminate(BlockRecord* block);                    // 107
void host_mdlSetWorkWidths(BlockRecord* block);             // 111
void host_mdlProcessParameters(BlockRecord* block);         // 118
void host_mdlRTW(BlockRecord* block);                       // 119

// Bodies of the trapped methods.
void initialize_chart_conditions(BlockRecord* block);
void run_chart_outputs(BlockRecord* block);
void run_chart_derivatives(BlockRecord* block);
void run_chart_flag108(BlockRecord* block);
void start_chart(BlockRecord* block);
void run_chart_ext_mode_exec(BlockRecord* block);
void run_chart_enable(BlockRecord* block);
void run_chart_disable(BlockRecord* block);
void run_chart_continuous_step(BlockRecord* block, ChartMethodRecord* record);

// The chart instance of a block, for the debugger's data browser: null for
// a null block or one without a ChartMethodRecord, else its instance.
void* chart_instance_of(BlockRecord* block);
