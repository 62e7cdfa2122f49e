// sfblock_bench: what one step and the runner cost, each as a ratio to a
// yardstick measured in the same run. Not a test and not run by ctest: run
// it with scripts/bench.sh.
//
// Step: method 104 through the first deliverable's mexFunction, called as
// the simulator calls it (nlhs -1, the block in plhs[1], FLAG in prhs[3],
// the root's error status cleared before each call), with new inputs and a
// new time at every call, inside one MEX entry per batch; against the bare
// law inlined and an indirect call into a small shared library computing
// it. Batches of the four take turns; each figure is the median over the
// repetitions. The interposed allocator counts heap allocations and MATLAB
// calls during the steps.
//
// Runner: sfblock_run on a generated trace against a minimal program that
// reads and writes the same CSV, taking turns; the runner's peak resident
// memory on two trace sizes shows whether it grows with the trace.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/control_law.h"
#include "bench/counting_allocator.h"
#include "emuhost/emulated_host.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 41;
constexpr long kLawCallsPerBatch = 200000;
constexpr long kStepsPerBatch = 20000;
constexpr std::size_t kInputSets = 4096;  // a power of two
constexpr long kRunnerRows = 1000000;
constexpr long kSmallRunnerRows = 100000;
constexpr int kRunnerRepetitions = 5;

constexpr double kStepTarget = 10.0;           // recording off, x the indirect call
constexpr double kRecordedStepTarget = 100.0;  // recording on
constexpr double kRunnerTarget = 1.5;          // x the read-and-write program
constexpr double kMemoryGrowthLimit = 1.1;     // peak at 10x the rows, x the smaller peak

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "sfblock_bench: %s\n", why.c_str());
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

// ------------------------------------------------------------- inputs --
struct InputSet {
    double in[6];  // port order: P_g, P_r, Omega_g, LastControlZone, Omega_nom, Omega_delta
};

// A fixed pseudo-random spread over both branches and both outcomes, so
// that every call sees inputs that differ from the previous call's.
class Spread {
public:
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t state_ = 20240607u;
};

std::vector<InputSet> make_input_sets() {
    Spread spread;
    std::vector<InputSet> sets(kInputSets);
    for (InputSet& s : sets) {
        s.in[0] = 2.0 * spread.next();
        s.in[1] = 2.0 * spread.next();
        s.in[2] = 0.8 + 0.4 * spread.next();
        s.in[3] = spread.next() < 0.5 ? 0.0 : 1.0;
        s.in[4] = 1.0;
        s.in[5] = 0.1;
    }
    return sets;
}

double law_of(const InputSet& s) { return control_zone(s.in[0], s.in[1], s.in[2], s.in[3], s.in[4], s.in[5]); }

// ---------------------------------------------------------- the step --
using LawFunction = double (*)(const double* inputs);

LawFunction load_law_library() {
    void* library = dlopen(SFBLOCK_BENCH_LAW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) fail(std::string("cannot load the law library: ") + dlerror());
    void* symbol = dlsym(library, "bench_control_zone");
    if (!symbol) fail("the law library has no bench_control_zone");
    return reinterpret_cast<LawFunction>(symbol);
}

class StepBench {
public:
    StepBench() : plugin_(emuhost::Plugin::load("Zolvaring_fault8")), sets_(make_input_sets()) {
        emuhost::installDefaultHostFunctions();
        for (int code : {111, 117, 102}) {
            const emuhost::MethodResult r = emuhost::callMethod(*plugin_, block_, code);
            if (!r.ok()) fail(emuhost::methodName(code) + " failed: " + r.errorStatus + r.errorText);
        }
        for (int port = 0; port < 6; ++port) signals_[port] = block_.inputSignal(port);
        prhs_[0] = prhs_[1] = prhs_[2] = mxCreateDoubleMatrix(0, 0, mxREAL);
        prhs_[3] = mxCreateDoubleScalar(104.0);
        plhs_[1] = reinterpret_cast<mxArray*>(block_.record());
        check_outputs();
    }
    ~StepBench() {
        emuhost::callMethod(*plugin_, block_, 107);
        mxDestroyArray(const_cast<mxArray*>(prhs_[0]));
        mxDestroyArray(const_cast<mxArray*>(prhs_[3]));
    }
    StepBench(const StepBench&) = delete;
    StepBench& operator=(const StepBench&) = delete;

