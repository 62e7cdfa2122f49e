// The machine's life cycle, its registration with the debugger runtime and
// its dispatch of set-up methods, called in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deliverables/build_constants.h"
#include "emuhost/emulated_host.h"
#include "hosting/ctrlc.h"
#include "hosting/error_channel.h"
#include "hosting_support.h"
#include "machine/machine.h"
#include "platform/mex_host.h"
#include "platform/sfruntime/sf_debugger.h"

using namespace hostingtest;

namespace {

// The debugger runtime's requests to MATLAB ("get_options", ...).
std::vector<std::string> g_requests;

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        mexhost::registerFunction("sf", [](int, mxArray*[], int nrhs, mxArray* prhs[]) {
            if (nrhs >= 4 && mxIsChar(prhs[3])) {
                char request[64];
                mxGetString(prhs[3], request, sizeof request);
                g_requests.push_back(request);
            }
        });
        id_ = mexhost::registerPlugin("machine-test");
        emuhost::runInEntry(id_, [] { machine_terminator(); });
        reset_error_state();
        g_requests.clear();
    }
    void TearDown() override {
        emuhost::runInEntry(id_, [] { machine_terminator(); });
        reset_error_state();
        mexhost::unregisterPlugin(id_);
    }
    mexhost::EntryResult start(emuhost::Block& block) {
        return emuhost::runInEntry(id_, [&] { machine_initializer(block.record()); });
    }
    mexhost::EntryResult stop() {
        return emuhost::runInEntry(id_, [] { machine_terminator(); });
    }
    mexhost::PluginId id_ = 0;
};

TEST_F(Machine, FirstStartRegistersOnceAndSetsTheEvent) {
    emuhost::Block block;
    EXPECT_EQ(machine_is_initialized(), 0);
    ASSERT_TRUE(start(block).ok);
    EXPECT_EQ(machine_is_initialized(), 1);
    EXPECT_EQ(machine_state().initializerCallable, 0);
    EXPECT_EQ(machine_state().terminatorCallable, 1);
    EXPECT_EQ(machine_state().currentEvent, 255);
    EXPECT_GT(machine_state().machineNumber, 0);
    EXPECT_EQ(g_requests, std::vector<std::string>{"get_options"});
    // The registration installed the runtime's callbacks.
    EXPECT_EQ(get_ctrlc_callback(), &debug_ctrlc_callback);

    const std::int32_t number = machine_state().machineNumber;
    ASSERT_TRUE(start(block).ok);
    EXPECT_EQ(machine_state().machineNumber, number);
    EXPECT_EQ(g_requests.size(), 1u);

    ASSERT_TRUE(stop().ok);
    EXPECT_EQ(machine_is_initialized(), 0);
    EXPECT_EQ(machine_state().initializerCallable, 1);
    EXPECT_EQ(machine_state().terminatorCallable, 0);
    EXPECT_EQ(g_requests.back(), "terminate");
}

TEST_F(Machine, RegistrationInstallsTheErrorContextCallbackUntilTheNextReset) {
    emuhost::Block block;
    ASSERT_TRUE(start(block).ok);
    g_requests.clear();
    EXPECT_FALSE(emuhost::runInEntry(id_, [] { raise_runtime_error("bad"); }).ok);
    EXPECT_EQ(g_requests, std::vector<std::string>{"error_context"});
    // What methods 107 and 119 do first drops the callback.
    reset_error_state();
    g_requests.clear();
    EXPECT_FALSE(emuhost::runInEntry(id_, [] { raise_runtime_error("bad"); }).ok);
    EXPECT_TRUE(g_requests.empty());
}

TEST_F(Machine, StartInCodeGenerationRegistersNothing) {
    emuhost::BlockOptions options;
    options.simMode = 2;
    options.codegenKind = 3;
    emuhost::Block block(options);
    ASSERT_TRUE(start(block).ok);
    EXPECT_EQ(machine_is_initialized(), 1);
    EXPECT_EQ(machine_state().currentEvent, 255);
    ASSERT_TRUE(stop().ok);
    EXPECT_EQ(machine_is_initialized(), 0);
    EXPECT_TRUE(g_requests.empty());
}

