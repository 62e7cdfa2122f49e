// The chart's start, its instance callbacks and the event byte around a
// step, called in-process inside a MEX entry.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "chart/c2_chart.h"
#include "emuhost/emulated_host.h"
#include "machine/machine.h"
#include "platform/mex_host.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Start must replace these three functions in the record. Only their addresses matter here: the
// test plants them and later compares the fields, and nothing in it calls them.
void stale_instance_callback(void*) {}
void stale_block_callback(BlockRecord*) {}
std::int32_t stale_rtw(BlockRecord*) { return 7; }

// Each test works on the chart's static instance and on the machine state, both of which outlive
// it. The fixture therefore saves them before a test writes to them and puts them back afterwards,
// so no test sees the numbers, callbacks or event byte another one left.
class ChartStart : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        // Copies the whole instance state, method record included, so a test may overwrite any of
        // its fields.
        savedChart_ = chart_instance_state();
        savedEvent_ = machine_state().currentEvent;
        set_recording(true);
    }
    void TearDown() override {
        // The terminator runs while the test's own state is still in place. Restoring first would
        // have it work on the saved state, and whatever it wrote there would stay for the next
        // test.
        emuhost::runInEntry([] { machine_terminator(); });
        set_recording(false);
        chart_instance_state() = savedChart_;
        machine_state().currentEvent = savedEvent_;
        emuhost::installDefaultHostFunctions();
    }
    // A failed assertion in here returns from this helper only; SetUp or TearDown carries on with
    // its next statement.
    static void set_recording(bool on) {
        ASSERT_TRUE(emuhost::runInEntry([on] {
                        const mxArray* prhs[3] = {mxCreateString("sf_debug_api"), mxCreateString("set_recording"),
                                                  mxCreateDoubleScalar(on ? 1.0 : 0.0)};
                        debug_dispatch_api_command(0, nullptr, 3, prhs);
                    }).ok);
    }
    // Reads and clears the debugger's event log.
    std::vector<std::string> events() {
        std::vector<std::string> lines;
        emuhost::runInEntry([&] {
            mxArray* plhs[1] = {nullptr};
            const mxArray* prhs[2] = {mxCreateString("sf_debug_api"), mxCreateString("read_events")};
            debug_dispatch_api_command(1, plhs, 2, prhs);
            // A null or non-cell answer leaves the list empty, so having no log to read and
            // reading an empty one look the same to the caller.
            if (plhs[0] == nullptr || !mxIsCell(plhs[0])) return;
            for (std::size_t k = 0; k < mxGetNumberOfElements(plhs[0]); ++k) {
                char* s = mxArrayToString(mxGetCell(plhs[0], k));
                // The text is copied into a std::string, which outlives both the mxFree below and
                // the entry.
                lines.push_back(s ? s : "");
                mxFree(s);
            }
        });
        return lines;
    }
    // "M, C, I" of the chart as the debugger's log prints them.
    static std::string ids() {
        // The numbers are read at the time of the call, so a test calls this after the start whose
        // events it compares.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d, %d, %d", static_cast<int>(machine_state().machineNumber),
                      static_cast<int>(chart_instance_state().chartNumber),
                      static_cast<int>(chart_instance_state().instanceNumber));
        return buf;
    }

    ChartInstanceState savedChart_{};
    std::uint8_t savedEvent_ = 0;
};

TEST_F(ChartStart, FillsTheRecordAndInstallsItInTheBlock) {
    // A reference into the static instance, not a copy: the same `r` shows what the second start
    // below does, and its address can be compared with the pointer installed in each block.
    ChartMethodRecord& r = chart_instance_state().methodRecord;
    int someInstance = 0;
    // Leftovers of an earlier run: start must overwrite every one of them.
    r.stepInMinorSteps = 0;
    // The address of a local serves as a non-null leftover; start must put null here.
    r.instance = &someInstance;
    r.initialized = 1;
    // The one leftover that start keeps: the checks below still find 4.5 after the first start and
    // 6.0 after the second.
    r.lastOutputTime = 4.5;
    r.gateway = r.extModeExec = r.preOutputHook = r.firstOutputHook = r.postOutputHook = stale_instance_callback;
    r.initialize = r.terminate = r.enable = r.disable = stale_instance_callback;
    r.flag108Callback = r.continuousOutputs = r.derivatives = stale_instance_callback;
    r.rtw = stale_rtw;
    r.setWorkWidths = r.start = stale_block_callback;

    emuhost::Block first;
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_start(first.record()); }).ok);
    EXPECT_EQ(first.record()->chartMethods, &r);
    EXPECT_EQ(chart_instance_state().block, first.record());
    EXPECT_EQ(r.stepInMinorSteps, 1);
    EXPECT_EQ(r.instance, nullptr);
    EXPECT_EQ(r.initialized, 0);
    EXPECT_EQ(r.lastOutputTime, 4.5);
    EXPECT_EQ(r.gateway, &c2_gateway);
    EXPECT_EQ(r.initialize, &c2_initialize_chart);
    EXPECT_EQ(r.terminate, &c2_terminate_chart);
    EXPECT_EQ(r.enable, &c2_enable_chart);
    EXPECT_EQ(r.disable, &c2_disable_chart);
    EXPECT_EQ(r.rtw, &c2_write_rtw_info);
    EXPECT_EQ(r.start, &c2_start);
    EXPECT_EQ(r.setWorkWidths, &c2_set_work_widths);
    // These callbacks stay empty for this chart, so start has to write null over the stale
    // pointers rather than skip the fields.
    for (InstanceCallback empty : {r.extModeExec, r.preOutputHook, r.firstOutputHook, r.postOutputHook,
                                   r.flag108Callback, r.continuousOutputs, r.derivatives})
        EXPECT_EQ(empty, nullptr);

    // One instance: a second start points it at the new block and installs
    // the same record there, uninitialized again.
    r.initialized = 1;
    r.lastOutputTime = 6.0;
    emuhost::Block second;
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_start(second.record()); }).ok);
    EXPECT_EQ(second.record()->chartMethods, &r);
    EXPECT_EQ(chart_instance_state().block, second.record());
    EXPECT_EQ(r.initialized, 0);
    EXPECT_EQ(r.lastOutputTime, 6.0);
}

