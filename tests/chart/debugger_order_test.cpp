// The debugger calls of a registration and of one step, in order and with
// their arguments, as the first deliverable makes them.
#include <gmock/gmock.h>

#include <cctype>

#include "chart_session.h"

namespace {

using charttest::Inputs;
using charttest::pointer_text;
using charttest::Session;

// Frame addresses differ from run to run; the rest of a line does not.
std::vector<std::string> without_addresses(const std::vector<std::string>& events) {
    // Each event is copied and edited on its own, and the order and number of lines stay as they
    // were, so the result can be compared whole with an expected list.
    std::vector<std::string> out;
    for (std::string e : events) {
        // The search resumes three characters on, which is just past "ptr" after a replacement, or
        // past "0x" and one more character when the text was left alone.
        for (std::size_t at = e.find("0x"); at != std::string::npos; at = e.find("0x", at + 3)) {
            std::size_t end = at + 2;
            while (end < e.size() && std::isxdigit(static_cast<unsigned char>(e[end]))) ++end;
            // Only "0x" with exactly eight hex digits after it, ten characters in all, counts as
            // an address. A shorter or longer hex run stays in the line and would show up as a
            // difference.
            if (end - at == 10) e.replace(at, 10, "ptr");
        }
        out.push_back(e);
    }
    return out;
}

// Builds one line per data number, 0 to 6, in the numbering that value_pointers() and ranges() use
// too. Number 1 is the output and alone gets ", 2, 0, 1"; number 0 alone ends in "marshal". For d
// = 1 the line is debug_set_chart_data_info(1, 1, 1, 2, 0, 1, 0, 0, null, 0, 0, 0, 0, 1, 0,
// "ControlZone", 0, null).
std::vector<std::string> data_descriptions() {
    const char* names[] = {"P_g", "ControlZone", "P_r", "Omega_g", "LastControlZone", "Omega_nom", "Omega_delta"};
    std::vector<std::string> lines;
    for (int d = 0; d < 7; ++d) {
        const bool output = d == 1;
        lines.push_back("debug_set_chart_data_info(1, 1, " + std::to_string(d) + (output ? ", 2, 0, 1" : ", 1, 1, 0") +
                        ", 0, 0, null, 0, 0, 0, 0, 1, 0, \"" + names[d] + "\", 0, " +
                        (d == 0 ? "marshal" : "null") + ")");
    }
    return lines;
}

// These lines declare the points that the step tests later see evaluated through cv(): the three
// if lines have indices 0 to 2, as in cv(1, 0..2, v), and the mcdc line lists two entries, as in
// cv(4, 0..1, v).
std::vector<std::string> coverage_setup() {
    return {
        "debug_cv_init_chart(1, 1, 0, 0, 0, 0, 0)",
        "debug_cv_init_state(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
        "debug_cv_init_transition(1, 1, 0, 0, 0, 0, 0, 0, 0)",
        "debug_cv_init_eml(1, 1, 0, 0, 1, 3, 0, 0, 0, 2, 1)",
        "debug_cv_init_eml_function(1, 1, 0, 0, 0, \"eML_blk_kernel\", 0, -1, 341)",
        "debug_cv_init_eml_if(1, 1, 0, 0, 0, 95, 116, 223, 335)",
        "debug_cv_init_eml_if(1, 1, 0, 0, 1, 122, 159, 187, 222)",
        "debug_cv_init_eml_if(1, 1, 0, 0, 2, 232, 268, 296, 331)",
        "debug_cv_init_eml_mcdc(1, 1, 0, 0, 0, 125, 159, 2, 0, [126 140], [134 158], 3, [0 1 -2])",
        "debug_set_transition_text_sizes(1, 1, 0, 0, 0, 0, 1, 0)",
    };
}

// The lines hold the real addresses of this block's signals, so b must be the very block the
// session registered. That is also why the registration test compares its events without passing
// them through without_addresses().
std::vector<std::string> value_pointers(emuhost::Block& b) {
    // The array is in data-number order. The output stands at number 1, between input 0 and input
    // 1, so from number 2 on the input port is the number less one: data 6 is input 5.
    const void* signals[7] = {b.inputSignal(0), b.record()->outputPorts[1].signal, b.inputSignal(1), b.inputSignal(2),
                              b.inputSignal(3), b.inputSignal(4), b.inputSignal(5)};
    std::vector<std::string> lines;
    for (int d = 0; d < 7; ++d)
        lines.push_back("debug_set_data_value_ptr(1, 1, 0, " + std::to_string(d) + ", " + pointer_text(signals[d]) +
                        ")");
    return lines;
}

// Taking a vector lets callers pass either a builder's result or a braced list of lines.
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Both methods run before the log is read, so the one expected list covers the events of
// kSetWorkWidths and kStart together. The list is put together strictly in call order: machine,
// chart, data, state, coverage, text maps and last the value pointers.
TEST(DebuggerOrder, RegistrationAtStart) {
    Session s;
    ASSERT_TRUE(s.method(charttest::kSetWorkWidths).ok());
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    // The chart instance entry is two adjacent literals with no comma between them. They form one
    // line, the call and its answer; a comma there would make two entries and break the
    // comparison.
    std::vector<std::string> expected = {
        "debug_register_machine(\"Zolvaring_fault8\", \"sfun\", 0, 1, 0, 0, 0) -> 1",
        "debug_set_machine_event_thresholds(1, 0, 0)",
        "debug_set_machine_data_threshold(1, 0)",
        "debug_register_chart_instance(1, 2, 1, 1, 7, 0, 0, 0, 0, 0, \"model/ControlZone\")"
        " -> chart 1, instance 0, registered 0",
        "debug_set_chart_typed_io(1, 1, 1)",
        "debug_set_chart_event_thresholds(1, 1, 0, 0, 0)",
    };
    append(expected, data_descriptions());
    append(expected, {"debug_set_state_info(1, 1, 0, 0, 2)", "debug_set_chart_substate_count(1, 1, 0)",
                      "debug_set_chart_decomposition(1, 1, 0)"});
    append(expected, coverage_setup());
    expected.push_back(
        "debug_set_transition_text_maps(1, 1, 0, 0, null, null, 0, null, null, 1, null, null, 0, null, null)");
    append(expected, value_pointers(s.block()));
    EXPECT_EQ(s.events(), expected);

    // Reading the events above emptied the log, so this list holds only what kInitialize adds.
    ASSERT_TRUE(s.method(charttest::kInitialize).ok());
    EXPECT_EQ(s.events(), std::vector<std::string>{"debug_reset_instance_activity(1, 1, 0)"});
}

// The lines that open each step up to its first branch. The range checks stand between the two
// execution hooks, so the caller passes them in, made from the same inputs as the step. The scope
// is pushed with 9, the number of symbols added after it: two plain and seven marshalled. The
// marshalled ones begin with the output and then run through the inputs from last to first.
std::vector<std::string> step_prologue(const std::vector<std::string>& ranges) {
    std::vector<std::string> lines = {"debug_execution_hook(1, 1, 0, 1, 1, 0, 0, 255, 0, 0, 0.25, 1)"};
    append(lines, ranges);
    append(lines, {
                      "debug_execution_hook(1, 1, 0, 1, 1, 3, 0, 255, 0, 0, 0.25, 1)",
                      "debug_push_symbol_scope(9, 0)",
                      "debug_add_symbol(\"nargout\", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, null, ptr)",
                      "debug_add_symbol(\"nargin\", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, null, ptr)",
                      "debug_add_marshalled_symbol(\"ControlZone\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"Omega_delta\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"Omega_nom\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"LastControlZone\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"Omega_g\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"P_r\", ptr, marshal)",
                      "debug_add_marshalled_symbol(\"P_g\", ptr, marshal)",
                      "debug_cv_eval_eml(1, 1, 0, 0, 0, 0, 0)",
                      "debug_eml_line_hook(1, 1, 0, 0, 255, 3, 0.25, 0)",
                  });
    return lines;
}

// The 0.25 is the block time that SetUp() sets; with another time none of these lines would match.
std::string line(int n) { return "debug_eml_line_hook(1, 1, 0, 0, 255, " + std::to_string(n) + ", 0.25, 0)"; }
// The kind stands before a fixed 0 and the index after it, so cv(4, 1, 0) gives
// debug_cv_eval_eml(1, 1, 0, 4, 0, 1, 0).
std::string cv(int kind, int index, int value) {
    return "debug_cv_eval_eml(1, 1, 0, " + std::to_string(kind) + ", 0, " + std::to_string(index) + ", " +
           std::to_string(value) + ")";
}

// The lines that close a step whichever branch it took. The pop undoes the push in
// step_prologue(), so the scope is closed before the last execution hook is called.
const std::vector<std::string> kEpilogue = {
    line(-13),
    "debug_pop_symbol_scope()",
    "debug_execution_hook(1, 1, 0, 1, 1, 999, 0, 255, 0, 0, 0.25, 1)",
    "debug_check_state_consistency(1, 1, 0)",
};

// Gives each test a started session whose log is empty, whose time is 0.25 and whose output holds
// 0.5. The expected lines have these two numbers written into them, so they must change together.
class DebuggerStep : public ::testing::Test {
protected:
    void SetUp() override {
        s.start();
        s.block().setOutput(1, 0.5);
        s.block().setTime(0.25);
        // Reading the events here throws away those of the start, so a test's first read sees
        // nothing but its own step.
        s.events();
    }
    // The expected range checks, in data-number order. Number 1 is the output as it stands before
    // the step, hence the fixed 0.5 and not a value from the inputs.
    std::vector<std::string> ranges(const Inputs& in) {
        const double values[7] = {in.P_g, 0.5, in.P_r, in.Omega_g, in.LastControlZone, in.Omega_nom, in.Omega_delta};
        std::vector<std::string> lines;
        for (int d = 0; d < 7; ++d) {
            char buf[64];
            // Seventeen digits is how the log prints doubles, so 0.25 stays "0.25" while 0.9
            // becomes "0.90000000000000002".
            std::snprintf(buf, sizeof buf, "%.17g", values[d]);
            lines.push_back("debug_check_data_range_unbounded(1, 1, 0, " + std::to_string(d) + ", " + buf + ")");
        }
        return lines;
    }
    Session s;
};

TEST_F(DebuggerStep, FirstBranchPowerCondition) {
    const Inputs in{3.0, 2.0, 0.0, 0.0, 1.0, 0.25};
    std::vector<std::string> expected = step_prologue(ranges(in));
    // The first condition is true and settles the decision, so cv(4, 1, ...) must not appear: the
    // second condition is never evaluated.
    append(expected, {cv(1, 0, 1), line(4), cv(4, 0, 1), cv(5, 0, 1), cv(1, 1, 1), line(5)});
    append(expected, kEpilogue);
    EXPECT_EQ(s.step(in), 1.0);
    EXPECT_EQ(without_addresses(s.events()), expected);
}

TEST_F(DebuggerStep, FirstBranchBothConditionsFalse) {
    const Inputs in{1.0, 2.0, 0.5, 0.0, 1.0, 0.25};
    std::vector<std::string> expected = step_prologue(ranges(in));
    // With the first condition false the second is evaluated as well, so both report 0 before the
    // decision cv(5, 0, 0) does.
    append(expected, {cv(1, 0, 1), line(4), cv(4, 0, 0), cv(4, 1, 0), cv(5, 0, 0), cv(1, 1, 0), line(7)});
    append(expected, kEpilogue);
    EXPECT_EQ(s.step(in), 0.0);
    EXPECT_EQ(without_addresses(s.events()), expected);
}

TEST_F(DebuggerStep, SecondBranchBothOutcomes) {
    const Inputs low{0.0, 0.0, 0.5, 1.0, 1.0, 0.25};
    std::vector<std::string> expected = step_prologue(ranges(low));
    append(expected, {cv(1, 0, 0), line(10), cv(1, 2, 1), line(11)});
    append(expected, kEpilogue);
    EXPECT_EQ(s.step(low), 0.0);
    EXPECT_EQ(without_addresses(s.events()), expected);

    // ranges() expects the output to hold 0.5 before a step, and the step above has given 0.0, so
    // it is put back first.
    s.block().setOutput(1, 0.5);
    // Only the third value differs from low, 0.9 in place of 0.5. That alone turns if number 2
    // from true to false and the result from 0.0 to 1.0.
    const Inputs high{0.0, 0.0, 0.9, 1.0, 1.0, 0.25};
    expected = step_prologue(ranges(high));
    append(expected, {cv(1, 0, 0), line(10), cv(1, 2, 0), line(13)});
    append(expected, kEpilogue);
    EXPECT_EQ(s.step(high), 1.0);
    EXPECT_EQ(without_addresses(s.events()), expected);
}

// The first step runs with coverage off and must leave no trace: the table is empty then, and
// later its evaluations are not counted in. Had they been, the first row would show 3 instead of
// 2.
TEST_F(DebuggerStep, CoverageTalliesOnlyWhileOn) {
    s.step({3.0, 2.0, 0.0, 0.0, 1.0, 0.25});
    emuhost::CommandResult off = s.api("get_coverage");
    ASSERT_TRUE(off.ok) << off.error;
    EXPECT_EQ(mxGetM(off.answer()), 0u);

    ASSERT_TRUE(s.api("set_coverage", {1}).ok);
    s.step({3.0, 2.0, 0.0, 0.0, 1.0, 0.25});
    s.step({0.0, 0.0, 0.5, 1.0, 1.0, 0.25});
    emuhost::CommandResult on = s.api("get_coverage");
    ASSERT_TRUE(on.ok) << on.error;
    // Rows [chart instance kind index false true], ordered by kind and index.
    const std::vector<std::vector<double>> expected = {
        {1, 0, 0, 0, 2, 0}, {1, 0, 1, 0, 1, 1}, {1, 0, 1, 1, 0, 1},
        {1, 0, 1, 2, 0, 1}, {1, 0, 4, 0, 0, 1}, {1, 0, 5, 0, 0, 1},
    };
    const mxArray* a = on.answer();
    // The size checks are fatal because the loop below reads the array by these dimensions.
    ASSERT_EQ(mxGetM(a), expected.size());
    ASSERT_EQ(mxGetN(a), 6u);
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < 6; ++c)
            EXPECT_EQ(mxGetPr(a)[c * expected.size() + r], expected[r][c]) << "row " << r << " col " << c;
}

}  // namespace
