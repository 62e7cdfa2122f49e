// The guarded input-port accessors and port settings, and the chart
// dispatcher's refusal, called in-process inside a MEX entry.
#include <gmock/gmock.h>

#include <climits>
#include <cstring>
#include <functional>
#include <ostream>

#include "chart/c2_chart.h"
#include "deliverables/build_constants.h"
#include "emuhost/emulated_host.h"
#include "gateway/input_ports.h"
#include "platform/mex_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;


// Base for the tests that call the accessors inside an entry and then look at what the host
// recorded. Host functions, dialogs and warnings outlive a single test, so each one starts by
// resetting them.
class InputPorts : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        emuhost::clearDialogs();
        mexhost::clearWarnings();
    }
    // Expects exactly one dialog, with the fixed title and mode, and returns its message. The
    // checks are not fatal, since this function returns a value, so an empty list must be caught
    // before d[0] is read.
    std::string only_dialog() {
        const auto d = emuhost::dialogs();
        EXPECT_EQ(d.size(), 1u);
        if (d.empty()) return std::string();
        EXPECT_EQ(d[0].title, "Fatal Error");
        EXPECT_EQ(d[0].mode, "modal");
        return d[0].message;
    }
};

// The text for index 6 on a block with six inputs. The message counts the port from 1, so it says
// '7', but gives the permitted range from 0, so it ends at 5.
const char* const kRangeText =
    "S-function 'sf_sfun' in block 'model/ControlZone' is attempting to access the signal from input port '7' in "
    "one its methods. However, the S-function's mdlInitializeSizes routine has configured the block to have only 6 "
    "input port(s). The incorrect access will cause a segmentation violation. Please verify that all calls to "
    "ssGetInputPort[Real]Signal[Ptrs]() are using port indices in the range [0..5].\n";

