// A breakpoint pauses the step in MATLAB's debugger; while it waits, MATLAB
// reads the chart's data and the step's symbols through nested calls. All
// of it works the same whether the debugger records its events or not.
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "chart_session.h"
#include "platform/mex_host.h"

namespace {

using charttest::Session;
using charttest::text_of;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// What a nested read answered: a double, or nothing (empty).
struct Read {
    // When this is true, value is a filler 0.0. A symbol that is really 0.0 differs from a missing
    // one in this flag alone, so tests that expect zero check both.
    bool empty;
    double value;
};

// Each test runs with recording on and off. The fixture puts its own "sf" in MATLAB's place, and
// the members below steer what that function does during a pause.
class Pause : public ::testing::TestWithParam<charttest::Recording> {
protected:
    void SetUp() override {
        s.start();
        // 0.5 is no zone a step produces here, so it marks an output port that has not been
        // written yet.
        s.block().setOutput(1, 0.5);
        // MATLAB's sf: a pause runs the test's reads, everything else
        // answers nothing.
        mexhost::registerFunction("sf", [this](int, mxArray*[], int nrhs, mxArray* prhs[]) {
            // Argument 3 names the request and argument 4 of a pause says where it stopped. The
            // context request is handled on its own because it comes after a failure, when a
            // second failure must not hide the first.
            if (nrhs >= 4 && text_of(prhs[3]) == "error_context" && failContext)
                throw mexplat::MatlabError("no error context to give");
            if (nrhs >= 5 && text_of(prhs[3]) == "pause") {
                // The place is noted before the throw, so a failed pause is listed too. onPause
                // comes last and makes its nested calls while the step is still waiting.
                pauses.push_back(text_of(prhs[4]));
                if (failPause) throw mexplat::MatlabError("debugger window closed");
                if (onPause) onPause();
            }
        });
    }

    // The registered function holds this fixture's address, so the defaults must replace it before
    // the fixture is destroyed.
    void TearDown() override { emuhost::installDefaultHostFunctions(); }

    // The nested call must succeed even when it finds nothing: a missing symbol is an empty answer
    // and not an error. A value that is there has to be a double scalar.
    Read read(const std::string& command, const std::vector<double>& numbers, const std::string& name = "") {
        emuhost::CommandResult r = s.api(command, numbers, name);
        EXPECT_TRUE(r.ok) << r.error;
        const mxArray* a = r.answer();
        if (!a || mxIsEmpty(a)) return {true, 0.0};
        EXPECT_TRUE(mxIsDouble(a));
        EXPECT_EQ(mxGetNumberOfElements(a), 1u);
        return {false, mxGetScalar(a)};
    }
    Read symbol(const std::string& name) { return read("get_symbol", {}, name); }
    Read datum(int d) { return read("get_data", {double(d)}); }

