// sfblock_run: runs one block of a deliverable through the emulated host on
// a trace of inputs: set work widths, start, initialize conditions, one
// output call per row, terminate. Prints every step as CSV as it goes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "deliverables/build_table.h"
#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"
#include "runner/trace_csv.h"
#include "runner/trace_input.h"

#ifndef SFBLOCK_DEFAULT_TRACE
#define SFBLOCK_DEFAULT_TRACE "runner/traces/hysteresis_sweep.csv"
#endif

namespace {

struct Options {
    bool help = false;
    std::string deliverable;
    std::optional<std::string> tracePath;
    bool closedLoop = false;
    bool trace = false;
    emuhost::SampleTime sampleTime = emuhost::SampleTime::inherited;
};

constexpr const char* kSynopsis =
    "usage: sfblock_run [--closed-loop] [--sample-time=inherited|continuous|discrete] [--trace]\n"
    "                   <deliverable name or path> [inputs.csv | -]\n"
    "       sfblock_run --help\n";

constexpr const char* kHelp =
    "Runs one block of a deliverable on a trace of inputs and prints every step\n"
    "as CSV on standard output.\n"
    "\n"
    "  <deliverable>     a machine name (Zolvaring_fault8, with or without _sfun)\n"
    "                    or the path of a deliverable's " SFBLOCK_PLUGIN_SUFFIX " file\n"
    "  inputs.csv        the trace (default: the shipped trace); - reads standard input\n"
    "  --closed-loop     feeds each step's ControlZone back as LastControlZone\n"
    "  --sample-time=    the block's sample time (default: inherited)\n"
    "  --trace           prints the debugger's events of each step on standard error\n"
    "  -h, --help        prints this help\n"
    "\n"
    "Exit codes: 0 every step ran and was written; 1 the run failed (a method\n"
    "reported an error, the deliverable did not load, the output could not be\n"
    "written); 2 the command line or the trace was refused.\n";

// A command line refused: the message names the argument.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Output that could not be written; the message is the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failOutput() { throw OutputError(std::strerror(errno)); }

void writeOutput(const char* text, std::size_t size) {
    if (std::fwrite(text, 1, size, stdout) != size) failOutput();
}

void writeOutput(const char* text) { writeOutput(text, std::strlen(text)); }

// Writes what is still buffered and closes standard output: a full disk or
// a closed stream shows at the latest here.
void finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failOutput();
    if (std::fclose(stdout) != 0) failOutput();
}

// Standard output must be open before any file is: a file opened in its
// place would receive the rows.
// Asks for a copy of the descriptor, which looks at nothing but whether it
// is open (a status query would fail on a file beyond 2 GiB).
void requireOutput() {
    const int copy = dup(fileno(stdout));
    if (copy < 0) failOutput();
    close(copy);
}

bool parseSampleTime(const std::string& text, emuhost::SampleTime* kind) {
    if (text == "inherited") *kind = emuhost::SampleTime::inherited;
    else if (text == "continuous") *kind = emuhost::SampleTime::continuous;
    else if (text == "discrete") *kind = emuhost::SampleTime::discrete;
    else return false;
    return true;
}

std::string knownDeliverables() {
    std::string names;
    for (const build_table::Row& row : build_table::kRows) {
        if (!names.empty()) names += ", ";
        names += row.machineName;
    }
    return names;
}

