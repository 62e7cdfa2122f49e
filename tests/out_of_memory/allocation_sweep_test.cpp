// Memory running out anywhere in a deliverable's life. One whole run - a
// simulation with the debugger recording, a breakpoint whose pause reads
// data and symbols through nested calls, coverage on; a code-generation
// run; every command-line command - is repeated with its n-th allocation
// failing, for every n until a run makes no more. Every call then succeeds
// or ends with an error, the call whose allocation failed reports it, and no
// run leaves an array, a memory block (or, under the sanitizer, C heap)
// behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

namespace {

constexpr const char* kMachine = "Zolvaring_fault8";

// Allocations still to go before the armed failure: 0 once it happened, or
// when none is armed. Looking leaves the arming as it was.
unsigned allocationsToGo() {
    const unsigned left = mxFailNthAllocation(0);
    mxFailNthAllocation(left);
    return left;
}

// A text argument read without allocating (a read that may fail would
// fail the MATLAB function instead of what the test watches).
std::string text_of(const mxArray* a) {
    char buffer[64];
    mxGetString(a, buffer, sizeof buffer);
    return buffer;
}

mxArray* row(std::initializer_list<double> values) {
    mxArray* a = mxCreateDoubleMatrix(1, values.size(), mxREAL);
    double* p = mxGetPr(a);
    for (double v : values) *p++ = v;
    return a;
}

struct Outcome {
    bool ok = true;
    std::string error;  // the MATLAB error, or the error status
};

// What one call of the run did.
struct CallRecord {
    std::string name;
    Outcome outcome;
    std::vector<Outcome> nested;       // calls made back into the plug-in while it waited
    bool failedInMatlabFunction = false;  // the failing allocation was one of a MATLAB function's
};

bool reportsOutOfMemory(const Outcome& o) {
    return !o.ok && o.error.find(mexplat::kOutOfMemoryMessage) != std::string::npos;
}

class AllocationSweep : public ::testing::Test {
protected:
    AllocationSweep() : plugin_(emuhost::Plugin::load(kMachine)) {
        emuhost::installDefaultHostFunctions();
        mexhost::registerFunction("sfprivate", [this](int nlhs, mxArray* plhs[], int, mxArray*[]) {
            answering([&] {
                if (nlhs > 0) plhs[0] = mxCreateString(kMachine);
                if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(2.0);
            });
        });
        mexhost::registerFunction("sf", [this](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            sf(nlhs, plhs, nrhs, prhs);
        });
        emuhost::BlockOptions simulation;
        simulation.machineName = kMachine;
        simulation_ = std::make_unique<emuhost::Block>(simulation);
        emuhost::BlockOptions codegen = simulation;
        codegen.simMode = 2;
        codegen.codegenKind = 1;
        codegen_ = std::make_unique<emuhost::Block>(codegen);
        queried_ = std::make_unique<emuhost::Block>(simulation);
        describeRun();
    }

    ~AllocationSweep() override {
        mxFailNthAllocation(0);
        endRuns();
        emuhost::installDefaultHostFunctions();
    }

    // --- the run, every argument made before any allocation may fail ---

    void method(emuhost::Block& block, int code, bool expectOk = true) {
        auto call = std::make_shared<emuhost::MethodCall>(*plugin_, block, code);
        const std::string name = emuhost::methodName(code) + (&block == codegen_.get() ? " (code generation)" : "");
        calls_.push_back({name, expectOk, [call] {
                              const emuhost::MethodResult r = call->call();
                              return Outcome{r.ok(), r.matlabError ? r.errorText : r.errorStatus};
                          }});
    }

    // A command-line call; `build` adds its arguments.
    void command(const std::string& name, const std::function<void(emuhost::Args&)>& build, bool expectOk = true,
                 int nlhs = 1) {
        auto args = std::make_shared<emuhost::Args>();
        build(*args);
        calls_.push_back({name, expectOk, [this, args, nlhs] {
                              const emuhost::CommandResult r = emuhost::callCommand(*plugin_, nlhs, args->list());
                              return Outcome{r.ok, r.error};
                          }});
    }

    void api(const std::string& request, std::initializer_list<double> numbers = {}, const char* text = nullptr,
             bool expectOk = true) {
        command("sf_debug_api " + request, [&](emuhost::Args& a) {
            a.text("sf_debug_api").text(request);
            if (text) a.text(text);
            for (double d : numbers) a.number(d);
        }, expectOk);
    }

