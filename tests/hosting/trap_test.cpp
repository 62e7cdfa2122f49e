// The trapped method functions and their bodies, called in-process with a
// chart method record of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "emuhost/emulated_host.h"
#include "gateway/simulink.h"
#include "hosting/chart_lookup.h"
#include "hosting/error_channel.h"
#include "hosting/sfc_sf.h"
#include "hosting_support.h"
#include "machine/machine.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

using namespace hostingtest;

namespace {

// Here the method functions are called directly, inside an entry of a plug-in id registered for
// the test. A failure can surface in two places: a trapped raise ends as the root's errorStatus
// with the entry still ok, while an untrapped one makes the EntryResult not ok. The tests check
// which of the two happened, and what became of the jump target, the record and the lock count.
class Trap : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        id_ = mexhost::registerPlugin("trap-test");
        emuhost::runInEntry(id_, [] { machine_terminator(); });
        reset_error_state();
        // This must follow reset_error_state, which puts kPrefix back. With an empty prefix a
        // raised text is the whole status, so tests can compare it with plain strings such as
        // "step failed at 3".
        set_error_prefix("");
        clearProbe();
        record_ = probeRecord();
        block_.record()->chartMethods = &record_;
    }
    void TearDown() override {
        emuhost::runInEntry(id_, [] { machine_terminator(); });
        reset_error_state();
        // Probe actions often capture a test's locals by reference and must not outlive the test.
        clearProbe();
        mexhost::unregisterPlugin(id_);
    }
    // Runs a method function inside an entry, the root's status cleared first.
    mexhost::EntryResult run(void (*method)(BlockRecord*)) {
        block_.root()->errorStatus = nullptr;
        // A trapped raise clears this flag in the root's host info, so it is set again to give a
        // second run in the same test the same start as the first.
        block_.rootHostInfo()->statusFlags |= kStatusFlagNoError;
        return emuhost::runInEntry(id_, [&] { method(block_.record()); });
    }
    mexhost::EntryResult runOutputs() {
        // run takes a plain function pointer, so the task id is fixed inside a lambda that
        // captures nothing.
        return run([](BlockRecord* b) { trapped_mdlOutputs(b, 0); });
    }
    // A null status cannot build a std::string. The placeholder also keeps "no status" apart from
    // a status that is set but empty.
    std::string status() { return block_.root()->errorStatus ? block_.root()->errorStatus : "<none>"; }

    mexhost::PluginId id_ = 0;
    emuhost::Block block_;
    ChartMethodRecord record_{};
    // An address that is not installed as a jump target. A pointer that starts out here and later
    // reads null proves that the code meant to write it did run.
    JumpContext notSeenYet_;
};

TEST_F(Trap, RaiseBelowTheMethodBecomesTheRootsStatusAndTheTargetIsRestored) {
    // This context is not prepared for a jump; its address alone matters, to show that the trap
    // saves the target it finds and puts it back.
    JumpContext before;
    set_error_jump(&before);
    gatewayAction() = [] { raise_runtime_error("step failed at %d", 3); };
    // The block's own host info gets the flag too, so the checks below can tell the two apart: the
    // raise clears it in the root's and leaves it in the block's.
    block_.hostInfo()->statusFlags = kStatusFlagNoError;
    const mexhost::EntryResult result = runOutputs();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(status(), "step failed at 3");
    // This compares addresses, not text: the status points straight at the channel's message. The
    // channel must therefore keep that text unchanged for as long as the status is to be read.
    EXPECT_EQ(block_.root()->errorStatus, get_error_message());
    EXPECT_EQ(block_.rootHostInfo()->statusFlags & kStatusFlagNoError, 0);
    EXPECT_EQ(block_.hostInfo()->statusFlags & kStatusFlagNoError, kStatusFlagNoError);
    EXPECT_EQ(get_error_jump(), &before);
    // The context is a local of this test, so the channel must let go of its address before the
    // test returns.
    set_error_jump(nullptr);
}

TEST_F(Trap, ErrorJumpWithAnEmptyMessageSetsNoStatus) {
    // The raise does jump, but with an empty message the trap leaves the status pointer null
    // instead of pointing it at an empty string.
    gatewayAction() = [] { raise_runtime_error("%s", ""); };
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Trap, BreakJumpSetsNoStatusEvenWithTextPending) {
    gatewayAction() = [] {
        copy_message(get_error_buffer(), "text that must not show");
        // The jump code decides here, not the buffer: with kJumpBreak the pending text is ignored.
        jump_to_error_handler(kJumpBreak);
    };
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Trap, UserBreakEndsTheMethodQuietlyAndStaysRequested) {
    gatewayAction() = [] { break_simulation(); };
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(status(), "<none>");
    EXPECT_EQ(break_requested(), 1);
}

