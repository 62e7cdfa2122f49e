// The rtw_optimization_info queries and their appliers, called in-process.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "codegen_support.h"
#include "fake_sf.h"
#include "hosting/codegen_queries.h"
#include "hosting/dwork_info.h"
#include "platform/fixedpoint.h"
#include "platform/mx_scope.h"

namespace {

using namespace codegentest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// GoogleTest builds a new fixture object for each test, so the answers scripted on sf and the
// calls it recorded do not carry over. The error state and the fixed-point registrations live
// outside the fixture and are therefore reset in SetUp.
class Queries : public ::testing::Test {
protected:
    void SetUp() override {
        reset_error_state();
        fxphost::reset();
    }
    // A raise ends the entry with the prefixed message.
    static std::string raised(const std::function<void()>& f) {
        const mexhost::EntryResult r = emuhost::runInEntry(f);
        // The check is not fatal: when f returns without raising, the test is marked failed here
        // and the caller still gets r.error for its own comparison.
        EXPECT_FALSE(r.ok);
        return r.error;
    }
    FakeSf sf;
};

TEST_F(Queries, AsksWithTheSixArgumentsInOrder) {
    sf.set("chart_inlinable", [] { return doubles({1}); });
    // The largest 32-bit value shows how the number is turned into text. It must arrive as
    // 4294967295; passing through a signed type would make it -1.
    ASSERT_TRUE(emuhost::runInEntry([] { EXPECT_EQ(query_chart_inlinable("first", "second", 4294967295u), 1u); }).ok);
    ASSERT_EQ(sf.calls().size(), 1u);
    EXPECT_THAT(sf.calls()[0],
                ElementsAre("Private", "rtw_optimization_info", "first", "second", "4294967295", "chart_inlinable"));
}

// The first element of an answer and the unsigned value the query must make of it.
struct Conversion {
    const char* name;
    double answer;
    std::uint32_t expected;
};

class ScalarAnswer : public Queries, public ::testing::WithParamInterface<Conversion> {};

TEST_P(ScalarAnswer, IsTakenAsUnsigned) {
    const double v = GetParam().answer;
    // The second element, 7, is no case's expected value, so a query that read the last element
    // instead of the first would fail throughout.
    sf.set("RTWCG", [v] { return doubles({v, 7.0}); });
    // No case expects 12345, so a result that was never assigned cannot pass.
    std::uint32_t got = 12345;
    ASSERT_TRUE(emuhost::runInEntry([&] { got = query_rtw_optimization_info("m", "m", 2, "RTWCG"); }).ok);
    EXPECT_EQ(got, GetParam().expected);
}

// Finite answers lose their fraction and then wrap modulo 2^32: 2.9 gives 2, -1 gives 4294967296 -
// 1 = 4294967295, and 4294967296 gives 0. NaN and minus infinity have no such remainder and give
// 2147483648, which is 0x80000000. Casting such doubles straight to an unsigned type is undefined
// in C++, so these rows fix the result the conversion has to define for itself.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScalarAnswer,
    ::testing::Values(Conversion{"one", 1.0, 1u}, Conversion{"zero", 0.0, 0u}, Conversion{"fraction", 2.9, 2u},
                      Conversion{"below_one", 0.4, 0u}, Conversion{"minus_one", -1.0, 4294967295u},
                      Conversion{"nan", std::numeric_limits<double>::quiet_NaN(), 2147483648u},
                      Conversion{"two_to_32", 4294967296.0, 0u}, Conversion{"two_to_31", 2147483648.5, 2147483648u},
                      Conversion{"minus_inf", -std::numeric_limits<double>::infinity(), 2147483648u}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST_F(Queries, NoAnswerGivesZero) {
    // Nothing is scripted on sf here. Starting from 9 shows that the zero is really returned and
    // not just left over.
    std::uint32_t got = 9;
    ASSERT_TRUE(emuhost::runInEntry([&] { got = query_chart_inlinable("m", "m", 2); }).ok);
    EXPECT_EQ(got, 0u);
}

class EmptyScalarAnswer : public Queries, public ::testing::WithParamInterface<const char*> {};

// An empty array is not the same as no answer: no answer counts as zero, while an empty one
// raises. The text is the same kEmptyScalar for the three properties, although two of them are not
// chart_inlinable.
TEST_P(EmptyScalarAnswer, NamesChartInlinableWhateverWasAsked) {
    const std::string property = GetParam();
    sf.set(property, [] { return empty_doubles(); });
    EXPECT_EQ(raised([&] { query_rtw_optimization_info("m", "m", 2, property.c_str()); }),
              std::string(kPrefix) + kEmptyScalar);
}

INSTANTIATE_TEST_SUITE_P(Properties, EmptyScalarAnswer,
                         ::testing::Values("chart_inlinable", "RTWCG", "gatewayCannotBeInlinedMultipleTimes"));

// Every querying operation replaces MATLAB's text of a failed call by its
// own message and changes nothing on the block.
struct FailingQuery {
    // The failure is armed under this name, so it must be the property that run asks for. It also
    // becomes the test's name suffix, so it has to be unique in the list and made of letters,
    // digits and underscores.
    const char* property;
    std::function<void(BlockRecord*)> run;
};

class FailedCall : public Queries, public ::testing::WithParamInterface<FailingQuery> {};

TEST_P(FailedCall, RaisesTheQueryMessageAndChangesNothing) {
    sf.fail(GetParam().property);
    emuhost::Block b(codegen_options(1));
    BlockRecord* rec = b.record();
    // Both words are chosen so that a stray change shows: applying reuse would turn 0x6 into 0x5,
    // and clearing the expressionable bit would turn 0x40 into 0.
    rec->outputPorts[1].portOptions = 0x6;
    rec->inputPorts[0].portOptions = 0x40;
    // The whole message is compared, so any of MATLAB's own text left in it fails the test.
    EXPECT_EQ(raised([&] { GetParam().run(rec); }), std::string(kPrefix) + kQueryFailed);
    EXPECT_EQ(rec->outputPorts[1].portOptions, 0x6);
    EXPECT_EQ(rec->inputPorts[0].portOptions, 0x40);
    // The remaining checks cover the other effects an operation can have: records written, codes
    // sent to the host and a work vector count set.
    EXPECT_TRUE(b.rtwRecords().empty());
    EXPECT_TRUE(host_calls(b).empty());
    EXPECT_TRUE(b.setNumDWorkCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailedCall,
    ::testing::Values(
        FailingQuery{"chart_inlinable", [](BlockRecord*) { query_chart_inlinable("m", "m", 2); }},
        FailingQuery{"reusable_outputs", [](BlockRecord* b) { apply_reusable_outputs(b, "m", "m", 2, 1); }},
        FailingQuery{"expressionable_inputs", [](BlockRecord* b) { apply_expressionable_inputs(b, "m", "m", 2, 6); }},
        FailingQuery{"outputEventsWithMultipleCallers",
                     [](BlockRecord* b) { apply_output_events_with_multiple_callers(b, "m", "m", 2, 3); }},
        FailingQuery{"sfSymbols", [](BlockRecord* b) { write_symbol_mapping(b, "m", "m", 2); }},
        FailingQuery{"dworkInfo", [](BlockRecord* b) { query_dwork_info(b, "m", "m", 2); }}),
    [](const ::testing::TestParamInfo<FailingQuery>& info) { return std::string(info.param.property); });

// --- reusable outputs ---

struct ReuseCase {
    // The answer has a single element, and before and after are the option word of output port 1,
    // the port that element 0 belongs to.
    const char* name;
    double answer;
    std::int32_t before, after;
};

class ReusableOutputs : public Queries, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(ReusableOutputs, SetTheReuseOptionOfOutputPortOne) {
    const double v = GetParam().answer;
    sf.set("reusable_outputs", [v] { return doubles({v}); });
    emuhost::Block b(codegen_options());
    // Port 0 holds a word that reuse would change to 0x5, so applying element 0 to port 0 instead
    // of port 1 would be noticed.
    b.record()->outputPorts[0].portOptions = 0x6;
    b.record()->outputPorts[1].portOptions = GetParam().before;
    ASSERT_TRUE(emuhost::runInEntry([&] { apply_reusable_outputs(b.record(), "m", "m", 2, 1); }).ok);
    EXPECT_EQ(b.record()->outputPorts[1].portOptions, GetParam().after);
    EXPECT_EQ(b.record()->outputPorts[0].portOptions, 0x6);
    EXPECT_EQ(sf.properties(), std::vector<std::string>{"reusable_outputs"});
}

// A nonzero element clears bit 1 and sets bit 0 and leaves the other bits alone: 0x6 becomes 0x4
// and then 0x5, 0x3 becomes 0x1, and 0x7C becomes 0x7D. The element loses its fraction first, so
// 0.4 counts as zero. A zero does not undo anything: the word stays as it was, even with bit 0
// already set as in 0x3.
INSTANTIATE_TEST_SUITE_P(Words, ReusableOutputs,
                         ::testing::Values(ReuseCase{"both_bits_set", 1, 0x6, 0x5},
                                           ReuseCase{"low_bits_set", 1, 0x3, 0x1},
                                           ReuseCase{"other_bits_kept", 2, 0x7C, 0x7D},
                                           ReuseCase{"zero_keeps_the_option", 0, 0x3, 0x3},
                                           ReuseCase{"below_one_is_zero", 0.4, 0x2, 0x2}),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

TEST_F(Queries, EmptyReusableOutputsAnswerChangesNothing) {
    // One element is expected and none comes, yet this is accepted and not reported as a count
    // mismatch.
    sf.set("reusable_outputs", [] { return empty_doubles(); });
    emuhost::Block b(codegen_options());
    b.record()->outputPorts[1].portOptions = 0x6;
    ASSERT_TRUE(emuhost::runInEntry([&] { apply_reusable_outputs(b.record(), "m", "m", 2, 1); }).ok);
    EXPECT_EQ(b.record()->outputPorts[1].portOptions, 0x6);
}

TEST_F(Queries, ReusableOutputsCountMismatchNamesBothCounts) {
    sf.set("reusable_outputs", [] { return doubles({1, 1}); });
    emuhost::Block b(codegen_options());
    b.record()->outputPorts[1].portOptions = 0x6;
    EXPECT_EQ(raised([&] { apply_reusable_outputs(b.record(), "m", "m", 2, 1); }),
              std::string(kPrefix) +
                  "Stateflow Internal Error: \nNumber of output data returned by rtw_optimization info = 2\nNumber of "
                  "output data expected by Sfunction = 1\n Please regenerate RTW code to fix this problem.\n");
    // Element 0 alone would have made this 0x5. The unchanged word shows that the counts are
    // compared before anything is written.
    EXPECT_EQ(b.record()->outputPorts[1].portOptions, 0x6);
}

TEST_F(Queries, ReusableOutputsBeyondTheBlocksPortsAreRefused) {
    sf.set("reusable_outputs", [] { return doubles({1}); });
    emuhost::BlockOptions o = codegen_options();
    // A single output port has index 0, while the nonzero element 0 needs port 1.
    o.numOutputPorts = 1;
    emuhost::Block b(o);
    EXPECT_THAT(raised([&] { apply_reusable_outputs(b.record(), "m", "m", 2, 1); }), HasSubstr("output port"));
}

// Only an element that is applied needs its port: output port i + 1 for a
// nonzero element i. A block short of such a port is refused before the
// first write; zeros beyond the block's ports are no error.
struct PortsForReuse {
    const char* name;
    std::vector<double> answer;
    std::int32_t numOutputPorts;
    // True when some nonzero element i has i + 1 >= numOutputPorts.
    bool refused;
    // Needs numOutputPorts entries, because it is compared with a vector of that length.
    std::vector<std::int32_t> after;  // option words of the block's output ports
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PortsForReuse& c, std::ostream* os) { *os << c.name; }

class ReusableOutputsOnFewerPorts : public Queries, public ::testing::WithParamInterface<PortsForReuse> {};

TEST_P(ReusableOutputsOnFewerPorts, RefuseOnlyAPortThatWouldBeWritten) {
    const std::vector<double> answer = GetParam().answer;
    sf.set("reusable_outputs", [answer] {
        mxArray* a = mxCreateDoubleMatrix(1, answer.size(), mxREAL);
        std::copy(answer.begin(), answer.end(), mxGetPr(a));
        return a;
    });
    emuhost::BlockOptions o = codegen_options();
    o.numOutputPorts = GetParam().numOutputPorts;
    emuhost::Block b(o);
    for (std::int32_t p = 0; p < o.numOutputPorts; ++p) b.record()->outputPorts[p].portOptions = 0x6;
    // The result is kept instead of going through raised(), which would fail the cases that are
    // meant to succeed.
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        // The expected count is the answer's own size, so the count check passes in each case and
        // the ports alone decide.
        apply_reusable_outputs(b.record(), "m", "m", 2, static_cast<std::uint32_t>(answer.size()));
    });
    EXPECT_EQ(r.ok, !GetParam().refused) << r.error;
    if (GetParam().refused) {
        EXPECT_THAT(r.error, HasSubstr("The block has " + std::to_string(o.numOutputPorts) + " output port(s)"));
    }
    // The words are read back after a refusal as well, since a refused answer must leave 0x6 on
    // the ports the block does have.
    std::vector<std::int32_t> after;
    for (std::int32_t p = 0; p < o.numOutputPorts; ++p) after.push_back(b.record()->outputPorts[p].portOptions);
    EXPECT_EQ(after, GetParam().after);
}

// With {1, 0} on two ports, element 0 goes to port 1 and the zero needs no port 2, so the answer
// is applied. With {0, 1} element 1 needs port 2, beyond ports 0 and 1, and the answer is refused.
// With {1, 1} on two ports element 0 could have been applied, yet port 1 keeps 0x6: the complete
// answer is checked before the first write.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReusableOutputsOnFewerPorts,
    ::testing::Values(PortsForReuse{"zero_on_one_port", {0}, 1, false, {0x6}},
                      PortsForReuse{"zeros_on_one_port", {0, 0.4}, 1, false, {0x6}},
                      PortsForReuse{"zero_without_ports", {0}, 0, false, {}},
                      PortsForReuse{"nonzero_then_zero_on_two_ports", {1, 0}, 2, false, {0x6, 0x5}},
                      PortsForReuse{"zero_then_nonzero_on_two_ports", {0, 1}, 2, true, {0x6, 0x6}},
                      PortsForReuse{"second_beyond_two_ports", {1, 1}, 2, true, {0x6, 0x6}},
                      PortsForReuse{"nonzero_on_one_port", {1}, 1, true, {0x6}},
                      PortsForReuse{"both_on_three_ports", {1, 1}, 3, false, {0x6, 0x5, 0x5}}),
    [](const ::testing::TestParamInfo<PortsForReuse>& info) { return std::string(info.param.name); });

// --- expressionable inputs ---

TEST_F(Queries, ExpressionableInputsSetAndClearBitSix) {
    // Here element i belongs to input port i, without the shift by one that output ports have.
    sf.set("expressionable_inputs", [] { return doubles({1, 0, 1, 0, 0, 1}); });
    emuhost::Block b(codegen_options());
    // A one sets 0x40 and a zero clears it, with the other bits kept: 0x4 with 1 becomes 0x44, and
    // 0x46 with 0 becomes 0x6. Unlike the reuse option, a zero is written too, so a bit set
    // earlier does not survive it. Ports 0 and 3 start in the opposite state to their answer, so
    // both directions are covered.
    const std::int32_t before[6] = {0x2, 0x42, 0x0, 0x40, 0x46, 0x4};
    for (int i = 0; i < 6; ++i) b.record()->inputPorts[i].portOptions = before[i];
    ASSERT_TRUE(emuhost::runInEntry([&] { apply_expressionable_inputs(b.record(), "m", "m", 2, 6); }).ok);
    const std::int32_t after[6] = {0x42, 0x2, 0x40, 0x0, 0x6, 0x44};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.record()->inputPorts[i].portOptions, after[i]) << "port " << i;
}

