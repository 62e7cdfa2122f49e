// A block of one deliverable driven through its mexFunction by the
// emulated host, with the debugger's event log read back through
// "sf_debug_api".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"

namespace charttest {

constexpr int kSetWorkWidths = 111;
constexpr int kStart = 117;
constexpr int kInitialize = 102;
constexpr int kOutputs = 104;
constexpr int kTerminate = 107;
constexpr int kProcessParameters = 118;

struct Inputs {
    double P_g, P_r, Omega_g, LastControlZone, Omega_nom, Omega_delta;
};

inline std::string text_of(const mxArray* a) {
    if (!a || !mxIsChar(a)) return std::string();
    char* s = mxArrayToString(a);
    std::string t = s ? s : "";
    mxFree(s);
    return t;
}

// The address as the debugger's log prints it.
inline std::string pointer_text(const void* p) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)));
    return buf;
}

// Records the debugger's events from the start unless told otherwise: most
// of these tests read the sequence. `asLoaded` sends no "set_recording" at
// all, leaving the switch as the plug-in's load left it.
enum class Recording { on, off, asLoaded };

class Session {
public:
    explicit Session(const std::string& machine = "Zolvaring_fault8", emuhost::BlockOptions options = {},
                     Recording recording = Recording::on)
        : plugin_(emuhost::Plugin::load(machine)) {
        emuhost::installDefaultHostFunctions();
        emuhost::clearDialogs();
        options.machineName = machine;
        block_ = std::make_unique<emuhost::Block>(options);
        if (recording != Recording::asLoaded) setRecording(recording == Recording::on);
    }
    ~Session() {
        // A run left open is ended, so the debugger's records are freed
        // before the plug-in unloads.
        if (running_) emuhost::callMethod(*plugin_, *block_, kTerminate);
        emuhost::installDefaultHostFunctions();
    }

    emuhost::Plugin& plugin() { return *plugin_; }
    emuhost::Block& block() { return *block_; }

    emuhost::MethodResult method(int code) {
        emuhost::MethodResult r = emuhost::callMethod(*plugin_, *block_, code);
        if (code == kStart) running_ = true;
        if (code == kTerminate) running_ = false;
        return r;
    }

    void start() {
        ASSERT_TRUE(method(kSetWorkWidths).ok());
        auto r = method(kStart);
        ASSERT_TRUE(r.ok()) << r.errorStatus << r.errorText;
        ASSERT_TRUE(method(kInitialize).ok());
    }

    void setInputs(const Inputs& in) {
        block_->setInput(0, in.P_g);
        block_->setInput(1, in.P_r);
        block_->setInput(2, in.Omega_g);
        block_->setInput(3, in.LastControlZone);
        block_->setInput(4, in.Omega_nom);
        block_->setInput(5, in.Omega_delta);
    }

    double step(const Inputs& in) {
        setInputs(in);
        auto r = method(kOutputs);
        EXPECT_TRUE(r.ok()) << r.errorStatus << r.errorText;
        return block_->output(1);
    }

    // One "sf_debug_api" command; the answer (or null) is owned by the result.
    emuhost::CommandResult api(const std::string& command, const std::vector<double>& numbers = {},
                               const std::string& textArgument = std::string()) {
        emuhost::Args args;
        args.text("sf_debug_api").text(command);
        if (!textArgument.empty()) args.text(textArgument);
        for (double d : numbers) args.number(d);
        return emuhost::callCommand(*plugin_, 1, args.list());
    }

    void setRecording(bool on) {
        emuhost::CommandResult r = api("set_recording", {on ? 1.0 : 0.0});
        ASSERT_TRUE(r.ok) << r.error;
    }

    // Reads and clears the debugger's event log.
    std::vector<std::string> events() {
        emuhost::CommandResult r = api("read_events");
        std::vector<std::string> lines;
        EXPECT_TRUE(r.ok) << r.error;
        const mxArray* cell = r.answer();
        if (!cell || !mxIsCell(cell)) return lines;
        for (std::size_t k = 0; k < mxGetNumberOfElements(cell); ++k) lines.push_back(text_of(mxGetCell(cell, k)));
        return lines;
    }

private:
    std::unique_ptr<emuhost::Plugin> plugin_;
    std::unique_ptr<emuhost::Block> block_;
    bool running_ = false;
};

// Port numbers named by the dialogs shown so far ("... input port '%d' ..."
// is one-based).
inline std::vector<int> dialog_ports() {
    std::vector<int> ports;
    for (const emuhost::Dialog& d : emuhost::dialogs()) {
        const std::string key = "input port '";
        const std::size_t at = d.message.find(key);
        if (at == std::string::npos) continue;
        ports.push_back(std::stoi(d.message.substr(at + key.size())) - 1);
    }
    return ports;
}

}  // namespace charttest
