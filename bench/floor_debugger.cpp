// The benchmark's floor: a stand-in for the debugger runtime, linked into a
// copy of the first deliverable in place of the real one, whose every hook
// a step calls is one inlined flag test. That copy's step costs what the
// chart, its port accesses and the layers around it cost with hooks that
// keep no books at all; the real step is measured against it. It checks
// nothing, records nothing and pauses never, so it serves the benchmark
// alone and is built nowhere else.
#include <cstring>

#include "platform/sfruntime/sf_debugger.h"

namespace {

// The one flag every hook tests: set by "set_recording" 1, so that no
// compiler can take a hook for empty. While it is set a hook only counts.
bool g_active = false;
volatile unsigned g_calls = 0;

[[gnu::noinline, gnu::cold]] void count_call() { g_calls = g_calls + 1; }

inline void hook() {
    if (g_active) count_call();
}

// The chart's records as a real runtime would number them: one machine,
// one chart, instance 0.
bool g_chartRegistered = false;

bool is_text(const mxArray* a, const char* text) {
    char buffer[100];
    if (!a || !mxIsChar(a)) return false;
    mxGetString_730(a, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return std::strcmp(buffer, text) == 0;
}

}  // namespace

// --- machine ---
std::int32_t debug_register_machine(const char*, const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t) {
    return 1;
}
void debug_set_machine_event_thresholds(std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_machine_data_threshold(std::int32_t, std::int32_t) {}
void debug_terminate_machine() { g_chartRegistered = false; }

// --- chart registration ---
std::int32_t debug_register_chart_instance(std::int32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t* chartNumber, std::int32_t* instanceNumber, const char*,
                                           BlockRecord*) {
    if (chartNumber) *chartNumber = 1;
    if (instanceNumber) *instanceNumber = 0;
    const bool registered = g_chartRegistered;
    g_chartRegistered = true;
    return registered ? 1 : 0;
}
void debug_set_chart_typed_io(std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_chart_event_thresholds(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_chart_data_info(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t, const std::uint32_t*, std::int32_t, std::int32_t,
                               std::int32_t, double, double, std::int32_t, const char*, std::int32_t,
                               MarshalFunction) {}
void debug_set_state_info(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_chart_substate_count(std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_chart_decomposition(std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_data_value_ptr(std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*) {}
void debug_reset_instance_activity(std::int32_t, std::int32_t, std::int32_t) {}

// --- coverage set-up ---
void debug_cv_init_chart(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) {}
void debug_cv_init_state(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void debug_cv_init_transition(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t) {}
void debug_cv_init_eml(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void debug_cv_init_eml_function(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                                std::int32_t, std::int32_t, std::int32_t) {}
void debug_cv_init_eml_if(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t) {}
void debug_cv_init_eml_mcdc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t, std::int32_t, std::int32_t, const std::int32_t*, const std::int32_t*,
                            std::int32_t, const std::int32_t*) {}
void debug_set_transition_text_sizes(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t, std::int32_t, std::int32_t) {}
void debug_set_transition_text_maps(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::uint32_t*,
                                    const std::uint32_t*, std::int32_t, const std::uint32_t*, const std::uint32_t*,
                                    std::int32_t, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                                    const std::uint32_t*, const std::uint32_t*) {}

// --- step hooks: one flag test each ---
std::int32_t debug_execution_hook(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, double,
                                  std::int32_t passThrough) {
    hook();
    return passThrough;
}
double debug_check_data_range_unbounded(std::int32_t, std::int32_t, std::int32_t, std::int32_t, double value) {
    hook();
    return value;
}
void debug_push_symbol_scope(std::int32_t, std::int32_t) { hook(); }
void debug_add_symbol(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, double,
                      std::int32_t, double, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*,
                      void*) {
    hook();
}
void debug_add_marshalled_symbol(const char*, void*, MarshalFunction) { hook(); }
void debug_pop_symbol_scope() { hook(); }
std::int32_t debug_cv_eval_eml(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t value) {
    hook();
    return value;
}
std::int32_t debug_eml_line_hook(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 double, std::int32_t passThrough) {
    hook();
    return passThrough;
}
void debug_check_state_consistency(std::int32_t, std::int32_t, std::int32_t) { hook(); }

// --- MATLAB's debugger commands ---
std::int32_t debug_dispatch_api_command(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2 || !is_text(prhs[0], "sf_debug_api")) return 0;
    if (is_text(prhs[1], "set_recording") && nrhs >= 3) g_active = mxGetScalar(prhs[2]) != 0.0;
    return 1;
}
void debug_error_context_callback(char*) {}
void debug_ctrlc_callback(int) {}

// --- unwinding ---
std::int32_t debug_symbol_scope_depth() { return 0; }
void debug_unwind_symbol_scopes(std::int32_t) noexcept {}
