// Registration over a run and across runs, and the steps that end early.
#include <gmock/gmock.h>

#include <limits>

#include "chart_session.h"
#include "deliverables/build_table.h"

namespace {

using charttest::Session;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compares the first op.size() characters, so an op can be a family such as "debug_cv_init_" or a
// call with its leading numbers. In the latter form the closing comma matters: "(1, 1, 0, 3,"
// cannot match datum 30. An event shorter than op does not match, and an empty op would match
// every event.
int count_starting(const std::vector<std::string>& events, const std::string& op) {
    int n = 0;
    for (const std::string& e : events) n += e.compare(0, op.size(), op) == 0;
    return n;
}

// The first start has already registered this block, so the chart registration answers "registered
// 1". The test pins down which calls still follow that answer and which are left out.
TEST(Lifecycle, SecondStartInTheSameRunRepeatsCoverageAndPointersOnly) {
    Session s;
    s.start();
    s.step({3.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    // Reading the log empties it. Without this read the counts below would take in the calls of
    // the first start and of the step.
    s.events();
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    const std::vector<std::string> events = s.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(),
              "debug_register_chart_instance(1, 2, 1, 1, 7, 0, 0, 0, 0, 0, \"model/ControlZone\")"
              " -> chart 1, instance 0, registered 1");
    // These five zeros are the descriptions the debugger still holds from the first start;
    // repeating one of them would show up here.
    EXPECT_EQ(count_starting(events, "debug_register_machine"), 0);
    EXPECT_EQ(count_starting(events, "debug_set_chart_data_info"), 0);
    EXPECT_EQ(count_starting(events, "debug_set_chart_typed_io"), 0);
    EXPECT_EQ(count_starting(events, "debug_set_state_info"), 0);
    EXPECT_EQ(count_starting(events, "debug_set_transition_text_maps"), 0);
    EXPECT_EQ(count_starting(events, "debug_cv_init_"), 9);
    EXPECT_EQ(count_starting(events, "debug_set_transition_text_sizes"), 1);
    EXPECT_EQ(count_starting(events, "debug_set_data_value_ptr"), 7);
    // The total of 18 closes the list: a call of a kind not counted above would make it larger.
    EXPECT_EQ(events.size(), 1u + 9u + 1u + 7u);
    // The run goes on stepping after the second start.
    EXPECT_EQ(s.step({1.0, 2.0, 0.5, 0.0, 1.0, 0.2}), 0.0);
}

// Terminate must forget the registrations, otherwise the next start would take the short path of a
// second start and leave the new run without data descriptions or text maps.
TEST(Lifecycle, NewRunAfterTerminateRegistersInFull) {
    Session s;
    s.start();
    ASSERT_TRUE(s.method(charttest::kTerminate).ok());
    // Torn down: commands are ignored until a machine registers again.
    emuhost::CommandResult ignored = s.api("read_events");
    // An ignored command still succeeds; what tells it from an answered one is the null answer.
    EXPECT_TRUE(ignored.ok);
    EXPECT_EQ(ignored.answer(), nullptr);

    s.start();
    const std::vector<std::string> events = s.events();
    // Guards the reads of events[0] and events[3] below.
    ASSERT_GE(events.size(), 4u);
    // The machine gets number 1 again, so the numbering starts afresh after a teardown instead of
    // going on to 2.
    EXPECT_EQ(events[0], "debug_register_machine(\"Zolvaring_fault8\", \"sfun\", 0, 1, 0, 0, 0) -> 1");
    EXPECT_THAT(events[3], HasSubstr("registered 0"));
    EXPECT_EQ(count_starting(events, "debug_set_chart_data_info"), 7);
    EXPECT_EQ(count_starting(events, "debug_set_transition_text_maps"), 1);
    EXPECT_EQ(count_starting(events, "debug_set_data_value_ptr"), 7);
    EXPECT_EQ(s.step({3.0, 2.0, 0.0, 0.0, 1.0, 0.2}), 1.0);
}

// The block's time decides whether a start registers. At 1.5, away from the start time, the one
// event is the activity reset, with the numbers the first start obtained.
TEST(Lifecycle, StartAwayFromTheStartTimeOnlyResetsActivity) {
    Session s;
    s.start();
    s.events();
    s.block().setTime(1.5);
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    EXPECT_THAT(s.events(), ElementsAre("debug_reset_instance_activity(1, 1, 0)"));
}

TEST(Lifecycle, NaNStartTimeOnlyResetsActivity) {
    emuhost::BlockOptions options;
    // NaN compares unequal to every number, itself included, so no block time can count as the
    // start time and the registering branch is not taken.
    options.startTime = std::numeric_limits<double>::quiet_NaN();
    Session s("Zolvaring_fault8", options);
    ASSERT_TRUE(s.method(charttest::kSetWorkWidths).ok());
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    const std::vector<std::string> events = s.events();
    EXPECT_EQ(count_starting(events, "debug_register_chart_instance"), 0);
    EXPECT_EQ(count_starting(events, "debug_cv_init_"), 0);
    EXPECT_EQ(count_starting(events, "debug_set_data_value_ptr"), 0);
    // back() on an empty vector is undefined, hence an assertion that ends the test here.
    ASSERT_FALSE(events.empty());
    // Nothing registered yet: the numbers are still those of the load.
    EXPECT_EQ(events.back(), "debug_reset_instance_activity(1, 0, 0) [ignored]");
}

TEST(Lifecycle, DebuggerCommandWithoutTextNameDoesNothing) {
    Session s;
    s.start();
    s.events();
    emuhost::Args args;
    // A number stands where the command's name is expected. The call succeeds without an answer,
    // unlike an unknown name given as text, which fails.
    args.text("sf_debug_api").number(3);
    emuhost::CommandResult r = emuhost::callCommand(s.plugin(), 1, args.list());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.answer(), nullptr);
    EXPECT_TRUE(s.events().empty());
}

TEST(Lifecycle, MissingInputShowsItsDialogCallsNoDebuggerAndKeepsTheOutput) {
    Session s;
    s.start();
    s.setInputs({3.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    // A step writes zone 0.0 or 1.0 in these tests, so 0.5 still on the port afterwards shows that
    // nothing was written.
    s.block().setOutput(1, 0.5);
    // Port 4 is removed before port 1, so the order 1, 4 expected of the dialogs comes from the
    // order of the fetches and not from that of the removals.
    s.block().removeInputSignal(4);
    s.block().removeInputSignal(1);
    s.events();
    // Dialogs gathered so far would otherwise be counted among those of this step.
    emuhost::clearDialogs();
    ASSERT_TRUE(s.method(charttest::kOutputs).ok());
    // The first build fetches 3, 1, 5, 0, 2, 4.
    EXPECT_THAT(charttest::dialog_ports(), ElementsAre(1, 4));
    for (const emuhost::Dialog& d : emuhost::dialogs()) {
        EXPECT_EQ(d.title, "Fatal Error");
        EXPECT_EQ(d.mode, "modal");
        EXPECT_THAT(d.message, StartsWith("S-function 'sf_sfun' in block 'model/ControlZone' is attempting to access "
                                          "the signal from input port '"));
        EXPECT_THAT(d.message, HasSubstr("This will cause a segmentation violation. Please verify"));
    }
    // The dialogs do not fail the method, which returned ok above; the block's record carries the
    // error in this field instead.
    EXPECT_EQ(s.block().hostInfo()->portAccessError, 1);
    EXPECT_TRUE(s.events().empty());
    EXPECT_EQ(s.block().output(1), 0.5);
}

// Input port 2 is datum 3: datum 0 is input port 0, datum 1 is the output, and input port k from 1
// on is datum k + 1. The start goes on without the missing signal and gives the other six data
// their pointers.
TEST(Lifecycle, MissingInputAtStartGivesThatDatumNoValuePointer) {
    Session s;
    s.block().removeInputSignal(2);
    ASSERT_TRUE(s.method(charttest::kSetWorkWidths).ok());
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    EXPECT_THAT(charttest::dialog_ports(), ElementsAre(2));
    const std::vector<std::string> events = s.events();
    EXPECT_EQ(count_starting(events, "debug_set_data_value_ptr"), 6);
    // The count of six alone would not say which datum was left out; this does.
    EXPECT_EQ(count_starting(events, "debug_set_data_value_ptr(1, 1, 0, 3,"), 0);
    // Reading that datum answers nothing rather than a stale address.
    emuhost::CommandResult r = s.api("get_data", {3});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(mxIsEmpty(r.answer()));
}

// The zone goes to output port 1, the second one. With one port that index does not exist, and the
// block is treated as having no output signal: datum 1 gets no pointer and a step ends before its
// first hook.
TEST(Lifecycle, FewerThanTwoOutputPortsIsNoOutputSignal) {
    emuhost::BlockOptions options;
    options.numOutputPorts = 1;
    Session s("Zolvaring_fault8", options);
    s.start();
    const std::vector<std::string> registration = s.events();
    EXPECT_EQ(count_starting(registration, "debug_set_data_value_ptr"), 6);
    EXPECT_EQ(count_starting(registration, "debug_set_data_value_ptr(1, 1, 0, 1,"), 0);
    s.setInputs({3.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    ASSERT_TRUE(s.method(charttest::kOutputs).ok());
    EXPECT_TRUE(s.events().empty());
    // Unlike a missing input signal, a missing output is passed over without a dialog.
    EXPECT_TRUE(emuhost::dialogs().empty());
}

TEST(Lifecycle, OutputPortWithoutSignalEndsTheStep) {
    Session s;
    s.start();
    // The signal goes after the start, so registration was complete and the step itself has to
    // notice the gap.
    s.block().removeOutputSignal(1);
    s.events();
    s.setInputs({3.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    ASSERT_TRUE(s.method(charttest::kOutputs).ok());
    EXPECT_TRUE(s.events().empty());
}

TEST(Lifecycle, ProcessParametersWithoutAttributeArrayCallsNothing) {
    Session s;
    s.start();
    // A loop that trusted this count would read through a null array; the method has to look at
    // the array as well.
    s.block().record()->numParamAttributes = 3;  // count without an array
    s.block().clearGenericCalls();
    ASSERT_TRUE(s.method(charttest::kProcessParameters).ok());
    for (const emuhost::GenericCall& c : s.block().genericCalls()) EXPECT_NE(c.code, 33);
}

// The refresh picks parameters by attribute: of 0, 2, 1, 3 at indices 0 to 3, those with the bit
// of value 2 are at indices 1 and 3. Index 2, whose attribute is 1, is left out, so a test for
// nonzero would not do.
TEST(Lifecycle, ProcessParametersRefreshesRunTimeParameters) {
    emuhost::BlockOptions options;
    options.paramAttributes = {0, 2, 1, 3};
    Session s("Zolvaring_fault8", options);
    s.start();
    s.block().clearGenericCalls();
    ASSERT_TRUE(s.method(charttest::kProcessParameters).ok());
    std::vector<std::int32_t> refreshed;
    for (const emuhost::GenericCall& c : s.block().genericCalls())
        if (c.code == 33) {
            refreshed.push_back(c.value);
            EXPECT_TRUE(c.dataWasNull);
        }
    EXPECT_THAT(refreshed, ElementsAre(1, 3));
}

TEST(Lifecycle, SetWorkWidthsStampsTheBlockAndEmptiesDerivatives) {
    Session s;
    ASSERT_TRUE(s.method(charttest::kSetWorkWidths).ok());
    BlockRecord* b = s.block().record();
    EXPECT_NE(b->sizes.blockFlags & 0x400, 0);
    EXPECT_EQ(b->mdlDerivatives, nullptr);
    // The expected words come from the same build table the deliverables use, so the test holds no
    // copy of the numbers.
    const CheckSum expected = build_table::checksum("sfunction", "shared");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b->sizes.checksumWords[k], expected.words[k]);
    for (const emuhost::GenericCall& c : s.block().genericCalls())
        EXPECT_TRUE(c.code != 31 && c.code != 92 && c.code != 93 && c.code != 98) << c.code;
    // A derivatives call now finds the slot empty.
    emuhost::MethodResult r = s.method(106);
    EXPECT_EQ(r.errorStatus, "Unexpected call to mdlDerivatives");
}

TEST(Lifecycle, UnreadEventLogKeepsItsNewestEvents) {
    Session s;
    s.start();
    s.events();
    s.setInputs({3.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    // The log keeps 65536 events, so 2200 steps overflow it provided a step records at least 30:
    // 2200 * 30 is 66000.
    for (int k = 0; k < 2200; ++k) ASSERT_TRUE(s.method(charttest::kOutputs).ok());
    const std::vector<std::string> events = s.events();
    ASSERT_EQ(events.size(), 65536u + 1u);
    // "[<count> earlier events dropped]", matched without a regular
    // expression: GoogleTest's Windows build knows only a simple dialect.
    EXPECT_THAT(events.front(),
                ::testing::AllOf(::testing::StartsWith("["), ::testing::EndsWith(" earlier events dropped]")));
    // stoul starts after the bracket and stops at the space behind the digits, which gives the
    // count of dropped events.
    EXPECT_GT(std::stoul(events.front().substr(1)), 0u) << events.front();
    // Together with the marker in front this shows that the oldest events go and the newest stay.
    EXPECT_EQ(events.back(), "debug_check_state_consistency(1, 1, 0)");
    EXPECT_TRUE(s.events().empty());
}

TEST(Lifecycle, UnknownDebuggerCommandFailsTheCall) {
    Session s;
    s.start();
    emuhost::CommandResult r = s.api("no_such_command");
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("unknown debugger command \"no_such_command\""));
}

}  // namespace
