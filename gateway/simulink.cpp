// The plug-in's entry point: tells the host's method calls from command-line
// calls, installs the hosting methods on set work widths and routes every
// method code 101..142 to its slot or method function.
#include "gateway/simulink.h"

#include <exception>

#include "gateway/sizes_query.h"
#include "hosting/chart_lookup.h"
#include "hosting/error_channel.h"
#include "hosting/sfc_sf.h"
#include "machine/machine.h"
#include "platform/mex.h"

namespace {

constexpr const char* kInvalidFlag = "Invalid flag encountered in simulink";
constexpr int kFirstMethodCode = 101;
constexpr int kLastMethodCode = 142;

enum class Kind {
    invalid,  // names no method
    direct,   // our own function, no slot looked at
    tested,   // the slot must be set; then our own function, not the slot's
    slot,     // the slot's function when set
};

// One row of the method switch. `present` says whether the slot (and, for
// the port-size codes, the block's form of it) is there; `run` calls our
// function for direct and tested rows and the slot for slot rows.
struct MethodRow {
    Kind kind;
    const char* unexpectedStatus;
    bool (*present)(BlockRecord*);
    void (*run)(BlockRecord*);
};

constexpr bool takesDimsInfo(const BlockRecord* b) { return (b->sizes.blockFlags & 1) != 0; }
std::int32_t callArgument(const BlockRecord* b) { return b->sizes.callArgument; }
const HostInfoRecord& host(const BlockRecord* b) { return *b->hostInfo; }

constexpr MethodRow invalid() { return {Kind::invalid, nullptr, nullptr, nullptr}; }

// A row of the ExtMethodTable: absent whenever the block has no table.
#define EXT_PRESENT(slot) [](BlockRecord* b) { return b->extMethods != nullptr && b->extMethods->slot != nullptr; }
#define BLOCK_PRESENT(slot) [](BlockRecord* b) { return b->slot != nullptr; }

constexpr MethodRow kMethodTable[kLastMethodCode - kFirstMethodCode + 1] = {
    /*101*/ {Kind::direct, nullptr, nullptr, [](BlockRecord* b) { mdlInitializeSampleTimes(b); }},
    /*102*/ {Kind::tested, "Unexpected call to mdlInitializeConditions", BLOCK_PRESENT(mdlInitializeConditions),
             [](BlockRecord* b) { trapped_mdlInitializeConditions(b); }},
    /*103*/ {Kind::direct, nullptr, nullptr, [](BlockRecord* b) { reportNoVarHitMethod(b); }},
    /*104*/ {Kind::direct, nullptr, nullptr,
             [](BlockRecord* b) { trapped_mdlOutputs(b, callArgument(b) == -2 ? -2 : 0); }},
    /*105*/ invalid(),
    /*106*/ {Kind::tested, "Unexpected call to mdlDerivatives", BLOCK_PRESENT(mdlDerivatives),
             [](BlockRecord* b) { trapped_mdlDerivatives(b); }},
    /*107*/ {Kind::direct, nullptr, nullptr, [](BlockRecord* b) { host_terminate(b); }},
    /*108*/ {Kind::direct, nullptr, nullptr, [](BlockRecord* b) { trapped_flag108(b); }},
    /*109*/ invalid(),
    /*110*/ invalid(),
    /*111*/ {Kind::slot, "Unexpected call to mdlSetWorkWidths", BLOCK_PRESENT(mdlSetWorkWidths),
             [](BlockRecord* b) { b->mdlSetWorkWidths(b); }},
    /*112*/ {Kind::slot, "Unexpected call to mdlCheckParameters", BLOCK_PRESENT(mdlCheckParameters),
             [](BlockRecord* b) { b->mdlCheckParameters(b); }},
    /*113*/ {Kind::slot, "Unexpected call to mdlSetInputPortDataType", BLOCK_PRESENT(mdlSetInputPortDataType),
             [](BlockRecord* b) { b->mdlSetInputPortDataType(b, callArgument(b), host(b).portArgument); }},
    /*114*/ {Kind::slot, "Unexpected call to mdlSetOutputPortDataType", BLOCK_PRESENT(mdlSetOutputPortDataType),
             [](BlockRecord* b) { b->mdlSetOutputPortDataType(b, callArgument(b), host(b).portArgument); }},
    /*115*/ {Kind::slot, "Unexpected call to mdlSetInputPortWidth",
             [](BlockRecord* b) { return !takesDimsInfo(b) && b->inputPortSizeMethod.width != nullptr; },
             [](BlockRecord* b) { b->inputPortSizeMethod.width(b, callArgument(b), host(b).portArgument); }},
    /*116*/ {Kind::slot, "Unexpected call to mdlSetOutputPortWidth",
             [](BlockRecord* b) { return !takesDimsInfo(b) && b->outputPortSizeMethod.width != nullptr; },
             [](BlockRecord* b) { b->outputPortSizeMethod.width(b, callArgument(b), host(b).portArgument); }},
    /*117*/ {Kind::tested, "Unexpected call to mdlStart", BLOCK_PRESENT(mdlStart),
             [](BlockRecord* b) { trapped_mdlStart(b); }},
    /*118*/ {Kind::slot, "Unexpected call to mdlProcessParameters", BLOCK_PRESENT(mdlProcessParameters),
             [](BlockRecord* b) { b->mdlProcessParameters(b); }},
    /*119*/ {Kind::slot, "Unexpected call to mdlRTW", BLOCK_PRESENT(mdlRTW), [](BlockRecord* b) { b->mdlRTW(b); }},
    /*120*/ {Kind::slot, "Unexpected call to mdlSetInputPortComplexSignal", BLOCK_PRESENT(mdlSetInputPortComplexSignal),
             [](BlockRecord* b) { b->mdlSetInputPortComplexSignal(b, callArgument(b), host(b).portArgument); }},
    /*121*/ {Kind::slot, "Unexpected call to mdlSetOutputPortComplexSignal",
             BLOCK_PRESENT(mdlSetOutputPortComplexSignal),
             [](BlockRecord* b) { b->mdlSetOutputPortComplexSignal(b, callArgument(b), host(b).portArgument); }},
    /*122*/ {Kind::slot, "Unexpected call to mdlSetInputPortSampleTime", BLOCK_PRESENT(mdlSetInputPortSampleTime),
             [](BlockRecord* b) {
                 b->mdlSetInputPortSampleTime(b, callArgument(b), host(b).sampleTimeArgument,
                                              host(b).offsetTimeArgument);
             }},
    /*123*/ {Kind::slot, "Unexpected call to mdlSetOutputPortSampleTime", BLOCK_PRESENT(mdlSetOutputPortSampleTime),
             [](BlockRecord* b) {
                 b->mdlSetOutputPortSampleTime(b, callArgument(b), host(b).sampleTimeArgument,
                                               host(b).offsetTimeArgument);
             }},
    /*124*/ invalid(),
    /*125*/ invalid(),
    /*126*/ {Kind::slot, "Unexpected call to mdlSetInputPortDimensionInfo",
             [](BlockRecord* b) { return takesDimsInfo(b) && b->inputPortSizeMethod.dims != nullptr; },
             [](BlockRecord* b) { b->inputPortSizeMethod.dims(b, callArgument(b), host(b).dimsInfoArgument); }},
    /*127*/ {Kind::slot, "Unexpected call to mdlSetOutputPortDimensionInfo",
             [](BlockRecord* b) { return takesDimsInfo(b) && b->outputPortSizeMethod.dims != nullptr; },
             [](BlockRecord* b) { b->outputPortSizeMethod.dims(b, callArgument(b), host(b).dimsInfoArgument); }},
    /*128*/ {Kind::slot, "Unexpected call to mdlSetInputPortFrameData", EXT_PRESENT(mdlSetInputPortFrameData),
             [](BlockRecord* b) { b->extMethods->mdlSetInputPortFrameData(b, callArgument(b), host(b).portArgument); }},
    /*129*/ invalid(),
    /*130*/ invalid(),
    /*131*/ {Kind::slot, "Unexpected call to mdlSetDefaultPortDimensionInfo",
             EXT_PRESENT(mdlSetDefaultPortDimensionInfo),
             [](BlockRecord* b) { b->extMethods->mdlSetDefaultPortDimensionInfo(b); }},
    /*132*/ {Kind::slot, "Unexpected call to mdlSetDefaultPortDataTypes", EXT_PRESENT(mdlSetDefaultPortDataTypes),
             [](BlockRecord* b) { b->extMethods->mdlSetDefaultPortDataTypes(b); }},
    /*133*/ {Kind::slot, "Unexpected call to mdlSetDefaultPortComplexSignals",
             EXT_PRESENT(mdlSetDefaultPortComplexSignals),
             [](BlockRecord* b) { b->extMethods->mdlSetDefaultPortComplexSignals(b); }},
    /*134*/ {Kind::slot, "Unexpected call to mdlExtModeExec", EXT_PRESENT(mdlExtModeExec),
             [](BlockRecord* b) { b->extMethods->mdlExtModeExec(b); }},
    /*135*/ invalid(),
    /*136*/ invalid(),
    /*137*/ invalid(),
    /*138*/ invalid(),
    /*139*/ {Kind::tested, "Unexpected call to mdlEnable", EXT_PRESENT(mdlEnable),
             [](BlockRecord* b) { trapped_mdlEnable(b); }},
    /*140*/ {Kind::tested, "Unexpected call to mdlDisable", EXT_PRESENT(mdlDisable),
             [](BlockRecord* b) { trapped_mdlDisable(b); }},
    /*141*/ invalid(),
    /*142*/ {Kind::slot, "Unexpected call to mdlInitializePropagationPass",
             EXT_PRESENT(mdlInitializePropagationPass),
             [](BlockRecord* b) { b->extMethods->mdlInitializePropagationPass(b, callArgument(b)); }},
};

#undef EXT_PRESENT
#undef BLOCK_PRESENT

// The block and method code of a call from the simulator: the block rides
// in the second result slot, FLAG is the fourth argument.
BlockRecord* blockOf(mxArray* plhs[]) { return plhs != nullptr ? reinterpret_cast<BlockRecord*>(plhs[1]) : nullptr; }

int methodCodeOf(int nrhs, const mxArray* prhs[]) {
    if (nrhs < 4 || prhs == nullptr || prhs[3] == nullptr) return 0;
    return methodCodeFromFlag(mxGetScalar(prhs[3]));
}

void runMethod(BlockRecord* block, int code) {
    if (code < kFirstMethodCode || code > kLastMethodCode) {
        setBlockErrorStatus(block, kInvalidFlag);
        return;
    }
    const MethodRow& row = kMethodTable[code - kFirstMethodCode];
    switch (row.kind) {
        case Kind::invalid:
            setBlockErrorStatus(block, kInvalidFlag);
            return;
        case Kind::direct:
            row.run(block);
            return;
        case Kind::tested:
        case Kind::slot:
            if (row.present(block))
                row.run(block);
            else
                setBlockErrorStatus(block, row.unexpectedStatus);
            return;
    }
}

// The hook before a simulator's call, given the block and method code it
// reads: set work widths installs the hosting methods first.
int preFlagDispatch(BlockRecord* block, int code) {
    if (block != nullptr && code == 111) installChartHostMethods(block);
    return 0;
}

void dispatch(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs >= 0) {
        if (preFlagDispatchHook(nlhs, plhs, nrhs, prhs) != 0) return;
        if (dispatch_machine_command(nlhs, plhs, nrhs, prhs) == 0) handleCmdLineSizesCall(nlhs, plhs, nrhs, prhs);
        return;
    }
    // Read once for the hook and the switch alike.
    BlockRecord* block = blockOf(plhs);
    const int code = methodCodeOf(nrhs, prhs);
    if (preFlagDispatch(block, code) != 0) return;
    if (block == nullptr) return;  // no record to report on
    runMethod(block, code);
}

}  // namespace