TEST_F(Queries, ExpressionableInputsMismatchHasNoRegenerateLine) {
    // The five ones would each set a bit if they were applied, so the zero words at the end show
    // that the count is checked first.
    sf.set("expressionable_inputs", [] { return doubles({1, 1, 1, 1, 1}); });
    emuhost::Block b(codegen_options());
    EXPECT_EQ(raised([&] { apply_expressionable_inputs(b.record(), "m", "m", 2, 6); }),
              std::string(kPrefix) +
                  "Stateflow Internal Error: \nNumber of input data returned by rtw_optimization info = 5\nNumber of "
                  "input data expected by Sfunction = 6\n");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.record()->inputPorts[i].portOptions, 0);
}

TEST_F(Queries, ExpressionableInputsThatAreNotDoublesAreRefused) {
    // The text has six characters, as many as there are inputs. The count is therefore right and
    // the refusal has to come from the type.
    sf.set("expressionable_inputs", [] { return mxCreateString("101001"); });
    emuhost::Block b(codegen_options());
    EXPECT_THAT(raised([&] { apply_expressionable_inputs(b.record(), "m", "m", 2, 6); }),
                HasSubstr("no real doubles for expressionable_inputs"));
}

// --- output events with several callers ---

TEST_F(Queries, OutputEventsWithSeveralCallersAreToldToTheHost) {
    // A nonzero element i is reported as code 97 with value i, again without a shift: {0, 1, 1}
    // gives the values 1 and 2, and element 0 causes no call.
    sf.set("outputEventsWithMultipleCallers", [] { return doubles({0, 1, 1}); });
    emuhost::Block b(codegen_options());
    ASSERT_TRUE(emuhost::runInEntry([&] { apply_output_events_with_multiple_callers(b.record(), "m", "m", 2, 3); }).ok);
    EXPECT_THAT(host_calls(b), ElementsAre(Pair(97, 1), Pair(97, 2)));
    for (const emuhost::GenericCall& c : b.genericCalls()) EXPECT_TRUE(c.dataWasNull);
}

