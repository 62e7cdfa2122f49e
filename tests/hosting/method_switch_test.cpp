// The method switch of a built deliverable, driven through mexFunction the
// way the simulator drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "emuhost/emulated_host.h"
#include "hosting_support.h"

using namespace hostingtest;

namespace {

constexpr const char* kInvalid = "Invalid flag encountered in simulink";

class Switch : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        clearProbe();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault8");
    }
    void TearDown() override {
        if (plugin_) emuhost::callMethod(*plugin_, block_, 107);
        clearProbe();
    }
    emuhost::MethodResult call(int code) { return emuhost::callMethod(*plugin_, block_, code); }
    emuhost::MethodResult callFlag(double flag) { return emuhost::callMethodFlag(*plugin_, block_, flag); }

    std::unique_ptr<emuhost::Plugin> plugin_;
    emuhost::Block block_;
};

// --- every code on a block whose slots are all empty ---

struct CodeCase {
    int code;
    const char* status;  // nullptr: the call ends without an error status
};

class EmptyBlock : public Switch, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(EmptyBlock, AnswersEveryCodeOfTheTable) {
    const emuhost::MethodResult result = call(GetParam().code);
    EXPECT_FALSE(result.matlabError) << result.errorText;
    if (GetParam().status == nullptr) {
        EXPECT_FALSE(result.hasErrorStatus) << result.errorStatus;
    } else {
        EXPECT_TRUE(result.hasErrorStatus);
        EXPECT_EQ(result.errorStatus, GetParam().status);
    }
}

std::string codeName(const ::testing::TestParamInfo<CodeCase>& info) {
    return "code_" + std::to_string(info.param.code);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EmptyBlock,
    ::testing::Values(
        CodeCase{101, "mdlInitializeSampleTimes in sfc_sf should never be called directly"},
        CodeCase{102, "Unexpected call to mdlInitializeConditions"},
        CodeCase{103, "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
                      "mdlGetTimeOfNextVarHit routine"},
        CodeCase{104, "Stateflow Internal Error: mdlOutputs called while the block holds no chart method record."},
        CodeCase{105, kInvalid}, CodeCase{106, "Unexpected call to mdlDerivatives"}, CodeCase{107, nullptr},
        CodeCase{108, "Stateflow Internal Error: method 108 called while the block holds no chart method record."},
        CodeCase{109, kInvalid}, CodeCase{110, kInvalid},
        // The hook fills the slots first: set work widths reaches the chart.
        CodeCase{111, nullptr}, CodeCase{112, "Unexpected call to mdlCheckParameters"},
        CodeCase{113, "Unexpected call to mdlSetInputPortDataType"},
        CodeCase{114, "Unexpected call to mdlSetOutputPortDataType"},
        CodeCase{115, "Unexpected call to mdlSetInputPortWidth"},
        CodeCase{116, "Unexpected call to mdlSetOutputPortWidth"}, CodeCase{117, "Unexpected call to mdlStart"},
        CodeCase{118, "Unexpected call to mdlProcessParameters"}, CodeCase{119, "Unexpected call to mdlRTW"},
        CodeCase{120, "Unexpected call to mdlSetInputPortComplexSignal"},
        CodeCase{121, "Unexpected call to mdlSetOutputPortComplexSignal"},
        CodeCase{122, "Unexpected call to mdlSetInputPortSampleTime"},
        CodeCase{123, "Unexpected call to mdlSetOutputPortSampleTime"}, CodeCase{124, kInvalid},
        CodeCase{125, kInvalid}, CodeCase{126, "Unexpected call to mdlSetInputPortDimensionInfo"},
        CodeCase{127, "Unexpected call to mdlSetOutputPortDimensionInfo"},
        CodeCase{128, "Unexpected call to mdlSetInputPortFrameData"}, CodeCase{129, kInvalid},
        CodeCase{130, kInvalid}, CodeCase{131, "Unexpected call to mdlSetDefaultPortDimensionInfo"},
        CodeCase{132, "Unexpected call to mdlSetDefaultPortDataTypes"},
        CodeCase{133, "Unexpected call to mdlSetDefaultPortComplexSignals"},
        CodeCase{134, "Unexpected call to mdlExtModeExec"}, CodeCase{135, kInvalid}, CodeCase{136, kInvalid},
        CodeCase{137, kInvalid}, CodeCase{138, kInvalid}, CodeCase{139, "Unexpected call to mdlEnable"},
        CodeCase{140, "Unexpected call to mdlDisable"}, CodeCase{141, kInvalid},
        CodeCase{142, "Unexpected call to mdlInitializePropagationPass"}),
    codeName);