    void set_recording(bool on) {
        emuhost::Args args;
        args.text("sf_debug_api").text("set_recording").number(on ? 1.0 : 0.0);
        const emuhost::CommandResult r = emuhost::callCommand(*plugin_, 0, args.list());
        if (!r.ok) fail("cannot switch the debugger's recording: " + r.error);
        if (!on) drop_events();
    }

    // One batch of steps inside one MEX entry; the sum of the outputs. What
    // the steps allocated and asked MATLAB is added to the counts.
    double steps(long count, std::size_t* allocations, std::size_t* matlabCalls) {
        double sum = 0.0;
        const mexhost::EntryResult entry = emuhost::runInEntry(plugin_->id(), [&] {
            const std::size_t a = bench::heap_allocations(), m = bench::matlab_calls();
            sum = run_steps(count);
            *allocations += bench::heap_allocations() - a;
            *matlabCalls += bench::matlab_calls() - m;
        });
        if (!entry.ok) fail("a step ended with a MATLAB error: " + entry.error);
        return sum;
    }

    double bare_law(long count) const {
        double sum = 0.0;
        for (long k = 0; k < count; ++k) {
            sum += law_of(sets_[static_cast<std::size_t>(k) & (kInputSets - 1)]);
            asm volatile("" ::: "memory");  // one law at a time, as a step computes it
        }
        return sum;
    }

    double indirect_law(LawFunction law, long count) const {
        double sum = 0.0;
        double inputs[6];
        for (long k = 0; k < count; ++k) {
            const InputSet& s = sets_[static_cast<std::size_t>(k) & (kInputSets - 1)];
            std::copy(std::begin(s.in), std::end(s.in), inputs);
            sum += law(inputs);
        }
        return sum;
    }

private:
    double run_steps(long count) {
        BlockRecord* root = block_.root();
        double* time = block_.hostInfo()->simTime;
        const double* output = static_cast<const double*>(block_.record()->outputPorts[1].signal);
        double sum = 0.0;
        for (long k = 0; k < count; ++k) {
            const InputSet& s = sets_[static_cast<std::size_t>(k) & (kInputSets - 1)];
            for (int port = 0; port < 6; ++port) *signals_[port] = s.in[port];
            *time = static_cast<double>(k) * 0.001;
            root->errorStatus = nullptr;
            root->hostInfo->statusFlags |= kStatusFlagNoError;
            plugin_->entry()(-1, plhs_, 4, prhs_);
            if (root->errorStatus != nullptr) fail(std::string("a step set the error status: ") + root->errorStatus);
            sum += *output;
        }
        return sum;
    }

    // Every step's output against the law, before anything is timed.
    void check_outputs() {
        double expected = 0.0;
        for (const InputSet& s : sets_) expected += law_of(s);
        std::size_t allocations = 0, matlabCalls = 0;
        if (steps(static_cast<long>(kInputSets), &allocations, &matlabCalls) != expected)
            fail("the step's outputs differ from the law");
    }

    void drop_events() {
        emuhost::Args args;
        args.text("sf_debug_api").text("read_events");
        emuhost::callCommand(*plugin_, 1, args.list());
    }

    std::unique_ptr<emuhost::Plugin> plugin_;
    emuhost::Block block_;
    std::vector<InputSet> sets_;
    double* signals_[6] = {};
    const mxArray* prhs_[4] = {};
    mxArray* plhs_[2] = {};
};

template <typename Batch>
double nanoseconds_per_call(long count, Batch batch, double* sink) {
    const Clock::time_point begin = Clock::now();
    *sink += batch(count);
    const Clock::time_point end = Clock::now();
    return std::chrono::duration<double, std::nano>(end - begin).count() / static_cast<double>(count);
}

struct StepFigures {
    double bare, indirect, off, on;
    double allocationsOff, matlabCallsOff, allocationsOn, matlabCallsOn;
};