TEST_F(Queries, OutputEventsWithoutAGenericFunctionCallNothing) {
    sf.set("outputEventsWithMultipleCallers", [] { return doubles({0, 1, 1}); });
    emuhost::BlockOptions o = codegen_options();
    // A host without a generic function is no error, even though two elements are nonzero: the
    // entry must still end normally.
    o.hasGenericFunction = false;
    emuhost::Block b(o);
    ASSERT_TRUE(emuhost::runInEntry([&] { apply_output_events_with_multiple_callers(b.record(), "m", "m", 2, 3); }).ok);
    EXPECT_TRUE(b.genericCalls().empty());
}

TEST_F(Queries, OutputEventsMismatchNamesBothCounts) {
    sf.set("outputEventsWithMultipleCallers", [] { return doubles({1, 1}); });
    emuhost::Block b(codegen_options());
    EXPECT_EQ(raised([&] { apply_output_events_with_multiple_callers(b.record(), "m", "m", 2, 3); }),
              std::string(kPrefix) +
                  "Stateflow Internal Error: \nNumber of output fcn calls returned by rtw_optimization info = 2\nNumber "
                  "of output fcn calls expected by Sfunction = 3\n Please regenerate RTW code to fix this problem.\n");
    // Both elements are nonzero, so a call made before the counts were compared would show up
    // here.
    EXPECT_TRUE(host_calls(b).empty());
}

