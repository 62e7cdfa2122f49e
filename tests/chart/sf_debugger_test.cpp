// The debugger runtime's own checks, called in-process inside a MEX entry.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "hosting/error_channel.h"
#include "platform/mex_host.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;


std::string text_of(const mxArray* a) {
    char* s = a ? mxArrayToString(a) : nullptr;
    std::string t = s ? s : "";
    mxFree(s);
    return t;
}

// A registered machine with one chart of seven data, torn down afterwards.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        mexhost::registerFunction("sf", [this](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            if (nrhs >= 4) requests.push_back(text_of(prhs[3]));
            if (nrhs >= 4 && text_of(prhs[3]) == "get_options" && nlhs >= 1 && coverageOption) {
                const char* field = "coverage";
                plhs[0] = mxCreateStructMatrix(1, 1, 1, &field);
                mxSetField(plhs[0], 0, "coverage", mxCreateDoubleScalar(1.0));
            }
        });
    }
    void TearDown() override {
        emuhost::runInEntry([] { debug_terminate_machine(); });
        emuhost::installDefaultHostFunctions();
    }
    void register_chart() {
        ASSERT_TRUE(emuhost::runInEntry([&] {
                        machine = debug_register_machine("Zolvaring_fault8", "sfun", 0, 1, 0, 0, 0);
                        debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &chart, &instance, "b",
                                                      block.record());
                    }).ok);
    }

    emuhost::Block block;
    std::int32_t machine = 0, chart = 0, instance = -1;
    std::vector<std::string> requests;
    bool coverageOption = false;
};

TEST_F(Runtime, FirstRegistrationAsksForOptionsAndTeardownTellsMatlab) {
    register_chart();
    EXPECT_EQ(machine, 1);
    EXPECT_EQ(chart, 1);
    EXPECT_EQ(instance, 0);
    emuhost::runInEntry([] { debug_terminate_machine(); });
    EXPECT_THAT(requests, ElementsAre("get_options", "terminate"));
    // Torn down: a chart registration answers 0 and writes nothing.
    std::int32_t c = 42, i = 42, answer = -1;
    emuhost::runInEntry([&] { answer = debug_register_chart_instance(1, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "b", nullptr); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(c, 42);
    EXPECT_EQ(i, 42);
}

TEST_F(Runtime, SecondRegistrationOfTheChartAnswersAlreadyRegistered) {
    register_chart();
    std::int32_t c = 0, i = 0, answer = -1;
    emuhost::runInEntry([&] {
        answer = debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "b", block.record());
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(c, chart);
    EXPECT_EQ(i, instance);  // the same block keeps its slot
    emuhost::Block other;
    emuhost::runInEntry([&] {
        answer = debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "o", other.record());
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(i, instance + 1);
}

TEST_F(Runtime, OverlongNamesFailTheAssertion) {
    mexhost::EntryResult r = emuhost::runInEntry([] { debug_register_machine(std::string(64, 'm').c_str(), "sfun", 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("machine name must be shorter than 64 characters"));
    r = emuhost::runInEntry([] { debug_register_machine("m", std::string(80, 't').c_str(), 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("target name must be shorter than 80 characters"));
    EXPECT_TRUE(emuhost::runInEntry([] { debug_register_machine(std::string(63, 'm').c_str(), std::string(79, 't').c_str(), 0,
                                                     1, 0, 0, 0); })
                    .ok);
}

TEST_F(Runtime, FailedOptionsQueryRaisesWithMatlabsError) {
    mexhost::registerFunction("sf", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("sfdebug is not available");
    });
    mexhost::EntryResult r = emuhost::runInEntry([] { debug_register_machine("m", "sfun", 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("sfdebug is not available"));
}

TEST_F(Runtime, DataNumberBeyondTheDeclaredCountFailsTheAssertion) {
    register_chart();
    double value = 1.0;
    mexhost::EntryResult r = emuhost::runInEntry([&] { debug_set_data_value_ptr(machine, chart, instance, 7, &value); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("data number 7 beyond the chart's 7 data"));
    EXPECT_TRUE(emuhost::runInEntry([&] { debug_set_data_value_ptr(machine, chart, instance, 6, &value); }).ok);
}

TEST_F(Runtime, FullSymbolScopeFailsTheAssertion) {
    register_chart();
    double value = 0.0;
    mexhost::EntryResult r = emuhost::runInEntry([&] {
        debug_push_symbol_scope(1, 0);
        debug_add_marshalled_symbol("a", &value, nullptr);
        debug_add_marshalled_symbol("b", &value, nullptr);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("symbol scope of 1 symbols is full at \"b\""));
    emuhost::runInEntry([] { debug_unwind_symbol_scopes(0); });
    EXPECT_EQ(debug_symbol_scope_depth(), 0);
    r = emuhost::runInEntry([] { debug_pop_symbol_scope(); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("popped with none open"));
}

TEST_F(Runtime, CoverageEvaluationReturnsItsValueWhateverTheState) {
    std::vector<std::int32_t> answers;
    emuhost::runInEntry([&] {  // not set up
        answers.push_back(debug_cv_eval_eml(1, 1, 0, 1, 0, 0, 1));
        answers.push_back(debug_cv_eval_eml(1, 1, 0, 1, 0, 0, 0));
    });
    coverageOption = true;  // the machine's options switch coverage on
    register_chart();
    emuhost::runInEntry([&] {
        debug_cv_init_eml(machine, chart, instance, 0, 1, 3, 0, 0, 0, 2, 1);
        answers.push_back(debug_cv_eval_eml(machine, chart, instance, 1, 0, 2, 1));
        answers.push_back(debug_cv_eval_eml(machine, chart, instance, 4, 0, 1, 0));
        answers.push_back(debug_cv_eval_eml(machine, chart, instance + 5, 4, 0, 1, 1));  // unregistered instance
    });
    EXPECT_THAT(answers, ElementsAre(1, 0, 1, 0, 1));
    // With coverage on, the set-up went to the coverage tool as well.
    EXPECT_THAT(requests, ElementsAre("get_options", "coverage"));
    mexhost::EntryResult r = emuhost::runInEntry([&] { debug_cv_eval_eml(machine, chart, instance, 1, 0, 3, 1); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("coverage objective kind 1 index 3 was not declared"));
}

TEST_F(Runtime, ErrorContextFromMatlabIsAppendedToARaise) {
    register_chart();
    mexhost::registerFunction("sf", [](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        if (nrhs >= 4 && text_of(prhs[3]) == "error_context" && nlhs >= 1)
            plhs[0] = mxCreateString(std::string(2000, 'c').c_str());
    });
    mexhost::EntryResult r = emuhost::runInEntry([] { raise_runtime_error("boom"); });
    EXPECT_FALSE(r.ok);
    // The context is copied with a bound of 1023 bytes: 1022 characters.
    const std::size_t at = r.error.find("boom\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.error.substr(at + 5), std::string(1022, 'c'));
}

}  // namespace