bool isPath(const std::string& nameOrPath) { return nameOrPath.find_first_of("/\\") != std::string::npos; }

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The machine a deliverable serves: its file name without "_sfun" and the
// extension.
std::string machineNameOf(const std::string& nameOrPath) {
    std::string name = nameOrPath.substr(nameOrPath.find_last_of("/\\") + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    const std::string suffix = "_sfun";
    if (name.size() > suffix.size() && endsWith(name, suffix)) name.erase(name.size() - suffix.size());
    return name;
}

// A deliverable named (not given by path) is one of the table's.
void requireKnownDeliverable(const std::string& nameOrPath) {
    if (isPath(nameOrPath)) return;
    for (const build_table::Row& row : build_table::kRows)
        if (nameOrPath == row.machineName || nameOrPath == std::string(row.machineName) + "_sfun") return;
    throw UsageError("unknown deliverable '" + nameOrPath + "': a deliverable is expected there, one of " +
                     knownDeliverables() + " (or the path of its " SFBLOCK_PLUGIN_SUFFIX " file)");
}

Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string sampleTime = "--sample-time=";
        if (arg == "--help" || arg == "-h") options.help = true;
        else if (arg == "--closed-loop") options.closedLoop = true;
        else if (arg == "--trace") options.trace = true;
        else if (arg.rfind(sampleTime, 0) == 0) {
            if (!parseSampleTime(arg.substr(sampleTime.size()), &options.sampleTime))
                throw UsageError("unknown sample time in '" + arg + "': inherited, continuous or discrete");
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    if (options.help) return options;
    if (positional.empty()) throw UsageError("no deliverable given");
    if (positional.size() > 2) throw UsageError("one argument too many: '" + positional[2] + "'");
    options.deliverable = positional[0];
    requireKnownDeliverable(options.deliverable);
    if (positional.size() == 2) options.tracePath = positional[1];
    return options;
}

std::string defaultTracePath() {
    const char* source = std::getenv("SFBLOCK_SOURCE_DIR");
    const std::string root = source ? source : SFBLOCK_SOURCE_ROOT;
    return root + "/" + SFBLOCK_DEFAULT_TRACE;
}

// Loads the deliverable; a file that is no plug-in by its name (a trace
// given in its place, say) is a usage error rather than the loader's
// complaint about its first bytes.
std::unique_ptr<emuhost::Plugin> loadDeliverable(const std::string& nameOrPath) {
    const std::string path = emuhost::deliverablePath(nameOrPath);
    try {
        return emuhost::Plugin::load(path);
    } catch (const std::runtime_error& e) {
        if (!endsWith(path, SFBLOCK_PLUGIN_SUFFIX))
            throw UsageError("'" + nameOrPath + "' is not a deliverable: a deliverable name or " SFBLOCK_PLUGIN_SUFFIX
                             " file is expected there, before the trace");
        throw std::runtime_error("cannot load the deliverable: " + std::string(e.what()));
    }
}

// Prints the debugger's events recorded since the last read, one a line.
// They come as one text, a line each, and go out in one write: standard
// error is unbuffered, so each piece written on its own would be a write
// of its own to the system. The command's arguments and the texts' storage
// are made once and serve every step.
void printDebuggerEvents(emuhost::Plugin& plugin, int step) {
    static const struct ReadEventText {
        emuhost::Args args;
        ReadEventText() { args.text("sf_debug_api").text("read_event_text"); }
    } command;
    static std::string text, out;
    emuhost::CommandResult result = emuhost::callCommand(plugin, 1, command.args.list());
    const mxArray* events = result.answer();
    if (!result.ok || events == nullptr || !mxIsChar(events)) return;
    const mxChar* chars = mxGetChars(events);
    text.resize(mxGetNumberOfElements(events));
    char* to = &text[0];
    for (std::size_t k = 0; k < text.size(); ++k) to[k] = static_cast<char>(chars[k]);
    const std::string prefix = "step " + std::to_string(step) + ": ";
    out.clear();
    for (std::size_t begin = 0, end = 0; begin < text.size(); begin = end) {
        end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end + 1;
        out.append(prefix).append(text, begin, end - begin);
    }
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// A method's outcome: true when it succeeded, else false after printing why.
bool succeeded(int code, const emuhost::MethodResult& result) {
    if (result.ok()) return true;
    const std::string& text = result.matlabError ? result.errorText : result.errorStatus;
    std::cerr << "sfblock_run: " << emuhost::methodName(code) << " failed: " << text << "\n";
    return false;
}

class Simulation {
public:
    Simulation(emuhost::Plugin& plugin, const Options& options, double startTime)
        : plugin_(plugin), block_(blockOptions(options, startTime)), outputs_(plugin, block_, 104.0) {}

    bool run(int code) { return succeeded(code, emuhost::callMethod(plugin_, block_, code)); }
    bool step() { return succeeded(104, outputs_.call()); }

    emuhost::Block& block() { return block_; }

private:
    static emuhost::BlockOptions blockOptions(const Options& options, double startTime) {
        emuhost::BlockOptions blockOptions;
        blockOptions.machineName = machineNameOf(options.deliverable);
        blockOptions.sampleTime = options.sampleTime;
        blockOptions.startTime = startTime;
        return blockOptions;
    }

    emuhost::Plugin& plugin_;
    emuhost::Block block_;
    emuhost::MethodCall outputs_;  // the output call of every step
};

// Terminates the run (method 107) exactly once, on every way out once set-up
// has begun: the normal end calls now(); a refusal, a failed write or any
// other exception leaves through the destructor.
class Termination {
public:
    explicit Termination(Simulation& sim) : sim_(sim) {}
    ~Termination() {
        if (done_) return;
        try {
            sim_.run(107);
        } catch (const std::exception& e) {
            std::cerr << "sfblock_run: mdlTerminate failed: " << e.what() << "\n";
        }
    }
    Termination(const Termination&) = delete;
    Termination& operator=(const Termination&) = delete;

    bool now() {
        done_ = true;
        return sim_.run(107);
    }

private:
    Simulation& sim_;
    bool done_ = false;
};

void printHeader() {
    writeOutput("t");
    for (const char* name : runner::kInputNames) {
        writeOutput(",");
        writeOutput(name);
    }
    writeOutput(",ControlZone\n");
}

void printRow(double t, const std::array<double, runner::kInputCount>& inputs, double zone) {
    char text[(runner::kInputCount + 2) * (runner::kNumberTextSize + 1)];
    char* out = runner::writeNumber(text, t);
    for (double value : inputs) {
        *out++ = ',';
        out = runner::writeNumber(out, value);
    }
    *out++ = ',';
    out = runner::writeNumber(out, zone);
    *out++ = '\n';
    writeOutput(text, static_cast<std::size_t>(out - text));
}

// The second pass: each row is read, stepped and written in turn, so the
// run holds one row whatever the trace's length.
int simulate(const Options& options, runner::TraceInput& trace, double startTime) {
    emuhost::installDefaultHostFunctions();
    std::unique_ptr<emuhost::Plugin> plugin = loadDeliverable(options.deliverable);
    Simulation sim(*plugin, options, startTime);
    Termination termination(sim);
    emuhost::Block& block = sim.block();
    block.setTime(startTime);

    if (options.trace) {
        emuhost::Args args;
        args.text("sf_debug_api").text("set_recording").number(1.0);
        emuhost::callCommand(*plugin, 0, args.list());
    }
    bool ok = sim.run(111) && sim.run(117) && sim.run(102);
    if (options.trace) printDebuggerEvents(*plugin, 0);

    printHeader();
    runner::TraceRow row{};
    double lastZone = 0.0;
    for (int step = 1; ok && trace.next(row); ++step) {
        if (options.closedLoop) row.inputs[runner::kLastControlZoneInput] = lastZone;
        block.setTime(row.t);
        for (int port = 0; port < runner::kInputCount; ++port) block.setInput(port, row.inputs[port]);
        ok = sim.step();
        if (options.trace) printDebuggerEvents(*plugin, step);
        if (!ok) break;
        lastZone = block.output(1);
        printRow(row.t, row.inputs, lastZone);
    }
    ok = termination.now() && ok;
    return ok ? 0 : 1;
}

int run(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (options.help) {
        writeOutput(kSynopsis);
        writeOutput(kHelp);
        finishOutput();
        return 0;
    }
    requireOutput();
    runner::TraceInput trace(options.tracePath.value_or(defaultTracePath()), options.closedLoop);
    const double startTime = trace.check();
    const int status = simulate(options, trace, startTime);
    finishOutput();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "sfblock_run: " << e.what() << "\n" << kSynopsis;
        return 2;
    } catch (const runner::TraceError& e) {
        std::cerr << "sfblock_run: refused input: " << e.what() << "\n";
        return 2;
    } catch (const OutputError& e) {
        std::cerr << "sfblock_run: cannot write the output: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "sfblock_run: " << e.what() << "\n";
        return 1;
    }
}
