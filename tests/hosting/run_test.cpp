// A run of a deliverable's block with a chart method record of the test's
// own installed after start, so that every callback path is seen through
// mexFunction.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emuhost/emulated_host.h"
#include "hosting_support.h"

using namespace hostingtest;

namespace {

// The tests drive the loaded plug-in by method code on one block and read back two outcomes: a
// MATLAB error in errorText or a status in errorStatus. SetUp has to run methods 111 and 117
// before the probe record goes in, because the start writes its own pointer into chartMethods.
// From then on callbacks land in the probe's log, which joinedLog turns into one comma-separated
// string.
class Run : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        clearProbe();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault8");
        ASSERT_TRUE(call(111).ok());
        ASSERT_TRUE(call(117).ok());
        // The chart's start installed its own record; ours takes its place.
        ASSERT_NE(block_.record()->chartMethods, nullptr);
        record_ = probeRecord();
        block_.record()->chartMethods = &record_;
    }
    void TearDown() override {
        // Host functions and probe actions set by a test may capture its locals by reference.
        // Those locals are gone by now, so both are replaced before method 107 enters the plug-in
        // again.
        emuhost::installDefaultHostFunctions();
        clearProbe();
        // With no record, method 107 calls no chart callback but still releases the lock a test
        // may have left.
        block_.record()->chartMethods = nullptr;
        call(107);
    }
    emuhost::MethodResult call(int code) { return emuhost::callMethod(*plugin_, block_, code); }

    // Declared first and therefore destroyed last, after the block and the record.
    std::unique_ptr<emuhost::Plugin> plugin_;
    emuhost::Block block_;
    ChartMethodRecord record_{};
};

TEST_F(Run, EveryMethodReachesItsCallback) {
    EXPECT_TRUE(call(102).ok());
    EXPECT_EQ(record_.initialized, 1);
    EXPECT_EQ(plugin_->lockCount(), 1);
    EXPECT_TRUE(call(104).ok());
    EXPECT_TRUE(call(108).ok());
    EXPECT_TRUE(call(134).ok());
    EXPECT_TRUE(call(139).ok());
    EXPECT_TRUE(call(140).ok());
    EXPECT_TRUE(call(119).ok());
    EXPECT_EQ(joinedLog(), "initialize,gateway,flag108,extModeExec,enable,disable,rtw");
    // The log is emptied so that the next comparison shows what method 107 alone called.
    callLog().clear();
    EXPECT_TRUE(call(107).ok());
    EXPECT_EQ(joinedLog(), "terminate");
    EXPECT_EQ(block_.record()->chartMethods, nullptr);
    EXPECT_EQ(plugin_->lockCount(), 0);
}

TEST_F(Run, SecondInitializeAtTheStartTimeTakesNoSecondLockAndTerminateFreesAll) {
    EXPECT_TRUE(call(102).ok());
    EXPECT_TRUE(call(102).ok());
    EXPECT_EQ(plugin_->lockCount(), 1);
    EXPECT_TRUE(call(107).ok());
    EXPECT_EQ(plugin_->lockCount(), 0);
}

TEST_F(Run, NullOptionalCallbacksAreSkippedWithoutStatus) {
    record_.flag108Callback = nullptr;
    record_.extModeExec = nullptr;
    EXPECT_TRUE(call(108).ok());
    EXPECT_TRUE(call(134).ok());
    EXPECT_EQ(joinedLog(), "");
}

TEST_F(Run, MissingMandatoryCallbackIsAnInternalErrorStatus) {
    record_.disable = nullptr;
    // The text arrives as errorStatus, not errorText: the method returns normally and the block
    // carries the failure.
    EXPECT_EQ(call(140).errorStatus, "Stateflow Internal Error: the chart method record has no disable callback.");
}

