// The chart's set work widths (111) and code-generation callback (119)
// driven through a built deliverable, with MATLAB's `sf` answering the
// code-generation properties.
#include <gmock/gmock.h>

#include <memory>

#include "codegen_support.h"
#include "deliverables/build_table.h"
#include "fake_sf.h"
#include "platform/mx_scope.h"

namespace {

using namespace codegentest;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Pair;

// method() also watches 117 and 107 to know whether a run is still open when the test ends.
constexpr int kSetWorkWidths = 111;
constexpr int kStart = 117;
constexpr int kRtw = 119;
constexpr int kTerminate = 107;
constexpr int kDerivatives = 106;
constexpr const char* kMachine = "Zolvaring_fault8";

// Returns a new 1x1 struct that the caller must destroy or hand on. mxSetField stores the given
// array itself, not a copy, so each value here belongs to the struct and goes with it.
mxArray* dwork_vector(const char* varName) {
    const char* fields[] = {"size", "extModeUpload", "type", "isComplex", "varName", "resolveToSignalObject",
                            "bitWidth"};
    mxArray* s = mxCreateStructMatrix(1, 1, 7, fields);
    mxSetField(s, 0, "size", doubles({1}));
    mxSetField(s, 0, "extModeUpload", doubles({1}));
    mxSetField(s, 0, "type", mxCreateString("double"));
    mxSetField(s, 0, "isComplex", doubles({0}));
    mxSetField(s, 0, "varName", mxCreateString(varName));
    mxSetField(s, 0, "resolveToSignalObject", doubles({0}));
    mxSetField(s, 0, "bitWidth", doubles({0}));
    return s;
}

// Builds a 1x3 struct array by copying three single descriptions field by field. The field list
// must match the one in dwork_vector, because values are fetched from there by name.
mxArray* three_dwork_vectors() {
    const char* fields[] = {"size", "extModeUpload", "type", "isComplex", "varName", "resolveToSignalObject",
                            "bitWidth"};
    mxArray* s = mxCreateStructMatrix(1, 3, 7, fields);
    const char* names[] = {"zone", "omega", "power"};
    for (mwIndex k = 0; k < 3; ++k) {
        mxArray* one = dwork_vector(names[k]);
        for (int f = 0; f < 7; ++f) {
            // The copy is needed because `one` still owns its values and is destroyed below;
            // storing them directly would leave this array holding freed memory.
            mxSetField(s, k, fields[f], mxDuplicateArray(mxGetField(one, 0, fields[f])));
        }
        mxDestroyArray(one);
    }
    return s;
}

class ChartSetUp : public ::testing::Test {
protected:
    // Creates the block a test works on and must come before method() or rec(), which both
    // dereference block_. The options are taken by value, so the machine name can be filled in
    // even for `open({})`.
    void open(emuhost::BlockOptions options) {
        options.machineName = kMachine;
        block_ = std::make_unique<emuhost::Block>(options);
        // The chart lookup needs no block identifier when sfprivate is fixed.
        mexhost::registerFunction("sfprivate", [](int nlhs, mxArray* plhs[], int, mxArray*[]) {
            // Start depends on this name: StartBeforeTheChart swaps in a handler that returns a
            // different one and expects start to fail.
            if (nlhs > 0) plhs[0] = mxCreateString(kMachine);
            if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2);
        });
    }
    // With simMode 2, kinds 1, 3 and 4 lead to the property queries, while kind 2 behaves as
    // ordinary simulation.
    void open_codegen(int kind = 1) {
        emuhost::BlockOptions o;
        o.simMode = 2;
        o.codegenKind = kind;
        open(o);
    }
    // An inlinable chart whose every property is answered.
    void answer_all() {
        // Tests call answer_all() first and then set the one property they vary; in the other
        // order these defaults would replace the special answer.
        sf.set("chart_inlinable", [] { return doubles({1}); });
        sf.set("RTWCG", [] { return doubles({1}); });
        sf.set("gatewayCannotBeInlinedMultipleTimes", [] { return doubles({1}); });
        // One value for each of the chart's six inputs; a 1 later shows up as 0x40 in the port
        // options of inputs 0, 2 and 5.
        sf.set("expressionable_inputs", [] { return doubles({1, 0, 1, 0, 0, 1}); });
        sf.set("reusable_outputs", [] { return doubles({1}); });
        sf.set("dworkInfo", [] { return three_dwork_vectors(); });
    }
    // Runs one method on block_ and records whether a terminate is still owed. The result is not
    // looked at, so a start that fails also counts as running and is still followed by terminate.
    emuhost::MethodResult method(int code) {
        emuhost::MethodResult r = emuhost::callMethod(*plugin_, *block_, code);
        if (code == kStart) running_ = true;
        if (code == kTerminate) running_ = false;
        return r;
    }
    void TearDown() override {
        // Covers tests that start but never terminate, and those an ASSERT ends early. It runs
        // before the members are destroyed, so the block and plugin still exist.
        if (running_) method(kTerminate);
    }
    BlockRecord* rec() { return block_->record(); }

