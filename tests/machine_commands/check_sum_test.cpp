// "sf_get_check_sum": which set each key answers, which forms are declined,
// and which sets differ between the eleven builds.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "command_support.h"

namespace {

using namespace cmdtest;

enum class Answer { defaultSet, machineSet, makefileSet, targetSet, chartSet, zeros, declined };

struct KeyCase {
    const char* name;
    std::vector<Arg> args;
    Answer answer;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> expected(Answer answer, const std::string& machine) {
    switch (answer) {
        case Answer::defaultSet: return words_of(build_table::checksum("default", machine.c_str()));
        case Answer::machineSet: return words_of(build_table::checksum("machine", machine.c_str()));
        case Answer::makefileSet: return words_of(build_table::checksum("makefile", "shared"));
        case Answer::targetSet: return words_of(build_table::checksum("target", "shared"));
        case Answer::chartSet: return words_of(build_table::checksum("chart", "shared"));
        case Answer::zeros: return {0.0, 0.0, 0.0, 0.0};
        case Answer::declined: break;
    }
    return {};
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kCmd = "sf_get_check_sum";

class CheckSumKey : public ::testing::TestWithParam<KeyCase> {
protected:
    static void SetUpTestSuite() { plugin_ = emuhost::Plugin::load("QorZolvaring_fault3").release(); }
    static void TearDownTestSuite() {
        delete plugin_;
        plugin_ = nullptr;
    }
    static emuhost::Plugin* plugin_;
};
emuhost::Plugin* CheckSumKey::plugin_ = nullptr;

TEST_P(CheckSumKey, AnswersItsSetOrIsDeclined) {
    const KeyCase& c = GetParam();
    const emuhost::CommandResult r = call(*plugin_, c.args);
    if (c.answer == Answer::declined) {
        EXPECT_TRUE(IsDeclined(r)) << describe(c.args);
        return;
    }
    ASSERT_TRUE(r.ok) << describe(c.args) << ": " << r.error;
    ASSERT_TRUE(IsRealDouble(r.answer(), 1, 4));
    EXPECT_EQ(values_of(r.answer()), expected(c.answer, "QorZolvaring_fault3")) << describe(c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CheckSumKey,
    ::testing::Values(
        KeyCase{"NoKey", {T(kCmd)}, Answer::defaultSet},
        KeyCase{"NumberKey", {T(kCmd), N(7)}, Answer::defaultSet},
        KeyCase{"NumberKeyWithChartTwo", {T(kCmd), N(0), N(2)}, Answer::defaultSet},
        KeyCase{"Machine", {T(kCmd), T("machine")}, Answer::machineSet},
        KeyCase{"MachineWithMoreArguments", {T(kCmd), T("machine"), N(2), T("x"), N(0)}, Answer::machineSet},
        KeyCase{"ExportedFcn", {T(kCmd), T("exportedFcn")}, Answer::zeros},
        KeyCase{"Makefile", {T(kCmd), T("makefile")}, Answer::makefileSet},
        KeyCase{"Target", {T(kCmd), T("target")}, Answer::targetSet},
        KeyCase{"TargetWithMoreArguments", {T(kCmd), T("target"), N(2), N(3)}, Answer::targetSet},
        KeyCase{"ChartTwo", {T(kCmd), T("chart"), N(2)}, Answer::chartSet},
        KeyCase{"ChartTwoPointNine", {T(kCmd), T("chart"), N(2.9)}, Answer::chartSet},
        KeyCase{"ChartThree", {T(kCmd), T("chart"), N(3)}, Answer::zeros},
        KeyCase{"ChartOne", {T(kCmd), T("chart"), N(1)}, Answer::zeros},
        KeyCase{"ChartMinusTwo", {T(kCmd), T("chart"), N(-2)}, Answer::zeros},
        KeyCase{"ChartNaN", {T(kCmd), T("chart"), N(kNaN)}, Answer::zeros},
        KeyCase{"ChartTwoPlusTwoToThe32", {T(kCmd), T("chart"), N(4294967298.0)}, Answer::zeros},
        KeyCase{"ChartGivenAsText", {T(kCmd), T("chart"), T("2")}, Answer::zeros},
        KeyCase{"ChartWithoutNumber", {T(kCmd), T("chart")}, Answer::declined},
        KeyCase{"ChartWithFourthArgument", {T(kCmd), T("chart"), N(2), N(1)}, Answer::declined},
        KeyCase{"CapitalMachine", {T(kCmd), T("Machine")}, Answer::declined},
        KeyCase{"MachineWithTrailingBlank", {T(kCmd), T("machine ")}, Answer::declined},
        KeyCase{"EmptyKey", {T(kCmd), T("")}, Answer::declined},
        KeyCase{"LongKeyStartingWithMachine", {T(kCmd), T("machine_and_much_more_text")}, Answer::declined},
        KeyCase{"CommandCutAtNineteen", {T("sf_get_check_sum_and"), T("machine")}, Answer::declined},
        KeyCase{"CommandWithSuffix", {T("sf_get_check_sumx")}, Answer::declined},
        KeyCase{"CommandInCapitals", {T("SF_GET_CHECK_SUM")}, Answer::declined},
        KeyCase{"CommandAsNumber", {N(0), T("machine")}, Answer::declined}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(CheckSum, AnswersInTheFirstSlotWhenNoResultIsWanted) {
    auto plugin = emuhost::Plugin::load("Zolvaring_fault8");
    const emuhost::CommandResult r = call(*plugin, {T(kCmd), T("machine")}, 0);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(IsRealDouble(r.answer(), 1, 4));
    EXPECT_EQ(values_of(r.answer()), words_of(build_table::checksum("machine", "Zolvaring_fault8")));
}

TEST(CheckSum, ChartWordsAreUnsigned) {
    auto plugin = emuhost::Plugin::load("Zolvaring_fault8");
    const emuhost::CommandResult r = call(*plugin, {T(kCmd), T("chart"), N(2)});
    ASSERT_TRUE(r.ok) << r.error;
    for (double w : values_of(r.answer())) {
        EXPECT_GE(w, 0.0);
        EXPECT_LT(w, 4294967296.0);
        EXPECT_EQ(w, std::floor(w));
    }
}

// Every build's answers, read through its own plug-in.
TEST(CheckSumAcrossBuilds, PerBuildSetsDifferAndSharedSetsAgree) {
    std::map<std::string, std::vector<double>> shared;  // key -> the first build's answer
    std::set<std::vector<double>> perBuild;
    for (const std::string& machine : machines()) {
        SCOPED_TRACE(machine);
        auto plugin = emuhost::Plugin::load(machine);
        auto answer = [&](const std::vector<Arg>& args) {
            const emuhost::CommandResult r = call(*plugin, args);
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(IsRealDouble(r.answer(), 1, 4));
            return values_of(r.answer());
        };
        const std::vector<double> byDefault = answer({T(kCmd)});
        const std::vector<double> byMachine = answer({T(kCmd), T("machine")});
        EXPECT_EQ(byDefault, expected(Answer::defaultSet, machine));
        EXPECT_EQ(byMachine, expected(Answer::machineSet, machine));
        EXPECT_TRUE(perBuild.insert(byDefault).second) << "default set seen before";
        EXPECT_TRUE(perBuild.insert(byMachine).second) << "machine set seen before";

        const std::pair<std::string, std::vector<Arg>> sharedKeys[] = {
            {"makefile", {T(kCmd), T("makefile")}},
            {"target", {T(kCmd), T("target")}},
            {"chart", {T(kCmd), T("chart"), N(2)}},
        };
        for (const auto& key : sharedKeys) {
            const std::vector<double> got = answer(key.second);
            auto inserted = shared.emplace(key.first, got);
            EXPECT_EQ(got, inserted.first->second) << key.first << " differs from the first build's";
        }
    }
    EXPECT_EQ(perBuild.size(), 22u);
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_EQ(shared["makefile"], expected(Answer::makefileSet, ""));
    EXPECT_EQ(shared["target"], expected(Answer::targetSet, ""));
    EXPECT_EQ(shared["chart"], expected(Answer::chartSet, ""));
    EXPECT_NE(shared["makefile"], shared["target"]);
    for (const auto& entry : shared)
        EXPECT_EQ(perBuild.count(entry.second), 0u) << entry.first << " equals a per-build set";
}

}  // namespace
