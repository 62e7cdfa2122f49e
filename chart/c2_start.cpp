// The chart's method dispatcher, its start, its instance callbacks and the
// set-up of its block.
#include <cstdint>

#include "chart/c2_chart.h"
#include "deliverables/build_constants.h"
#include "gateway/host_records.h"
#include "gateway/rtw_writers.h"
#include "hosting/chart_lookup.h"
#include "hosting/codegen_queries.h"
#include "hosting/dwork_info.h"
#include "hosting/error_channel.h"
#include "machine/machine.h"

namespace {

constexpr std::int32_t kMethodSetWorkWidths = 111;
constexpr std::int32_t kMethodStart = 117;
constexpr std::int32_t kMethodProcessParameters = 118;
constexpr std::int32_t kBlockFlagChartSetUp = 0x400;
constexpr std::int32_t kParamAttributeRuntime = 0x2;
constexpr std::int32_t kGenericRefreshRuntimeParam = 33;

constexpr int kChartInputCount = 6;
constexpr std::uint32_t kChartOutputDataCount = 1;
constexpr std::int32_t kGenericChartInlinable = 31;
constexpr std::int32_t kGenericCode92 = 92;
constexpr std::int32_t kGenericCode93 = 93;
constexpr std::int32_t kGenericGatewayNotMultiplyInlinable = 98;
constexpr std::int32_t kBlockFlagRtwcg = 0x100;
constexpr std::int32_t kBlockFlagNotInlinable = 0x4000;
// Goes into sizesFlags, whereas the kBlockFlag constants go into blockFlags; the two words are not
// interchangeable.
constexpr std::int32_t kSizesFlagCodegenProperties = 0x20000000;
constexpr std::int32_t kInputReuseMask = 0x6;
constexpr std::int32_t kInputReuseOption = 0x2;

// What MATLAB says about how the chart's code may be generated, handed to
// the host; the order of the queries and host calls is the host's protocol.
void set_code_generation_properties(BlockRecord* block) {
    const char* machine = build_constants().machineName;
    // May be null, so each call below is guarded; the block flags and port options are still
    // settled without it.
    GenericFunction generic = block->hostInfo->genericFunction;

    // One answer is used three times: reported to the host, deciding whether port options are
    // touched, and setting or clearing the not-inlinable flag at the end.
    const std::uint32_t inlinable = query_chart_inlinable(machine, machine, kChartFileNumber);
    if (generic) generic(block, kGenericChartInlinable, static_cast<std::int32_t>(inlinable), nullptr);

    const std::uint32_t rtwcg = query_rtw_optimization_info(machine, machine, kChartFileNumber, "RTWCG");
    // Only bit 0 of the answer counts: 3 sets the flag and 2 clears it. The explicit clearing
    // keeps a flag from an earlier pass from surviving a changed answer.
    if (rtwcg & 1u)
        block->sizes.blockFlags |= kBlockFlagRtwcg;
    else
        block->sizes.blockFlags &= ~kBlockFlagRtwcg;

    if (generic) generic(block, kGenericCode92, 1, nullptr);
    if (generic) generic(block, kGenericCode93, 1, nullptr);
    // The query sits inside the guard because its answer goes only to the host function; without
    // one MATLAB is not asked.
    if (generic) {
        const std::uint32_t once =
            query_rtw_optimization_info(machine, machine, kChartFileNumber, "gatewayCannotBeInlinedMultipleTimes");
        generic(block, kGenericGatewayNotMultiplyInlinable, static_cast<std::int32_t>(once), nullptr);
    }

    if (inlinable != 0) {
        // The host sized the block with the chart's six inputs; one that has
        // fewer is refused before any port record is written.
        if (block->inputPorts == nullptr || block->sizes.numInputPorts < kChartInputCount)
            raise_runtime_error("Stateflow Internal Error: \nThe block has %d input port(s); the chart has %d.\n",
                                static_cast<int>(block->sizes.numInputPorts), kChartInputCount);
        for (int port = 0; port < kChartInputCount; ++port) {
            std::int32_t& options = block->inputPorts[port].portOptions;
            // Replaces bits 1 and 2 as a pair and keeps the rest: options of 0x7 become 0x3, and
            // 0x4 becomes 0x2.
            options = (options & ~kInputReuseMask) | kInputReuseOption;
        }
        apply_expressionable_inputs(block, machine, machine, kChartFileNumber, kChartInputCount);
        apply_reusable_outputs(block, machine, machine, kChartFileNumber, kChartOutputDataCount);
    }

    // Runs whether or not the chart is inlinable. c2_terminate_chart frees the DWork identifiers
    // under the same two modes that lead here.
    query_dwork_info(block, machine, machine, kChartFileNumber);

    if (inlinable == 0)
        block->sizes.blockFlags |= kBlockFlagNotInlinable;
    else
        block->sizes.blockFlags &= ~kBlockFlagNotInlinable;
    block->sizes.sizesFlags |= kSizesFlagCodegenProperties;
}

// Reads the clock through the stored block, so c2_start must have run before any callback that
// ends up here.
void copy_host_time() {
    machine_state().currentTime = *chart_instance_state().block->hostInfo->simTime;
}

}  // namespace

