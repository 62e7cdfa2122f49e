// Parameters, function-call events and the ctrl-C poll for generated chart
// code.
#include "hosting/runtime_services.h"

#include "chart/chart_records.h"
#include "gateway/host_records.h"
#include "hosting/chart_lookup.h"
#include "hosting/ctrlc.h"
#include "hosting/error_channel.h"
#include "platform/sfruntime/sf_matlab.h"
#include "platform/ut.h"

namespace {

// CPU seconds that must pass, strictly, between the starts of two polls.
constexpr double kPollInterval = 0.3;
constexpr std::uint32_t kPollBreak = 1;

void check_param_index(const BlockRecord* block, int index) {
    if (index < 0 || index >= block->numParams)
        raise_runtime_error("Internal Error: paramsIndex = %d >= paramsCount = %d\n", index, block->numParams);
}

// Before the chart's initialize callback has run the chart is being
// executed at start-up. A block without a chart record has not been
// initialized either, so a checked event refuses there too.
bool chart_initialized(const BlockRecord* block) {
    return block->chartMethods != nullptr && block->chartMethods->initialized != 0;
}

// Calls function-call entry `entry` with event `index`'s two arguments; an
// empty entry is skipped. Then a user break raised while the subsystem ran
// ends the current method.
void call_event_entry(BlockRecord* block, int entry, int index) {
    FcnCallFn* fns = block->fcnCallFns;
    if (fns != nullptr && fns[entry] != nullptr) fns[entry](block->fcnCallArgs1[index], block->fcnCallArgs2[index], 0);
    if (break_requested() != 0) jump_to_error_handler(kJumpBreak);
}

}  // namespace

mxArray* get_dialog_param(BlockRecord* block, int index, int raw) {
    check_param_index(block, index);
    mxArray* copy = mxDuplicateArray(block->params[index]);
    if (raw != 0) return copy;
    // Takes the copy; a failure stays pending in the error channel, unraised.
    return convert_to_double(copy);
}

void* get_runtime_param_data(BlockRecord* block, int index) {
    check_param_index(block, index);
    return block->runtimeParams[index]->data;
}

void broadcast_output_event(BlockRecord* block, int index, const char* name, int check) {
    if (check != 0 && !chart_initialized(block))
        raise_runtime_error(
            "Cannot broadcast function call output event '%s' during initialization. You have set 'Execute At "
            "Initialization' flag on the chart properties that caused the chart to be executed at startup time. "
            "During startup, function call output event broadcast is disallowed.",
            name);
    call_event_entry(block, index, index);
}

void switch_output_event(BlockRecord* block, int index, const char* name, int check, int enable) {
    if (check != 0 && !chart_initialized(block))
        raise_runtime_error(
            "Cannot enable/disable function call output event '%s' during initialization. You have set 'Execute "
            "At Initialization' flag on the chart properties that caused the chart to be executed at startup "
            "time. During startup, function call output event enable/disable is disallowed.",
            name);
    // The entries are laid out as w broadcasts, w enables, w disables.
    const int width = block->outputPorts->width;
    call_event_entry(block, (enable != 0 ? width : 2 * width) + index, index);
}

void enable_output_event(BlockRecord* block, int index, const char* name, int check) {
    switch_output_event(block, index, name, check, 1);
}

void disable_output_event(BlockRecord* block, int index, const char* name, int check) {
    switch_output_event(block, index, name, check, 0);
}

std::uint32_t poll_ctrlc(BlockRecord* block) {
    mxArray* answer[1] = {nullptr};
    const char* model = block->root->sfunctionName;
    mxArray* args[5] = {mxCreateString("Private"), mxCreateString("sfdebug"), mxCreateString("mex"),
                        mxCreateString("listen_for_ctrlc"), mxCreateString(model != nullptr ? model : "")};
    const int status = trapped_matlab_call(1, answer, 5, args, "sf");
    for (mxArray* arg : args) mxDestroyArray(arg);
    if (answer[0] == nullptr) {
        if (status != 0) raise_runtime_error(nullptr);
        return 0;
    }
    const std::uint32_t result = matlab_double_to_uint32(mxGetScalar(answer[0]));
    mxDestroyArray(answer[0]);
    if (result == kPollBreak) break_simulation();
    return result;
}

void run_drawnow() {
    if (trapped_matlab_call(0, nullptr, 0, nullptr, "drawnow") != 0) raise_runtime_error(nullptr);
}

int throttled_ctrlc_poll(BlockRecord* block) { return throttled_ctrlc_poll_at(block, utCPUtime()); }

int throttled_ctrlc_poll_at(BlockRecord* block, double now) {
    CtrlcPollState& state = ctrlc_poll_state();
    // A NaN difference fails the comparison and never polls.
    if (now - state.lastPollTime > kPollInterval) {
        // Counted before MATLAB is asked: a poll that raises or breaks
        // still holds the next one off.
        state.lastPollTime = now;
        run_drawnow();
        const std::uint32_t answer = poll_ctrlc(block);
        if (state.ctrlcCallback != nullptr) state.ctrlcCallback(static_cast<int>(answer));
    }
    return 0;
}
