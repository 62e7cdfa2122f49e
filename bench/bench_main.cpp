// sfblock_bench: what one step and the runner cost, each as a ratio to a
// yardstick measured in the same run. Not a test and not run by ctest: run
// it with scripts/bench.sh.
//
// Step: method 104 through a deliverable's mexFunction, called as the
// simulator calls it (nlhs -1, the block in plhs[1], FLAG in prhs[3], the
// root's error status cleared before each call), with new inputs written to
// the block's input ports and a new time at every call, inside one MEX
// entry per batch. Yardsticks: the floor, a copy of the first deliverable
// whose debugger hooks are one flag test each; an indirect call into a
// small shared library that computes the law from inputs written to memory
// the same way and writes the zone through a pointer; the bare law inlined.
// Batches of each kind take turns; each figure is the median over the
// repetitions. The interposed allocator counts heap allocations and MATLAB
// calls, and shows first that it sees the plug-in's.
//
// Recording: a step with the log drained outside the timing, a step whose
// events are read after it as the runner's --trace reads them, and the
// first steps of a fresh recorded run, with the resident memory each adds.
//
// Runner: sfblock_run on a generated trace against a minimal program that
// reads and writes the same CSV, taking turns; the runner's peak resident
// memory on two trace sizes shows whether it grows with the trace; and the
// runner with --trace, per row, against the runner without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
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
constexpr long kStepsPerBatch = 100000;
constexpr long kRecordedStepsPerBatch = 5000;
constexpr long kReadStepsPerBatch = 1000;
constexpr long kFirstRecordedSteps = 4096;  // of a fresh recorded run
constexpr std::size_t kInputSets = 4096;    // a power of two
constexpr long kRunnerRows = 1000000;
constexpr long kSmallRunnerRows = 100000;
constexpr long kTraceRows = 10000;
constexpr int kRunnerRepetitions = 7;

constexpr double kIdleStepTarget = 1.5;      // recording off, x the floor
constexpr double kRunnerTarget = 1.5;        // x the read-and-write program
constexpr double kMemoryGrowthLimit = 1.1;   // peak at 10x the rows, x the smaller peak
constexpr double kTracedRunnerTarget = 10.0;  // --trace per row, x the runner per row

void remove_scratch();

// Ends the run, leaving no scratch file behind.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "sfblock_bench: %s\n", why.c_str());
    remove_scratch();
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

// The resident memory of this process, in KiB.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    fail("cannot read the resident memory");
}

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

const InputSet& input_set(const std::vector<InputSet>& sets, long k) {
    return sets[static_cast<std::size_t>(k) & (kInputSets - 1)];
}

// The host's way of handing a step its inputs: one store to each input
// port's memory. The yardstick's loop writes its inputs the same way.
inline void write_ports(double* const ports[6], const InputSet& s) {
    for (int port = 0; port < 6; ++port) *ports[port] = s.in[port];
}

double law_of(const InputSet& s) { return control_zone(s.in[0], s.in[1], s.in[2], s.in[3], s.in[4], s.in[5]); }

// ---------------------------------------------------------- yardsticks --
using LawFunction = void (*)(const double* inputs, double* output);

LawFunction load_law_library() {
    void* library = dlopen(SFBLOCK_BENCH_LAW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) fail(std::string("cannot load the law library: ") + dlerror());
    void* symbol = dlsym(library, "bench_control_zone");
    if (!symbol) fail("the law library has no bench_control_zone");
    return reinterpret_cast<LawFunction>(symbol);
}

class LawYardsticks {
public:
    explicit LawYardsticks(const std::vector<InputSet>& sets) : sets_(sets), law_(load_law_library()) {
        for (int port = 0; port < 6; ++port) ports_[port] = &portMemory_[port];
    }

    // Noinline, so that each is a loop of its own in the disassembly.
    [[gnu::noinline]] double bare_law(long count) const {
        double sum = 0.0;
        for (long k = 0; k < count; ++k) {
            sum += law_of(input_set(sets_, k));
            asm volatile("" ::: "memory");  // one law at a time, as a step computes it
        }
        return sum;
    }