// --- symbol mapping ---

std::vector<std::string> lines(const emuhost::Block& b) {
    // A raw record gives its text; any other gives its kind, value type, name and value, so a
    // symbol reads "pair 1 c2_step=c2_step".
    std::vector<std::string> out;
    for (const emuhost::RtwRecord& r : b.rtwRecords())
        out.push_back(r.kind == "raw" ? r.text : r.kind + " " + std::to_string(r.valueType) + " " + r.text + "=" + r.stringValue);
    return out;
}

TEST_F(Queries, NoSymbolsWriteNothing) {
    // The two fields are empty in different shapes, 0x0 and 1x0, and both must count as no
    // symbols. The block is then not opened at all, so no empty pair of braces is written, and the
    // host is not asked.
    sf.set("sfSymbols", [] { return symbols(mxCreateCellMatrix(0, 0), mxCreateCellMatrix(1, 0)); });
    emuhost::Block b(codegen_options());
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    EXPECT_TRUE(b.rtwRecords().empty());
    EXPECT_TRUE(host_calls(b).empty());
}

TEST_F(Queries, SymbolAnswerWithoutTheFieldsWritesNothing) {
    // An array of doubles has no fields to look up. It is treated like an answer without symbols
    // and does not raise.
    sf.set("sfSymbols", [] { return doubles({1, 2}); });
    emuhost::Block b(codegen_options());
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    EXPECT_TRUE(b.rtwRecords().empty());
}