TEST_F(Trap, EveryTrappedMethodStartsWithAnEmptyMessage) {
    copy_message(get_error_buffer(), "stale");
    // The step succeeds, so no error handling could have emptied the buffer; the trap does it on
    // entry. Otherwise an old text could pass for the message of a later jump.
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(std::string(get_error_message()), "");
}

TEST_F(Trap, NestedTrapsReachTheInnermostThenTheOuterAgain) {
    JumpContext* outerTarget = nullptr;
    JumpContext* afterInner = nullptr;
    std::string innerStatus;
    initializeAction() = [] { raise_runtime_error("inner"); };
    gatewayAction() = [&] {
        outerTarget = get_error_jump();
        // Called from inside the gateway, this puts a second trap on top of the one runOutputs set
        // up. The inner raise ends this call alone, and the gateway goes on with the next line.
        trapped_mdlInitializeConditions(block_.record());
        // The status must be read now, because the outer raise replaces "inner" with "outer".
        innerStatus = status();
        afterInner = get_error_jump();
        raise_runtime_error("outer");
    };
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(innerStatus, "inner");
    ASSERT_NE(outerTarget, nullptr);
    EXPECT_EQ(afterInner, outerTarget);
    EXPECT_EQ(status(), "outer");
    EXPECT_EQ(get_error_jump(), nullptr);
    // The inner initialize raised: the record stays uninitialized.
    EXPECT_EQ(record_.initialized, 0);
}

TEST_F(Trap, UntrappedMatlabFailureInsideTheBodyRestoresTheSavedTarget) {
    JumpContext before;
    set_error_jump(&before);
    gatewayAction() = [] { mexCallMATLAB(0, nullptr, 0, nullptr, "no_such_function"); };
    // This failure does not turn into a status as a raise through the error channel does; it ends
    // the entry. The method must still put the caller's target back on that way out.
    const mexhost::EntryResult result = runOutputs();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Undefined function or variable 'no_such_function'.");
    EXPECT_EQ(get_error_jump(), &before);
    set_error_jump(nullptr);
}

TEST_F(Trap, NestedEntryRaisesAloneAndTheWaitingMethodKeepsItsTrap) {
    emuhost::BlockOptions options;
    options.machineName = "SomeOtherMachine";
    emuhost::Block other(options);
    mexhost::EntryResult nested;
    JumpContext* waiting = nullptr;
    JumpContext* afterNested = nullptr;
    JumpContext* seenByNestedEntry = &notSeenYet_;
    // The nested entry's lookup sees what a raise there would jump to.
    mexhost::registerFunction("sfprivate", [&](int nlhs, mxArray* plhs[], int, mxArray*[]) {
        seenByNestedEntry = get_error_jump();
        if (nlhs > 0) plhs[0] = mxCreateString("SomeOtherMachine");
        if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2.0);
    });
    gatewayAction() = [&] {
        waiting = get_error_jump();
        // A nested call from the simulator into the plug-in raises under
        // no trap of its own.
        nested = callRawMethod(id_, &mexFunction, other.record(), 111);
        afterNested = get_error_jump();
        // This raise comes after the nested entry has failed. It becomes the root's status only if
        // the waiting method's trap is again the current target.
        raise_runtime_error("outer continues");
    };
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_FALSE(nested.ok);
    EXPECT_EQ(nested.error, notPresent("ControlZone"));
    EXPECT_EQ(afterNested, waiting);
    // Two null pointers would also compare equal above, so the target is checked to have existed
    // at all.
    ASSERT_NE(waiting, nullptr);
    // With no target in place, a raise in the nested entry ends that entry as a MATLAB error. Had
    // it seen the waiting method's target, it would have jumped out across the nested call.
    EXPECT_EQ(seenByNestedEntry, nullptr);
    EXPECT_EQ(status(), "outer continues");
}