StepFigures measure_steps() {
    const LawFunction law = load_law_library();
    StepBench bench;
    std::vector<double> bare, indirect, off, on;
    std::size_t allocationsOff = 0, matlabOff = 0, allocationsOn = 0, matlabOn = 0;
    double sink = 0.0;
    auto counted = [&](bool recording, std::vector<double>& times, std::size_t& allocations, std::size_t& matlab) {
        bench.set_recording(recording);
        times.push_back(nanoseconds_per_call(
            kStepsPerBatch, [&](long n) { return bench.steps(n, &allocations, &matlab); }, &sink));
    };
    for (int rep = -1; rep < kRepetitions; ++rep) {  // the first round warms up
        bare.push_back(nanoseconds_per_call(kLawCallsPerBatch, [&](long n) { return bench.bare_law(n); }, &sink));
        indirect.push_back(
            nanoseconds_per_call(kLawCallsPerBatch, [&](long n) { return bench.indirect_law(law, n); }, &sink));
        counted(false, off, allocationsOff, matlabOff);
        counted(true, on, allocationsOn, matlabOn);
        if (rep < 0) {
            bare.clear(), indirect.clear(), off.clear(), on.clear();
            allocationsOff = matlabOff = allocationsOn = matlabOn = 0;
        }
    }
    bench.set_recording(false);
    if (sink == 0.0) std::printf(" ");  // keeps the sums alive
    const double steps = static_cast<double>(kRepetitions) * static_cast<double>(kStepsPerBatch);
    return {median(bare),           median(indirect),       median(off),         median(on),
            allocationsOff / steps, matlabOff / steps,      allocationsOn / steps, matlabOn / steps};
}

// ------------------------------------------------------------ the runner --
struct RunFigures {
    double seconds;
    long peakKiB;
};

// The high-water mark of a running process's resident memory, in KiB; 0
// once it is gone. It belongs to the program the process runs now, while
// the resource usage of a spawned child also counts the parent's memory it
// shared before its exec.
long peak_memory_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

RunFigures run_program(const std::vector<std::string>& arguments, const std::string& outputPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const Clock::time_point begin = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail("cannot start " + arguments[0]);
    // The mark only grows, so reading it until the process ends misses only
    // what the last few milliseconds added.
    int status = 0;
    long peak = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
        peak = std::max(peak, peak_memory_kib(pid));
        usleep(2000);
    }
    const Clock::time_point end = Clock::now();
    if (ended != pid) fail("lost " + arguments[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(arguments[0] + " failed");
    return {std::chrono::duration<double>(end - begin).count(), peak};
}

void write_number(std::FILE* out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::fwrite(text, 1, static_cast<std::size_t>(end - text), out);
}

// Inputs with three decimals, as a logged trace holds them, and the time
// in milliseconds.
void write_trace(const std::string& path, long rows) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) fail("cannot write " + path);
    std::fputs("t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n", out);
    Spread spread;
    auto milli = [&](double scale, double offset) {
        return std::round((offset + scale * spread.next()) * 1000.0) / 1000.0;
    };
    for (long k = 0; k < rows; ++k) {
        const double values[7] = {static_cast<double>(k) / 1000.0, milli(2.0, 0.0), milli(2.0, 0.0), milli(0.4, 0.8),
                                  spread.next() < 0.5 ? 0.0 : 1.0, 1.0, 0.1};
        for (int c = 0; c < 7; ++c) {
            if (c) std::fputc(',', out);
            write_number(out, values[c]);
        }
        std::fputc('\n', out);
    }
    std::fclose(out);
}