TEST_F(Queries, SymbolsMapToThemselvesWithoutAHost) {
    sf.set("sfSymbols", [] { return symbols(texts({"c2_step", "c2_init"}), mxCreateCellMatrix(0, 0)); });
    emuhost::BlockOptions o = codegen_options();
    // Without a generic function nobody can rename anything, so each name is written as its own
    // value.
    o.hasGenericFunction = false;
    emuhost::Block b(o);
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    EXPECT_THAT(lines(b),
                ElementsAre("SymbolMapping {", "pair 1 c2_step=c2_step", "pair 1 c2_init=c2_init", "}"));
}

TEST_F(Queries, HostRenamesInItsCopyFunctionsBeforeDefines) {
    sf.set("sfSymbols", [] { return symbols(texts({"c2_step", "c2_init"}), texts({"ZONE_MAX"})); });
    emuhost::Block b(codegen_options());
    const mxArray* seen = nullptr;
    b.setGenericHandler([&](std::int32_t code, std::int32_t value, void* data) {
        // The handler receives other codes through the same function, and for those data need not
        // be an mxArray.
        if (code != 83) return;
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(b.rtwRecords().empty()) << "the host is asked before the block is opened";
        auto* copy = static_cast<mxArray*>(data);
        seen = copy;
        mxArray* functions = mxGetField(copy, 0, "functions");
        // mxSetCell does not free the cell it replaces, so the old string is destroyed first.
        mxDestroyArray(mxGetCell(functions, 0));
        mxSetCell(functions, 0, mxCreateString("model_step"));
    });
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    // The expectations inside the handler prove nothing if it never runs with code 83; this check
    // makes sure that it did.
    EXPECT_NE(seen, nullptr);
    EXPECT_THAT(host_calls(b), ElementsAre(Pair(83, 0)));
    // The name on the left comes from the original answer and the value on the right from the
    // host's copy. That is why the first line still says c2_step although the copy's cell now
    // holds model_step. Symbols the host left alone map to themselves.
    EXPECT_THAT(lines(b), ElementsAre("SymbolMapping {", "pair 1 c2_step=model_step", "pair 1 c2_init=c2_init",
                                      "pair 1 ZONE_MAX=ZONE_MAX", "}"));
}