    // Members are destroyed in reverse order: the block goes first, then the plugin, then this
    // fake, which therefore outlives both.
    FakeSf sf;
    std::unique_ptr<emuhost::Plugin> plugin_ = emuhost::Plugin::load(kMachine);
    std::unique_ptr<emuhost::Block> block_;
    bool running_ = false;
};

TEST_F(ChartSetUp, OrdinarySimulationAsksMatlabNothing) {
    open({});
    // Presetting the flags and a port option shows that ordinary simulation adds 0x400 to the
    // block flags, giving 0x500, and leaves the port alone.
    rec()->sizes.blockFlags = 0x100;
    rec()->inputPorts[0].portOptions = 0x4;
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    EXPECT_TRUE(sf.calls().empty());
    EXPECT_TRUE(host_calls(*block_).empty());
    EXPECT_EQ(rec()->sizes.blockFlags, 0x100 | 0x400);
    EXPECT_EQ(rec()->sizes.sizesFlags, 0);
    EXPECT_EQ(rec()->inputPorts[0].portOptions, 0x4);
    EXPECT_TRUE(block_->setNumDWorkCalls().empty());
}

// The pair is simMode first, then codegenKind.
class CodeGenerationKinds : public ChartSetUp, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(CodeGenerationKinds, HandTheChartsPropertiesToTheHostInOrder) {
    emuhost::BlockOptions o;
    o.simMode = GetParam().first;
    o.codegenKind = GetParam().second;
    open(o);
    answer_all();
    // 7 differs from the other answers, so the last host call, (98, 7), can only have received
    // this property.
    sf.set("gatewayCannotBeInlinedMultipleTimes", [] { return doubles({7}); });
    for (int i = 0; i < 6; ++i) rec()->inputPorts[i].portOptions = 0x4;
    rec()->outputPorts[0].portOptions = 0x6;
    rec()->outputPorts[1].portOptions = 0x6;
    const emuhost::MethodResult r = method(kSetWorkWidths);
    ASSERT_TRUE(r.ok()) << r.errorText << r.errorStatus;

    // ElementsAre compares order as well as content, so a query moved, added or dropped fails
    // here.
    EXPECT_THAT(sf.properties(), ElementsAre("chart_inlinable", "RTWCG", "gatewayCannotBeInlinedMultipleTimes",
                                             "expressionable_inputs", "reusable_outputs", "dworkInfo"));
    // The last argument is cut off because it varies from call to call; the rest must be identical
    // in each.
    for (const auto& call : sf.calls())
        EXPECT_THAT(std::vector<std::string>(call.begin(), call.end() - 1),
                    ElementsAre("Private", "rtw_optimization_info", kMachine, kMachine, "2"));
    EXPECT_THAT(host_calls(*block_), ElementsAre(Pair(31, 1), Pair(92, 1), Pair(93, 1), Pair(98, 7)));