// Each handled method returns from inside the switch, so only an unknown code reaches the error
// below. The data argument is not used.
void c2_method_dispatch(BlockRecord* block, std::int32_t method, void*) {
    switch (method) {
        case kMethodSetWorkWidths: c2_set_work_widths(block); return;
        case kMethodStart: c2_start(block); return;
        case kMethodProcessParameters: c2_process_parameters(block); return;
        default: break;
    }
    raise_runtime_error("Stateflow Internal Error:\nError calling c2_%s_method_dispatcher.\nCan't handle method %d.\n",
                        build_constants().machineName, static_cast<int>(method));
}

// Fills the method record before publishing it through the block. The record lives in the chart's
// own state, not in the block, so block->chartMethods stays valid only as long as that state does.
void c2_start(BlockRecord* block) {
    ChartInstanceState& chart = chart_instance_state();
    ChartMethodRecord& record = chart.methodRecord;
    // The callbacks ignore their instance argument and reach the chart through
    // chart_instance_state(), so null is enough here.
    record.instance = nullptr;
    record.stepInMinorSteps = 1;
    record.initialized = 0;
    record.gateway = c2_gateway;
    record.initialize = c2_initialize_chart;
    record.terminate = c2_terminate_chart;
    record.enable = c2_enable_chart;
    record.disable = c2_disable_chart;
    record.flag108Callback = nullptr;
    record.continuousOutputs = nullptr;
    record.derivatives = nullptr;
    record.rtw = c2_write_rtw_info;
    record.start = c2_start;
    record.setWorkWidths = c2_set_work_widths;
    record.extModeExec = nullptr;
    record.preOutputHook = nullptr;
    record.firstOutputHook = nullptr;
    record.postOutputHook = nullptr;
    // Must precede c2_debug_initialize, which fetches the port signals through chart.block.
    chart.block = block;
    block->chartMethods = &record;
    if (!in_code_generation_mode(block)) c2_start_hook();
    c2_debug_initialize(block, 1);
}

void c2_gateway(void*) { c2_chart_step(); }

// Passing 0 limits the debugger call to an activity reset, so the registration made in c2_start is
// kept.
void c2_initialize_chart(void*) {
    c2_debug_initialize(chart_instance_state().block, 0);
    c2_parameter_hook();
    c2_initialize_chart_data();
}

void c2_enable_chart(void*) { c2_enable_time_copy(); }
void c2_disable_chart(void*) { c2_disable_time_copy(); }

void c2_terminate_chart(void*) {
    BlockRecord* block = chart_instance_state().block;
    // The same mode test as in c2_set_work_widths, so the release matches the set-up that queried
    // the DWork.
    if (in_code_generation_mode(block) || in_external_mode(block)) free_dwork_identifiers(block);
    c2_terminate_hook();
}

void c2_initialize_chart_data() { copy_host_time(); }
void c2_enable_time_copy() { copy_host_time(); }
void c2_disable_time_copy() { copy_host_time(); }

void c2_parameter_hook() {}
void c2_terminate_hook() {}
void c2_start_hook() {}

void c2_process_parameters(BlockRecord* block) {
    // Count, attributes and host function are read afresh on every pass; a
    // block without an attribute array has no attributes whatever its count.
    for (std::int32_t i = 0; i < block->numParamAttributes && block->paramAttributes; ++i) {
        // The host gets the parameter's index, not its attributes: with attributes 0x2, 0x0 and
        // 0x3 it is called for 0 and 2.
        if ((block->paramAttributes[i] & kParamAttributeRuntime) && block->hostInfo->genericFunction)
            block->hostInfo->genericFunction(block, kGenericRefreshRuntimeParam, i, nullptr);
    }
    // Before the machine is initialized the hook is skipped; c2_initialize_chart calls it in any
    // case.
    if (machine_is_initialized()) c2_parameter_hook();
}

// Only the code generation properties depend on the mode; the checksum, the cleared derivatives
// entry and the set-up flag apply to every block.
void c2_set_work_widths(BlockRecord* block) {
    if (in_code_generation_mode(block) || in_external_mode(block)) set_code_generation_properties(block);
    for (int k = 0; k < 4; ++k) block->sizes.checksumWords[k] = kSFunctionCheckSum.words[k];
    block->mdlDerivatives = nullptr;
    block->sizes.blockFlags |= kBlockFlagChartSetUp;
}

// Outside code generation it writes nothing and returns 0. Otherwise the symbol mapping is written
// ahead of the chart type, and the result of that last write is returned unchanged.
std::int32_t c2_write_rtw_info(BlockRecord* block) {
    if (!in_code_generation_mode(block)) return 0;
    const char* machine = build_constants().machineName;
    write_symbol_mapping(block, machine, machine, kChartFileNumber);
    return ssWriteRTWNameValuePair(block, 1, "StateflowChartType", "Embedded MATLAB");
}
