// sfblock_run: runs one block of a deliverable through the emulated host on
// a trace of inputs: set work widths, start, initialize conditions, one
// output call per row, terminate. Prints every step as CSV.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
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

runner::Trace loadTrace(const Options& options) {
    const std::string path = options.tracePath.value_or(defaultTracePath());
    std::ifstream in(path);
    if (!in) throw runner::TraceError("cannot open '" + path + "'");
    try {
        return runner::readTrace(in, options.closedLoop);
    } catch (const runner::TraceError& e) {
        throw runner::TraceError(path + ": " + e.what());
    }
}

// Prints the debugger's events recorded since the last read, one a line.
void printDebuggerEvents(emuhost::Plugin& plugin, int step) {
    emuhost::Args args;
    args.text("sf_debug_api").text("read_events");
    emuhost::CommandResult result = emuhost::callCommand(plugin, 1, args.list());
    mxArray* events = result.answer();
    if (!result.ok || events == nullptr || !mxIsCell(events)) return;
    for (mwIndex i = 0; i < mxGetNumberOfElements(events); ++i) {
        char* line = mxArrayToString(mxGetCell(events, i));
        if (line) std::cerr << "step " << step << ": " << line << "\n";
        mxFree(line);
    }
}

class Simulation {
public:
    Simulation(emuhost::Plugin& plugin, const Options& options, double startTime)
        : plugin_(plugin), options_(options), block_(blockOptions(options, startTime)) {}

    // Runs one method; false (after printing why) when it failed.
    bool run(int code) {
        const emuhost::MethodResult result = emuhost::callMethod(plugin_, block_, code);
        if (result.ok()) return true;
        const std::string& text = result.matlabError ? result.errorText : result.errorStatus;
        std::cerr << "sfblock_run: " << emuhost::methodName(code) << " failed: " << text << "\n";
        return false;
    }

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
    const Options& options_;
    emuhost::Block block_;
};

void printHeader() {
    std::cout << "t";
    for (const char* name : runner::kInputNames) std::cout << "," << name;
    std::cout << ",ControlZone\n";
}

void printRow(double t, const std::array<double, runner::kInputCount>& inputs, double zone) {
    std::cout << runner::formatNumber(t);
    for (double value : inputs) std::cout << "," << runner::formatNumber(value);
    std::cout << "," << runner::formatNumber(zone) << "\n";
}

int simulate(const Options& options, runner::Trace& trace) {
    emuhost::installDefaultHostFunctions();
    std::unique_ptr<emuhost::Plugin> plugin = emuhost::Plugin::load(emuhost::deliverablePath(options.deliverable));
    const double startTime = trace.rows.empty() ? 0.0 : trace.rows.front().t;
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
    double lastZone = 0.0;
    for (std::size_t k = 0; ok && k < trace.rows.size(); ++k) {
        runner::TraceRow& row = trace.rows[k];
        if (options.closedLoop) row.inputs[runner::kLastControlZoneInput] = lastZone;
        block.setTime(row.t);
        for (int port = 0; port < runner::kInputCount; ++port) block.setInput(port, row.inputs[port]);
        ok = sim.run(104);
        if (options.trace) printDebuggerEvents(*plugin, static_cast<int>(k) + 1);
        if (!ok) break;
        lastZone = block.output(1);
        printRow(row.t, row.inputs, lastZone);
    }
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
        runner::Trace trace = loadTrace(*options);
        return simulate(*options, trace);
    } catch (const runner::TraceError& e) {
        std::cerr << "sfblock_run: refused input: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "sfblock_run: " << e.what() << "\n";
        return 1;
    }
}