// A block of this machine's chart number 2: the machine takes the method
// and the dispatch answers 1, leaving no message behind. The lookup
// destroys its two arguments and sfprivate's two answers itself, before
// the end of the call would reclaim them.
TEST_F(Trap, DispatchTakenByTheMachineAnswersOne) {
    // Starts at a value other than the expected 1, so the check below also shows that the dispatch
    // returned.
    int answer = -1;
    copy_message(get_error_buffer(), "");
    EXPECT_TRUE(emuhost::runInEntry(id_, [&] {
                    const std::size_t arrays = mxLiveArrayCount();
                    answer = dispatch_chart_method(block_.record(), 111, nullptr);
                    // The count is compared while the entry is still open, since leaving it would
                    // reclaim forgotten arrays and hide a leak.
                    EXPECT_EQ(mxLiveArrayCount(), arrays);
                }).ok);
    EXPECT_EQ(answer, 1);
    EXPECT_STREQ(get_error_message(), "");
}

// --- the output step by sample time ---

struct OutputCase {
    const char* name;
    double sampleTime;
    // This matters for the inherited sample time, -1: with 1 the gateway runs in minor steps too,
    // with 0 in major steps alone. The discrete_minor case sets it to 1 and still expects no call.
    int stepInMinorSteps;
    bool major;
    bool continuousOutputs;
    // False clears the pre, first and post hooks together. When a continuous-outputs callback is
    // present the hooks stay silent even if they are set.
    bool hooks;
    const char* expected;
};

class OutputStep : public Trap, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputStep, RunsTheCallbacksOfTheSampleTimeAndStep) {
    const OutputCase& c = GetParam();
    block_.record()->sampleTimes[0] = c.sampleTime;
    block_.setMajorTimeStep(c.major);
    block_.setTime(1.0);
    // Kept different from the current time of 1.0, so a minor step takes the pre hook and not the
    // first-output hook; the case of equal times has a test of its own.
    block_.hostInfo()->minorStepRefTime = 0.5;
    record_.stepInMinorSteps = c.stepInMinorSteps;
    if (!c.continuousOutputs) record_.continuousOutputs = nullptr;
    if (!c.hooks) record_.preOutputHook = record_.firstOutputHook = record_.postOutputHook = nullptr;
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(joinedLog(), c.expected);
    EXPECT_EQ(status(), "<none>");
}