    // Reuse option 01, then bit 6 by the expressionable answer.
    const std::int32_t inputs[6] = {0x42, 0x2, 0x42, 0x2, 0x2, 0x42};
    // Each input starts at 0x4, which gives way to 0x2. Input 0 was answered 1 and gains 0x40,
    // making 0x42; input 1 was answered 0 and stays at 0x2.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rec()->inputPorts[i].portOptions, inputs[i]) << "port " << i;
    EXPECT_EQ(rec()->outputPorts[0].portOptions, 0x6);
    // Output 1 goes from 0x6 to 0x5: its two lowest bits change from 10 to 01 and bit 2 is kept.
    // Output 0 keeps its 0x6.
    EXPECT_EQ(rec()->outputPorts[1].portOptions, 0x5);
    EXPECT_EQ(rec()->sizes.blockFlags, 0x100 | 0x400);
    EXPECT_EQ(rec()->sizes.sizesFlags, 0x20000000);
    EXPECT_THAT(block_->setNumDWorkCalls(), ElementsAre(3));
    EXPECT_STREQ(rec()->dworkCodegen[1].identifier, "omega");
    EXPECT_EQ(rec()->dworkCodegen[1].flags, 0x2 | 0x8);
    // The expected words are computed from the build table, so they follow it when it changes.
    const CheckSum expected = build_table::checksum("sfunction", "shared");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rec()->sizes.checksumWords[k], expected.words[k]);
    // With this slot null, a call of method 106 ends in an error status.
    EXPECT_EQ(rec()->mdlDerivatives, nullptr);
    EXPECT_EQ(method(kDerivatives).errorStatus, "Unexpected call to mdlDerivatives");

    // The names outlive the method and are released at terminate.
    ASSERT_TRUE(method(kStart).ok());
    EXPECT_STREQ(rec()->dworkCodegen[2].identifier, "power");
    ASSERT_TRUE(method(kTerminate).ok());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rec()->dworkCodegen[k].identifier, nullptr);
}

// simMode 3 with kind 0 must give the same results as the three code-generation kinds, down to
// flags and checksum.
INSTANTIATE_TEST_SUITE_P(Modes, CodeGenerationKinds,
                         ::testing::Values(std::make_pair(2, 1), std::make_pair(2, 3), std::make_pair(2, 4),
                                           std::make_pair(3, 0)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique; external mode gets its own since
                             // its kind is 0.
                             return info.param.first == 3 ? std::string("external")
                                                          : "codegen_kind_" + std::to_string(info.param.second);
                         });

// The properties are all answered, so the empty call list shows that `sf` was not asked, not that
// it had nothing to say.
TEST_F(ChartSetUp, OtherCodeGenerationKindIsOrdinarySimulation) {
    emuhost::BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 2;
    open(o);
    answer_all();
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    EXPECT_TRUE(sf.calls().empty());
}

TEST_F(ChartSetUp, WithoutAGenericFunctionTheGatewayQueryIsSkipped) {
    emuhost::BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 1;
    o.hasGenericFunction = false;
    open(o);
    answer_all();
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    // Five queries remain of the usual six, in their usual order, and the flags checked below are
    // still set.
    EXPECT_THAT(sf.properties(),
                ElementsAre("chart_inlinable", "RTWCG", "expressionable_inputs", "reusable_outputs", "dworkInfo"));
    EXPECT_TRUE(block_->genericCalls().empty());
    EXPECT_EQ(rec()->sizes.blockFlags & 0x100, 0x100);
    EXPECT_EQ(rec()->sizes.sizesFlags, 0x20000000);
}