    Session s{"Zolvaring_fault8", {}, GetParam()};
    std::vector<std::string> pauses;
    std::function<void()> onPause;
    bool failPause = false;
    bool failContext = false;
};

TEST_P(Pause, LineBreakpointReadsSymbolsAndData) {
    ASSERT_TRUE(s.api("set_breakpoint", {3}, "line").ok);
    std::map<std::string, Read> seen;
    onPause = [&] {
        for (const char* n : {"P_g", "P_r", "Omega_g", "LastControlZone", "Omega_nom", "Omega_delta", "ControlZone",
                              "nargin", "nargout"})
            seen[n] = symbol(n);
        seen["datum 0"] = datum(0);  // through the chart's marshal function
        seen["datum 1"] = datum(1);  // through the output port's pointer
        seen["datum 6"] = datum(6);
        seen["missing"] = symbol("no_such_symbol");
    };
    // The six inputs all differ, so two symbols swapped with each other would show. They are exact
    // binary fractions, which lets the reads be compared with ==.
    EXPECT_EQ(s.step({3.0, 2.0, 0.75, 0.0, 1.0, 0.125}), 1.0);
    // Also shows that onPause ran. Otherwise seen[...] would create entries of {false, 0.0}, which
    // the checks for zero would accept.
    EXPECT_THAT(pauses, ElementsAre("line 3"));
    EXPECT_EQ(seen["P_g"].value, 3.0);
    EXPECT_EQ(seen["P_r"].value, 2.0);
    EXPECT_EQ(seen["Omega_g"].value, 0.75);
    EXPECT_EQ(seen["LastControlZone"].value, 0.0);
    EXPECT_EQ(seen["Omega_nom"].value, 1.0);
    EXPECT_EQ(seen["Omega_delta"].value, 0.125);
    // Not yet assigned at line 3, yet defined.
    EXPECT_FALSE(seen["ControlZone"].empty);
    EXPECT_EQ(seen["ControlZone"].value, 0.0);
    EXPECT_EQ(seen["nargin"].value, 6.0);
    EXPECT_EQ(seen["nargout"].value, 1.0);
    EXPECT_EQ(seen["datum 0"].value, 3.0);
    EXPECT_EQ(seen["datum 1"].value, 0.5);  // still the previous step's zone
    EXPECT_EQ(seen["datum 6"].value, 0.125);
    EXPECT_TRUE(seen["missing"].empty);
}

TEST_P(Pause, ZoneIsVisibleAtTheExitLine) {
    ASSERT_TRUE(s.api("set_breakpoint", {-13}, "line").ok);
    // Starts as a value no read returns, so the 0.0 expected after the first step must come from
    // the pause.
    Read zone{true, -1.0};
    onPause = [&] { zone = symbol("ControlZone"); };
    EXPECT_EQ(s.step({1.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 0.0);
    EXPECT_THAT(pauses, ElementsAre("line -13"));
    EXPECT_EQ(zone.value, 0.0);
    EXPECT_FALSE(zone.empty);

    // onPause stays in place and overwrites zone at the second step, where 3.0 exceeds 2.0 and the
    // zone becomes 1.0.
    pauses.clear();
    EXPECT_EQ(s.step({3.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 1.0);
    EXPECT_EQ(zone.value, 1.0);
}

TEST_P(Pause, ExecutionAndConsistencyBreakpointsSeeNoOpenScope) {
    ASSERT_TRUE(s.api("set_breakpoint", {0}, "execution").ok);
    ASSERT_TRUE(s.api("set_breakpoint", {}, "state_consistency").ok);
    std::vector<Read> reads;
    // Two reads at each of two pauses: indices 0 and 1 belong to the execution hook, 2 and 3 to
    // the consistency check. Symbols need an open scope, while data are found through the
    // registered instance and can be read at both.
    onPause = [&] {
        reads.push_back(symbol("P_g"));
        reads.push_back(datum(0));
    };
    EXPECT_EQ(s.step({3.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 1.0);
    EXPECT_THAT(pauses, ElementsAre("execution 0", "state_consistency"));
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_TRUE(reads[0].empty);  // before the scope opens
    EXPECT_EQ(reads[1].value, 3.0);
    EXPECT_TRUE(reads[2].empty);  // after it closed
    EXPECT_EQ(reads[3].value, 3.0);

    ASSERT_TRUE(s.api("clear_breakpoints").ok);
    pauses.clear();
    s.step({3.0, 2.0, 0.5, 0.0, 1.0, 0.2});
    EXPECT_TRUE(pauses.empty());
}

// The hook with tag 999 must run after the output has been written. Two steps with different zones
// tell this step's value from a leftover of the one before: 1.0, then 0.0.
TEST_P(Pause, ExitHookSeesTheOutputOfItsOwnStep) {
    ASSERT_TRUE(s.api("set_breakpoint", {999}, "execution").ok);
    std::vector<Read> outputs;
    onPause = [&] { outputs.push_back(datum(1)); };
    EXPECT_EQ(s.step({3.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 1.0);
    EXPECT_EQ(s.step({1.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 0.0);
    EXPECT_THAT(pauses, ElementsAre("execution 999", "execution 999"));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].value, 1.0);  // not the 0.5 from before the run
    EXPECT_EQ(outputs[1].value, 0.0);  // not the first step's zone
}

// A fixture of its own, so that the test below can be instantiated with recording on alone; with
// it off there would be no events to read.
class RecordedPause : public Pause {};

TEST_P(RecordedPause, NestedEventReadSeesTheStepSoFar) {
    ASSERT_TRUE(s.api("set_breakpoint", {4}, "line").ok);
    s.events();
    std::vector<std::string> soFar;
    // This read empties the log in the middle of the step, so the later read returns just the
    // events recorded after the pause.
    onPause = [&] { soFar = s.events(); };
    s.step({3.0, 2.0, 0.5, 0.0, 1.0, 0.2});
    ASSERT_FALSE(soFar.empty());
    EXPECT_THAT(soFar.back(), HasSubstr("debug_eml_line_hook(1, 1, 0, 0, 255, 4,"));
    const std::vector<std::string> rest = s.events();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "debug_check_state_consistency(1, 1, 0)");
}

TEST_P(Pause, FailedPauseEndsTheStepAndLeavesNoScopeOpen) {
    ASSERT_TRUE(s.api("set_breakpoint", {4}, "line").ok);
    failPause = true;
    s.setInputs({3.0, 2.0, 0.5, 0.0, 1.0, 0.2});
    emuhost::MethodResult r = s.method(charttest::kOutputs);
    EXPECT_TRUE(r.hasErrorStatus);
    EXPECT_THAT(r.errorStatus, HasSubstr("debugger window closed"));
    EXPECT_EQ(s.block().output(1), 0.5);  // never written

    emuhost::CommandResult depth = s.api("scope_depth");
    ASSERT_TRUE(depth.ok) << depth.error;
    // The answer holds two numbers, the open scopes and the symbols in them. Both must be zero, or
    // the symbols of the abandoned step would stay visible to later reads.
    EXPECT_EQ(mxGetPr(depth.answer())[0], 0.0);
    EXPECT_EQ(mxGetPr(depth.answer())[1], 0.0);
    EXPECT_TRUE(symbol("P_g").empty);

    // The next step opens and closes its own scope normally.
    failPause = false;
    ASSERT_TRUE(s.api("clear_breakpoints").ok);
    EXPECT_EQ(s.step({1.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 0.0);
}

// Raising the first error asks MATLAB for its context, and here that request fails as well. The
// message reported must stay that of the pause, with no trace of the second failure.
TEST_P(Pause, FailedErrorContextRequestKeepsTheRaisedMessage) {
    ASSERT_TRUE(s.api("set_breakpoint", {4}, "line").ok);
    failPause = true;
    failContext = true;
    s.setInputs({3.0, 2.0, 0.5, 0.0, 1.0, 0.2});
    emuhost::MethodResult r = s.method(charttest::kOutputs);
    EXPECT_TRUE(r.hasErrorStatus);
    EXPECT_THAT(r.errorStatus, HasSubstr("debugger window closed"));
    EXPECT_THAT(r.errorStatus, Not(HasSubstr("no error context")));
}

INSTANTIATE_TEST_SUITE_P(Recording, Pause, ::testing::Values(charttest::Recording::on, charttest::Recording::off),
                         [](const ::testing::TestParamInfo<charttest::Recording>& info) {
                             return info.param == charttest::Recording::on ? "on" : "off";
                         });
INSTANTIATE_TEST_SUITE_P(Recording, RecordedPause, ::testing::Values(charttest::Recording::on));

}  // namespace