TEST_F(Queries, ASymbolThatIsNotTextIsRefusedAndTheRestWritten) {
    sf.set("sfSymbols", [] {
        mxArray* functions = mxCreateCellMatrix(1, 2);
        // The first function is a number, so there is no text to use as a name. The second is
        // valid and shows that the loop goes on after the refusal.
        mxSetCell(functions, 0, doubles({3}));
        mxSetCell(functions, 1, mxCreateString("c2_init"));
        return symbols(functions, nullptr);
    });
    emuhost::Block b(codegen_options());
    // The refusal does not raise: the entry ends normally and the message is left as the error
    // status on the root, where the valid pair written afterwards does not remove it.
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    EXPECT_THAT(lines(b), ElementsAre("SymbolMapping {", "pair 1 c2_init=c2_init", "}"));
    ASSERT_NE(b.root()->errorStatus, nullptr);
    EXPECT_STREQ(b.root()->errorStatus, "Invalid name passed to ssWriteRTWNameValuePair");
}

TEST_F(Queries, AHostCopyWithFewerCellsGivesNoValueForTheRest) {
    sf.set("sfSymbols", [] { return symbols(texts({"c2_step", "c2_init"}), nullptr); });
    emuhost::Block b(codegen_options());
    b.setGenericHandler([&](std::int32_t code, std::int32_t, void* data) {
        if (code != 83) return;
        auto* copy = static_cast<mxArray*>(data);
        // As with cells, mxSetField does not free the old value, so it is destroyed before the
        // shorter list takes its place.
        mxDestroyArray(mxGetField(copy, 0, "functions"));
        mxSetField(copy, 0, "functions", texts({"model_step"}));
    });
    ASSERT_TRUE(emuhost::runInEntry([&] { write_symbol_mapping(b.record(), "m", "m", 2); }).ok);
    // The copy has one cell for two names. c2_init finds no cell, so its value is NULL and its
    // pair is refused with an error status, while the closing brace is still written.
    EXPECT_THAT(lines(b), ElementsAre("SymbolMapping {", "pair 1 c2_step=model_step", "}"));
    ASSERT_NE(b.root()->errorStatus, nullptr);
    EXPECT_STREQ(b.root()->errorStatus, "Invalid value (NULL) passed to ssWriteRTWNameValuePair");
}