TEST_F(ChartSetUp, OnlyBitZeroOfRtwcgCounts) {
    open_codegen();
    answer_all();
    // 2 is binary 10: not zero, but with bit 0 clear. The 0x100 preset below must therefore be
    // removed; without the preset, a flag that was simply never set would pass too.
    sf.set("RTWCG", [] { return doubles({2}); });
    rec()->sizes.blockFlags = 0x100;
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    EXPECT_EQ(rec()->sizes.blockFlags & 0x100, 0);
}

TEST_F(ChartSetUp, ChartThatIsNotInlinableKeepsItsPortsButDescribesItsWorkVectors) {
    open_codegen(4);
    answer_all();
    // 0.4 is not zero as a double, yet it counts as not inlinable: the host receives 0 for code
    // 31.
    sf.set("chart_inlinable", [] { return doubles({0.4}); });
    for (int i = 0; i < 6; ++i) rec()->inputPorts[i].portOptions = 0x4 | 0x40;
    rec()->outputPorts[1].portOptions = 0x6;
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    // The two port properties are not queried for such a chart, which is why inputs preset to 0x44
    // and the output at 0x6 come through unchanged.
    EXPECT_THAT(sf.properties(),
                ElementsAre("chart_inlinable", "RTWCG", "gatewayCannotBeInlinedMultipleTimes", "dworkInfo"));
    EXPECT_THAT(host_calls(*block_), ElementsAre(Pair(31, 0), Pair(92, 1), Pair(93, 1), Pair(98, 1)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rec()->inputPorts[i].portOptions, 0x44);
    EXPECT_EQ(rec()->outputPorts[1].portOptions, 0x6);
    // 0x4000 is the mark of a chart that is not inlinable; the next test checks that an inlinable
    // one removes it.
    EXPECT_EQ(rec()->sizes.blockFlags & 0x4000, 0x4000);
    EXPECT_THAT(block_->setNumDWorkCalls(), ElementsAre(3));
}

TEST_F(ChartSetUp, InlinableChartClearsANotInlinableMarkLeftBefore) {
    open_codegen();
    answer_all();
    rec()->sizes.blockFlags = 0x4000;
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    EXPECT_EQ(rec()->sizes.blockFlags & 0x4000, 0);
}

TEST_F(ChartSetUp, RaiseEndsTheMethodBeforeTheCheckSum) {
    open_codegen();
    answer_all();
    // Five values for six inputs. Input 0 ends at 0x2 without the 0x40 its answer of 1 would
    // bring, so the reuse option is written before the count is checked and the answers are
    // applied after it.
    sf.set("expressionable_inputs", [] { return doubles({1, 1, 1, 1, 1}); });
    const emuhost::MethodResult r = method(kSetWorkWidths);
    ASSERT_TRUE(r.matlabError);
    EXPECT_THAT(r.errorText, EndsWith("Stateflow Internal Error: \nNumber of input data returned by "
                                      "rtw_optimization info = 5\nNumber of input data expected by Sfunction = 6\n"));
    EXPECT_THAT(sf.properties(), ElementsAre("chart_inlinable", "RTWCG", "gatewayCannotBeInlinedMultipleTimes",
                                             "expressionable_inputs"));
    // Steps done stay done; the rest does not run.
    EXPECT_EQ(rec()->inputPorts[0].portOptions, 0x2);
    EXPECT_EQ(rec()->sizes.checksumWords[0], 0u);
    // Even ordinary simulation sets 0x400, so its absence shows that the method stopped before
    // that step.
    EXPECT_EQ(rec()->sizes.blockFlags & 0x400, 0);
    EXPECT_EQ(rec()->sizes.sizesFlags, 0);
}

TEST_F(ChartSetUp, InlinableChartOnABlockWithFewerInputsIsRefused) {
    emuhost::BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 1;
    // One port short of the chart's six. The refusal comes after the gateway query and before
    // `expressionable_inputs` is asked for.
    o.numInputPorts = 5;
    open(o);
    answer_all();
    const emuhost::MethodResult r = method(kSetWorkWidths);
    ASSERT_TRUE(r.matlabError);
    EXPECT_THAT(r.errorText, EndsWith("The block has 5 input port(s); the chart has 6.\n"));
    EXPECT_THAT(sf.properties(), ElementsAre("chart_inlinable", "RTWCG", "gatewayCannotBeInlinedMultipleTimes"));
}

TEST_F(ChartSetUp, EmptyRtwcgAnswerNamesChartInlinable) {
    open_codegen();
    answer_all();
    // An empty array is an error here; it is not read as zero.
    sf.set("RTWCG", [] { return empty_doubles(); });
    const emuhost::MethodResult r = method(kSetWorkWidths);
    ASSERT_TRUE(r.matlabError);
    EXPECT_THAT(r.errorText, EndsWith(kEmptyScalar));
}

// --- method 119 ---

std::vector<std::string> lines(const emuhost::Block& b) {
    std::vector<std::string> out;
    for (const emuhost::RtwRecord& r : b.rtwRecords())
        out.push_back(r.kind == "raw" ? r.text : r.kind + " " + std::to_string(r.valueType) + " " + r.text + "=" + r.stringValue);
    return out;
}

TEST_F(ChartSetUp, CodeGenerationWritesTheSymbolsThenTheChartType) {
    open_codegen(3);
    answer_all();
    sf.set("sfSymbols", [] { return symbols(texts({"c2_step", "c2_init"}), mxCreateCellMatrix(0, 0)); });
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    // Drops the calls recorded by set work widths and start, so the check below sees method 119
    // alone. The answers stay in place: `sfSymbols`, set earlier, is still answered.
    sf.clear();
    const emuhost::MethodResult r = method(kRtw);
    ASSERT_TRUE(r.ok()) << r.errorText << r.errorStatus;
    EXPECT_THAT(sf.properties(), ElementsAre("sfSymbols"));
    EXPECT_THAT(lines(*block_), ElementsAre("SymbolMapping {", "pair 1 c2_step=c2_step", "pair 1 c2_init=c2_init", "}",
                                            "pair 1 StateflowChartType=Embedded MATLAB"));
}

// `sfSymbols` is given no answer here. That is not an error: the SymbolMapping block is left out
// and the method succeeds.
TEST_F(ChartSetUp, WithoutSymbolsOnlyTheChartTypeIsWritten) {
    open_codegen();
    answer_all();
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    ASSERT_TRUE(method(kRtw).ok());
    EXPECT_THAT(lines(*block_), ElementsAre("pair 1 StateflowChartType=Embedded MATLAB"));
}

// External mode asks for the chart's properties in set work widths, but method 119 then neither
// queries `sf` nor writes a record, even with symbols on offer.
TEST_F(ChartSetUp, ExternalModeWritesNoRecords) {
    emuhost::BlockOptions o;
    o.simMode = 3;
    open(o);
    answer_all();
    sf.set("sfSymbols", [] { return symbols(texts({"c2_step"}), nullptr); });
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    sf.clear();
    const emuhost::MethodResult r = method(kRtw);
    ASSERT_TRUE(r.ok()) << r.errorText << r.errorStatus;
    EXPECT_TRUE(sf.calls().empty());
    EXPECT_TRUE(block_->rtwRecords().empty());
}

TEST_F(ChartSetUp, FailedSymbolQueryEndsTheCodeGenerationCallWithThePrefix) {
    open_codegen();
    answer_all();
    // Set work widths and start still succeed because neither depends on this property. In method
    // 119 the failure comes before any output, so not even the chart type is written.
    sf.fail("sfSymbols");
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    const emuhost::MethodResult r = method(kRtw);
    ASSERT_TRUE(r.matlabError);
    EXPECT_EQ(r.errorText, std::string(kPrefix) + kQueryFailed);
    EXPECT_TRUE(block_->rtwRecords().empty());
}

TEST_F(ChartSetUp, TerminateOfABlockTheChartLeftFreesItsOwnNamesOnly) {
    open_codegen();
    answer_all();
    emuhost::BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 1;
    o.machineName = kMachine;
    // Built directly instead of through open(), so the machine name is set by hand. method() acts
    // on block_ alone, so each call for this block goes through callMethod and leaves running_
    // untouched.
    emuhost::Block other(o);
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, other, kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, other, kStart).ok());  // the chart moves there

    // The chart now belongs to `other`, yet this terminate must clear the names of its own block
    // and leave those of `other` readable.
    ASSERT_TRUE(method(kTerminate).ok());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rec()->dworkCodegen[k].identifier, nullptr) << k;
    EXPECT_STREQ(other.record()->dworkCodegen[0].identifier, "zone");
    EXPECT_STREQ(other.record()->dworkCodegen[2].identifier, "power");

    ASSERT_TRUE(emuhost::callMethod(*plugin_, other, kTerminate).ok());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(other.record()->dworkCodegen[k].identifier, nullptr) << k;
}