    // The inputs go to memory as the host writes a block's ports, the law
    // reads them there and writes the zone through a pointer, as the chart
    // does: the loop calls nothing but the law.
    [[gnu::noinline]] double indirect_law(long count) {
        double sum = 0.0;
        for (long k = 0; k < count; ++k) {
            write_ports(ports_, input_set(sets_, k));
            law_(portMemory_, &output_);
            sum += output_;
        }
        return sum;
    }

private:
    const std::vector<InputSet>& sets_;
    LawFunction law_;
    double portMemory_[6] = {};
    double* ports_[6] = {};
    double output_ = 0.0;
};

// ------------------------------------------------------------ the step --
// The counts of the interposed allocator and MATLAB entry over something.
struct Counts {
    std::size_t allocations = 0, matlabCalls = 0;
};

template <typename Body>
void counted(Counts* counts, Body body) {
    const std::size_t a = bench::heap_allocations(), m = bench::matlab_calls();
    body();
    if (!counts) return;
    counts->allocations += bench::heap_allocations() - a;
    counts->matlabCalls += bench::matlab_calls() - m;
}

// One block of a plug-in, started and stepped the simulator's way.
class StepBench {
public:
    StepBench(const std::string& plugin, const std::vector<InputSet>& sets)
        : plugin_(emuhost::Plugin::load(plugin)), sets_(sets) {
        emuhost::installDefaultHostFunctions();
        counted(&setUp_, [&] { start(); });
        for (int port = 0; port < 6; ++port) signals_[port] = block_.inputSignal(port);
        prhs_[0] = prhs_[1] = prhs_[2] = mxCreateDoubleMatrix(0, 0, mxREAL);
        prhs_[3] = mxCreateDoubleScalar(104.0);
        plhs_[1] = reinterpret_cast<mxArray*>(block_.record());
    }
    ~StepBench() {
        emuhost::callMethod(*plugin_, block_, 107);
        mxDestroyArray(const_cast<mxArray*>(prhs_[0]));
        mxDestroyArray(const_cast<mxArray*>(prhs_[3]));
    }
    StepBench(const StepBench&) = delete;
    StepBench& operator=(const StepBench&) = delete;

    // What set-up (111, 117, 102) allocated and asked MATLAB.
    const Counts& set_up_counts() const { return setUp_; }

    void set_recording(bool on) {
        emuhost::Args args;
        args.text("sf_debug_api").text("set_recording").number(on ? 1.0 : 0.0);
        const emuhost::CommandResult r = emuhost::callCommand(*plugin_, 0, args.list());
        if (!r.ok) fail("cannot switch the debugger's recording: " + r.error);
    }

    // Reads and empties the debugger's event log as the runner's --trace
    // does, in one text.
    void read_events() {
        emuhost::Args args;
        args.text("sf_debug_api").text("read_event_text");
        const emuhost::CommandResult r = emuhost::callCommand(*plugin_, 1, args.list());
        if (!r.ok || !r.answer() || !mxIsChar(r.answer())) fail("cannot read the debugger's events: " + r.error);
    }

    // Ends the run, which frees the debugger's records and log, and starts a
    // new one with recording as asked, in memory handed back to the system
    // as a new process has it.
    void restart(bool recording) {
        const emuhost::MethodResult r = emuhost::callMethod(*plugin_, block_, 107);
        if (!r.ok()) fail("mdlTerminate failed: " + r.errorStatus + r.errorText);
        malloc_trim(0);
        set_recording(recording);
        start();
    }

    // One batch of steps inside one MEX entry; the sum of the outputs. What
    // the steps allocated and asked MATLAB is added to `counts`.
    double steps(long count, Counts* counts = nullptr) {
        double sum = 0.0;
        run_in_entry([&] { counted(counts, [&] { sum = run_steps(count, false); }); });
        return sum;
    }

    // The same with the events read after every step, as the runner's
    // --trace reads them.
    double steps_read(long count) {
        double sum = 0.0;
        run_in_entry([&] { sum = run_steps(count, true); });
        return sum;
    }

