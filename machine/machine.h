// The state machine of one model: its life cycle over a run, its
// registration with the debugger and the dispatch of set-up methods to its
// one chart, chart file number 2.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

struct MachineState {
    std::int32_t initializerCallable;
    std::int32_t terminatorCallable;
    std::uint8_t currentEvent;
    double currentTime;
    std::int32_t machineNumber;
};

// The machine's static state (1, 0, 0, 0.0, 0 at load).
MachineState& machine_state();

constexpr std::uint32_t kChartFileNumber = 2;

void machine_initializer(BlockRecord* block);
void machine_terminator();
int machine_is_initialized();
int machine_method_dispatcher(BlockRecord* block, const char* machineName, std::uint32_t chartFileNumber,
                              std::int32_t method, void* data);
int chart_file_dispatcher(BlockRecord* block, std::uint32_t chartFileNumber, std::int32_t method, void* data);
void machine_debug_initialize();
void machine_codegen_initializer(BlockRecord* block);
void machine_codegen_init_hook(BlockRecord* block);
void machine_init_event();
void machine_terminate_hook();

// The machine's command-line commands: 1 when a command (or the debugger's
// "sf_debug_api") took the call, 0 to hand it to the sizes query.
int dispatch_machine_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