// A full ordinary run, from set work widths to terminate, goes by without a single `sf` call.
TEST_F(ChartSetUp, OrdinaryTerminateLeavesTheRecordsAlone) {
    open({});
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_TRUE(method(kStart).ok());
    ASSERT_TRUE(method(kTerminate).ok());
    EXPECT_TRUE(sf.calls().empty());
}

// A start that ends before the chart's own start installs no chart record,
// so terminate has no chart callback to call: the work-vector names that
// set work widths made still go with the run.
struct FailedLookup {
    // Also used as the suffix of the test's name, so it is limited to letters, digits and
    // underscores.
    const char* name;
    mexhost::HostFunction sfprivate;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailedLookup; otherwise a failure message would show the object's raw bytes.
void PrintTo(const FailedLookup& c, std::ostream* os) { *os << c.name; }

class StartBeforeTheChart : public ChartSetUp, public ::testing::WithParamInterface<FailedLookup> {};

TEST_P(StartBeforeTheChart, ThatFailsLeavesNoNamesAfterTerminate) {
    open_codegen();
    answer_all();
    // Taken after the block is opened and before any names exist, so whatever set work widths
    // allocates must be gone again by the end.
    const std::size_t baseline = mxLiveMemoryCount();
    ASSERT_TRUE(method(kSetWorkWidths).ok());
    ASSERT_NE(rec()->dworkCodegen[2].identifier, nullptr);
    // Swapped in only now, so that set work widths ran with the working lookup and made its names.
    mexhost::registerFunction("sfprivate", GetParam().sfprivate);
    EXPECT_FALSE(method(kStart).ok());
    // Confirms that the case is the intended one: start ended before a chart record was installed.
    ASSERT_EQ(rec()->chartMethods, nullptr);
    ASSERT_TRUE(method(kTerminate).ok());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rec()->dworkCodegen[k].identifier, nullptr) << k;
    // Null pointers alone would not show that the memory was released; the count returning to its
    // baseline does.
    EXPECT_EQ(mxLiveMemoryCount(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, StartBeforeTheChart,
    ::testing::Values(FailedLookup{"another_machine",
                                   [](int nlhs, mxArray* plhs[], int, mxArray*[]) {
                                       // The lookup itself succeeds but names a different machine,
                                       // while the second case raises an error from inside the
                                       // lookup. Both must end start and leave the same clean-up
                                       // to terminate.
                                       if (nlhs > 0) plhs[0] = mxCreateString("another_machine");
                                       if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2);
                                   }},
                      FailedLookup{"matlab_error",
                                   [](int, mxArray*[], int, mxArray*[]) {
                                       throw mexplat::MatlabError("sfprivate failed");
                                   }}),
    [](const ::testing::TestParamInfo<FailedLookup>& info) { return std::string(info.param.name); });

}  // namespace