    void describeRun() {
        emuhost::Block& sim = *simulation_;
        api("set_recording", {1});
        method(sim, 111);
        method(sim, 117);
        method(sim, 102);
        api("set_coverage", {1});
        api("set_breakpoint", {3}, "line");
        method(sim, 104);  // pauses: the nested reads of sf's "pause" below
        api("clear_breakpoints");
        method(sim, 104);
        api("get_data", {0});
        api("get_symbol", {}, "P_g");
        api("get_coverage");
        api("scope_depth");
        api("read_events");
        api("no_such_command", {}, nullptr, false);
        method(sim, 139);
        method(sim, 140);
        api("set_recording", {0});
        method(sim, 107);

        method(*codegen_, 111);
        method(*codegen_, 117);
        method(*codegen_, 119);
        method(*codegen_, 107);

        command("sf_get_check_sum", [](emuhost::Args& a) { a.text("sf_get_check_sum"); });
        for (const char* key : {"machine", "exportedFcn", "makefile", "target"})
            command(std::string("sf_get_check_sum ") + key, [&](emuhost::Args& a) { a.text("sf_get_check_sum").text(key); });
        for (double chart : {2.0, 3.0})
            command("sf_get_check_sum chart " + std::to_string(chart),
                    [&](emuhost::Args& a) { a.text("sf_get_check_sum").text("chart").number(chart); });
        command("sf_get_check_sum with an unknown key", [](emuhost::Args& a) { a.text("sf_get_check_sum").text("nokey"); },
                false);
        command("sf_mex_unlock", [](emuhost::Args& a) { a.text("sf_mex_unlock"); }, true, 0);
        for (double chart : {2.0, 1.0})
            command("get_autoinheritance_info " + std::to_string(chart),
                    [&](emuhost::Args& a) { a.text("get_autoinheritance_info").number(chart); });
        for (double chart : {2.0, 5.0})
            command("get_eml_resolved_functions_info " + std::to_string(chart), [&](emuhost::Args& a) {
                a.text("get_eml_resolved_functions_info").text(kMachine).number(chart);
            });
        command("sizes query, fresh record", [](emuhost::Args& a) {
            a.array(mxCreateDoubleMatrix(0, 0, mxREAL)).array(mxCreateDoubleMatrix(0, 0, mxREAL));
            a.array(mxCreateDoubleMatrix(0, 0, mxREAL)).number(0).number(1).number(2);
        });
        const double address = static_cast<double>(reinterpret_cast<std::uintptr_t>(queried_->record()));
        command("sizes query, handed-over record", [&](emuhost::Args& a) {
            mxArray* handed = mxCreateDoubleMatrix(2, 1, mxREAL);
            mxGetPr(handed)[0] = address;
            mxGetPr(handed)[1] = kBlockRecordLayoutTag;
            a.array(mxCreateDoubleMatrix(0, 0, mxREAL)).array(handed).array(mxCreateDoubleMatrix(0, 0, mxREAL)).number(0);
        });
        command("sf_debug_api without a command name",
                [](emuhost::Args& a) { a.text("sf_debug_api").number(1); });
    }

    // --- MATLAB's side ---

    // A MATLAB function's own work: when its allocation is the failing one,
    // the function fails with MATLAB's error, and the test notes where.
    void answering(const std::function<void()>& body) {
        try {
            body();
        } catch (const mexplat::MatlabError&) {
            if (current_) current_->failedInMatlabFunction = true;
            throw;
        }
    }

    // MATLAB's sf: the chart tool's code-generation answers, the debugger's
    // options with coverage on, the coverage tool's status 0, and a pause
    // that reads the chart while the step waits. What the plug-in ignores a
    // failure of (stopping the debugger, the error context) gets no answer,
    // so that it allocates nothing.
    void sf(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        std::vector<std::string> a;
        for (int k = 0; k < nrhs; ++k) a.push_back(text_of(prhs[k]));
        if (nrhs == 6 && a[0] == "Private" && a[1] == "rtw_optimization_info") {
            answering([&] { plhs[0] = rtwAnswer(a[5]); });
        } else if (nrhs >= 4 && a[0] == "Private" && a[1] == "sfdebug" && a[2] == "mex") {
            if (a[3] == "get_options") answering([&] { plhs[0] = coverageOn(); });
            if (a[3] == "coverage" && nlhs > 0) answering([&] { plhs[0] = mxCreateDoubleScalar(0.0); });
            if (a[3] == "pause") readWhilePaused();
        }
    }

    static mxArray* rtwAnswer(const std::string& property) {
        if (property == "expressionable_inputs") return row({1, 0, 1, 0, 0, 1});
        if (property == "sfSymbols") {
            const char* fields[] = {"functions", "defines"};
            mxArray* s = mxCreateStructMatrix(1, 1, 2, fields);
            mxArray* functions = mxCreateCellMatrix(1, 1);
            mxSetCell(functions, 0, mxCreateString("c2_step"));
            mxSetField(s, 0, "functions", functions);
            mxSetField(s, 0, "defines", mxCreateCellMatrix(0, 0));
            return s;
        }
        if (property == "dworkInfo") return nullptr;  // no work vectors
        return row({1});
    }

    static mxArray* coverageOn() {
        const char* fields[] = {"coverage"};
        mxArray* options = mxCreateStructMatrix(1, 1, 1, fields);
        mxSetField(options, 0, "coverage", mxCreateDoubleScalar(1.0));
        return options;
    }