// --- slots the host filled: called with their arguments ---

std::string g_slotCall;

struct SlotCase {
    int code;
    void (*install)(BlockRecord*);
    const char* expected;
};

class HostSlot : public Switch, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(HostSlot, CallsTheSlotWithTheCallsArguments) {
    g_slotCall.clear();
    BlockRecord* b = block_.record();
    b->sizes.callArgument = 3;
    block_.hostInfo()->portArgument = 7;
    block_.hostInfo()->sampleTimeArgument = 0.5;
    block_.hostInfo()->offsetTimeArgument = 0.25;
    static int dims;
    block_.hostInfo()->dimsInfoArgument = &dims;
    GetParam().install(b);
    const emuhost::MethodResult result = call(GetParam().code);
    EXPECT_TRUE(result.ok()) << result.errorText << result.errorStatus;
    EXPECT_EQ(g_slotCall, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, HostSlot,
    ::testing::Values(
        SlotCase{112, [](BlockRecord* b) { b->mdlCheckParameters = [](BlockRecord*) { g_slotCall = "112"; }; },
                 "112"},
        SlotCase{113,
                 [](BlockRecord* b) {
                     b->mdlSetInputPortDataType = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "113(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "113(3,7)"},
        SlotCase{114,
                 [](BlockRecord* b) {
                     b->mdlSetOutputPortDataType = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "114(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "114(3,7)"},
        SlotCase{115,
                 [](BlockRecord* b) {
                     b->inputPortSizeMethod.width = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "115(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "115(3,7)"},
        SlotCase{116,
                 [](BlockRecord* b) {
                     b->outputPortSizeMethod.width = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "116(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "116(3,7)"},
        SlotCase{120,
                 [](BlockRecord* b) {
                     b->mdlSetInputPortComplexSignal = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "120(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "120(3,7)"},
        SlotCase{121,
                 [](BlockRecord* b) {
                     b->mdlSetOutputPortComplexSignal = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "121(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "121(3,7)"},
        SlotCase{122,
                 [](BlockRecord* b) {
                     b->mdlSetInputPortSampleTime = [](BlockRecord*, std::int32_t p, double s, double o) {
                         g_slotCall = "122(" + std::to_string(p) + "," + std::to_string(s) + "," + std::to_string(o) + ")";
                     };
                 },
                 "122(3,0.500000,0.250000)"},
        SlotCase{123,
                 [](BlockRecord* b) {
                     b->mdlSetOutputPortSampleTime = [](BlockRecord*, std::int32_t p, double s, double o) {
                         g_slotCall = "123(" + std::to_string(p) + "," + std::to_string(s) + "," + std::to_string(o) + ")";
                     };
                 },
                 "123(3,0.500000,0.250000)"},
        SlotCase{126,
                 [](BlockRecord* b) {
                     b->sizes.blockFlags |= 1;
                     b->inputPortSizeMethod.dims = [](BlockRecord* blk, std::int32_t p, void* d) {
                         g_slotCall = "126(" + std::to_string(p) + "," +
                                      (d == blk->hostInfo->dimsInfoArgument && d ? "dims" : "wrong") + ")";
                     };
                 },
                 "126(3,dims)"},
        SlotCase{127,
                 [](BlockRecord* b) {
                     b->sizes.blockFlags |= 1;
                     b->outputPortSizeMethod.dims = [](BlockRecord* blk, std::int32_t p, void* d) {
                         g_slotCall = "127(" + std::to_string(p) + "," +
                                      (d == blk->hostInfo->dimsInfoArgument && d ? "dims" : "wrong") + ")";
                     };
                 },
                 "127(3,dims)"},
        SlotCase{128,
                 [](BlockRecord* b) {
                     b->extMethods->mdlSetInputPortFrameData = [](BlockRecord*, std::int32_t p, std::int32_t a) {
                         g_slotCall = "128(" + std::to_string(p) + "," + std::to_string(a) + ")";
                     };
                 },
                 "128(3,7)"},
        SlotCase{131,
                 [](BlockRecord* b) {
                     b->extMethods->mdlSetDefaultPortDimensionInfo = [](BlockRecord*) { g_slotCall = "131"; };
                 },
                 "131"},
        SlotCase{132,
                 [](BlockRecord* b) {
                     b->extMethods->mdlSetDefaultPortDataTypes = [](BlockRecord*) { g_slotCall = "132"; };
                 },
                 "132"},
        SlotCase{133,
                 [](BlockRecord* b) {
                     b->extMethods->mdlSetDefaultPortComplexSignals = [](BlockRecord*) { g_slotCall = "133"; };
                 },
                 "133"},
        SlotCase{134,
                 [](BlockRecord* b) { b->extMethods->mdlExtModeExec = [](BlockRecord*) { g_slotCall = "134"; }; },
                 "134"},
        SlotCase{142,
                 [](BlockRecord* b) {
                     b->extMethods->mdlInitializePropagationPass = [](BlockRecord*, std::int32_t a) {
                         g_slotCall = "142(" + std::to_string(a) + ")";
                     };
                 },
                 "142(3)"}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return "code_" + std::to_string(info.param.code); });

TEST_F(Switch, PortSizeCodesFollowTheBlocksFormOfTheSlot) {
    g_slotCall.clear();
    BlockRecord* b = block_.record();
    b->inputPortSizeMethod.width = [](BlockRecord*, std::int32_t, std::int32_t) { g_slotCall += "called"; };
    b->outputPortSizeMethod.width = [](BlockRecord*, std::int32_t, std::int32_t) { g_slotCall += "called"; };
    b->sizes.blockFlags |= 1;
    emuhost::MethodResult r = call(115);
    EXPECT_EQ(r.errorStatus, "Unexpected call to mdlSetInputPortWidth");
    r = call(116);
    EXPECT_EQ(r.errorStatus, "Unexpected call to mdlSetOutputPortWidth");
    b->sizes.blockFlags &= ~1;
    r = call(126);
    EXPECT_EQ(r.errorStatus, "Unexpected call to mdlSetInputPortDimensionInfo");
    r = call(127);
    EXPECT_EQ(r.errorStatus, "Unexpected call to mdlSetOutputPortDimensionInfo");
    EXPECT_EQ(g_slotCall, "");
}

// --- FLAG values ---

struct FlagCase {
    const char* name;
    double flag;
    const char* expected;  // what ran, or the status
};

class Flag : public Switch, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(Flag, TruncatesIntoTheTableOrIsInvalid) {
    g_slotCall.clear();
    ChartMethodRecord record = probeRecord();
    block_.record()->chartMethods = &record;
    block_.record()->extMethods->mdlInitializePropagationPass = [](BlockRecord*, std::int32_t) {
        g_slotCall = "142";
    };
    const emuhost::MethodResult result = callFlag(GetParam().flag);
    EXPECT_FALSE(result.matlabError) << result.errorText;
    const std::string outcome = result.hasErrorStatus ? result.errorStatus : joinedLog() + g_slotCall;
    EXPECT_EQ(outcome, GetParam().expected);
    block_.record()->chartMethods = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Flag,
    ::testing::Values(FlagCase{"outputs_fraction", 104.9, "gateway"}, FlagCase{"last_fraction", 142.5, "142"},
                      FlagCase{"below", 100.9, kInvalid}, FlagCase{"above", 143.0, kInvalid},
                      FlagCase{"minus_half", -0.5, kInvalid}, FlagCase{"zero", 0.0, kInvalid},
                      FlagCase{"nan", std::numeric_limits<double>::quiet_NaN(), kInvalid},
                      FlagCase{"huge", 1e300, kInvalid},
                      FlagCase{"plus_infinity", std::numeric_limits<double>::infinity(), kInvalid},
                      FlagCase{"minus_infinity", -std::numeric_limits<double>::infinity(), kInvalid},
                      FlagCase{"wraps_to_104_if_cast_modulo", 4294967400.0, kInvalid},
                      FlagCase{"below_int_range", -2147483649.0, kInvalid}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// --- the hook and the tested codes ---

TEST_F(Switch, SetWorkWidthsInstallsTheHostingMethodsFirst) {
    ASSERT_TRUE(call(111).ok());
    const BlockRecord* b = block_.record();
    EXPECT_NE(b->mdlInitializeSampleTimes, nullptr);
    EXPECT_NE(b->mdlInitializeConditions, nullptr);
    EXPECT_NE(b->mdlOutputs, nullptr);
    EXPECT_NE(b->terminateCall, nullptr);
    EXPECT_NE(b->mdlRTW, nullptr);
    EXPECT_NE(b->mdlSetWorkWidths, nullptr);
    EXPECT_NE(b->mdlStart, nullptr);
    EXPECT_NE(b->mdlProcessParameters, nullptr);
    EXPECT_NE(b->flag108Call, nullptr);
    EXPECT_NE(b->extMethods->mdlEnable, nullptr);
    EXPECT_NE(b->extMethods->mdlDisable, nullptr);
    EXPECT_NE(b->extMethods->mdlExtModeExec, nullptr);
    // Slots the system never fills stay empty.
    EXPECT_EQ(b->mdlCheckParameters, nullptr);
    EXPECT_EQ(b->mdlInitializeSizes, nullptr);
    EXPECT_EQ(b->mdlGetTimeOfNextVarHit, nullptr);
    EXPECT_EQ(b->extMethods->mdlInitializePropagationPass, nullptr);
    // The chart's set work widths empties the derivatives slot again.
    EXPECT_EQ(b->mdlDerivatives, nullptr);
    EXPECT_EQ(call(106).errorStatus, "Unexpected call to mdlDerivatives");
}

TEST_F(Switch, TestedCodeRunsTheSystemsMethodNotTheSlotsContent) {
    g_slotCall.clear();
    ChartMethodRecord record = probeRecord();
    block_.record()->chartMethods = &record;
    block_.record()->mdlInitializeConditions = [](BlockRecord*) { g_slotCall = "host function"; };
    block_.setTime(1.0);
    EXPECT_TRUE(call(102).ok());
    EXPECT_EQ(g_slotCall, "");
    EXPECT_EQ(joinedLog(), "initialize");
    EXPECT_EQ(record.initialized, 1);
    block_.record()->chartMethods = nullptr;
}

TEST_F(Switch, OutputsRunWhateverTheTaskArgument) {
    ChartMethodRecord record = probeRecord();
    block_.record()->chartMethods = &record;
    for (std::int32_t argument : {-2, -1, 0, 3}) {
        block_.record()->sizes.callArgument = argument;
        EXPECT_TRUE(call(104).ok()) << argument;
    }
    EXPECT_EQ(joinedLog(), "gateway,gateway,gateway,gateway");
    block_.record()->chartMethods = nullptr;
}

TEST_F(Switch, CommandThatNoMachineCommandTakesGoesToTheSizesQuery) {
    emuhost::Args args;
    args.array(mxCreateDoubleMatrix(0, 0, mxREAL))
        .array(mxCreateDoubleMatrix(0, 0, mxREAL))
        .array(mxCreateDoubleMatrix(0, 0, mxREAL))
        .number(0.0);
    const emuhost::CommandResult result = emuhost::callCommand(*plugin_, 1, args.list());
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_NE(result.answer(), nullptr);
    EXPECT_EQ(mxGetM(result.answer()), 38u);
    EXPECT_EQ(mxGetN(result.answer()), 1u);
}

TEST_F(Switch, DebuggerCommandIsTakenBeforeTheSizesQuery) {
    emuhost::Args args;
    args.text("sf_debug_api").text("read_events");
    const emuhost::CommandResult result = emuhost::callCommand(*plugin_, 1, args.list());
    EXPECT_TRUE(result.ok) << result.error;
}

// --- a block without an ExtMethodTable ---

class NoExtTable : public Switch {
protected:
    void SetUp() override {
        Switch::SetUp();
        emuhost::BlockOptions options;
        options.hasExtMethodTable = false;
        bare_ = std::make_unique<emuhost::Block>(options);
    }
    void TearDown() override {
        emuhost::callMethod(*plugin_, *bare_, 107);
        Switch::TearDown();
    }
    std::unique_ptr<emuhost::Block> bare_;
};

TEST_F(NoExtTable, ExtSlotCodesAreUnexpectedCallsAndNothingIsTouched) {
    ASSERT_TRUE(emuhost::callMethod(*plugin_, *bare_, 111).ok());
    EXPECT_EQ(bare_->record()->extMethods, nullptr);
    const std::pair<int, const char*> codes[] = {
        {128, "Unexpected call to mdlSetInputPortFrameData"},
        {131, "Unexpected call to mdlSetDefaultPortDimensionInfo"},
        {132, "Unexpected call to mdlSetDefaultPortDataTypes"},
        {133, "Unexpected call to mdlSetDefaultPortComplexSignals"},
        {134, "Unexpected call to mdlExtModeExec"},
        {139, "Unexpected call to mdlEnable"},
        {140, "Unexpected call to mdlDisable"},
        {142, "Unexpected call to mdlInitializePropagationPass"},
    };
    for (const auto& [code, status] : codes) {
        const emuhost::MethodResult result = emuhost::callMethod(*plugin_, *bare_, code);
        EXPECT_FALSE(result.matlabError) << code;
        EXPECT_EQ(result.errorStatus, status) << code;
    }
    // The rest of a run still works.
    EXPECT_TRUE(emuhost::callMethod(*plugin_, *bare_, 117).ok());
    EXPECT_TRUE(emuhost::callMethod(*plugin_, *bare_, 102).ok());
    EXPECT_TRUE(emuhost::callMethod(*plugin_, *bare_, 104).ok());
}

// --- a block without a ChartMethodRecord, after set work widths ---

TEST_F(Switch, MethodsNeedingTheRecordBeforeStartEndWithAnInternalError) {
    ASSERT_TRUE(call(111).ok());
    const std::pair<int, const char*> codes[] = {
        {102, "mdlInitializeConditions"}, {104, "mdlOutputs"}, {108, "method 108"},
        {134, "mdlExtModeExec"},          {139, "mdlEnable"},  {140, "mdlDisable"},
    };
    for (const auto& [code, name] : codes) {
        const emuhost::MethodResult result = call(code);
        EXPECT_FALSE(result.matlabError) << code;
        EXPECT_EQ(result.errorStatus, std::string("Stateflow Internal Error: ") + name +
                                          " called while the block holds no chart method record.")
            << code;
    }
    const emuhost::MethodResult rtw = call(119);
    EXPECT_TRUE(rtw.matlabError);
    EXPECT_EQ(rtw.errorText,
              std::string(kPrefix) + "Stateflow Internal Error: mdlRTW called while the block holds no chart method record.");
    EXPECT_EQ(plugin_->lockCount(), 0);
}

// --- the prefix over a load ---

TEST_F(Switch, DirectCallHasNoPrefixInAFreshLoadAndThePrefixAfterATerminate) {
    EXPECT_EQ(call(101).errorStatus, "mdlInitializeSampleTimes in sfc_sf should never be called directly");
    EXPECT_TRUE(call(107).ok());
    EXPECT_EQ(call(101).errorStatus,
              std::string(kPrefix) + "mdlInitializeSampleTimes in sfc_sf should never be called directly");
}

TEST_F(Switch, PrefixAlsoFollowsAnRtw) {
    ASSERT_TRUE(call(111).ok());
    EXPECT_TRUE(call(119).matlabError);
    EXPECT_EQ(call(101).errorStatus,
              std::string(kPrefix) + "mdlInitializeSampleTimes in sfc_sf should never be called directly");
}

}  // namespace
