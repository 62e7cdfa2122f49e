// Runs every deliverable through the runner, the way a user does, and checks
// every step's ControlZone against the control law.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runner/trace_csv.h"
#include "tests/os_support.h"
#include "tests/runner/temp_file.h"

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
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the shell command `before` + the runner with `arguments`, its
// standard output going where `output` redirects it (by default to a file
// that is read back).
RunOutput runRunner(const std::string& arguments, const std::string& before = "", const std::string& output = "") {
    const testfiles::RemoveOnExit out(testfiles::freshPath("runner", ".out"));
    const testfiles::RemoveOnExit err(testfiles::freshPath("runner", ".err"));
    // The runner inherits the environment.
    testos::setEnvironment("SFBLOCK_DELIVERABLE_DIR", SFBLOCK_TEST_DELIVERABLE_DIR);
    const std::string command = before + SFBLOCK_TEST_RUNNER " " + arguments + " " +
                                (output.empty() ? ">" + out.path() : output) + " 2>" + err.path();
    const int status = std::system(command.c_str());
    return RunOutput{testos::exitCode(status), readFile(out.path()), readFile(err.path())};
}

const std::string kHeader = "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n";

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
    const testfiles::TempFile trace("band",
                                    "P_g,P_r,Omega_g,Omega_nom,Omega_delta\n"
                                    "0,1,1.0,1.0,0.1\n"    // reaches Omega_nom: zone 1
                                    "0,1,0.95,1.0,0.1\n"   // inside the band: stays 1
                                    "0,1,0.9,1.0,0.1\n"    // exactly Omega_nom - Omega_delta: stays 1
                                    "0,1,0.89,1.0,0.1\n"   // below the band: 0
                                    "0,1,0.95,1.0,0.1\n");  // inside the band from below: stays 0
    const RunOutput run = runRunner("--closed-loop Zolvaring_fault8 " + trace.path());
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

