// Runs every deliverable through the runner, the way a user does, and checks
// every step's ControlZone against the control law.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runner/trace_csv.h"
#include "tests/os_support.h"

namespace {

const char* const kMachines[] = {"Zolvaring_fault8",    "QorZolvaring_fault3", "QorZolvaring_fault8",
                                 "QorZolvaring_fault1", "Zolvaring_fault4",    "Zolvaring_fault_1_3",
                                 "QorZolvaring_fault4", "QorZolvaring02",      "QorZolvaring01",
                                 "Zolvaring01",         "Zolvaring02"};

struct RunOutput {
    int exitCode;
    std::string out;
    std::string err;
};


std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunOutput runRunner(const std::string& arguments) {
    static int counter = 0;
    // Test processes run in parallel: the pid keeps their files apart.
    const std::string base =
        testing::TempDir() + "runner_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // The runner inherits the environment.
    testos::setEnvironment("SFBLOCK_DELIVERABLE_DIR", SFBLOCK_TEST_DELIVERABLE_DIR);
    const std::string command = SFBLOCK_TEST_RUNNER " " + arguments + " >" + base + ".out 2>" + base + ".err";
    const int status = std::system(command.c_str());
    RunOutput result{testos::exitCode(status), readFile(base + ".out"), readFile(base + ".err")};
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return result;
}

double controlLaw(const std::array<double, 6>& in) {
    const double P_g = in[0], P_r = in[1], Omega_g = in[2], last = in[3], Omega_nom = in[4], Omega_delta = in[5];
    if (last == 0.0) return (P_r <= P_g || Omega_nom <= Omega_g) ? 1.0 : 0.0;
    return (Omega_nom - Omega_delta > Omega_g) ? 0.0 : 1.0;
}

struct Step {
    std::array<double, 6> inputs;
    double zone;
};

std::vector<Step> parseOutput(const std::string& csv) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,ControlZone");
    std::vector<Step> steps;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        std::vector<double> values;
        while (std::getline(fields, field, ',')) values.push_back(runner::parseNumber(field));
        EXPECT_EQ(values.size(), 8u) << line;
        if (values.size() != 8) break;
        Step step{};
        for (int k = 0; k < 6; ++k) step.inputs[k] = values[k + 1];
        step.zone = values[7];
        steps.push_back(step);
    }
    return steps;
}

std::string shippedTrace() { return std::string(SFBLOCK_TEST_SOURCE_DIR) + "/runner/traces/hysteresis_sweep.csv"; }
// NaN, infinities, signed zeros and subnormals in every input.
std::string specialValuesTrace() { return std::string(SFBLOCK_TEST_SOURCE_DIR) + "/tests/runner/special_values.csv"; }

std::size_t rowCount(const std::string& trace) {
    std::ifstream in(trace);
    runner::TraceReader reader(in, false);
    runner::TraceRow row{};
    std::size_t rows = 0;
    while (reader.next(row)) ++rows;
    return rows;
}

std::size_t shippedRowCount() { return rowCount(shippedTrace()); }

class EveryDeliverable : public testing::TestWithParam<const char*> {};

TEST_P(EveryDeliverable, OpenLoopFollowsTheControlLawOnTheShippedTrace) {
    const RunOutput run = runRunner(GetParam());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto steps = parseOutput(run.out);
    ASSERT_EQ(steps.size(), shippedRowCount());
    for (const Step& step : steps) EXPECT_EQ(step.zone, controlLaw(step.inputs));
}

TEST_P(EveryDeliverable, OpenLoopFollowsTheControlLawOnSpecialValues) {
    const RunOutput run = runRunner(std::string(GetParam()) + " " + specialValuesTrace());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto steps = parseOutput(run.out);
    ASSERT_EQ(steps.size(), rowCount(specialValuesTrace()));
    for (const Step& step : steps) EXPECT_EQ(step.zone, controlLaw(step.inputs)) << &step - steps.data();
}

TEST_P(EveryDeliverable, ClosedLoopFeedsTheZoneBackAndSweepsThroughTheBand) {
    const RunOutput run = runRunner(std::string("--closed-loop ") + GetParam());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto steps = parseOutput(run.out);
    ASSERT_EQ(steps.size(), shippedRowCount());
    double previous = 0.0;
    int switches = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(step.inputs[3], previous);
        EXPECT_EQ(step.zone, controlLaw(step.inputs));
        switches += step.zone != previous;
        previous = step.zone;
    }
    // The sweep rises through Omega_nom and falls below Omega_nom - Omega_delta.
    EXPECT_GE(switches, 2);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, EveryDeliverable, testing::ValuesIn(kMachines));