TEST_F(Run, UntrappedMatlabFailureInAStepEndsTheCallAndLeavesTheTrapsWorking) {
    gatewayAction() = [] { mexCallMATLAB(0, nullptr, 0, nullptr, "no_such_function"); };
    const emuhost::MethodResult failed = call(104);
    EXPECT_TRUE(failed.matlabError);
    EXPECT_EQ(failed.errorText, "Undefined function or variable 'no_such_function'.");
    gatewayAction() = nullptr;
    // The same method runs again to show that the failed step left nothing behind that stops the
    // next one.
    EXPECT_TRUE(call(104).ok());
    // An untrapped raise still ends its call; a trapped one is a status.
    answerSfprivate([] { return mxCreateString("Elsewhere"); }, [] { return mxCreateDoubleScalar(2.0); });
    EXPECT_EQ(call(118).errorText, notPresent("ControlZone"));
    EXPECT_EQ(call(117).errorStatus, notPresent("ControlZone"));
}

TEST_F(Run, NestedCommandThatRaisesEndsAloneWhileTheStepWaits) {
    emuhost::CommandResult nested;
    gatewayAction() = [&] {
        // MATLAB's debugger sends a command while the step waits.
        emuhost::Args args;
        args.text("sf_debug_api").text("no_such_debugger_command");
        nested = emuhost::callCommand(*plugin_, 0, args.list());
    };
    const emuhost::MethodResult step = call(104);
    EXPECT_TRUE(step.ok()) << step.errorText << step.errorStatus;
    EXPECT_FALSE(nested.ok);
    EXPECT_NE(nested.error.find("unknown debugger command \"no_such_debugger_command\""), std::string::npos)
        << nested.error;
    EXPECT_EQ(joinedLog(), "gateway");
}

TEST_F(Run, NestedMethodThatRaisesEndsAloneAndTheWaitingStartKeepsItsTrap) {
    emuhost::BlockOptions options;
    options.machineName = "Elsewhere";
    emuhost::Block other(options);
    emuhost::MethodResult nested;
    // The nested method does a lookup of its own through this same function. The flag lets the
    // first lookup make the nested call and the second go straight to its answer; without it the
    // two would recurse without end.
    bool once = false;
    // The start's own lookup calls back into the plug-in first, then
    // declines the block: the raise after the nested call reaches the
    // start's trap.
    mexhost::registerFunction("sfprivate", [&](int nlhs, mxArray* plhs[], int, mxArray*[]) {
        if (!once) {
            once = true;
            nested = emuhost::callMethod(*plugin_, other, 111);
        }
        if (nlhs > 0) plhs[0] = mxCreateString("Elsewhere");
        if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2.0);
    });
    const emuhost::MethodResult start = call(117);
    EXPECT_TRUE(nested.matlabError);
    EXPECT_EQ(nested.errorText, notPresent("ControlZone"));
    EXPECT_FALSE(start.matlabError) << start.errorText;
    EXPECT_EQ(start.errorStatus, notPresent("ControlZone"));
}

TEST_F(Run, TerminateThatRaisesEndsTheCallAndLeavesTheRestUndone) {
    EXPECT_TRUE(call(102).ok());
    terminateAction() = [] { mexErrMsgTxt("terminate failed"); };
    const emuhost::MethodResult result = call(107);
    EXPECT_TRUE(result.matlabError);
    EXPECT_EQ(result.errorText, "terminate failed");
    // The callback runs before the record is cleared and the lock released, so a raise in it
    // leaves both as they were. A second method 107 can then finish the work, as the lines below
    // show.
    EXPECT_EQ(block_.record()->chartMethods, &record_);
    EXPECT_EQ(plugin_->lockCount(), 1);
    terminateAction() = nullptr;
    EXPECT_TRUE(call(107).ok());
    EXPECT_EQ(plugin_->lockCount(), 0);
}

TEST_F(Run, TerminateWithoutARecordCallsNoChartAndStillUnlocks) {
    EXPECT_TRUE(call(102).ok());
    block_.record()->chartMethods = nullptr;
    EXPECT_TRUE(call(107).ok());
    // The one entry comes from method 102; method 107 added nothing to it.
    EXPECT_EQ(joinedLog(), "initialize");
    EXPECT_EQ(plugin_->lockCount(), 0);
}

}  // namespace
