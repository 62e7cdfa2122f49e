// Every deliverable fetches its ports in its own order; with all six inputs
// missing the dialogs show that order, at registration and in the step.
#include <gmock/gmock.h>

#include "chart_session.h"

namespace {

// One deliverable: the machine name that opens its session, and the order in which its missing
// inputs are reported. Ports are numbered from 0.
struct Build {
    const char* machine;
    std::vector<int> registration;  // input ports only, in fetch order
    std::vector<int> step;
};

// Lets the test framework show a case by its machine name in its output.
std::ostream& operator<<(std::ostream& os, const Build& b) { return os << b.machine; }

// Each order holds every port from 0 to 5 once, and in each row here the step repeats the order of
// the registration. The machine name also ends the test's name, so it must be unique and made of
// letters, digits and underscores.
const Build kBuilds[] = {
    {"Zolvaring_fault8", {3, 1, 5, 0, 2, 4}, {3, 1, 5, 0, 2, 4}},
    {"QorZolvaring_fault3", {3, 4, 0, 1, 5, 2}, {3, 4, 0, 1, 5, 2}},
    {"QorZolvaring_fault8", {5, 2, 1, 4, 0, 3}, {5, 2, 1, 4, 0, 3}},
    {"QorZolvaring_fault1", {1, 5, 0, 4, 3, 2}, {1, 5, 0, 4, 3, 2}},
    {"Zolvaring_fault4", {1, 3, 2, 4, 0, 5}, {1, 3, 2, 4, 0, 5}},
    {"Zolvaring_fault_1_3", {5, 3, 4, 1, 2, 0}, {5, 3, 4, 1, 2, 0}},
    {"QorZolvaring_fault4", {2, 3, 0, 5, 1, 4}, {2, 3, 0, 5, 1, 4}},
    {"QorZolvaring02", {2, 0, 1, 3, 5, 4}, {2, 0, 1, 3, 5, 4}},
    {"QorZolvaring01", {2, 0, 1, 5, 3, 4}, {2, 0, 1, 5, 3, 4}},
    {"Zolvaring01", {4, 2, 0, 5, 1, 3}, {4, 2, 0, 5, 1, 3}},
    {"Zolvaring02", {0, 5, 3, 1, 2, 4}, {0, 5, 3, 1, 2, 4}},
};

class FetchOrder : public ::testing::TestWithParam<Build> {};

TEST_P(FetchOrder, DialogsFollowTheBuildsOrder) {
    const Build& build = GetParam();
    charttest::Session s(build.machine);
    // The signals go before the first method runs, so that registration finds every input missing
    // too.
    for (int port = 0; port < 6; ++port) s.block().removeInputSignal(port);
    ASSERT_TRUE(s.method(charttest::kSetWorkWidths).ok());
    ASSERT_TRUE(s.method(charttest::kStart).ok());
    EXPECT_EQ(charttest::dialog_ports(), build.registration);
    ASSERT_TRUE(s.method(charttest::kInitialize).ok());
    // The steps in these tests give 0.0 or 1.0, so an output still at 0.5 at the end shows that
    // the failed step wrote nothing.
    s.block().setOutput(1, 0.5);
    s.events();

    // The dialogs of the registration are cleared so that the list read below holds those of the
    // step alone.
    emuhost::clearDialogs();
    ASSERT_TRUE(s.method(charttest::kOutputs).ok());
    EXPECT_EQ(charttest::dialog_ports(), build.step);
    EXPECT_TRUE(s.events().empty());
    EXPECT_EQ(s.block().output(1), 0.5);
}

// With all inputs present every build gives the same results and shows no dialog; only the machine
// name in its first event sets it apart. The check for an empty list is fatal because front()
// needs an element.
TEST_P(FetchOrder, StepsNormallyWithItsOwnMachineName) {
    const Build& build = GetParam();
    charttest::Session s(build.machine);
    s.start();
    const std::vector<std::string> events = s.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), std::string("debug_register_machine(\"") + build.machine +
                                  "\", \"sfun\", 0, 1, 0, 0, 0) -> 1");
    EXPECT_EQ(s.step({1.0, 2.0, 0.82, 1.0, 1.52, 0.7}), 0.0);
    EXPECT_EQ(s.step({3.0, 2.0, 0.0, 0.0, 1.0, 0.2}), 1.0);
    EXPECT_TRUE(emuhost::dialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(AllDeliverables, FetchOrder, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.machine); });

}  // namespace