    // The outputs of one step per input set.
    std::vector<double> outputs() {
        std::vector<double> zones;
        run_in_entry([&] {
            for (long k = 0; k < static_cast<long>(kInputSets); ++k) zones.push_back(run_steps(1, false, k));
        });
        return zones;
    }

private:
    void start() {
        for (int code : {111, 117, 102}) {
            const emuhost::MethodResult r = emuhost::callMethod(*plugin_, block_, code);
            if (!r.ok()) fail(emuhost::methodName(code) + " failed: " + r.errorStatus + r.errorText);
        }
    }

    template <typename Body>
    void run_in_entry(Body body) {
        const mexhost::EntryResult entry = emuhost::runInEntry(plugin_->id(), body);
        if (!entry.ok) fail("a step ended with a MATLAB error: " + entry.error);
    }

    double run_steps(long count, bool readEvents, long first = 0) {
        BlockRecord* root = block_.root();
        double* time = block_.hostInfo()->simTime;
        const double* output = static_cast<const double*>(block_.record()->outputPorts[1].signal);
        double sum = 0.0;
        for (long k = first; k < first + count; ++k) {
            write_ports(signals_, input_set(sets_, k));
            *time = static_cast<double>(k) * 0.001;
            root->errorStatus = nullptr;
            root->hostInfo->statusFlags |= kStatusFlagNoError;
            plugin_->entry()(-1, plhs_, 4, prhs_);
            if (root->errorStatus != nullptr) fail(std::string("a step set the error status: ") + root->errorStatus);
            sum += *output;
            if (readEvents) read_events();
        }
        return sum;
    }

