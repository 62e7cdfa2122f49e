// The chart's registration with the debugger and the coverage tool, and
// the marshalling of its doubles into MATLAB arrays.
#include <cstdint>

#include "chart/c2_chart.h"
#include "chart/c2_ports.h"
#include "deliverables/build_constants.h"
#include "gateway/input_ports.h"
#include "hosting/chart_lookup.h"
#include "machine/machine.h"
#include "platform/sfruntime/sf_debugger.h"
#include "platform/sfruntime/sf_matlab.h"

namespace {

// Both the count handed over at registration and the length of kData, so the data numbers 0 to 6
// are the row indices of that table.
constexpr std::int32_t kNumData = 7;
constexpr std::int32_t kScopeInput = 1;
constexpr std::int32_t kScopeOutput = 2;

// A row's position is its data number, used for the description and again for the value pointer;
// moving a row renumbers the datum in both places.
struct DatumDescription {
    const char* name;
    std::int32_t scope, isInput, isOutput;
    MarshalFunction marshal;
    int signal;  // input port, or kFetchOutputPort1
};

const DatumDescription kData[kNumData] = {
    {"P_g", kScopeInput, 1, 0, c2_marshal_double, 0},
    {"ControlZone", kScopeOutput, 0, 1, nullptr, kFetchOutputPort1},
    {"P_r", kScopeInput, 1, 0, nullptr, 1},
    {"Omega_g", kScopeInput, 1, 0, nullptr, 2},
    {"LastControlZone", kScopeInput, 1, 0, nullptr, 3},
    {"Omega_nom", kScopeInput, 1, 0, nullptr, 4},
    {"Omega_delta", kScopeInput, 1, 0, nullptr, 5},
};

// Kept for the life of the plug-in: the coverage tool may hold on to them.
const std::int32_t kMcdcConditionStarts[2] = {126, 140};
// Paired by index with the starts: the conditions run from 126 to 134 and from 140 to 158, both
// within the decision range 125 to 159 passed along with them.
const std::int32_t kMcdcConditionEnds[2] = {134, 158};
const std::int32_t kMcdcPostfix[3] = {0, 1, -2};

struct IfDecision {
    std::int32_t ifStart, conditionEnd, elseStart, ifEnd;
};
// The ranges nest: the second decision (122 to 222) ends before the first one's elseStart of 223,
// while the third (232 to 331) lies between that and its ifEnd of 335.
const IfDecision kIfDecisions[3] = {{95, 116, 223, 335}, {122, 159, 187, 222}, {232, 268, 296, 331}};

// Takes no instance number, because it describes what all instances of the chart share; it runs
// only when registration returned 0.
void describe_chart(std::int32_t m, std::int32_t c) {
    c2_debug_data_hook(m, c);
    debug_set_chart_typed_io(m, c, 1);
    debug_set_chart_event_thresholds(m, c, 0, 0, 0);
    for (std::int32_t d = 0; d < kNumData; ++d) {
        const DatumDescription& datum = kData[d];
        debug_set_chart_data_info(m, c, d, datum.scope, datum.isInput, datum.isOutput, kTypeDouble, 0, nullptr, 0,
                                  0, 0, 0.0, 1.0, 0, datum.name, 0, datum.marshal);
    }
    debug_set_state_info(m, c, 0, 0, 2);
    debug_set_chart_substate_count(m, c, 0);
    debug_set_chart_decomposition(m, c, 0);
}

// Works per instance, so it follows every full registration, even when the chart itself was
// already known and describe_chart is skipped.
void set_up_coverage(std::int32_t m, std::int32_t c, std::int32_t i) {
    debug_cv_init_chart(m, c, i, 0, 0, 0, 0);
    debug_cv_init_state(m, c, i, 0, 0, 0, 0, 0, 0, 0, 0);
    debug_cv_init_transition(m, c, i, 0, 0, 0, 0, 0, 0);
    debug_cv_init_eml(m, c, i, 0, 1, 3, 0, 0, 0, 2, 1);
    debug_cv_init_eml_function(m, c, i, 0, 0, "eML_blk_kernel", 0, -1, 341);
    for (std::int32_t k = 0; k < 3; ++k) {
        const IfDecision& d = kIfDecisions[k];
        debug_cv_init_eml_if(m, c, i, 0, k, d.ifStart, d.conditionEnd, d.elseStart, d.ifEnd);
    }
    debug_cv_init_eml_mcdc(m, c, i, 0, 0, 125, 159, 2, 0, kMcdcConditionStarts, kMcdcConditionEnds, 3,
                           kMcdcPostfix);
    debug_set_transition_text_sizes(m, c, i, 0, 0, 0, 1, 0);
}

}  // namespace

