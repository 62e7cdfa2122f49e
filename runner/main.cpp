// sfblock_run: runs one block of a deliverable through the emulated host on
// a trace of inputs: set work widths, start, initialize conditions, one
// output call per row, terminate. Prints every step as CSV as it goes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"
#include "runner/trace_csv.h"

#ifndef SFBLOCK_DEFAULT_TRACE
#define SFBLOCK_DEFAULT_TRACE "runner/traces/hysteresis_sweep.csv"
#endif

namespace {

struct Options {
    std::string deliverable;
    std::optional<std::string> tracePath;
    bool closedLoop = false;
    bool trace = false;
    emuhost::SampleTime sampleTime = emuhost::SampleTime::inherited;
};

constexpr const char* kUsage =
    "usage: sfblock_run [--closed-loop] [--sample-time=inherited|continuous|discrete] [--trace]\n"
    "                   <deliverable name or path> [inputs.csv]\n";

bool parseSampleTime(const std::string& text, emuhost::SampleTime* kind) {
    if (text == "inherited") *kind = emuhost::SampleTime::inherited;
    else if (text == "continuous") *kind = emuhost::SampleTime::continuous;
    else if (text == "discrete") *kind = emuhost::SampleTime::discrete;
    else return false;
    return true;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--closed-loop") options.closedLoop = true;
        else if (arg == "--trace") options.trace = true;
        else if (arg.rfind("--sample-time=", 0) == 0) {
            if (!parseSampleTime(arg.substr(std::strlen("--sample-time=")), &options.sampleTime)) return std::nullopt;
        } else if (arg.rfind("--", 0) == 0) return std::nullopt;
        else positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 2) return std::nullopt;
    options.deliverable = positional[0];
    if (positional.size() == 2) options.tracePath = positional[1];
    return options;
}

// The machine a deliverable serves: its file name without "_sfun" and the
// extension.
std::string machineNameOf(const std::string& nameOrPath) {
    std::string name = nameOrPath.substr(nameOrPath.find_last_of("/\\") + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    const std::string suffix = "_sfun";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name = name.substr(0, name.size() - suffix.size());
    return name;
}

std::string defaultTracePath() {
    const char* source = std::getenv("SFBLOCK_SOURCE_DIR");
    const std::string root = source ? source : SFBLOCK_SOURCE_ROOT;
    return root + "/" + SFBLOCK_DEFAULT_TRACE;
}

std::string tracePath(const Options& options) { return options.tracePath.value_or(defaultTracePath()); }

// Reads the trace from the start; a refusal names the file.
class TraceFile {
    // Runs `read`, naming the file in its refusal.
    template <typename Read>
    auto named(Read read) {
        try {
            return read();
        } catch (const runner::TraceError& e) {
            throw runner::TraceError(path_ + ": " + e.what());
        }
    }

public:
    TraceFile(const std::string& path, bool lastControlZoneOptional) : path_(path), in_(path) {
        if (!in_) throw runner::TraceError("cannot open '" + path + "'");
        named([&] { reader_.emplace(in_, lastControlZoneOptional); });
    }
    bool next(runner::TraceRow& row) {
        return named([&] { return reader_->next(row); });
    }
    bool check() {
        return named([&] { return reader_->check(); });
    }

private:
    std::string path_;
    std::ifstream in_;
    std::optional<runner::TraceReader> reader_;
};

// The first pass over the trace: every line is checked before the block is
// loaded or a row is written. The run starts at the first row's time.
double checkTraceAndStartTime(const Options& options) {
    TraceFile trace(tracePath(options), options.closedLoop);
    runner::TraceRow first{};
    if (!trace.next(first)) return 0.0;
    while (trace.check()) {
    }
    return first.t;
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

void printHeader() {
    std::fputs("t", stdout);
    for (const char* name : runner::kInputNames) std::fprintf(stdout, ",%s", name);
    std::fputs(",ControlZone\n", stdout);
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
    std::fwrite(text, 1, static_cast<std::size_t>(out - text), stdout);
}

// The second pass: each row is read, stepped and written in turn, so the
// run holds one row whatever the trace's length.
int simulate(const Options& options, double startTime) {
    emuhost::installDefaultHostFunctions();
    std::unique_ptr<emuhost::Plugin> plugin = emuhost::Plugin::load(emuhost::deliverablePath(options.deliverable));
    Simulation sim(*plugin, options, startTime);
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
    TraceFile trace(tracePath(options), options.closedLoop);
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
    std::fflush(stdout);
    ok = sim.run(107) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const double startTime = checkTraceAndStartTime(*options);
        return simulate(*options, startTime);
    } catch (const runner::TraceError& e) {
        std::cerr << "sfblock_run: refused input: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "sfblock_run: " << e.what() << "\n";
        return 1;
    }
}