    std::unique_ptr<emuhost::Plugin> plugin_;
    emuhost::Block block_;
    const std::vector<InputSet>& sets_;
    Counts setUp_;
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

// A scratch folder for the run's files, removed with them at the end, also
// when the run fails.
class Scratch;
Scratch* g_scratch = nullptr;

class Scratch {
public:
    Scratch() {
        char folder[] = "/tmp/sfblock_bench_XXXXXX";
        if (!mkdtemp(folder)) fail("cannot make a scratch folder");
        folder_ = folder;
        g_scratch = this;
    }
    ~Scratch() {
        remove();
        g_scratch = nullptr;
    }
    void remove() {
        for (const std::string& f : files_) std::remove(f.c_str());
        files_.clear();
        rmdir(folder_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string file(const std::string& name) {
        files_.push_back(folder_ + "/" + name);
        return files_.back();
    }
    // A copy of a plug-in file: loaded apart from the original, its runs
    // leave the original's debugger state alone.
    std::string copy_of(const std::string& path) {
        const std::string copy = file(path.substr(path.find_last_of('/') + 1));
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        out.close();
        if (!in || !out) fail("cannot copy " + path);
        return copy;
    }

private:
    std::string folder_;
    std::vector<std::string> files_;
};

void remove_scratch() {
    if (g_scratch) g_scratch->remove();
}

struct StepFigures {
    Counts setUp;
    bool floorMatches;
    double bare, indirect, floor, off, recorded, read, firstRecorded;
    double offToFloor;  // the median of each repetition's idle step over its floor
    double allocationsOff, matlabCallsOff;
    // Resident memory after a batch over before it, and what it added.
    double firstRecordedGrowth, firstRecordedGrowthKiB, readGrowth, readGrowthKiB;
};

StepFigures measure_steps(Scratch& scratch) {
    const std::vector<InputSet> sets = make_input_sets();
    const std::string deliverable = emuhost::deliverablePath("Zolvaring_fault8");
    LawYardsticks law(sets);
    StepBench step(deliverable, sets);
    StepBench floor(SFBLOCK_BENCH_FLOOR, sets);
    StepBench fresh(scratch.copy_of(deliverable), sets);

    StepFigures f{};
    f.setUp = step.set_up_counts();
    std::vector<double> zones;
    for (const InputSet& s : sets) zones.push_back(law_of(s));
    const std::vector<double> outputs = step.outputs();
    if (outputs != zones) fail("the step's outputs differ from the law");
    f.floorMatches = floor.outputs() == outputs;

    std::vector<double> bare, indirect, floors, off, offToFloor, recorded, read, first;
    std::vector<double> firstGrowth, firstGrowthKiB, readGrowth, readGrowthKiB;
    auto grew = [](long before, std::vector<double>& ratios, std::vector<double>& added) {
        const long after = resident_kib();
        ratios.push_back(static_cast<double>(after) / static_cast<double>(before));
        added.push_back(static_cast<double>(after - before));
    };
    Counts idle;
    double sink = 0.0;
    auto time = [&](std::vector<double>& times, long count, auto batch) {
        times.push_back(nanoseconds_per_call(count, batch, &sink));
    };
    for (int rep = -1; rep < kRepetitions; ++rep) {  // the first round warms up
        time(bare, kLawCallsPerBatch, [&](long n) { return law.bare_law(n); });
        time(indirect, kLawCallsPerBatch, [&](long n) { return law.indirect_law(n); });
        // The floor and the idle step side by side, first one then the other.
        if (rep % 2 == 0) time(floors, kStepsPerBatch, [&](long n) { return floor.steps(n); });
        time(off, kStepsPerBatch, [&](long n) { return step.steps(n, &idle); });
        if (rep % 2 != 0) time(floors, kStepsPerBatch, [&](long n) { return floor.steps(n); });
        offToFloor.push_back(off.back() / floors.back());

        step.set_recording(true);
        time(recorded, kRecordedStepsPerBatch, [&](long n) { return step.steps(n); });
        step.read_events();
        long before = resident_kib();
        time(read, kReadStepsPerBatch, [&](long n) { return step.steps_read(n); });
        grew(before, readGrowth, readGrowthKiB);
        step.set_recording(false);

        // The next restart frees what the log kept.
        fresh.restart(true);
        before = resident_kib();
        time(first, kFirstRecordedSteps, [&](long n) { return fresh.steps(n); });
        grew(before, firstGrowth, firstGrowthKiB);
        fresh.set_recording(false);

        if (rep < 0) {
            for (std::vector<double>* v : {&bare, &indirect, &floors, &off, &offToFloor, &recorded, &read, &first,
                                           &firstGrowth, &firstGrowthKiB, &readGrowth, &readGrowthKiB})
                v->clear();
            idle = Counts();
        }
    }
    if (sink == 0.0) std::printf(" ");  // keeps the sums alive
    const double idleSteps = static_cast<double>(kRepetitions) * static_cast<double>(kStepsPerBatch);
    f.bare = median(bare);
    f.indirect = median(indirect);
    f.floor = median(floors);
    f.off = median(off);
    f.offToFloor = median(offToFloor);
    f.recorded = median(recorded);
    f.read = median(read);
    f.firstRecorded = median(first);
    f.allocationsOff = static_cast<double>(idle.allocations) / idleSteps;
    f.matlabCallsOff = static_cast<double>(idle.matlabCalls) / idleSteps;
    f.firstRecordedGrowth = median(firstGrowth);
    f.firstRecordedGrowthKiB = median(firstGrowthKiB);
    f.readGrowth = median(readGrowth);
    f.readGrowthKiB = median(readGrowthKiB);
    return f;
}

// ------------------------------------------------------------ the runner --
struct RunFigures {
    double cpuSeconds;  // user and system time of the process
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

// Runs a program with its standard output (and, when given, its standard
// error) in files. Its time is the processor time it used, user and system:
// what other processes on a shared machine do then enters it far less than
// the time it took.
RunFigures run_program(const std::vector<std::string>& arguments, const std::string& outputPath,
                       const std::string& errorPath = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail("cannot start " + arguments[0]);
    // The mark only grows, so reading it until the process ends misses only
    // what the last few milliseconds added.
    int status = 0;
    long peak = 0;
    pid_t ended = 0;
    rusage usage{};
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
        peak = std::max(peak, peak_memory_kib(pid));
        usleep(2000);
    }
    if (ended != pid) fail("lost " + arguments[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(arguments[0] + " failed");
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), peak};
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

long lines_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

struct RunnerFigures {
    double runnerSeconds, copySeconds, tracedSeconds;
    // Medians of each repetition's ratios: the runner over the program, and
    // --trace per row over the runner per row.
    double runnerToCopy, tracedToRunner;
    long peakSmallKiB, peakLargeKiB;
    bool sameOutput, tracedSameOutput;
    long tracedEventLines;
};

RunnerFigures measure_runner(Scratch& scratch) {
    const std::string large = scratch.file("trace_large.csv"), small = scratch.file("trace_small.csv");
    const std::string traced = scratch.file("trace_traced.csv");
    const std::string runnerOut = scratch.file("runner.csv"), copyOut = scratch.file("copy.csv");
    const std::string plainOut = scratch.file("plain.csv"), tracedOut = scratch.file("traced.csv");
    const std::string events = scratch.file("events.txt");
    write_trace(large, kRunnerRows);
    write_trace(small, kSmallRunnerRows);
    write_trace(traced, kTraceRows);

    auto runner = [&](const std::string& trace) {
        return run_program({SFBLOCK_BENCH_RUNNER, "Zolvaring_fault8", trace}, runnerOut);
    };
    auto copy = [&](const std::string& trace) { return run_program({SFBLOCK_BENCH_CSV_COPY, trace}, copyOut); };

    RunnerFigures figures{};
    figures.peakSmallKiB = runner(small).peakKiB;
    std::vector<double> runnerTimes, copyTimes, tracedTimes, runnerToCopy, tracedToRunner;
    for (int rep = 0; rep < kRunnerRepetitions; ++rep) {
        // The program and the runner side by side, first one then the other.
        if (rep % 2 == 0) copyTimes.push_back(copy(large).cpuSeconds);
        const RunFigures r = runner(large);
        runnerTimes.push_back(r.cpuSeconds);
        figures.peakLargeKiB = std::max(figures.peakLargeKiB, r.peakKiB);
        if (rep % 2 != 0) copyTimes.push_back(copy(large).cpuSeconds);
        if (rep == 0) figures.sameOutput = same_file(runnerOut, copyOut);
        tracedTimes.push_back(
            run_program({SFBLOCK_BENCH_RUNNER, "--trace", "Zolvaring_fault8", traced}, tracedOut, events).cpuSeconds);
        runnerToCopy.push_back(runnerTimes.back() / copyTimes.back());
        tracedToRunner.push_back((tracedTimes.back() / static_cast<double>(kTraceRows)) /
                                 (runnerTimes.back() / static_cast<double>(kRunnerRows)));
    }
    run_program({SFBLOCK_BENCH_RUNNER, "Zolvaring_fault8", traced}, plainOut);
    figures.tracedSameOutput = same_file(plainOut, tracedOut);
    figures.tracedEventLines = lines_in(events);
    figures.runnerSeconds = median(runnerTimes);
    figures.copySeconds = median(copyTimes);
    figures.tracedSeconds = median(tracedTimes);
    figures.runnerToCopy = median(runnerToCopy);
    figures.tracedToRunner = median(tracedToRunner);
    return figures;
}

// ------------------------------------------------------------- report --
void print_step_figures(const StepFigures& s) {
    // A counter that saw nothing of the plug-in's set-up cannot tell that a
    // step allocates or calls nothing.
    const bool allocationsSeen = s.setUp.allocations > 0, matlabSeen = s.setUp.matlabCalls > 0;
    auto counted_verdict = [](bool seen, double perStep) {
        return seen ? verdict(perStep == 0.0) : "no verdict: the counter saw nothing of the set-up";
    };
    std::printf("Counters (interposed allocator and mexCallMATLAB), set-up of the step's block (111, 117, 102)\n");
    std::printf("  heap allocations                  %8zu                 %s\n", s.setUp.allocations,
                allocationsSeen ? "seen: the counter sees the plug-in" : "NONE SEEN");
    std::printf("  MATLAB calls                      %8zu                 %s\n\n", s.setUp.matlabCalls,
                matlabSeen ? "seen: the counter sees the plug-in" : "NONE SEEN");

    std::printf("One step (method 104 through mexFunction), per call   [floor of the same repetition = 1]\n");
    std::printf("  floor: every idle hook one flag test %5.2fx   (%.1f ns)   same outputs as the step: %s\n", 1.0,
                s.floor, s.floorMatches ? "yes" : "NO");
    std::printf("  step, recording off               %8.2fx   (%.1f ns)   target <= %gx: %s\n", s.offToFloor, s.off,
                kIdleStepTarget, verdict(s.offToFloor <= kIdleStepTarget && s.floorMatches));
    std::printf("  heap allocations per step, off    %8.3f                 target 0: %s\n", s.allocationsOff,
                counted_verdict(allocationsSeen, s.allocationsOff));
    std::printf("  MATLAB calls per step, off        %8.3f                 target 0: %s\n\n", s.matlabCallsOff,
                counted_verdict(matlabSeen, s.matlabCallsOff));

    std::printf("The same, against the law   [indirect call of the law, inputs in memory = 1]\n");
    std::printf("  bare law, inlined                 %8.2fx   (%.1f ns)\n", s.bare / s.indirect, s.bare);
    std::printf("  indirect call of the law          %8.2fx   (%.1f ns)\n", 1.0, s.indirect);
    std::printf("  floor                             %8.2fx   (%.1f ns)\n", s.floor / s.indirect, s.floor);
    std::printf("  step, recording off               %8.2fx   (%.1f ns)\n\n", s.off / s.indirect, s.off);

    std::printf("Recorded steps   [step, recording off = 1]\n");
    std::printf("  log drained outside the timing    %8.2fx   (%.2f us)\n", s.recorded / s.off, s.recorded / 1000.0);
    std::printf("  log read after every step         %8.2fx   (%.2f us)   as --trace reads it\n", s.read / s.off,
                s.read / 1000.0);
    std::printf("  first %ld steps of a fresh run   %8.2fx   (%.2f us)   log unread\n", kFirstRecordedSteps,
                s.firstRecorded / s.off, s.firstRecorded / 1000.0);
    std::printf("Resident memory after a batch of recorded steps, median   [before the batch = 1]\n");
    std::printf("  %5ld steps, log read after each  %8.2fx   (%+.0f KiB)     target: no growth: %s\n",
                kReadStepsPerBatch, s.readGrowth, s.readGrowthKiB, verdict(s.readGrowthKiB <= 0.0));
    std::printf("  first %ld steps of a fresh run  %8.2fx   (%+.0f KiB)  the unread log keeps its newest events\n\n",
                kFirstRecordedSteps, s.firstRecordedGrowth, s.firstRecordedGrowthKiB);
}

void print_runner_figures(const RunnerFigures& r) {
    const double runner = r.runnerToCopy;
    const double growth = static_cast<double>(r.peakLargeKiB) / static_cast<double>(r.peakSmallKiB);
    std::printf("Runner on a %ld-row trace, processor time, median of %d   [read-and-write program of the same "
                "repetition = 1]\n",
                kRunnerRows, kRunnerRepetitions);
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
    const double perRow = r.runnerSeconds / static_cast<double>(kRunnerRows) * 1e6;
    const double tracedPerRow = r.tracedSeconds / static_cast<double>(kTraceRows) * 1e6;
    const bool eventsPrinted = r.tracedEventLines > kTraceRows;
    std::printf("Runner with --trace on a %ld-row trace, per row   [sfblock_run per row on %ld rows, same "
                "repetition = 1]\n",
                kTraceRows, kRunnerRows);
    std::printf("  sfblock_run                       %8.2fx   (%.2f us)\n", 1.0, perRow);
    std::printf("  sfblock_run --trace               %8.2fx   (%.2f us)   target <= %gx: %s\n", r.tracedToRunner,
                tracedPerRow, kTracedRunnerTarget,
                verdict(r.tracedToRunner <= kTracedRunnerTarget && eventsPrinted && r.tracedSameOutput));
    std::printf("  same output as without --trace    %s; %ld event lines\n", r.tracedSameOutput ? "yes" : "NO",
                r.tracedEventLines);
}

}  // namespace

int main() {
    Scratch scratch;
    std::printf("sfblock benchmark: medians of %d interleaved repetitions, ratios to the reference in [ ]\n\n",
                kRepetitions);
    std::fflush(stdout);
    print_step_figures(measure_steps(scratch));
    std::fflush(stdout);
    print_runner_figures(measure_runner(scratch));
    return 0;
}
