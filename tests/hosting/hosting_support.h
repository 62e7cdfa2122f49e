// Shared helpers of the hosting tests: a chart method record whose
// callbacks log what ran, and running code inside an entry into a plug-in.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/chart_records.h"
#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"

namespace hostingtest {

// What the probe record's callbacks did, in order ("gateway", "rtw", ...).
inline std::vector<std::string>& callLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string joinedLog() {
    std::string text;
    for (const std::string& entry : callLog()) text += (text.empty() ? "" : ",") + entry;
    return text;
}

// Hooks a test may set to make one callback do more than log.
inline std::function<void()>& gatewayAction() {
    static std::function<void()> action;
    return action;
}
inline std::function<void()>& initializeAction() {
    static std::function<void()> action;
    return action;
}
inline std::function<void()>& terminateAction() {
    static std::function<void()> action;
    return action;
}
inline std::function<void()>& continuousAction() {
    static std::function<void()> action;
    return action;
}

inline void* probeInstance() {
    static int instance;
    return &instance;
}

inline void logCall(const char* name, void* instance) {
    callLog().push_back(instance == probeInstance() ? name : std::string(name) + "(wrong instance)");
}

// A record with every callback set; tests empty the ones they need null.
inline ChartMethodRecord probeRecord() {
    ChartMethodRecord r{};
    r.stepInMinorSteps = 1;
    r.instance = probeInstance();
    r.gateway = [](void* i) {
        logCall("gateway", i);
        if (gatewayAction()) gatewayAction()();
    };
    r.extModeExec = [](void* i) { logCall("extModeExec", i); };
    r.preOutputHook = [](void* i) { logCall("pre", i); };
    r.firstOutputHook = [](void* i) { logCall("first", i); };
    r.postOutputHook = [](void* i) { logCall("post", i); };
    r.initialize = [](void* i) {
        logCall("initialize", i);
        if (initializeAction()) initializeAction()();
    };
    r.terminate = [](void* i) {
        logCall("terminate", i);
        if (terminateAction()) terminateAction()();
    };
    r.enable = [](void* i) { logCall("enable", i); };
    r.disable = [](void* i) { logCall("disable", i); };
    r.rtw = [](BlockRecord*) -> std::int32_t {
        callLog().push_back("rtw");
        return 7;
    };
    r.flag108Callback = [](void* i) { logCall("flag108", i); };
    r.continuousOutputs = [](void* i) {
        logCall("continuous", i);
        if (continuousAction()) continuousAction()();
    };
    r.derivatives = [](void* i) { logCall("derivatives", i); };
    return r;
}

inline void clearProbe() {
    callLog().clear();
    gatewayAction() = nullptr;
    initializeAction() = nullptr;
    terminateAction() = nullptr;
    continuousAction() = nullptr;
}

// The simulator's call of method `flag` on a raw record, through `entry`.
inline mexhost::EntryResult callRawMethod(mexhost::PluginId id, mexFunctionPtr entry, BlockRecord* block,
                                          double flag) {
    const mxArray* prhs[4] = {mxCreateDoubleMatrix(0, 0, mxREAL), mxCreateDoubleMatrix(0, 0, mxREAL),
                              mxCreateDoubleMatrix(0, 0, mxREAL), mxCreateDoubleScalar(flag)};
    mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(block)};
    const mexhost::EntryResult result = mexhost::callEntry(id, entry, -1, plhs, 4, prhs);
    for (const mxArray* a : prhs) mxDestroyArray(const_cast<mxArray*>(a));
    return result;
}

// Replaces sfprivate's answer for every block: the machine name (or any
// array) and the chart file number (or any array); null leaves it out.
inline void answerSfprivate(std::function<mxArray*()> name, std::function<mxArray*()> number) {
    mexhost::registerFunction("sfprivate", [name, number](int nlhs, mxArray* plhs[], int, mxArray*[]) {
        if (nlhs > 0) plhs[0] = name ? name() : nullptr;
        if (nlhs > 1) plhs[1] = number ? number() : nullptr;
    });
}

inline std::string notPresent(const std::string& shown) {
    return "The chart name " + shown + " is not present in the compiled state machine. Cannot continue simulation.";
}

constexpr const char* kPrefix = "Stateflow Runtime Error (chart): ";

}  // namespace hostingtest