// NaN compares unequal to both -1 and 0, so it falls through to the discrete rule: the gateway
// runs in a major step and nothing runs in a minor one, just as for 0.1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sample time picks the branch first, then the step kind. For example, 0.0 with hooks and no
// continuous outputs gives "pre,gateway,post" in a major step and "pre,gateway" in a minor one.
// With continuous outputs the major step gives "gateway,continuous" and the minor one skips the
// gateway. -0.0 equals 0.0 in floating point and so counts as continuous.
INSTANTIATE_TEST_SUITE_P(
    SampleTimes, OutputStep,
    ::testing::Values(OutputCase{"inherited_minor_every_call", -1.0, 1, false, true, true, "gateway"},
                      OutputCase{"inherited_major", -1.0, 0, true, true, true, "gateway"},
                      OutputCase{"inherited_minor_major_only", -1.0, 0, false, true, true, ""},
                      OutputCase{"continuous_plain_minor", 0.0, 0, false, false, false, "gateway"},
                      OutputCase{"continuous_plain_major", 0.0, 0, true, false, false, "gateway"},
                      OutputCase{"negative_zero_is_continuous", -0.0, 0, false, false, false, "gateway"},
                      OutputCase{"continuous_hooks_major", 0.0, 0, true, false, true, "pre,gateway,post"},
                      OutputCase{"continuous_hooks_minor", 0.0, 0, false, false, true, "pre,gateway"},
                      OutputCase{"continuous_outputs_minor", 0.0, 0, false, true, true, "continuous"},
                      OutputCase{"continuous_outputs_major", 0.0, 0, true, true, true, "gateway,continuous"},
                      OutputCase{"discrete_major", 0.1, 1, true, true, true, "gateway"},
                      OutputCase{"discrete_minor", 0.1, 1, false, true, true, ""},
                      OutputCase{"nan_major", kNaN, 1, true, true, true, "gateway"},
                      OutputCase{"nan_minor", kNaN, 1, false, true, true, ""}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(Trap, MinorStepAtTheReferenceTimeRunsOnlyTheFirstOutputHook) {
    block_.setSampleTime(emuhost::SampleTime::continuous);
    block_.setMajorTimeStep(false);
    block_.setTime(2.0);
    block_.hostInfo()->minorStepRefTime = 2.0;
    record_.continuousOutputs = nullptr;
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(joinedLog(), "first,gateway");
    callLog().clear();
    // With the first-output hook gone the step does not fall back to the pre hook, although that
    // one is still set; the gateway runs alone.
    record_.firstOutputHook = nullptr;
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(joinedLog(), "gateway");
}

// Only the major step with a continuous-outputs callback stores the time;
// the hooks' continuous step stores nothing, in either step.
TEST_F(Trap, ContinuousStepWithoutContinuousOutputsStoresNoTime) {
    block_.setSampleTime(emuhost::SampleTime::continuous);
    block_.setTime(1.0);
    record_.continuousOutputs = nullptr;
    // A time the block does not take in this test, so finding it unchanged shows that nothing was
    // stored.
    record_.lastOutputTime = -3.0;
    for (const bool major : {true, false}) {
        block_.setMajorTimeStep(major);
        EXPECT_TRUE(runOutputs().ok);
        EXPECT_EQ(record_.lastOutputTime, -3.0) << (major ? "major" : "minor");
    }
    // The log is not cleared between the two passes: the first three entries belong to the major
    // step, the last two to the minor one.
    EXPECT_EQ(joinedLog(), "pre,gateway,post,pre,gateway");
}

TEST_F(Trap, MajorContinuousOutputStoresTheTimeReadAfterTheCallbacks) {
    block_.setSampleTime(emuhost::SampleTime::continuous);
    block_.setTime(1.0);
    record_.lastOutputTime = -3.0;
    // The callback moves the time from 1.0 to 5.0. A stored 5.0 therefore means the time was read
    // after the callback, while 1.0 would mean before it.
    continuousAction() = [&] { block_.setTime(5.0); };
    block_.setMajorTimeStep(false);
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(record_.lastOutputTime, -3.0);
    // The minor step's callback has already moved the time to 5.0, so it goes back to 1.0;
    // otherwise the major step could not tell the two readings apart.
    block_.setTime(1.0);
    block_.setMajorTimeStep(true);
    EXPECT_TRUE(runOutputs().ok);
    EXPECT_EQ(record_.lastOutputTime, 5.0);
}

// The task id is not used: the gateway's -2 and 0 give the same step.
TEST_F(Trap, OutputsIgnoreTheTaskId) {
    block_.record()->sampleTimes[0] = 0.1;
    for (const bool major : {true, false}) {
        block_.setMajorTimeStep(major);
        for (const std::int32_t taskId : {-2, 0}) {
            callLog().clear();
            // The lambda below captures the task id and cannot become the plain pointer that run
            // takes, so the status is cleared by hand.
            block_.root()->errorStatus = nullptr;
            EXPECT_TRUE(emuhost::runInEntry(id_, [&] { trapped_mdlOutputs(block_.record(), taskId); }).ok);
            EXPECT_EQ(joinedLog(), major ? "gateway" : "") << taskId;
            EXPECT_EQ(status(), "<none>");
        }
    }
}

// --- initialize conditions and the MEX lock ---

TEST_F(Trap, InitializeAtTheStartTimeLocksOnceThenMarksInitialized) {
    int initializedDuringCallback = -1;
    initializeAction() = [&] { initializedDuringCallback = record_.initialized; };
    EXPECT_TRUE(run(trapped_mdlInitializeConditions).ok);
    EXPECT_EQ(mexhost::lockCount(id_), 1);
    // The flag is still 0 while the callback runs and is set after it returns. An initialize that
    // raises therefore leaves the record uninitialized.
    EXPECT_EQ(initializedDuringCallback, 0);
    EXPECT_EQ(record_.initialized, 1);
    // A repeated initialize calls the chart again but takes no further lock.
    EXPECT_TRUE(run(trapped_mdlInitializeConditions).ok);
    EXPECT_EQ(mexhost::lockCount(id_), 1);
    EXPECT_EQ(joinedLog(), "initialize,initialize");
}

TEST_F(Trap, InitializeAtAnotherTimeTakesNoLock) {
    // Away from the start time the chart is still initialized and marked so, but the lock is left
    // alone.
    block_.setTime(0.25);
    EXPECT_TRUE(run(trapped_mdlInitializeConditions).ok);
    EXPECT_EQ(mexhost::lockCount(id_), 0);
    EXPECT_EQ(record_.initialized, 1);
}

TEST_F(Trap, TerminateCallsTheChartClearsTheRecordAndUnlocksCompletely) {
    // Three locks are taken to show that terminate unlocks until the count is 0, not just once.
    emuhost::runInEntry(id_, [] {
        mexLock();
        mexLock();
        mexLock();
    });
    ASSERT_EQ(mexhost::lockCount(id_), 3);
    EXPECT_TRUE(run(host_terminate).ok);
    EXPECT_EQ(joinedLog(), "terminate");
    EXPECT_EQ(block_.record()->chartMethods, nullptr);
    EXPECT_EQ(mexhost::lockCount(id_), 0);
    // SetUp emptied the prefix, so finding kPrefix here shows that terminate reset the channel.
    EXPECT_EQ(std::string(get_error_prefix()), kPrefix);
    // A second terminate finds no record and calls nothing.
    callLog().clear();
    EXPECT_TRUE(run(host_terminate).ok);
    EXPECT_EQ(joinedLog(), "");
}

TEST_F(Trap, TerminateWhoseCallbackRaisesStopsThere) {
    emuhost::runInEntry(id_, [] { mexLock(); });
    terminateAction() = [] { raise_runtime_error("cannot stop"); };
    const mexhost::EntryResult result = run(host_terminate);
    EXPECT_FALSE(result.ok);
    // Terminate runs under no trap, so the raise ends the entry. The prefix is already back in the
    // text, which places the channel's reset before the callback.
    EXPECT_EQ(result.error, std::string(kPrefix) + "cannot stop");
    EXPECT_EQ(block_.record()->chartMethods, &record_);
    EXPECT_EQ(mexhost::lockCount(id_), 1);
    // The raise stopped terminate short of its unlock, so the test gives the lock back itself.
    emuhost::runInEntry(id_, [] { mexUnlock(); });
}

TEST_F(Trap, RtwResetsTheChannelAndHandsTheBlockToTheChart) {
    JumpContext stale;
    set_error_jump(&stale);
    EXPECT_TRUE(run(host_mdlRTW).ok);
    EXPECT_EQ(joinedLog(), "rtw");
    EXPECT_EQ(get_error_jump(), nullptr);
    EXPECT_EQ(std::string(get_error_prefix()), kPrefix);
}

// The reset is the first step: the chart's rtw callback already runs with
// no jump target, the prefix and no error callback, so a raise there ends
// the call as a MATLAB error that nobody adds to.
int g_errorCallbackCalls = 0;
// The two callbacks in the next test capture nothing, so they report what they see through these
// globals.
JumpContext* g_targetSeenByRtw = nullptr;
std::string g_prefixSeenByRtw;

TEST_F(Trap, RtwCallbackRunsAfterTheReset) {
    JumpContext stale;
    set_error_jump(&stale);
    set_error_callback([](char*) { ++g_errorCallbackCalls; });
    g_errorCallbackCalls = 0;
    // Starts at the stale target, so a null afterwards proves both that the callback ran and that
    // the target was gone by then.
    g_targetSeenByRtw = &stale;
    record_.rtw = [](BlockRecord*) -> std::int32_t {
        g_targetSeenByRtw = get_error_jump();
        g_prefixSeenByRtw = get_error_prefix();
        // The raise does not return, which is why this callback has a return type but no return
        // statement.
        raise_runtime_error("rtw failed");
    };
    const mexhost::EntryResult result = run(host_mdlRTW);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string(kPrefix) + "rtw failed");
    EXPECT_EQ(g_targetSeenByRtw, nullptr);
    EXPECT_EQ(g_prefixSeenByRtw, kPrefix);
    EXPECT_EQ(g_errorCallbackCalls, 0);
    // Nothing traps the rtw method, so its failure shows in the entry's result and the root's
    // status stays null.
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Trap, RtwWithoutARecordIsAClearInternalError) {
    block_.record()->chartMethods = nullptr;
    const mexhost::EntryResult result = run(host_mdlRTW);
    // Unlike the trapped methods in the MissingRecord cases, which set a status and return, rtw
    // reports the missing record as a MATLAB error.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              std::string(kPrefix) + "Stateflow Internal Error: mdlRTW called while the block holds no chart method record.");
}

// --- methods without a record, and null callbacks ---

struct MissingRecordCase {
    const char* name;
    void (*method)(BlockRecord*);
    // The method's name as the message gives it, which can differ from the function's:
    // trapped_flag108 is reported as "method 108".
    const char* shown;
};

class MissingRecord : public Trap, public ::testing::WithParamInterface<MissingRecordCase> {};

TEST_P(MissingRecord, EndsWithAnInternalErrorStatus) {
    block_.record()->chartMethods = nullptr;
    EXPECT_TRUE(run(GetParam().method).ok);
    EXPECT_EQ(status(), std::string("Stateflow Internal Error: ") + GetParam().shown +
                            " called while the block holds no chart method record.");
    // This holds for the initialize case too, although the block is at its start time: the missing
    // record is noticed before a lock is taken.
    EXPECT_EQ(mexhost::lockCount(id_), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MissingRecord,
    ::testing::Values(MissingRecordCase{"initialize", trapped_mdlInitializeConditions, "mdlInitializeConditions"},
                      MissingRecordCase{"outputs", [](BlockRecord* b) { trapped_mdlOutputs(b, -2); }, "mdlOutputs"},
                      MissingRecordCase{"derivatives", trapped_mdlDerivatives, "mdlDerivatives"},
                      MissingRecordCase{"flag108", trapped_flag108, "method 108"},
                      MissingRecordCase{"extmode", trapped_mdlExtModeExec, "mdlExtModeExec"},
                      MissingRecordCase{"enable", trapped_mdlEnable, "mdlEnable"},
                      MissingRecordCase{"disable", trapped_mdlDisable, "mdlDisable"}),
    [](const ::testing::TestParamInfo<MissingRecordCase>& info) { return std::string(info.param.name); });

TEST_F(Trap, MissingMandatoryCallbackIsReportedNotCalled) {
    record_.gateway = nullptr;
    EXPECT_TRUE(runOutputs().ok);
    // The gateway is mandatory, so a null one is reported as a status instead of being called. The
    // next run clears this text first, so the enable message below is not a leftover.
    EXPECT_EQ(status(), "Stateflow Internal Error: the chart method record has no gateway callback.");
    record_.enable = nullptr;
    EXPECT_TRUE(run(trapped_mdlEnable).ok);
    EXPECT_EQ(status(), "Stateflow Internal Error: the chart method record has no enable callback.");
}

TEST_F(Trap, NullOptionalCallbacksAreSkipped) {
    record_.derivatives = nullptr;
    record_.flag108Callback = nullptr;
    record_.extModeExec = nullptr;
    EXPECT_TRUE(run(trapped_mdlDerivatives).ok);
    EXPECT_TRUE(run(trapped_flag108).ok);
    EXPECT_TRUE(run(trapped_mdlExtModeExec).ok);
    EXPECT_EQ(joinedLog(), "");
    // A null optional callback is no error: the method returns with neither a call nor a status,
    // unlike a missing gateway or enable.
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Trap, SetCallbacksGetTheRecordsInstance) {
    EXPECT_TRUE(run(trapped_mdlDerivatives).ok);
    EXPECT_TRUE(run(trapped_flag108).ok);
    EXPECT_TRUE(run(trapped_mdlExtModeExec).ok);
    EXPECT_TRUE(run(trapped_mdlEnable).ok);
    EXPECT_TRUE(run(trapped_mdlDisable).ok);
    EXPECT_EQ(joinedLog(), "derivatives,flag108,extModeExec,enable,disable");
}

TEST_F(Trap, ChartInstanceOfABlock) {
    // A null block and a block without a record both give null, so a caller must be ready for a
    // null instance.
    EXPECT_EQ(chart_instance_of(nullptr), nullptr);
    EXPECT_EQ(chart_instance_of(block_.record()), probeInstance());
    block_.record()->chartMethods = nullptr;
    EXPECT_EQ(chart_instance_of(block_.record()), nullptr);
}

TEST_F(Trap, DirectCallsReportTheirNameAndModuleBehindTheCurrentPrefix) {
    EXPECT_TRUE(run(mdlInitializeSampleTimes).ok);
    EXPECT_EQ(status(), "mdlInitializeSampleTimes in sfc_sf should never be called directly");
    // The reset brings kPrefix back in place of the empty prefix from SetUp, so the second status
    // carries it and the first does not.
    reset_error_state();
    EXPECT_TRUE(run(mdlInitializeSizes).ok);
    EXPECT_EQ(status(), std::string(kPrefix) + "mdlInitializeSizes in sfc_sf should never be called directly");
}

}  // namespace