bool same_file(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

struct RunnerFigures {
    double runnerSeconds, copySeconds;
    long peakSmallKiB, peakLargeKiB;
    bool sameOutput;
};

RunnerFigures measure_runner() {
    char folder[] = "/tmp/sfblock_bench_XXXXXX";
    if (!mkdtemp(folder)) fail("cannot make a scratch folder");
    const std::string dir = folder;
    const std::string large = dir + "/trace_large.csv", small = dir + "/trace_small.csv";
    const std::string runnerOut = dir + "/runner.csv", copyOut = dir + "/copy.csv";
    write_trace(large, kRunnerRows);
    write_trace(small, kSmallRunnerRows);

    auto runner = [&](const std::string& trace) {
        return run_program({SFBLOCK_BENCH_RUNNER, "Zolvaring_fault8", trace}, runnerOut);
    };
    auto copy = [&](const std::string& trace) { return run_program({SFBLOCK_BENCH_CSV_COPY, trace}, copyOut); };

    RunnerFigures figures{};
    figures.peakSmallKiB = runner(small).peakKiB;
    std::vector<double> runnerTimes, copyTimes;
    for (int rep = 0; rep < kRunnerRepetitions; ++rep) {
        const RunFigures r = runner(large);
        runnerTimes.push_back(r.seconds);
        figures.peakLargeKiB = std::max(figures.peakLargeKiB, r.peakKiB);
        copyTimes.push_back(copy(large).seconds);
        if (rep == 0) figures.sameOutput = same_file(runnerOut, copyOut);
    }
    figures.runnerSeconds = median(runnerTimes);
    figures.copySeconds = median(copyTimes);
    for (const std::string& f : {large, small, runnerOut, copyOut}) std::remove(f.c_str());
    rmdir(folder);
    return figures;
}

}  // namespace

int main() {
    std::printf("sfblock benchmark: medians of %d interleaved repetitions, ratios to the reference in [ ]\n\n",
                kRepetitions);
    const StepFigures s = measure_steps();
    std::printf("One step (method 104 through mexFunction), per call   [indirect call into a shared library = 1]\n");
    std::printf("  bare law, inlined                 %8.2fx   (%.1f ns)\n", s.bare / s.indirect, s.bare);
    std::printf("  indirect call of the law          %8.2fx   (%.1f ns)\n", 1.0, s.indirect);
    const double off = s.off / s.indirect, on = s.on / s.indirect;
    std::printf("  step, recording off               %8.2fx   (%.1f ns)   target <= %gx: %s\n", off, s.off,
                kStepTarget, verdict(off <= kStepTarget));
    std::printf("  step, recording on                %8.2fx   (%.1f ns)   target <= %gx: %s\n", on, s.on,
                kRecordedStepTarget, verdict(on <= kRecordedStepTarget));
    std::printf("  heap allocations per step, off    %8.3f                 target 0: %s\n", s.allocationsOff,
                verdict(s.allocationsOff == 0.0));
    std::printf("  MATLAB calls per step, off        %8.3f                 target 0: %s\n", s.matlabCallsOff,
                verdict(s.matlabCallsOff == 0.0));
    std::printf("  heap allocations per step, on     %8.3f\n", s.allocationsOn);
    std::printf("  MATLAB calls per step, on         %8.3f\n\n", s.matlabCallsOn);

    const RunnerFigures r = measure_runner();
    const double runner = r.runnerSeconds / r.copySeconds;
    const double growth = static_cast<double>(r.peakLargeKiB) / static_cast<double>(r.peakSmallKiB);
    std::printf("Runner on a %ld-row trace, median of %d   [read-and-write program = 1]\n", kRunnerRows,
                kRunnerRepetitions);
    std::printf("  read-and-write program            %8.2fx   (%.2f s)\n", 1.0, r.copySeconds);
    std::printf("  sfblock_run                       %8.2fx   (%.2f s)   target <= %gx: %s\n", runner,
                r.runnerSeconds, kRunnerTarget, verdict(runner <= kRunnerTarget));
    std::printf("  same output as the program        %s\n", r.sameOutput ? "yes" : "NO");
    std::printf("Runner's peak memory   [peak on %ld rows = 1]\n", kSmallRunnerRows);
    std::printf("  %7ld rows                       %8.2fx   (%.1f MiB)\n", kSmallRunnerRows, 1.0,
                static_cast<double>(r.peakSmallKiB) / 1024.0);
    std::printf("  %7ld rows                       %8.2fx   (%.1f MiB)   target <= %gx: %s\n", kRunnerRows, growth,
                static_cast<double>(r.peakLargeKiB) / 1024.0, kMemoryGrowthLimit,
                verdict(growth <= kMemoryGrowthLimit));
    return 0;
}
