// Several block records of one deliverable over one load. The chart keeps
// one static instance, which serves the block it was last started on: a
// block it left is refused by name, never worked on through another
// block's ports, and a run may start afresh on any record after a
// terminate.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "chart_session.h"
#include "platform/mex_host.h"

namespace {

using charttest::Inputs;
using ::testing::HasSubstr;

constexpr const char* kMachine = "Zolvaring_fault8";
constexpr Inputs kZoneOne{3.0, 2.0, 0.0, 0.0, 1.0, 0.2};
constexpr Inputs kZoneZero{1.0, 2.0, 0.5, 0.0, 1.0, 0.2};
constexpr double kUnwritten = 0.5;

class BlockRecords : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        emuhost::clearDialogs();
    }
    void TearDown() override {
        // A run the test left up goes down, so the debugger's records are
        // freed before the plug-in unloads.
        emuhost::installDefaultHostFunctions();
        if (!blocks_.empty()) emuhost::callMethod(*plugin_, *blocks_.back(), charttest::kTerminate);
    }

    emuhost::Block& block(const std::string& path) {
        emuhost::BlockOptions options;
        options.machineName = kMachine;
        options.path = path;
        blocks_.push_back(std::make_unique<emuhost::Block>(options));
        blocks_.back()->setOutput(1, kUnwritten);
        return *blocks_.back();
    }
    // The host frees the record.
    void free_block(emuhost::Block& b) {
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->get() == &b) {
                blocks_.erase(it);
                return;
            }
    }
    emuhost::MethodResult call(emuhost::Block& b, int code) { return emuhost::callMethod(*plugin_, b, code); }
    void start(emuhost::Block& b) {
        for (int code : {charttest::kSetWorkWidths, charttest::kStart, charttest::kInitialize}) {
            const emuhost::MethodResult r = call(b, code);
            ASSERT_TRUE(r.ok()) << code << ": " << r.errorStatus << r.errorText;
        }
    }
    static void set_inputs(emuhost::Block& b, const Inputs& in) {
        const double values[6] = {in.P_g, in.P_r, in.Omega_g, in.LastControlZone, in.Omega_nom, in.Omega_delta};
        for (int port = 0; port < 6; ++port) b.setInput(port, values[port]);
    }
    // Steps `b` on its own inputs and answers its own output.
    double step(emuhost::Block& b, const Inputs& in) {
        set_inputs(b, in);
        const emuhost::MethodResult r = call(b, charttest::kOutputs);
        EXPECT_TRUE(r.ok()) << r.errorStatus << r.errorText;
        return b.output(1);
    }

    // One "sf_debug_api" command; the answer (or null) is owned by the result.
    emuhost::CommandResult api(const std::string& command, const std::vector<double>& numbers = {}) {
        emuhost::Args args;
        args.text("sf_debug_api").text(command);
        for (double d : numbers) args.number(d);
        return emuhost::callCommand(*plugin_, 1, args.list());
    }

    std::unique_ptr<emuhost::Plugin> plugin_ = emuhost::Plugin::load(kMachine);
    std::vector<std::unique_ptr<emuhost::Block>> blocks_;
};

TEST_F(BlockRecords, TheBlockTheChartLeftIsRefusedByNameAndNoPortIsTouched) {
    emuhost::Block& first = block("model/First");
    emuhost::Block& second = block("model/Second");
    start(first);
    start(second);  // the chart now serves the second block
    set_inputs(first, kZoneOne);
    set_inputs(second, kZoneZero);

    const emuhost::MethodResult refused = call(first, charttest::kOutputs);
    EXPECT_TRUE(refused.hasErrorStatus);
    EXPECT_THAT(refused.errorStatus, HasSubstr("'model/First'"));
    EXPECT_EQ(first.output(1), kUnwritten);
    EXPECT_EQ(second.output(1), kUnwritten);
    EXPECT_TRUE(emuhost::dialogs().empty());

    // The served block steps on its own ports; terminating the other one
    // succeeds and leaves it running.
    EXPECT_EQ(step(second, kZoneZero), 0.0);
    EXPECT_TRUE(call(first, charttest::kTerminate).ok());
    EXPECT_EQ(first.record()->chartMethods, nullptr);
    EXPECT_EQ(step(second, kZoneOne), 1.0);
    EXPECT_EQ(first.output(1), kUnwritten);
    EXPECT_TRUE(call(second, charttest::kTerminate).ok());
}