    // MATLAB's debugger reads the paused step: a datum through the chart's
    // marshal function, one through its port, symbols and the log.
    void readWhilePaused() {
        struct Read {
            const char* request;
            double number;
            const char* text;
        };
        for (const Read& read : {Read{"get_data", 0, nullptr}, Read{"get_data", 1, nullptr},
                                 Read{"get_symbol", 0, "P_g"}, Read{"get_symbol", 0, "no_such_symbol"},
                                 Read{"scope_depth", 0, nullptr}, Read{"read_events", 0, nullptr}}) {
            emuhost::CommandResult r;
            answering([&] {
                emuhost::Args args;
                args.text("sf_debug_api").text(read.request);
                if (read.text)
                    args.text(read.text);
                else if (std::string(read.request) == "get_data")
                    args.number(read.number);
                r = emuhost::callCommand(*plugin_, 1, args.list());
            });
            current_->nested.push_back({r.ok, r.error});
        }
    }

    // --- running it ---

    struct RunRecord {
        std::vector<CallRecord> calls;
        std::size_t failing;  // the call during which the armed failure happened; calls.size() when none did
    };

    RunRecord run() {
        RunRecord record{{}, calls_.size()};
        record.calls.reserve(calls_.size());
        for (const Call& call : calls_) {
            const bool armed = allocationsToGo() != 0;
            record.calls.push_back({call.name, {}, {}, false});
            current_ = &record.calls.back();
            current_->outcome = call.run();
            current_ = nullptr;
            if (armed && allocationsToGo() == 0) record.failing = record.calls.size() - 1;
        }
        return record;
    }

    // A failure may have stopped a run before its terminate: end both
    // blocks' runs, so the next run starts afresh and nothing stays up.
    void endRuns() {
        emuhost::callMethod(*plugin_, *simulation_, 107);
        emuhost::callMethod(*plugin_, *codegen_, 107);
    }

    // A run without failure: every call answers as it should, and the pause
    // read the chart.
    void expectCleanRun(const RunRecord& run) {
        ASSERT_EQ(run.failing, run.calls.size());
        std::size_t nested = 0;
        for (std::size_t k = 0; k < run.calls.size(); ++k) {
            const CallRecord& r = run.calls[k];
            EXPECT_EQ(r.outcome.ok, calls_[k].expectOk) << r.name << ": " << r.outcome.error;
            for (const Outcome& o : r.nested) {
                EXPECT_TRUE(o.ok) << r.name << ", nested: " << o.error;
                ++nested;
            }
        }
        EXPECT_EQ(nested, 6u) << "the breakpoint paused once, with its six reads";
    }

    // The call whose allocation failed reports it: as MATLAB's out-of-memory
    // error when the allocation was the plug-in's (or, in a pause, a nested
    // call's); as that function's failure when it was a MATLAB function's.
    static void expectReported(const CallRecord& r) {
        bool nestedFailed = false, nestedReported = false;
        for (const Outcome& o : r.nested) {
            nestedFailed = nestedFailed || !o.ok;
            nestedReported = nestedReported || reportsOutOfMemory(o);
        }
        if (r.failedInMatlabFunction)
            EXPECT_TRUE(!r.outcome.ok || nestedFailed) << r.name << " succeeded";
        else
            EXPECT_TRUE(reportsOutOfMemory(r.outcome) || nestedReported)
                << r.name << ": " << (r.outcome.ok ? "succeeded" : r.outcome.error);
    }

    struct Call {
        std::string name;
        bool expectOk;
        std::function<Outcome()> run;
    };

    std::unique_ptr<emuhost::Plugin> plugin_;
    std::unique_ptr<emuhost::Block> simulation_, codegen_, queried_;
    std::vector<Call> calls_;
    CallRecord* current_ = nullptr;
};

TEST_F(AllocationSweep, EveryAllocationOfAWholeRunMayFail) {
    // A first run makes what a process makes once; the counts start after it.
    expectCleanRun(run());
    endRuns();
    const std::size_t arrays = mxLiveArrayCount();
    const std::size_t memory = mxLiveMemoryCount();

    unsigned n = 1;
    for (;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        mxFailNthAllocation(n);
        const RunRecord record = run();
        const bool failed = mxFailNthAllocation(0) == 0;
        endRuns();
        const std::string where =
            record.failing < record.calls.size() ? " by " + record.calls[record.failing].name : std::string();
        EXPECT_EQ(mxLiveArrayCount(), arrays) << "arrays left behind" << where;
        EXPECT_EQ(mxLiveMemoryCount(), memory) << "memory blocks left behind" << where;
        if (!failed) {
            expectCleanRun(record);
            break;
        }
        ASSERT_LT(record.failing, record.calls.size());
        expectReported(record.calls[record.failing]);
        if (HasFailure()) break;  // the first allocation that goes wrong tells enough
    }
    EXPECT_GT(n, calls_.size()) << "the sweep failed fewer allocations than the run has calls";
    RecordProperty("allocations", static_cast<int>(n - 1));
}

}  // namespace