void c2_debug_initialize(BlockRecord* block, std::uint32_t fullRegistration) {
    ChartInstanceState& chart = chart_instance_state();
    MachineState& machine = machine_state();
    const HostInfoRecord* host = block->hostInfo;
    // Full registration needs both the flag and a clock still at the start time.
    // c2_initialize_chart passes 0, so it ends here even at time zero, resetting activity under
    // the numbers an earlier registration stored.
    if (!(host->startTime == *host->simTime && fullRegistration == 1)) {
        debug_reset_instance_activity(machine.machineNumber, chart.chartNumber, chart.instanceNumber);
        return;
    }
    if (in_code_generation_mode(block)) return;

    // Fills in the chart and instance numbers that the calls below pass on, so it has to come
    // first.
    const std::int32_t registered = debug_register_chart_instance(
        machine.machineNumber, kChartFileNumber, 1, 1, kNumData, 0, 0, 0, 0, 0, &chart.chartNumber,
        &chart.instanceNumber, block->path, block);
    if (registered == 0) describe_chart(machine.machineNumber, chart.chartNumber);
    set_up_coverage(machine.machineNumber, chart.chartNumber, chart.instanceNumber);
    if (registered == 0)
        debug_set_transition_text_maps(machine.machineNumber, chart.chartNumber, 0, 0, nullptr, nullptr, 0, nullptr,
                                       nullptr, 1, nullptr, nullptr, 0, nullptr, nullptr);

    // The build's own fetch order; the pairing of data and ports is fixed.
    BlockRecord* chartBlock = chart.block;
    void* inputs[6] = {};
    void* output = nullptr;
    // An entry is either the output marker or an input index from 0 to 5, used directly as a
    // subscript. A port that the order leaves out keeps its null pointer.
    for (int signal : build_constants().registrationFetchOrder) {
        if (signal == kFetchOutputPort1)
            output = c2_output_signal(chartBlock);
        else
            inputs[signal] = getInputPortSignalChecked(chartBlock, signal);
    }
    // Goes back from fetch order to data order: datum 1, ControlZone, takes the output pointer,
    // and datum 2, P_r, takes inputs[1].
    for (std::int32_t d = 0; d < kNumData; ++d) {
        const int signal = kData[d].signal;
        void* pointer = signal == kFetchOutputPort1 ? output : inputs[signal];
        // A missing signal gets no pointer, so the debugger never reads it.
        if (pointer)
            debug_set_data_value_ptr(machine.machineNumber, chart.chartNumber, chart.instanceNumber, d, pointer);
    }
}

// The value pointer is read at once and must not be null. The array is built from a local copy,
// and both slots start out null, so there is no earlier array in them to replace.
mxArray* c2_marshal_double(void*, void* value) {
    double local = *static_cast<const double*>(value);
    mxArray* made = create_numeric_array(&local, "y", kTypeDouble, 0, 0, 0);
    mxArray* persistent = nullptr;
    assign_persistent(&persistent, made);
    mxArray* result = nullptr;
    assign_persistent(&result, persistent);
    return result;
}

void c2_debug_data_hook(std::int32_t, std::int32_t) {}