TEST(Runner, ClosedLoopHoldsTheZoneInsideTheHysteresisBand) {
    const std::string path = testing::TempDir() + "band_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path) << "P_g,P_r,Omega_g,Omega_nom,Omega_delta\n"
                           "0,1,1.0,1.0,0.1\n"    // reaches Omega_nom: zone 1
                           "0,1,0.95,1.0,0.1\n"   // inside the band: stays 1
                           "0,1,0.9,1.0,0.1\n"    // exactly Omega_nom - Omega_delta: stays 1
                           "0,1,0.89,1.0,0.1\n"   // below the band: 0
                           "0,1,0.95,1.0,0.1\n";  // inside the band from below: stays 0
    const RunOutput run = runRunner("--closed-loop Zolvaring_fault8 " + path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto steps = parseOutput(run.out);
    ASSERT_EQ(steps.size(), 5u);
    const double expected[] = {1, 1, 1, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(steps[k].zone, expected[k]) << "step " << k;
}

TEST(Runner, EverySampleTimeStepsOnEveryRow) {
    for (const char* kind : {"inherited", "continuous", "discrete"}) {
        const RunOutput run = runRunner(std::string("--closed-loop --sample-time=") + kind + " Zolvaring01");
        ASSERT_EQ(run.exitCode, 0) << kind << ": " << run.err;
        EXPECT_EQ(parseOutput(run.out).size(), shippedRowCount()) << kind;
    }
}

TEST(Runner, DeliverableMayBeNamedByPath) {
    const std::string path = std::string(SFBLOCK_TEST_DELIVERABLE_DIR) + "/Zolvaring02_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX;
    const RunOutput run = runRunner(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(parseOutput(run.out).size(), shippedRowCount());
}

TEST(Runner, TraceOptionPrintsTheDebuggerEventsOfEachStep) {
    const RunOutput run = runRunner("--trace Zolvaring_fault8");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("step 1: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("debug_eml_line_hook"), std::string::npos) << run.err;
}

struct Refusal {
    const char* name;
    const char* deliverable;
    const char* csv;
    const char* message;
};

class MalformedCsv : public testing::TestWithParam<Refusal> {};

// Refused with its line before the block is loaded (the first case names no
// deliverable that exists) and before any row is written, even when the
// malformed line comes last.
TEST_P(MalformedCsv, IsRefusedWithItsLineBeforeAnythingRuns) {
    const std::string path = testing::TempDir() + GetParam().name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path) << GetParam().csv;
    const RunOutput run = runRunner(std::string(GetParam().deliverable) + " " + path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, MalformedCsv,
    testing::Values(Refusal{"bad_field", "NoSuchMachine",
                            "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n1,2,3,0,five,6\n",
                            "line 3: field 5 is not a number: 'five'"},
                    Refusal{"short_last_line", "Zolvaring_fault8",
                            "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n1,2,3,0,5,6\n1,2\n",
                            "line 4: expected 6 fields, found 2"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(Runner, PrintsEachDoubleInItsShortestExactForm) {
    const std::string path = testing::TempDir() + "short_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path) << "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                           "0.1,0.8,-0,1e300,NaN,-Inf,Inf\n";
    const RunOutput run = runRunner("Zolvaring_fault8 " + path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,ControlZone\n"
              "0.1,0.8,-0,1e+300,NaN,-Inf,Inf,1\n");
}

TEST(Runner, MethodErrorIsPrintedWithTheMethodNameAndFailsTheRun) {
    // A copy of a deliverable under another machine's name: the block names
    // a machine the plug-in does not hold, so set work widths fails.
    const std::string copy =
        testing::TempDir() + "Stranger_sfun." + std::to_string(getpid()) + SFBLOCK_TEST_PLUGIN_SUFFIX;
    std::ifstream src(std::string(SFBLOCK_TEST_DELIVERABLE_DIR) + "/Zolvaring_fault8_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX,
                      std::ios::binary);
    std::ofstream(copy, std::ios::binary) << src.rdbuf();
    const RunOutput run = runRunner(copy);
    std::remove(copy.c_str());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("mdlSetWorkWidths"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("is not present in the compiled state machine"), std::string::npos) << run.err;
}

TEST(Runner, UsageErrorsExitWithTwo) {
    EXPECT_EQ(runRunner("").exitCode, 2);
    EXPECT_EQ(runRunner("--sample-time=sometimes Zolvaring01").exitCode, 2);
}

}  // namespace
