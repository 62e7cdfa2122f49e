// The chart-hosting method functions ("sfc_sf"). The trapped ones run their
// body under an error trap: a raise below them ends the method normally with
// the message as the block's error status, and the jump target they found is
// back in place on every way out, a MATLAB error passing through included.
#include "hosting/sfc_sf.h"

#include "chart/chart_records.h"
#include "hosting/chart_lookup.h"
#include "hosting/dwork_info.h"
#include "hosting/error_channel.h"
#include "machine/machine.h"
#include "platform/mex.h"

namespace {

constexpr const char* kModuleName = "sfc_sf";

// Puts the saved jump target back when the activation ends, however it ends.
class SavedJumpTarget {
public:
    SavedJumpTarget() : saved_(get_error_jump()) {}
    ~SavedJumpTarget() { set_error_jump(saved_); }
    SavedJumpTarget(const SavedJumpTarget&) = delete;
    SavedJumpTarget& operator=(const SavedJumpTarget&) = delete;

private:
    JumpContext* saved_;
};

template <typename Body>
void run_trapped(BlockRecord* block, Body body) {
    SavedJumpTarget restore;
    JumpContext own;
    set_error_jump(&own);
    clear_error_message();
    try {
        body(block);
    } catch (const ErrorChannelJump& jump) {
        if (jump.target != &own) throw;  // aimed at an outer trap
        if (jump.status == kJumpError) {
            char* message = get_error_message();
            if (!is_empty_string(message)) setBlockErrorStatus(block, message);
        }
        // A break (status 2), or any other status, reports nothing.
    }
}

// A method that needs the chart's record, called before the chart's start
// installed one, is an internal error rather than a null dereference.
[[noreturn]] void report_missing_record(const char* methodName) {
    raise_runtime_error("Stateflow Internal Error: %s called while the block holds no chart method record.",
                        methodName);
}

// A start on another block moved the chart there: its callbacks would work
// on that block's ports, so the block it left is refused by name.
[[noreturn]] void report_block_left(const BlockRecord* block) {
    raise_runtime_error(
        "The chart no longer serves block '%s': it has been started on another block since, and a deliverable "
        "runs one block at a time.",
        block->path != nullptr ? block->path : "");
}

ChartMethodRecord* required_record(BlockRecord* block, const char* methodName) {
    ChartMethodRecord* record = block->chartMethods;
    if (record == nullptr) report_missing_record(methodName);
    return record;
}

// A callback the chart set works on the block the chart was last started
// on, so on a block the chart has left it is refused. An empty callback
// touches no block: the method does nothing there, as on any block.
void refuse_if_left(const BlockRecord* block, const ChartMethodRecord* record, InstanceCallback callback) {
    if (callback != nullptr && !chart_record_serves(record, block)) report_block_left(block);
}

// Every chart sets its mandatory callbacks; one that is missing is reported
// instead of being called through a null pointer.
void call_mandatory(const BlockRecord* block, const ChartMethodRecord* record, InstanceCallback callback,
                    const char* callbackName) {
    if (callback == nullptr)
        raise_runtime_error("Stateflow Internal Error: the chart method record has no %s callback.", callbackName);
    refuse_if_left(block, record, callback);
    callback(record->instance);
}

void call_optional(const BlockRecord* block, const ChartMethodRecord* record, InstanceCallback callback) {
    refuse_if_left(block, record, callback);
    if (callback != nullptr) callback(record->instance);
}

double current_time(BlockRecord* block) { return *block->hostInfo->simTime; }

}  // namespace

// --- methods never to be called directly -----------------------------------------

void mdlInitializeSizes(BlockRecord* block) { report_direct_call(block, "mdlInitializeSizes", kModuleName); }

void mdlInitializeSampleTimes(BlockRecord* block) {
    report_direct_call(block, "mdlInitializeSampleTimes", kModuleName);
}

// --- trapped method functions -----------------------------------------------------

void trapped_mdlInitializeConditions(BlockRecord* block) { run_trapped(block, initialize_chart_conditions); }

void trapped_mdlOutputs(BlockRecord* block, std::int32_t /*taskId*/) { run_trapped(block, run_chart_outputs); }

void trapped_mdlDerivatives(BlockRecord* block) { run_trapped(block, run_chart_derivatives); }

void trapped_flag108(BlockRecord* block) { run_trapped(block, run_chart_flag108); }

void trapped_mdlStart(BlockRecord* block) { run_trapped(block, start_chart); }

