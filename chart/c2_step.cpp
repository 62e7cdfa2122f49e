// One step of the control-zone chart: six inputs in, the zone out, every
// stage reported to the debugger.
#include <cstdint>

#include "chart/c2_chart.h"
#include "chart/c2_ports.h"
#include "deliverables/build_constants.h"
#include "gateway/input_ports.h"
#include "machine/machine.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {

constexpr std::uint8_t kNoEvent = 255;
constexpr std::int32_t kTagEntry = 0;
constexpr std::int32_t kTagDuring = 3;
constexpr std::int32_t kTagExit = 999;

enum CoverageKind : std::int32_t { kFunctionEntry = 0, kIfDecision = 1, kCondition = 4, kMcdcDecision = 5 };

// The step's own values. The debugger sees them through the symbol scope
// only while the step runs.
struct Frame {
    double nargout = 1.0;
    double nargin = 6.0;
    double P_g = 0.0, P_r = 0.0, Omega_g = 0.0, LastControlZone = 0.0, Omega_nom = 0.0, Omega_delta = 0.0;
    // Defined before the decision assigns it: the debugger can show it at
    // the first line hooks.
    double ControlZone = 0.0;
};

// Who the chart is to the debugger, read afresh at every call.
struct Ids {
    const MachineState& machine;
    const ChartInstanceState& chart;
    std::int32_t m() const { return machine.machineNumber; }
    std::int32_t c() const { return chart.chartNumber; }
    std::int32_t i() const { return chart.instanceNumber; }
    std::int32_t e() const { return machine.currentEvent; }
    double t() const { return machine.currentTime; }
};

void execution_hook(const Ids& ids, std::int32_t tag) {
    debug_execution_hook(ids.m(), ids.c(), ids.i(), CHART_OBJECT, CHART_OBJECT, tag, 0, ids.e(), 0, 0, ids.t(), 1);
}

void line_hook(const Ids& ids, std::int32_t line) {
    debug_eml_line_hook(ids.m(), ids.c(), ids.i(), 0, ids.e(), line, ids.t(), 0);
}

// Datum `dataNumber` has no range, but the debugger checks its number.
void check_data_range(const Ids& ids, std::int32_t dataNumber, const double* value) {
    debug_check_data_range_unbounded(ids.m(), ids.c(), ids.i(), dataNumber, *value);
}

std::int32_t cover(const Ids& ids, CoverageKind kind, std::int32_t index, bool value) {
    return debug_cv_eval_eml(ids.m(), ids.c(), ids.i(), kind, 0, index, value ? 1 : 0);
}

// The chart's Embedded MATLAB function. Branches follow what the coverage
// evaluation hands back.
void eML_blk_kernel(const Ids& ids, Frame& f) {
    cover(ids, kFunctionEntry, 0, false);
    line_hook(ids, 3);
    if (cover(ids, kIfDecision, 0, f.LastControlZone == 0.0) != 0) {
        line_hook(ids, 4);
        bool zone = false;
        if (cover(ids, kCondition, 0, f.P_r <= f.P_g) != 0) {
            zone = true;
        } else if (cover(ids, kCondition, 1, f.Omega_nom <= f.Omega_g) != 0) {
            zone = true;
        }
        cover(ids, kMcdcDecision, 0, zone);
        cover(ids, kIfDecision, 1, zone);
        if (zone) {
            line_hook(ids, 5);
            f.ControlZone = 1.0;
        } else {
            line_hook(ids, 7);
            f.ControlZone = 0.0;
        }
    } else {
        line_hook(ids, 10);
        const double returnThreshold = f.Omega_nom - f.Omega_delta;
        if (cover(ids, kIfDecision, 2, returnThreshold > f.Omega_g) != 0) {
            line_hook(ids, 11);
            f.ControlZone = 0.0;
        } else {
            line_hook(ids, 13);
            f.ControlZone = 1.0;
        }
    }
    line_hook(ids, -13);
}

// Closes, on a raise, the scope the step opened: its symbols point into
// this step's frame.
class ScopeGuard {
public:
    ScopeGuard() : depth_(debug_symbol_scope_depth()) {}
    ~ScopeGuard() {
        if (armed_) debug_unwind_symbol_scopes(depth_);
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    void release() { armed_ = false; }

private:
    std::int32_t depth_;
    bool armed_ = true;
};

}  // namespace

// Flattened: the debugger operations and port accesses it makes some forty
// times a step are inlined here (the plug-in is optimized as one unit), so
// that each one an idle debugger answers at once costs a few instructions.
[[gnu::flatten]] void c2_chart_step() {
    ChartInstanceState& chart = chart_instance_state();
    MachineState& machine = machine_state();
    const Ids ids{machine, chart};
    BlockRecord* block = chart.block;
    Frame f;

    const double* in[6] = {};
    for (int port : build_constants().stepFetchOrder)
        in[port] = static_cast<const double*>(getInputPortSignalChecked(block, port));
    double* out = c2_output_signal(block);
    for (const double* p : in)
        if (!p) return;
    if (!out) return;

    machine.currentTime = *block->hostInfo->simTime;
    execution_hook(ids, kTagEntry);
    // One call per datum, so that each is handed constants.
    check_data_range(ids, 0, in[0]);
    check_data_range(ids, 1, out);
    check_data_range(ids, 2, in[1]);
    check_data_range(ids, 3, in[2]);
    check_data_range(ids, 4, in[3]);
    check_data_range(ids, 5, in[4]);
    check_data_range(ids, 6, in[5]);

    const std::uint8_t savedEvent = machine.currentEvent;
    machine.currentEvent = kNoEvent;
    execution_hook(ids, kTagDuring);

    f.P_g = *in[0];
    f.P_r = *in[1];
    f.Omega_g = *in[2];
    f.LastControlZone = *in[3];
    f.Omega_nom = *in[4];
    f.Omega_delta = *in[5];

    ScopeGuard scope;
    debug_push_symbol_scope(9, 0);
    debug_add_symbol("nargout", 0, 0, 0, 0, 0, 1.0, 0, 0.0, 0, 0, 0, 0, nullptr, &f.nargout);
    debug_add_symbol("nargin", 0, 0, 0, 0, 0, 1.0, 0, 0.0, 0, 0, 0, 0, nullptr, &f.nargin);
    debug_add_marshalled_symbol("ControlZone", &f.ControlZone, c2_marshal_double);
    debug_add_marshalled_symbol("Omega_delta", &f.Omega_delta, c2_marshal_double);
    debug_add_marshalled_symbol("Omega_nom", &f.Omega_nom, c2_marshal_double);
    debug_add_marshalled_symbol("LastControlZone", &f.LastControlZone, c2_marshal_double);
    debug_add_marshalled_symbol("Omega_g", &f.Omega_g, c2_marshal_double);
    debug_add_marshalled_symbol("P_r", &f.P_r, c2_marshal_double);
    debug_add_marshalled_symbol("P_g", &f.P_g, c2_marshal_double);

    eML_blk_kernel(ids, f);

    debug_pop_symbol_scope();
    scope.release();

    *out = f.ControlZone;
    execution_hook(ids, kTagExit);
    machine.currentEvent = savedEvent;
    debug_check_state_consistency(ids.m(), ids.c(), ids.i());
}