TEST_F(ChartStart, InitializeEnableAndDisableCopyTheHostTime) {
    emuhost::Block b;
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_start(b.record()); }).ok);
    ChartMethodRecord& r = chart_instance_state().methodRecord;
    struct Case {
        InstanceCallback callback;
        double time;
    };
    // The callbacks are called through the record, with the null instance that start put there.
    // Each case has a time of its own, so a callback that copied nothing would leave the previous
    // case's time and fail.
    for (const Case& c : {Case{r.initialize, 1.25}, Case{r.enable, 2.5}, Case{r.disable, 3.75}}) {
        b.setTime(c.time);
        ASSERT_TRUE(emuhost::runInEntry([&] { c.callback(r.instance); }).ok);
        EXPECT_EQ(machine_state().currentTime, c.time);
    }
}

TEST_F(ChartStart, EntryHookSeesTheEventFromBeforeTheStepAndTheStepRestoresIt) {
    emuhost::Block b;
    // The machine initializer comes before the chart's start. The last test leaves it out to run
    // without a debugger, and then there would be no hook calls to compare here.
    ASSERT_TRUE(emuhost::runInEntry([&] {
                    machine_initializer(b.record());
                    c2_start(b.record());
                }).ok);
    // Drops what the start logged, so the list below holds the step's events alone.
    events();
    // Any value other than 255 would do, since 255 is what the later hooks of the step report.
    machine_state().currentEvent = 7;
    b.setTime(0.5);
    ASSERT_TRUE(emuhost::runInEntry([] { c2_chart_step(); }).ok);
    EXPECT_EQ(machine_state().currentEvent, 7);

    std::vector<std::string> hooks;
    for (const std::string& e : events())
        if (e.rfind("debug_execution_hook(", 0) == 0) hooks.push_back(e);
    const std::string prefix = "debug_execution_hook(" + ids() + ", 1, 1, ";
    // The event is the third value after the prefix. The first hook still reports the 7 set above,
    // the next two report 255, and the check before this one found 7 back in place after the step.
    // The 0.5 is the block's time.
    EXPECT_THAT(hooks, ElementsAre(prefix + "0, 0, 7, 0, 0, 0.5, 1)", prefix + "3, 0, 255, 0, 0, 0.5, 1)",
                                   prefix + "999, 0, 255, 0, 0, 0.5, 1)"));
}

TEST_F(ChartStart, CodeGenerationStartCallsNoDebuggerButInitializeStillResets) {
    // An ordinary start comes first so that a debugger is there to log calls. The empty log
    // expected after the second start then means that start made none.
    emuhost::Block simulated;
    ASSERT_TRUE(emuhost::runInEntry([&] {
                    machine_initializer(simulated.record());
                    c2_start(simulated.record());
                }).ok);
    events();

    emuhost::BlockOptions options;
    options.simMode = 2;
    options.codegenKind = 1;
    emuhost::Block generated(options);
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_start(generated.record()); }).ok);
    EXPECT_THAT(events(), IsEmpty());
    // Initialize logs its reset although the block now served was started for code generation, so
    // the mode holds back the debugger calls of start but not this one.
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_initialize_chart(nullptr); }).ok);
    EXPECT_THAT(events(), ElementsAre("debug_reset_instance_activity(" + ids() + ")"));
}

TEST_F(ChartStart, WithoutADebuggerTheStepStillDecidesAndTheNumbersStay) {
    // Arbitrary non-zero numbers, planted so that a start which assigned its own would show.
    chart_instance_state().chartNumber = 5;
    chart_instance_state().instanceNumber = 3;
    emuhost::Block b;
    ASSERT_TRUE(emuhost::runInEntry([&] { c2_start(b.record()); }).ok);
    EXPECT_EQ(chart_instance_state().chartNumber, 5);
    EXPECT_EQ(chart_instance_state().instanceNumber, 3);

    struct Case {
        double P_g, P_r, Omega_g, LastControlZone, Omega_nom, Omega_delta, zone;
    };
    // With LastControlZone 0, 3 >= 2 gives zone 1, while 1 < 2 together with 0.5 < 1 gives zone 0.
    // With LastControlZone 1 the threshold is 1 - 0.2 = 0.8, so 0.5 gives zone 0 and 0.9 gives
    // zone 1.
    for (const Case& c : {Case{3.0, 2.0, 0.0, 0.0, 1.0, 0.2, 1.0}, Case{1.0, 2.0, 0.5, 0.0, 1.0, 0.2, 0.0},
                          Case{0.0, 0.0, 0.5, 1.0, 1.0, 0.2, 0.0}, Case{0.0, 0.0, 0.9, 1.0, 1.0, 0.2, 1.0}}) {
        const double in[6] = {c.P_g, c.P_r, c.Omega_g, c.LastControlZone, c.Omega_nom, c.Omega_delta};
        for (int port = 0; port < 6; ++port) b.setInput(port, in[port]);
        // Neither zone, and set again for each case, so a step that wrote nothing cannot pass on
        // the previous case's output.
        b.setOutput(1, 0.5);
        ASSERT_TRUE(emuhost::runInEntry([] { c2_chart_step(); }).ok);
        EXPECT_EQ(b.output(1), c.zone);
    }
}

}  // namespace
