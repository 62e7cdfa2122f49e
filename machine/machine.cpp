// The machine's life cycle over a run, its debugger registration and the
// dispatch of set-up methods to its one chart.
#include "machine/machine.h"

#include <cstring>

#include "deliverables/build_constants.h"
#include "hosting/chart_lookup.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {
// Down at load: the initializer may run, the terminator may not.
MachineState g_machine = {1, 0, 0, 0.0, 0};
constexpr std::uint8_t kNoEvent = 255;
}  // namespace

MachineState& machine_state() { return g_machine; }

void machine_initializer(BlockRecord* block) {
    const int codeGeneration = in_code_generation_mode(block);
    if (g_machine.initializerCallable == 0) return;
    // Switched before any registration: a registration that fails still
    // leaves the machine up, so the next terminate tears it down.
    g_machine.initializerCallable = 0;
    g_machine.terminatorCallable = 1;
    if (codeGeneration != 0)
        machine_codegen_initializer(block);
    else
        machine_debug_initialize();
    machine_init_event();
}

void machine_terminator() {
    if (g_machine.terminatorCallable == 0) return;
    g_machine.terminatorCallable = 0;
    g_machine.initializerCallable = 1;
    machine_terminate_hook();
    debug_terminate_machine();
}

int machine_is_initialized() { return g_machine.initializerCallable == 0 ? 1 : 0; }

int machine_method_dispatcher(BlockRecord* block, const char* machineName, std::uint32_t chartFileNumber,
                              std::int32_t method, void* data) {
    if (machineName == nullptr || std::strcmp(machineName, build_constants().machineName) != 0) return 0;
    return chart_file_dispatcher(block, chartFileNumber, method, data);
}

int chart_file_dispatcher(BlockRecord* block, std::uint32_t chartFileNumber, std::int32_t method, void* data) {
    if (chartFileNumber != kChartFileNumber) return 0;
    build_constants().chartMethodDispatcher(block, method, data);
    return 1;
}

void machine_debug_initialize() {
    g_machine.machineNumber = debug_register_machine(build_constants().machineName, "sfun", 0, 1, 0, 0, 0);
    debug_set_machine_event_thresholds(g_machine.machineNumber, 0, 0);
    debug_set_machine_data_threshold(g_machine.machineNumber, 0);
}

void machine_codegen_initializer(BlockRecord* block) { machine_codegen_init_hook(block); }

void machine_codegen_init_hook(BlockRecord*) {}

void machine_init_event() { g_machine.currentEvent = kNoEvent; }

void machine_terminate_hook() {}
