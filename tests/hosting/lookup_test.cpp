// The lookup of a block's machine and chart through sfprivate, and the
// "is not present" message, seen through mexFunction of a deliverable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "emuhost/emulated_host.h"
#include "hosting_support.h"

using namespace hostingtest;

namespace {

class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        clearProbe();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault8");
    }
    void TearDown() override {
        emuhost::installDefaultHostFunctions();
        for (auto& block : blocks_) emuhost::callMethod(*plugin_, *block, 107);
        clearProbe();
    }
    emuhost::Block& makeBlock(const std::string& path = "model/ControlZone") {
        emuhost::BlockOptions options;
        options.path = path;
        blocks_.push_back(std::make_unique<emuhost::Block>(options));
        return *blocks_.back();
    }
    std::unique_ptr<emuhost::Plugin> plugin_;
    std::vector<std::unique_ptr<emuhost::Block>> blocks_;
};

// --- sfprivate's answers ---

struct AnswerCase {
    const char* name;
    std::function<mxArray*()> machine;
    std::function<mxArray*()> number;
    bool accepted;
};

mxArray* text(const std::string& s) { return mxCreateString(s.c_str()); }

class Answer : public Lookup, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, AcceptsOnlyThisMachineAndChartTwo) {
    emuhost::Block& block = makeBlock();
    answerSfprivate(GetParam().machine, GetParam().number);
    const emuhost::MethodResult result = emuhost::callMethod(*plugin_, block, 111);
    if (GetParam().accepted) {
        EXPECT_TRUE(result.ok()) << result.errorText << result.errorStatus;
        // The chart's set work widths ran: it stamps the check sum.
        EXPECT_NE(block.record()->sizes.checksumWords[0], 0u);
    } else {
        // Set work widths runs without a trap: the raise ends the call.
        EXPECT_TRUE(result.matlabError);
        EXPECT_EQ(result.errorText, notPresent("ControlZone"));
        EXPECT_FALSE(result.hasErrorStatus);
        EXPECT_EQ(block.record()->sizes.checksumWords[0], 0u);
    }
}