TEST_F(Machine, TerminateWithoutStartDoesNothing) {
    ASSERT_TRUE(stop().ok);
    EXPECT_EQ(machine_state().initializerCallable, 1);
    EXPECT_EQ(machine_state().terminatorCallable, 0);
    EXPECT_TRUE(g_requests.empty());
}

TEST_F(Machine, EachRunRegistersAfresh) {
    emuhost::Block block;
    ASSERT_TRUE(start(block).ok);
    ASSERT_TRUE(stop().ok);
    ASSERT_TRUE(start(block).ok);
    ASSERT_TRUE(stop().ok);
    EXPECT_EQ(g_requests, (std::vector<std::string>{"get_options", "terminate", "get_options", "terminate"}));
}

TEST_F(Machine, FailedRegistrationStillLeavesTheMachineUp) {
    mexhost::registerFunction("sf", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("debugger unavailable");
    });
    emuhost::Block block;
    const mexhost::EntryResult result = start(block);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string(kPrefix) + "debugger unavailable");
    EXPECT_EQ(machine_is_initialized(), 1);
}

struct DispatchCase {
    const char* name;
    std::string machine;
    std::uint32_t chartFileNumber;
    int expected;
};

class MachineDispatch : public Machine, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(MachineDispatch, TakesOnlyItsOwnNameAndChart) {
    emuhost::Block block;
    int result = -1;
    const mexhost::EntryResult entry = emuhost::runInEntry(id_, [&] {
        result = machine_method_dispatcher(block.record(), GetParam().machine.c_str(), GetParam().chartFileNumber,
                                           111, nullptr);
    });
    EXPECT_TRUE(entry.ok) << entry.error;
    EXPECT_EQ(result, GetParam().expected);
    // Only a method that reached the chart stamps the block's check sum.
    EXPECT_EQ(block.record()->sizes.checksumWords[0] != 0, GetParam().expected == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MachineDispatch,
    ::testing::Values(DispatchCase{"own", "Zolvaring_fault8", 2, 1},
                      DispatchCase{"chart_1", "Zolvaring_fault8", 1, 0},
                      DispatchCase{"chart_3", "Zolvaring_fault8", 3, 0},
                      DispatchCase{"other_case", "zolvaring_fault8", 2, 0},
                      DispatchCase{"trailing_blank", "Zolvaring_fault8 ", 2, 0},
                      DispatchCase{"prefix_only", "Zolvaring_fault", 2, 0},
                      DispatchCase{"other_build", "QorZolvaring02", 2, 0}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST_F(Machine, ChartFileDispatcherTakesOnlyChartTwo) {
    emuhost::Block block;
    int two = -1, other = -1;
    ASSERT_TRUE(emuhost::runInEntry(id_, [&] {
                    other = chart_file_dispatcher(block.record(), 0x80000000u, 111, nullptr);
                    two = chart_file_dispatcher(block.record(), 2, 111, nullptr);
                }).ok);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(two, 1);
}

TEST_F(Machine, OnlyCallsThatNoCommandTakesAreLeftToTheSizesQuery) {
    int taken = -1, debugger = -1, unknown = -1;
    ASSERT_TRUE(emuhost::runInEntry(id_, [&] {
                    mxArray* args[2] = {mxCreateString("sf_get_check_sum"), mxCreateString("machine")};
                    mxArray* out[1] = {nullptr};
                    taken = dispatch_machine_command(1, out, 2, const_cast<const mxArray**>(args));
                    mxArray* api[2] = {mxCreateString("sf_debug_api"), mxCreateString("read_events")};
                    debugger = dispatch_machine_command(1, out, 2, const_cast<const mxArray**>(api));
                    mxArray* other[2] = {mxCreateString("sf_get_checksum"), mxCreateString("machine")};
                    out[0] = nullptr;
                    unknown = dispatch_machine_command(1, out, 2, const_cast<const mxArray**>(other));
                }).ok);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(debugger, 1);
    EXPECT_EQ(unknown, 0);
}

}  // namespace