// --- what a query leaves behind ---

// The arguments, the answer, the host's copy of the symbols and the pair
// texts are destroyed by the operation itself, not left for the end of the
// MEX call.
struct CleanQuery {
    const char* property;
    // A function and not a finished array, because an array made beforehand would already be part
    // of the starting counts.
    std::function<mxArray*()> answer;
    std::function<void(BlockRecord*)> run;
};

class LeavesNothing : public Queries, public ::testing::WithParamInterface<CleanQuery> {};

TEST_P(LeavesNothing, BehindWhenItSucceeds) {
    sf.set(GetParam().property, GetParam().answer);
    emuhost::Block b(codegen_options());
    std::size_t arrays = 0, memory = 0;
    ASSERT_TRUE(emuhost::runInEntry([&] {
                    // The counts are compared inside the entry. MATLAB frees what a MEX call
                    // leaves over when the call ends, so a comparison made afterwards could not
                    // tell who did the freeing.
                    arrays = mxLiveArrayCount();
                    memory = mxLiveMemoryCount();
                    GetParam().run(b.record());
                    EXPECT_EQ(mxLiveArrayCount(), arrays);
                    EXPECT_EQ(mxLiveMemoryCount(), memory);
                }).ok);
    // An operation that did nothing would leave the counts alone too, so the test also checks that
    // the question was asked.
    EXPECT_EQ(sf.calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LeavesNothing,
    ::testing::Values(
        CleanQuery{"chart_inlinable", [] { return doubles({1}); },
                   [](BlockRecord*) { query_chart_inlinable("m", "m", 2); }},
        CleanQuery{"reusable_outputs", [] { return doubles({1}); },
                   [](BlockRecord* b) { apply_reusable_outputs(b, "m", "m", 2, 1); }},
        CleanQuery{"expressionable_inputs", [] { return doubles({1, 0, 1, 0, 0, 1}); },
                   [](BlockRecord* b) { apply_expressionable_inputs(b, "m", "m", 2, 6); }},
        CleanQuery{"outputEventsWithMultipleCallers", [] { return doubles({0, 1, 1}); },
                   [](BlockRecord* b) { apply_output_events_with_multiple_callers(b, "m", "m", 2, 3); }},
        CleanQuery{"sfSymbols", [] { return symbols(texts({"c2_step", "c2_init"}), texts({"ZONE_MAX"})); },
                   [](BlockRecord* b) { write_symbol_mapping(b, "m", "m", 2); }}),
    [](const ::testing::TestParamInfo<CleanQuery>& info) { return std::string(info.param.property); });

// --- fixed point ---

TEST_F(Queries, FixedPointRegistrationPassesItsArgumentsInTheHostsOrder) {
    emuhost::Block b(codegen_options());
    std::int32_t id = -1;
    // The arguments all differ, so any two that were swapped on the way to the host would show in
    // the checks below.
    ASSERT_TRUE(emuhost::runInEntry([&] { id = register_fixpt_type(b.record(), 16, 255, -3, 0.5, 1.25); }).ok);
    const auto regs = fxphost::registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].block, b.record());
    // The flag is handed on as 255 and is not reduced to 1.
    EXPECT_EQ(regs[0].isSigned, 255);
    EXPECT_EQ(regs[0].wordLength, 16);
    EXPECT_EQ(regs[0].slope, 0.5);
    EXPECT_EQ(regs[0].fixedExponent, -3);
    EXPECT_EQ(regs[0].bias, 1.25);
    // This value is not among the arguments; the function supplies the zero itself.
    EXPECT_EQ(regs[0].obeyDataTypeOverride, 0);
    EXPECT_EQ(id, regs[0].answeredId);
}

}  // namespace