const std::string kMachine = "Zolvaring_fault8";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Answers, Answer,
    ::testing::Values(
        AnswerCase{"right", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(2.0); }, true},
        AnswerCase{"fraction_truncates", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(2.7); },
                   true},
        AnswerCase{"two_to_32_plus_2", [] { return text(kMachine); },
                   [] { return mxCreateDoubleScalar(4294967298.0); }, false},
        AnswerCase{"nan", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(kNaN); }, false},
        AnswerCase{"minus_one", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(-1.0); }, false},
        AnswerCase{"chart_one", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(1.0); }, false},
        AnswerCase{"chart_three", [] { return text(kMachine); }, [] { return mxCreateDoubleScalar(3.0); }, false},
        AnswerCase{"empty_number", [] { return text(kMachine); },
                   [] { return mxCreateDoubleMatrix(0, 0, mxREAL); }, false},
        AnswerCase{"no_number", [] { return text(kMachine); }, nullptr, false},
        AnswerCase{"name_not_text", [] { return mxCreateDoubleScalar(8.0); },
                   [] { return mxCreateDoubleScalar(2.0); }, false},
        AnswerCase{"no_name", nullptr, [] { return mxCreateDoubleScalar(2.0); }, false},
        AnswerCase{"other_case", [] { return text("ZOLVARING_FAULT8"); }, [] { return mxCreateDoubleScalar(2.0); },
                   false},
        AnswerCase{"trailing_blank", [] { return text(kMachine + " "); }, [] { return mxCreateDoubleScalar(2.0); },
                   false},
        AnswerCase{"name_of_999", [] { return text(std::string(999, 'm')); },
                   [] { return mxCreateDoubleScalar(2.0); }, false},
        AnswerCase{"own_name_cut_at_999", [] { return text(kMachine + std::string(1200, 'x')); },
                   [] { return mxCreateDoubleScalar(2.0); }, false},
        AnswerCase{"name_of_5000", [] { return text(std::string(5000, 'n')); },
                   [] { return mxCreateDoubleScalar(2.0); }, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// --- the chart name in the message ---

struct NameCase {
    const char* name;
    std::string path;
    std::string shown;
};

class ChartName : public Lookup, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ChartName, IsThePathBehindItsFirstSlashAndItsLast900Characters) {
    emuhost::Block& block = makeBlock(GetParam().path);
    answerSfprivate([] { return text("AnotherMachine"); }, [] { return mxCreateDoubleScalar(2.0); });
    const emuhost::MethodResult result = emuhost::callMethod(*plugin_, block, 118);
    // 118 reaches the dispatch only through the slot 111 fills.
    EXPECT_EQ(result.errorStatus, "Unexpected call to mdlProcessParameters");
    const emuhost::MethodResult declined = emuhost::callMethod(*plugin_, block, 111);
    ASSERT_TRUE(declined.matlabError);
    EXPECT_EQ(declined.errorText, notPresent(GetParam().shown));
    const emuhost::MethodResult again = emuhost::callMethod(*plugin_, block, 118);
    ASSERT_TRUE(again.matlabError);
    EXPECT_EQ(again.errorText, notPresent(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChartName,
    ::testing::Values(NameCase{"one_level", "model/ctrl", "ctrl"},
                      NameCase{"two_levels", "model/sub/ctrl", "sub/ctrl"},
                      NameCase{"no_slash", "model", ""}, NameCase{"ends_in_slash", "model/", ""},
                      NameCase{"name_of_899", "model/" + std::string(899, 'a'), std::string(899, 'a')},
                      NameCase{"name_of_900", "model/" + std::string(900, 'b'), "..." + std::string(900, 'b')},
                      NameCase{"name_of_1200", "model/" + std::string(300, 'c') + std::string(900, 'd'),
                               "..." + std::string(900, 'd')}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// --- start: the dispatch runs under the trap ---

TEST_F(Lookup, DeclinedStartIsTheBlocksStatusAfterTheMachineCameUp) {
    emuhost::Block& block = makeBlock();
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    int getOptions = 0;
    mexhost::registerFunction("sf", [&](int, mxArray*[], int nrhs, mxArray* prhs[]) {
        char request[32] = "";
        if (nrhs >= 4) mxGetString(prhs[3], request, sizeof request);
        if (std::string(request) == "get_options") ++getOptions;
    });
    answerSfprivate([] { return text("AnotherMachine"); }, [] { return mxCreateDoubleScalar(2.0); });
    const emuhost::MethodResult result = emuhost::callMethod(*plugin_, block, 117);
    EXPECT_FALSE(result.matlabError);
    EXPECT_EQ(result.errorStatus, notPresent("ControlZone"));
    EXPECT_EQ(getOptions, 1);
    EXPECT_EQ(block.record()->chartMethods, nullptr);
}

TEST_F(Lookup, StatusCarriesThePrefixOnceARunHasEnded) {
    emuhost::Block& block = makeBlock();
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 107).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    answerSfprivate([] { return text("AnotherMachine"); }, [] { return mxCreateDoubleScalar(2.0); });
    EXPECT_EQ(emuhost::callMethod(*plugin_, block, 117).errorStatus, std::string(kPrefix) + notPresent("ControlZone"));
}

TEST_F(Lookup, FailingSfprivateEndsTheCallEvenUnderStartsTrap) {
    emuhost::Block& block = makeBlock();
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    mexhost::registerFunction("sfprivate", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("sfprivate exploded");
    });
    const emuhost::MethodResult start = emuhost::callMethod(*plugin_, block, 117);
    EXPECT_TRUE(start.matlabError);
    EXPECT_EQ(start.errorText, "sfprivate exploded");
    EXPECT_FALSE(start.hasErrorStatus);
    const emuhost::MethodResult widths = emuhost::callMethod(*plugin_, block, 111);
    EXPECT_TRUE(widths.matlabError);
    EXPECT_EQ(widths.errorText, "sfprivate exploded");

    // The ended start left no trap behind: an untrapped raise is a MATLAB
    // error, and a trapped one is the status of its own method.
    answerSfprivate([] { return text("AnotherMachine"); }, [] { return mxCreateDoubleScalar(2.0); });
    const emuhost::MethodResult untrapped = emuhost::callMethod(*plugin_, block, 118);
    EXPECT_TRUE(untrapped.matlabError);
    EXPECT_EQ(untrapped.errorText, notPresent("ControlZone"));
    EXPECT_EQ(emuhost::callMethod(*plugin_, block, 117).errorStatus, notPresent("ControlZone"));
    emuhost::installDefaultHostFunctions();
    EXPECT_TRUE(emuhost::callMethod(*plugin_, block, 117).ok());
}

TEST_F(Lookup, EveryMethodAsksAnew) {
    emuhost::Block& block = makeBlock();
    int asked = 0;
    mexhost::registerFunction("sfprivate", [&](int nlhs, mxArray* plhs[], int, mxArray*[]) {
        ++asked;
        if (nlhs > 0) plhs[0] = text(kMachine);
        if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2.0);
    });
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 117).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 118).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    EXPECT_EQ(asked, 4);
}

TEST_F(Lookup, TheBlocksIdentifierGoesToSfprivate) {
    emuhost::Block& block = makeBlock();
    double seen = -1.0;
    std::string command;
    mexhost::registerFunction("sfprivate", [&](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        char buffer[64] = "";
        if (nrhs >= 1) mxGetString(prhs[0], buffer, sizeof buffer);
        command = buffer;
        if (nrhs >= 2) seen = mxGetScalar(prhs[1]);
        if (nlhs > 0) plhs[0] = text(kMachine);
        if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2.0);
    });
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    EXPECT_EQ(command, "get_machine_and_chart_file_number");
    EXPECT_EQ(seen, block.identifier());

    emuhost::BlockOptions options;
    options.hasGenericFunction = false;
    blocks_.push_back(std::make_unique<emuhost::Block>(options));
    ASSERT_TRUE(emuhost::callMethod(*plugin_, *blocks_.back(), 111).ok());
    EXPECT_EQ(seen, 0.0);
}

}  // namespace