// Refused with its line before the block is loaded (the first case names a
// deliverable that would not load) and before any row is written, even when
// the malformed line comes last.
TEST_P(MalformedCsv, IsRefusedWithItsLineBeforeAnythingRuns) {
    const testfiles::TempFile trace(GetParam().name, GetParam().csv);
    const RunOutput run = runRunner(std::string(GetParam().deliverable) + " " + trace.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, MalformedCsv,
    testing::Values(Refusal{"bad_field", "no_such_folder/Zolvaring_fault8_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX,
                            "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n1,2,3,0,five,6\n",
                            "line 3: field 5 is not a number: 'five'"},
                    Refusal{"short_last_line", "Zolvaring_fault8",
                            "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n1,2,3,0,5,6\n1,2\n",
                            "line 4: expected 6 fields, found 2"},
                    // A byte the Windows runtime takes for the end of a text
                    // file: the trace is read as bytes on both targets.
                    Refusal{"ctrl_z", "Zolvaring_fault8",
                            "P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n\x1a"
                            "1,2,3,0,5,6\n",
                            "line 3: field 1 is not a number: '\x1a"
                            "1'"},
                    // A NaN time would start the block at no time at all.
                    Refusal{"nan_first_time", "Zolvaring_fault8", "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                            "NaN,1,2,3,0,5,6\n",
                            "line 2: field 1: the time is not finite: 'NaN'"},
                    Refusal{"decreasing_time", "Zolvaring_fault8", "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                            "0.2,1,2,3,0,5,6\n0.1,1,2,3,0,5,6\n",
                            "line 3: field 1: the time '0.1' is earlier than the row before's 0.2"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Standard input too is read as bytes: a 0x1A byte does not end it.
TEST(Runner, ReadsStandardInputAsBytes) {
    const testfiles::TempFile trace("ctrl_z_input", kHeader + "0,1,2,3,0,5,6\n\x1a" "0,1,2,3,0,5,6\n");
    const RunOutput run = runRunner("Zolvaring_fault8 - <" + trace.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "sfblock_run: refused input: standard input: line 3: field 1 is not a number: '\x1a" "0'\n");
    EXPECT_EQ(run.out, "");
}

TEST(Runner, ReadsATraceAfterAByteOrderMark) {
    const testfiles::TempFile trace("bom", "\xEF\xBB\xBF" + kHeader + "0.5,1,2,3,0,5,6\n");
    const RunOutput run = runRunner("Zolvaring_fault8 " + trace.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,ControlZone\n0.5,1,2,3,0,5,6,0\n");
}

TEST(Runner, PrintsEachDoubleInItsShortestExactForm) {
    const testfiles::TempFile trace("short", kHeader + "0.1,0.8,-0,1e300,NaN,-Inf,Inf\n");
    const RunOutput run = runRunner("Zolvaring_fault8 " + trace.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,ControlZone\n"
              "0.1,0.8,-0,1e+300,NaN,-Inf,Inf,1\n");
}

TEST(Runner, MethodErrorIsPrintedWithTheMethodNameAndFailsTheRun) {
    // A copy of a deliverable under another machine's name: the block names
    // a machine the plug-in does not hold, so set work widths fails.
    // Terminated all the same: in the sanitizer build a leak report would
    // follow the message otherwise.
    const testfiles::RemoveOnExit copy(testfiles::freshPath("Stranger_sfun", SFBLOCK_TEST_PLUGIN_SUFFIX));
    std::ifstream src(std::string(SFBLOCK_TEST_DELIVERABLE_DIR) + "/Zolvaring_fault8_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX,
                      std::ios::binary);
    std::ofstream(copy.path(), std::ios::binary) << src.rdbuf();
    const RunOutput run = runRunner(copy.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "sfblock_run: mdlSetWorkWidths failed: The chart name ControlZone is not present in the compiled state "
              "machine. Cannot continue simulation.\n");
}

struct CommandLine {
    const char* name;
    std::string arguments;
    int exitCode;
    const char* out;  // what standard output starts with
    std::string err;  // a part of the message on standard error
};

class RunnerCommandLine : public testing::TestWithParam<CommandLine> {};

TEST_P(RunnerCommandLine, AnswersAsDocumented) {
    const RunOutput run = runRunner(GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_EQ(run.out.substr(0, std::string(GetParam().out).size()), GetParam().out) << run.out;
    if (GetParam().exitCode == 0) {
        EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    // A refused command line runs nothing.
    if (GetParam().exitCode == 2) {
        EXPECT_EQ(run.out, "");
    }
}

const std::string kHelpStart = "usage: sfblock_run [--closed-loop]";
const std::string kEleven =
    "Zolvaring_fault8, QorZolvaring_fault3, QorZolvaring_fault8, QorZolvaring_fault1, Zolvaring_fault4, "
    "Zolvaring_fault_1_3, QorZolvaring_fault4, QorZolvaring02, QorZolvaring01, Zolvaring01, Zolvaring02";

INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerCommandLine,
    testing::Values(
        CommandLine{"Help", "--help", 0, kHelpStart.c_str(), ""},
        CommandLine{"ShortHelp", "-h", 0, kHelpStart.c_str(), ""},
        CommandLine{"HelpAmongOtherArguments", "--closed-loop Zolvaring01 -h", 0, kHelpStart.c_str(), ""},
        CommandLine{"NoDeliverable", "", 2, "", "sfblock_run: no deliverable given"},
        CommandLine{"UnknownOption", "--fast Zolvaring01", 2, "", "unknown option '--fast'"},
        CommandLine{"UnknownShortOption", "-x Zolvaring01", 2, "", "unknown option '-x'"},
        CommandLine{"UnknownSampleTime", "--sample-time=sometimes Zolvaring01", 2, "",
                    "unknown sample time in '--sample-time=sometimes'"},
        CommandLine{"TooManyArguments", "Zolvaring01 a.csv b.csv", 2, "", "one argument too many: 'b.csv'"},
        CommandLine{"UnknownDeliverable", "Zolvaring03", 2, "",
                    "unknown deliverable 'Zolvaring03': a deliverable is expected there, one of " + kEleven},
        // A user who gives only the trace.
        CommandLine{"TraceInPlaceOfTheDeliverableByName", "inputs.csv", 2, "",
                    "unknown deliverable 'inputs.csv': a deliverable is expected there"},
        CommandLine{"TraceInPlaceOfTheDeliverableByPath", SFBLOCK_TEST_SOURCE_DIR "/runner/traces/hysteresis_sweep.csv",
                    2, "",
                    "'" SFBLOCK_TEST_SOURCE_DIR "/runner/traces/hysteresis_sweep.csv' is not a deliverable: "
                    "a deliverable name or " SFBLOCK_TEST_PLUGIN_SUFFIX " file is expected there"},
        CommandLine{"NameWithItsSuffix", "Zolvaring01_sfun", 0, "t,P_g,", ""}),
    [](const testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A trace of `rows` rows a millisecond apart, sweeping Omega_g across the
// band; `offsets` gets where each row starts.
std::string generatedTrace(int rows, std::vector<std::size_t>* offsets = nullptr) {
    std::string text = kHeader;
    for (int k = 0; k < rows; ++k) {
        if (offsets) offsets->push_back(text.size());
        char line[96];
        std::snprintf(line, sizeof line, "%d.%03d,0.5,1,%.3f,%d,1,0.1\n", k / 1000, k % 1000, 0.8 + (k % 400) / 1000.0,
                      k % 2);
        text += line;
    }
    return text;
}

// The shell's ways of handing over a trace that cannot be read twice; each
// runs as the file itself does. {trace} and {fifo} stand for the trace's and
// a fresh fifo's paths.
struct InputForm {
    const char* name;
    const char* before;     // shell command before the runner
    const char* argument;   // the trace argument
};

class TraceThatCannotBeRewound : public testing::TestWithParam<InputForm> {};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

TEST_P(TraceThatCannotBeRewound, RunsAsTheFileDoes) {
    // Larger than the blocks it is read in.
    const testfiles::TempFile trace("pipe_trace", generatedTrace(5000));
    const testfiles::RemoveOnExit fifo(testfiles::freshPath("trace_fifo", ""));
    auto fill = [&](const char* text) {
        return replaced(replaced(text, "{trace}", trace.path()), "{fifo}", fifo.path());
    };
    const RunOutput byPath = runRunner("--closed-loop Zolvaring01 " + trace.path());
    ASSERT_EQ(byPath.exitCode, 0) << byPath.err;
    const RunOutput run = runRunner("--closed-loop Zolvaring01 " + fill(GetParam().argument), fill(GetParam().before));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == byPath.out) << run.out.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, TraceThatCannotBeRewound,
    testing::Values(InputForm{"PipeToDash", "cat {trace} | ", "-"},
                    InputForm{"RedirectToDash", "", "- < {trace}"},
                    InputForm{"PipeToDevStdin", "cat {trace} | ", "/dev/stdin"},
                    InputForm{"Fifo", "mkfifo {fifo} && (cat {trace} > {fifo} &) && ", "{fifo}"}),
    [](const testing::TestParamInfo<InputForm>& info) { return std::string(info.param.name); });

TEST(Runner, RefusesAPipedTraceBeforeAnyRowAsAFileIs) {
    const RunOutput run = runRunner("Zolvaring01 -", "printf '" + replaced(kHeader, "\n", "\\n") + "1,2,3,4,5,6,x\\n' | ");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sfblock_run: refused input: standard input: line 2: field 7 is not a number: 'x'\n");
}

// Output that cannot be written fails the run with its reason, once, after
// the block is terminated (in the sanitizer build a run left unterminated
// would add a leak report to standard error).
struct OutputFailure {
    const char* name;
    const char* arguments;
    int rows;              // of a generated trace after the arguments; 0 for none
    const char* redirect;  // of standard output
    const char* reason;
};

class UnwritableOutput : public testing::TestWithParam<OutputFailure> {};

TEST_P(UnwritableOutput, FailsTheRunWithItsReason) {
    const testfiles::TempFile trace("output_trace", generatedTrace(GetParam().rows));
    const RunOutput run = runRunner(std::string(GetParam().arguments) + (GetParam().rows ? " " + trace.path() : ""), "",
                                    GetParam().redirect);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string message = std::string("sfblock_run: cannot write the output: ") + GetParam().reason + "\n";
    EXPECT_EQ(run.err, message);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, UnwritableOutput,
    testing::Values(OutputFailure{"FullAtTheLastFlush", "Zolvaring_fault8", 0, ">/dev/full", "No space left on device"},
                    OutputFailure{"FullWhileStepping", "Zolvaring_fault8", 3000, ">/dev/full",
                                  "No space left on device"},
                    OutputFailure{"Closed", "Zolvaring_fault8", 0, ">&-", "Bad file descriptor"},
                    OutputFailure{"ClosedWithAPipedTrace", "Zolvaring_fault8 - <" SFBLOCK_TEST_SOURCE_DIR
                                  "/runner/traces/hysteresis_sweep.csv", 0, ">&-", "Bad file descriptor"},
                    OutputFailure{"HelpToAFullDisk", "--help", 0, ">/dev/full", "No space left on device"}),
    [](const testing::TestParamInfo<OutputFailure>& info) { return std::string(info.param.name); });

// An output file may already be larger than 2 GiB, which a 32-bit program
// cannot express in every query it could make about it.
TEST(Runner, AppendsItsRowsToAnOutputFileBeyondTwoGibibytes) {
    const testfiles::RemoveOnExit big(testfiles::freshPath("big_output", ".csv"));
    const std::uintmax_t start = (std::uintmax_t(1) << 31) + 4096;
    { std::ofstream create(big.path(), std::ios::binary); }
    std::filesystem::resize_file(big.path(), start);  // sparse: no disk is written
    const RunOutput run = runRunner("Zolvaring_fault8 " + shippedTrace(), "", ">>" + big.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GT(std::filesystem::file_size(big.path()), start);
}

// The run ends at the first row that cannot be written, not after
// stepping through the rest.
TEST(Runner, StopsSteppingAtTheFirstRowThatCannotBeWritten) {
    const testfiles::TempFile trace("output_trace", generatedTrace(3000));
    const RunOutput run = runRunner("--trace Zolvaring_fault8 " + trace.path(), "", ">/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    const std::string message = "sfblock_run: cannot write the output: No space left on device\n";
    ASSERT_GE(run.err.size(), message.size());
    EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
    EXPECT_NE(run.err.find("step 1: "), std::string::npos);
    EXPECT_EQ(run.err.find("step 3000: "), std::string::npos);
}

// A trace changed in place while the second pass reads it. The runner's
// output goes into a pipe that this test leaves unread: once its first bytes
// arrive the runner is in the second pass, and it stops when the pipe is
// full, far before the part of the trace that is then changed.
struct MidRunChange {
    const char* name;
    std::function<void(const std::string& path, const std::vector<std::size_t>& rowOffsets)> change;
    const char* message;
    std::size_t rowsWritten;  // the rows before the difference
};

class TraceChangedMidRun : public testing::TestWithParam<MidRunChange> {};

constexpr int kMidRunRows = 100000;

TEST_P(TraceChangedMidRun, EndsTheRunWithOneMessageAfterTerminatingIt) {
    std::vector<std::size_t> offsets;
    const testfiles::TempFile trace("changing_trace", generatedTrace(kMidRunRows, &offsets));
    const testfiles::RemoveOnExit err(testfiles::freshPath("changing_trace", ".err"));
    testos::setEnvironment("SFBLOCK_DELIVERABLE_DIR", SFBLOCK_TEST_DELIVERABLE_DIR);
    const std::string command = SFBLOCK_TEST_RUNNER " Zolvaring_fault8 " + trace.path() + " 2>" + err.path();
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    const int first = std::fgetc(out);
    GetParam().change(trace.path(), offsets);
    std::size_t lines = first == '\n';
    for (int c = first; c != EOF; c = std::fgetc(out)) lines += c == '\n';
    const int status = pclose(out);
    EXPECT_EQ(testos::exitCode(status), 2) << readFile(err.path());
    EXPECT_EQ(readFile(err.path()), "sfblock_run: refused input: " + trace.path() +
                                        ": the trace changed while it was being read: " + GetParam().message + "\n");
    EXPECT_EQ(lines, GetParam().rowsWritten + 1);  // and the header
}

INSTANTIATE_TEST_SUITE_P(
    Runner, TraceChangedMidRun,
    testing::Values(
        MidRunChange{"Truncated",
                     [](const std::string& path, const std::vector<std::size_t>& offsets) {
                         ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(offsets[kMidRunRows / 2])), 0);
                     },
                     "it ends after 50000 of the 100000 rows checked", 50000},
        MidRunChange{"LineBroken",
                     [](const std::string& path, const std::vector<std::size_t>& offsets) {
                         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                         file.seekp(static_cast<std::streamoff>(offsets[75000]));
                         file << 'x';
                     },
                     "line 75002: field 1 is not a number: 'x5.000'", 75000},
        MidRunChange{"RowsAppended",
                     [](const std::string& path, const std::vector<std::size_t>&) {
                         std::ofstream(path, std::ios::app | std::ios::binary) << "999,0.5,1,0.8,0,1,0.1\n";
                     },
                     "it has more than the 100000 rows checked", 100000}),
    [](const testing::TestParamInfo<MidRunChange>& info) { return std::string(info.param.name); });
#endif

}  // namespace