int methodCodeFromFlag(double flag) {
    // A FLAG that is no 32-bit integer once truncated names no method.
    std::int32_t code = 0;
    return matlab_double_to_int32(flag, &code) ? code : 0;
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // A jump target belongs to the entry that installed it: a nested entry
    // (a debugger command while a step waits) starts with none, and the
    // waiting method's target is back when this entry returns.
    EntryJumpScope entry;
    try {
        dispatch(nlhs, plhs, nrhs, prhs);
    } catch (const mexplat::MatlabError&) {
        throw;
    } catch (const ErrorChannelJump&) {
        // Only a trap of this entry can catch a jump; one that reaches here
        // lost its trap, so it ends the call as a raise without a trap does.
        mexErrMsgTxt(get_error_message());
    } catch (const std::exception& e) {
        mexErrMsgTxt(e.what());
    } catch (...) {
        mexErrMsgTxt("Stateflow Internal Error: unexpected failure inside the S-function.");
    }
}

int preFlagDispatchHook(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs >= 0) return 0;
    return preFlagDispatch(blockOf(plhs), methodCodeOf(nrhs, prhs));
}

void installChartHostMethods(BlockRecord* block) {
    ExtMethodTable* ext = block->extMethods;
    block->mdlInitializeSampleTimes = mdlInitializeSampleTimes;
    block->mdlInitializeConditions = trapped_mdlInitializeConditions;
    block->mdlOutputs = trapped_mdlOutputs;
    block->terminateCall = host_terminate;
    block->mdlRTW = host_mdlRTW;
    block->mdlSetWorkWidths = host_mdlSetWorkWidths;
    block->mdlStart = trapped_mdlStart;
    // A block without a second table gets none of its slots; the switch
    // then answers their codes as unexpected calls.
    if (ext != nullptr) {
        ext->mdlEnable = trapped_mdlEnable;
        ext->mdlDisable = trapped_mdlDisable;
        ext->mdlExtModeExec = trapped_mdlExtModeExec;
    }
    block->mdlProcessParameters = host_mdlProcessParameters;
    block->flag108Call = trapped_flag108;
    block->mdlDerivatives = trapped_mdlDerivatives;
}

void reportNoVarHitMethod(BlockRecord* block) {
    setBlockErrorStatus(block,
                        "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
                        "mdlGetTimeOfNextVarHit routine");
}