TEST_F(BlockRecords, AfterTheServedBlockIsFreedTheOtherIsRefusedAndRunsAgainAfterItsTerminate) {
    emuhost::Block& first = block("model/First");
    emuhost::Block& second = block("model/Second");
    start(first);
    start(second);
    ASSERT_TRUE(call(second, charttest::kTerminate).ok());
    free_block(second);

    set_inputs(first, kZoneOne);
    for (int code : {charttest::kOutputs, charttest::kInitialize, 139, 140}) {
        const emuhost::MethodResult r = call(first, code);
        EXPECT_TRUE(r.hasErrorStatus) << code;
        EXPECT_THAT(r.errorStatus, HasSubstr("'model/First'")) << code;
    }
    // Methods whose callbacks this chart leaves empty touch no block: they
    // answer on a block the chart has left as on any other.
    for (int code : {108, 134}) {
        const emuhost::MethodResult r = call(first, code);
        EXPECT_TRUE(r.ok()) << code << ": " << r.errorStatus << r.errorText;
    }
    EXPECT_EQ(first.output(1), kUnwritten);
    EXPECT_EQ(plugin_->lockCount(), 0);  // the refused initialize took no lock
    EXPECT_TRUE(call(first, charttest::kTerminate).ok());

    // A new run, on the same record and on a new one, works.
    start(first);
    EXPECT_EQ(step(first, kZoneOne), 1.0);
    EXPECT_TRUE(call(first, charttest::kTerminate).ok());
    emuhost::Block& third = block("model/Third");
    start(third);
    EXPECT_EQ(step(third, kZoneZero), 0.0);
    EXPECT_TRUE(call(third, charttest::kTerminate).ok());
}

TEST_F(BlockRecords, TerminateWhoseDebuggerRequestAndLasterrFailStillFreesTheDebugger) {
    emuhost::Block& first = block("model/First");
    start(first);
    set_inputs(first, kZoneOne);
    mexhost::registerFunction("sf", [](int, mxArray*[], int nrhs, mxArray* prhs[]) {
        if (nrhs >= 4 && charttest::text_of(prhs[3]) == "terminate") throw mexplat::MatlabError("sfdebug is gone");
    });
    mexhost::registerFunction("lasterr", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("lasterr is gone too");
    });
    const emuhost::MethodResult r = call(first, charttest::kTerminate);
    EXPECT_TRUE(r.matlabError);
    EXPECT_EQ(r.errorText, "lasterr is gone too");
    free_block(first);
    emuhost::installDefaultHostFunctions();

    // Torn down all the same: commands find no debugger.
    emuhost::CommandResult ignored = api("read_events");
    EXPECT_TRUE(ignored.ok) << ignored.error;
    EXPECT_EQ(ignored.answer(), nullptr);

    // The next run registers afresh and its data are its own block's.
    emuhost::Block& second = block("model/Second");
    start(second);
    set_inputs(second, {7.0, 2.0, 0.0, 0.0, 1.0, 0.2});
    emuhost::CommandResult datum = api("get_data", {0});
    ASSERT_TRUE(datum.ok) << datum.error;
    ASSERT_NE(datum.answer(), nullptr);
    EXPECT_EQ(mxGetScalar(datum.answer()), 7.0);
    EXPECT_TRUE(call(second, charttest::kTerminate).ok());
}

}  // namespace