void trapped_mdlExtModeExec(BlockRecord* block) { run_trapped(block, run_chart_ext_mode_exec); }

void trapped_mdlEnable(BlockRecord* block) { run_trapped(block, run_chart_enable); }

void trapped_mdlDisable(BlockRecord* block) { run_trapped(block, run_chart_disable); }

// --- untrapped method functions ---------------------------------------------------

void host_terminate(BlockRecord* block) {
    ChartMethodRecord* record = block->chartMethods;
    reset_error_state();
    // A record the chart no longer serves would terminate the block the
    // chart moved to; this block ends without it.
    if (record != nullptr && chart_record_serves(record, block))
        call_mandatory(block, record, record->terminate, "terminate");
    // The block's work-vector names go with the run also when no chart
    // record was installed (a start that failed before the chart's start)
    // or when the chart has left the block; the chart's terminate leaves
    // none behind to free twice.
    free_dwork_identifiers(block);
    block->chartMethods = nullptr;
    machine_terminator();
    // Whoever took the locks, the run ends with none.
    while (mexIsLocked()) mexUnlock();
}

void host_mdlSetWorkWidths(BlockRecord* block) { dispatch_chart_method(block, 111, nullptr); }

void host_mdlProcessParameters(BlockRecord* block) { dispatch_chart_method(block, 118, nullptr); }

void host_mdlRTW(BlockRecord* block) {
    ChartMethodRecord* record = block->chartMethods;
    reset_error_state();
    if (record == nullptr) report_missing_record("mdlRTW");
    if (record->rtw == nullptr)
        raise_runtime_error("Stateflow Internal Error: the chart method record has no %s callback.", "rtw");
    record->rtw(block);
}

// --- bodies -----------------------------------------------------------------------

void initialize_chart_conditions(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlInitializeConditions");
    // Refused before the lock: a block the chart has left takes none.
    refuse_if_left(block, record, record->initialize);
    const HostInfoRecord* host = block->hostInfo;
    if (host->startTime == current_time(block) && !mexIsLocked()) mexLock();
    call_mandatory(block, record, record->initialize, "initialize");
    record->initialized = 1;
}

void run_chart_outputs(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlOutputs");
    const double sampleTime = block->sampleTimes[0];
    const bool majorStep = block->hostInfo->majorTimeStep != 0;
    if (sampleTime == -1.0) {
        if (record->stepInMinorSteps != 0 || majorStep) call_mandatory(block, record, record->gateway, "gateway");
    } else if (sampleTime == 0.0) {
        if (record->continuousOutputs == nullptr) {
            run_chart_continuous_step(block, record);
        } else if (!majorStep) {
            call_optional(block, record, record->continuousOutputs);
        } else {
            call_mandatory(block, record, record->gateway, "gateway");
            call_optional(block, record, record->continuousOutputs);
            record->lastOutputTime = current_time(block);
        }
    } else if (majorStep) {
        call_mandatory(block, record, record->gateway, "gateway");
    }
}

void run_chart_continuous_step(BlockRecord* block, ChartMethodRecord* record) {
    const HostInfoRecord* host = block->hostInfo;
    if (host->majorTimeStep == 0) {
        if (host->minorStepRefTime == current_time(block))
            call_optional(block, record, record->firstOutputHook);
        else
            call_optional(block, record, record->preOutputHook);
        call_mandatory(block, record, record->gateway, "gateway");
    } else {
        call_optional(block, record, record->preOutputHook);
        call_mandatory(block, record, record->gateway, "gateway");
        call_optional(block, record, record->postOutputHook);
    }
}

void run_chart_derivatives(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlDerivatives");
    call_optional(block, record, record->derivatives);
}

void run_chart_flag108(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "method 108");
    call_optional(block, record, record->flag108Callback);
}

void start_chart(BlockRecord* block) {
    machine_initializer(block);
    dispatch_chart_method(block, 117, nullptr);
}

void run_chart_ext_mode_exec(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlExtModeExec");
    call_optional(block, record, record->extModeExec);
}

void run_chart_enable(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlEnable");
    call_mandatory(block, record, record->enable, "enable");
}

void run_chart_disable(BlockRecord* block) {
    ChartMethodRecord* record = required_record(block, "mdlDisable");
    call_mandatory(block, record, record->disable, "disable");
}

void* chart_instance_of(BlockRecord* block) {
    if (block == nullptr || block->chartMethods == nullptr) return nullptr;
    return block->chartMethods->instance;
}