// The result starts as a non-null pointer, so the null at the end must come from the call. The
// failure is marked in the host's portAccessError only; the error status of the block and of the
// root stays null.
TEST_F(InputPorts, PortBeyondTheLastGivesTheRangeMessage) {
    emuhost::Block b;
    void* result = &b;
    emuhost::runInEntry([&] { result = getInputPortSignalChecked(b.record(), 6); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(only_dialog(), kRangeText);
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
    EXPECT_EQ(b.record()->errorStatus, nullptr);
    EXPECT_EQ(b.root()->errorStatus, nullptr);
}

// The message prints the index plus one, so -1 appears as port '0'. Both accessors share this
// wording.
TEST_F(InputPorts, NegativePortIsNumberedZeroAndPtrsTwinAgrees) {
    emuhost::Block b;
    void** result = reinterpret_cast<void**>(&b);
    emuhost::runInEntry([&] { result = getInputPortSignalPtrsChecked(b.record(), -1); });
    EXPECT_EQ(result, nullptr);
    EXPECT_THAT(only_dialog(), HasSubstr("from input port '0' in one its methods"));
}

// The end of the range is the count less one and is printed unchanged, so a block without inputs
// gives [0..-1].
TEST_F(InputPorts, NoInputPortsEndsTheRangeAtMinusOne) {
    emuhost::BlockOptions o;
    o.numInputPorts = 0;
    emuhost::Block b(o);
    emuhost::runInEntry([&] { getInputPortSignalChecked(b.record(), 0); });
    const std::string m = only_dialog();
    EXPECT_THAT(m, HasSubstr("to have only 0 input port(s)"));
    EXPECT_THAT(m, HasSubstr("in the range [0..-1].\n"));
}

// An error flag left from before neither blocks a good access nor is cleared by it.
TEST_F(InputPorts, PresentSignalIsReturnedWithoutDialogEvenAfterAnError) {
    emuhost::Block b;
    b.hostInfo()->portAccessError = 1;
    void* result = nullptr;
    emuhost::runInEntry([&] { result = getInputPortSignalChecked(b.record(), 5); });
    EXPECT_EQ(result, b.inputSignal(5));
    EXPECT_TRUE(emuhost::dialogs().empty());
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
}

// Index 2 lies within the six ports, so this is not the range message: the port exists but has no
// signal. It is still numbered from 1, as '3'.
TEST_F(InputPorts, MissingSignalGivesTheFeedthroughAdvice) {
    emuhost::Block b;
    b.removeInputSignal(2);
    void* result = &b;
    emuhost::runInEntry([&] { result = getInputPortSignalChecked(b.record(), 2); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(only_dialog(),
              "S-function 'sf_sfun' in block 'model/ControlZone' is attempting to access the signal from input port "
              "'3' in one its methods. However, the S-function's mdlInitializeSizes routine did not register the "
              "ssSetInputPortDirectFeedThrough macro or the direct feedthrough flag has been set to zero. This will "
              "cause a segmentation violation. Please verify that the ssSetInputPortDirectFeedThrough is declared in "
              "mdlInitializeSizes and the direct feedthrough flag is set to one when accessing the input port "
              "signals in the mdlOutputs and/or mdlGetTimeOfNextVarHit method(s).");
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
}

// Ports counted with no port array: every counted port is a missing signal.
TEST_F(InputPorts, CountedPortsWithoutAnArrayAreMissingSignals) {
    emuhost::Block b;
    InputPortRecord* ports = b.record()->inputPorts;
    b.record()->inputPorts = nullptr;
    void* signal = &b;
    void** pointers = reinterpret_cast<void**>(&b);
    emuhost::runInEntry([&] {
        signal = getInputPortSignalChecked(b.record(), 2);
        pointers = getInputPortSignalPtrsChecked(b.record(), 5);
    });
    // The block gets its own array back before the checks, because a failing ASSERT leaves the
    // test at once and would otherwise leave the block without it.
    b.record()->inputPorts = ports;
    EXPECT_EQ(signal, nullptr);
    EXPECT_EQ(pointers, nullptr);
    const auto d = emuhost::dialogs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_THAT(d[0].message, HasSubstr("from input port '3' in one its methods. However, the S-function's "
                                        "mdlInitializeSizes routine did not register"));
    EXPECT_THAT(d[1].message, HasSubstr("from input port '6' in one its methods. However, the S-function's "
                                        "mdlInitializeSizes routine did not register"));
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
}

// The port number in the message is the index plus one and wraps around: INT_MAX appears as
// -2147483648 and INT_MIN as -2147483647. The long path and name show that the buffer grows with
// them, while the numbers get a fixed share.
TEST_F(InputPorts, ExtremeNumbersAndLongNamesAreCutAtTheBuffer) {
    emuhost::BlockOptions o;
    o.path = std::string(5000, 'p');
    o.sfunctionName = std::string(300, 'n');
    emuhost::Block b(o);
    b.record()->sizes.numInputPorts = INT_MIN;  // every index is out of range
    emuhost::runInEntry([&] {
        getInputPortSignalChecked(b.record(), INT_MAX);
        getInputPortSignalChecked(b.record(), INT_MIN);
    });
    const auto d = emuhost::dialogs();
    ASSERT_EQ(d.size(), 2u);
    // The buffer has 5000 + 300 + 399 = 5699 places; one is kept for the terminating zero, so the
    // cut text has 5698 characters.
    const std::size_t bound = 5000 + 300 + 399;
    for (const emuhost::Dialog& dialog : d) {
        // Three numbers of 10 and 11 digits do not fit the 23 places kept
        // for them: the text is cut at the end of its buffer.
        EXPECT_EQ(dialog.message.size(), bound - 1);
        EXPECT_THAT(dialog.message, HasSubstr("to have only -2147483648 input port(s)"));
    }
    EXPECT_THAT(d[0].message, HasSubstr("input port '-2147483648'"));
    EXPECT_THAT(d[1].message, HasSubstr("input port '-2147483647'"));
}

// The host's flag is up before the dialog, so it is there also when the
// dialog itself fails and ends the call.
struct FlagAtDialog {
    const char* name;
    std::function<void(BlockRecord*)> access;
};

// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const FlagAtDialog& c, std::ostream* os) { *os << c.name; }

// The fixture already brings in the framework's Test class, so only the parameter interface is
// added to it.
class FlagBeforeDialog : public InputPorts, public ::testing::WithParamInterface<FlagAtDialog> {};

TEST_P(FlagBeforeDialog, IsSetWhenTheDialogIsShown) {
    emuhost::Block b;
    b.removeInputSignal(1);
    // The replacement errordlg below captures nothing, so it can reach the block and report the
    // flag only through static variables.
    static BlockRecord* watched = nullptr;
    static std::int32_t flagSeen = -1;
    watched = b.record();
    // The static variables live on through all the cases, so the flag is reset for each one. -1 is
    // neither of the values 0 and 1, and would show that the dialog was never asked for.
    flagSeen = -1;
    mexhost::registerFunction("errordlg", [](int, mxArray*[], int, mxArray*[]) {
        flagSeen = watched->hostInfo->portAccessError;
        // The throw ends the access inside the dialog call. A flag set only after the dialog would
        // then stay at 0, and runInEntry() reports the throw as a failed result with this text.
        throw mexplat::MatlabError("errordlg failed");
    });
    const mexhost::EntryResult r = emuhost::runInEntry([&] { GetParam().access(b.record()); });
    // Puts the normal errordlg back before any check, so the failing one does not stay registered
    // for code that runs later.
    emuhost::installDefaultHostFunctions();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "errordlg failed");
    EXPECT_EQ(flagSeen, 1);
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
}

// One case for each kind of failure: an index past the last port, port 1 whose signal the test has
// removed, and a feedthrough setting on a negative port.
INSTANTIATE_TEST_SUITE_P(
    Accesses, FlagBeforeDialog,
    ::testing::Values(FlagAtDialog{"port_range", [](BlockRecord* r) { getInputPortSignalChecked(r, 6); }},
                      FlagAtDialog{"missing_signal", [](BlockRecord* r) { getInputPortSignalPtrsChecked(r, 1); }},
                      FlagAtDialog{"feedthrough", [](BlockRecord* r) { setInputPortDirectFeedThroughChecked(r, -1, 1); }}),
    [](const ::testing::TestParamInfo<FlagAtDialog>& info) { return std::string(info.param.name); });

// The flag is not reduced to 0 or 1: the 7 is stored as it is.
TEST_F(InputPorts, DirectFeedThroughStoresTheValueUnchanged) {
    emuhost::Block b;
    emuhost::runInEntry([&] { setInputPortDirectFeedThroughChecked(b.record(), 4, 7); });
    EXPECT_EQ(b.record()->inputPorts[4].directFeedThrough, 7);
    EXPECT_TRUE(emuhost::dialogs().empty());
}

// Unlike the signal accessors, which show the missing-signal dialog when there is no port array,
// the setter returns without a dialog and without writing. The real array is put back first, so
// that its flags can be checked.
TEST_F(InputPorts, DirectFeedThroughOnPortsCountedWithoutAnArrayWritesNothing) {
    emuhost::Block b;
    InputPortRecord* ports = b.record()->inputPorts;
    b.record()->inputPorts = nullptr;
    emuhost::runInEntry([&] { setInputPortDirectFeedThroughChecked(b.record(), 4, 7); });
    b.record()->inputPorts = ports;
    for (int p = 0; p < 6; ++p) EXPECT_EQ(ports[p].directFeedThrough, 0);
    EXPECT_TRUE(emuhost::dialogs().empty());
}

// The whole text comes in one dialog, with the port counted from 1 and the range from 0. An index
// of 6 is one past the last port, so none of the six flags may change.
TEST_F(InputPorts, DirectFeedThroughOnABadPortShowsOneJoinedDialog) {
    emuhost::Block b;
    emuhost::runInEntry([&] { setInputPortDirectFeedThroughChecked(b.record(), 6, 1); });
    EXPECT_EQ(only_dialog(),
              "S-function 'sf_sfun' in block 'model/ControlZone' is setting or clearing the direct feedthrough flag "
              "for port 7. However, the S-function's mdlInitializeSizes routine has configured the block to have "
              "only 6 input port(s). Setting of clearing the direct feedthrough flag for an invalid port index will "
              "cause a segmentation violation. Please verify that all calls to ssSetInputPortDirectFeedThrough are "
              "using port indices in the range [0..5].\n");
    EXPECT_EQ(b.hostInfo()->portAccessError, 1);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(b.record()->inputPorts[p].directFeedThrough, 0);
}

// Each word starts with nearly all bits set, so a setter that touched bits outside its own would
// show.
TEST_F(InputPorts, ReusableSettersWarnAndSetOnlyTheirBits) {
    emuhost::Block b;
    b.record()->inputPorts[1].portOptions = 0x7f;
    b.record()->outputPorts[1].portOptions = 0x7e;
    emuhost::runInEntry([&] {
        setInputPortReusable(b.record(), 1, 0);
        setOutputPortReusable(b.record(), 1, 5);
    });
    // For an input the setter owns the bits 0x06: a 0 clears both, turning 0x7f into 0x79. For an
    // output it owns 0x03, and any nonzero value such as 5 writes 0x01 there, turning 0x7e into
    // 0x7d.
    EXPECT_EQ(b.record()->inputPorts[1].portOptions, 0x79);
    EXPECT_EQ(b.record()->outputPorts[1].portOptions, 0x7d);
    EXPECT_THAT(mexhost::warnings(),
                ElementsAre("block 'model/ControlZone': The macro ssSetInputPortReusable is obsolete, please update "
                            "the MEX level2 S-function \"sf_sfun\" to use the macro ssSetInputPortOptimOpts",
                            "block 'model/ControlZone': The macro ssSetOutputPortReusable is obsolete, please update "
                            "the MEX level2 S-function \"sf_sfun\" to use the macro ssSetOutputPortOptimOpts"));
    // Switching the input on again sets 0x02 alone, so 0x79 becomes 0x7b; the 5 counts simply as
    // "on". This call comes after the check of the warnings, which expects exactly two.
    emuhost::runInEntry([&] { setInputPortReusable(b.record(), 1, 5); });
    EXPECT_EQ(b.record()->inputPorts[1].portOptions, 0x7b);
}

// The reuse setters on a port the block does not have: the warning still
// comes, and no option word is written, neither the block's nor the words
// that lie around its port arrays.
struct ReuseOutside {
    // One misplaced call: which setter is used, on which port, and whether the block's port arrays
    // are taken away as well.
    const char* name;
    bool input;
    std::int32_t port;
    bool noArray;
};

void PrintTo(const ReuseOutside& c, std::ostream* os) { *os << c.name; }

class ReuseSetterOutside : public InputPorts, public ::testing::WithParamInterface<ReuseOutside> {};

// The block is given local arrays that begin one record in, so a stray write lands in a guard
// record and not in foreign memory: input -1 would hit inputs[0], and input 6 would hit inputs[7].
TEST_P(ReuseSetterOutside, WarnsAndWritesNothing) {
    emuhost::Block b;
    // Six input and two output records, each array between two guards.
    InputPortRecord inputs[8] = {};
    OutputPortRecord outputs[4] = {};
    // The start values are such that a write would show: switching an input on, for example, would
    // turn 0x7f into 0x7b.
    for (InputPortRecord& p : inputs) p.portOptions = 0x7f;
    for (OutputPortRecord& p : outputs) p.portOptions = 0x7e;
    BlockRecord* r = b.record();
    InputPortRecord* hostInputs = r->inputPorts;
    OutputPortRecord* hostOutputs = r->outputPorts;
    r->inputPorts = GetParam().noArray ? nullptr : inputs + 1;
    r->outputPorts = GetParam().noArray ? nullptr : outputs + 1;
    // The counts match the local arrays without their guards, so that 6 and 2 are the first
    // indices past the end.
    r->sizes.numInputPorts = 6;
    r->sizes.numOutputPorts = 2;
    const mexhost::EntryResult result = emuhost::runInEntry([&] {
        if (GetParam().input)
            setInputPortReusable(r, GetParam().port, 1);
        else
            setOutputPortReusable(r, GetParam().port, 0);
    });
    // The local arrays are destroyed before the block is, so the block must have its own arrays
    // back by then.
    r->inputPorts = hostInputs;
    r->outputPorts = hostOutputs;
    EXPECT_TRUE(result.ok) << result.error;
    for (const InputPortRecord& p : inputs) EXPECT_EQ(p.portOptions, 0x7f);
    for (const OutputPortRecord& p : outputs) EXPECT_EQ(p.portOptions, 0x7e);
    ASSERT_EQ(mexhost::warnings().size(), 1u);
    EXPECT_THAT(mexhost::warnings()[0], HasSubstr(GetParam().input ? "ssSetInputPortReusable is obsolete"
                                                                    : "ssSetOutputPortReusable is obsolete"));
}

// The two cases without an array use ports that the counts permit, 0 and 1, so only the check for
// a null array can stop them.
INSTANTIATE_TEST_SUITE_P(Ports, ReuseSetterOutside,
                         ::testing::Values(ReuseOutside{"input_minus_one", true, -1, false},
                                           ReuseOutside{"input_past_the_last", true, 6, false},
                                           ReuseOutside{"input_without_array", true, 0, true},
                                           ReuseOutside{"output_minus_one", false, -1, false},
                                           ReuseOutside{"output_past_the_last", false, 2, false},
                                           ReuseOutside{"output_without_array", false, 1, true}),
                         [](const ::testing::TestParamInfo<ReuseOutside>& info) { return std::string(info.param.name); });

// With no path there is nothing to name the block by, so the "block '...': " prefix is left out
// and the text stands alone.
TEST_F(InputPorts, BlockWarningWithoutPathIsBare) {
    emuhost::Block b;
    b.record()->path = nullptr;
    emuhost::runInEntry([&] { issueBlockWarning(b.record(), "plain"); });
    EXPECT_THAT(mexhost::warnings(), ElementsAre("plain"));
}

// This test does not use the fixture, so it installs the host functions itself. The refusal ends
// the entry as an error that names the dispatcher and the method number, negative numbers
// included.
TEST(ChartDispatcher, RefusesAMethodItDoesNotHandle) {
    emuhost::installDefaultHostFunctions();
    emuhost::Block b;
    for (int method : {119, 104, 0, -1}) {
        mexhost::EntryResult r =
            emuhost::runInEntry([&] { build_constants().chartMethodDispatcher(b.record(), method, nullptr); });
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, HasSubstr("Stateflow Internal Error:\nError calling "
                                       "c2_Zolvaring_fault8_method_dispatcher.\nCan't handle method " +
                                       std::to_string(method) + ".\n"));
    }
}

// Both arrays are alive at the same time, so different addresses prove two separate arrays; had
// the first been destroyed in between, its address could have been used again.
TEST(ChartMarshal, ReturnsANewRealScalarEachCall) {
    mxArray* a = nullptr;
    mxArray* b = nullptr;
    double value = 2.5;
    emuhost::runInEntry([&] {
        a = c2_marshal_double(nullptr, &value);
        b = c2_marshal_double(nullptr, &value);
    });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (mxArray* x : {a, b}) {
        EXPECT_TRUE(mxIsDouble(x));
        EXPECT_FALSE(mxIsComplex(x));
        EXPECT_EQ(mxGetM(x), 1u);
        EXPECT_EQ(mxGetN(x), 1u);
        EXPECT_EQ(mxGetScalar(x), 2.5);
        // The arrays outlive the entry that made them, so the test destroys each one after its
        // checks.
        mxDestroyArray(x);
    }
}

}  // namespace
