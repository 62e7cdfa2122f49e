// A real deliverable driven through the emulated host: loaded with local
// symbols, its MATLAB errors still reach the host as MATLAB errors, its
// lock is its own, a run of set-up, one step and terminate works, and
// none of it starts a thread.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emuhost/emulated_host.h"
#include "platform/mx_scope.h"
#include "tests/os_support.h"

namespace {

constexpr const char* kMachine = "Zolvaring_fault8";

class Deliverable : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        emuhost::clearDialogs();
        plugin = emuhost::Plugin::load(kMachine);
        options.machineName = kMachine;
    }
    void TearDown() override { emuhost::installDefaultHostFunctions(); }
    std::unique_ptr<emuhost::Plugin> plugin;
    emuhost::BlockOptions options;
};

TEST_F(Deliverable, RunsSetUpOneStepAndTerminate) {
    emuhost::Block block(options);
    for (int code : {111, 117, 102}) {
        const emuhost::MethodResult r = emuhost::callMethod(*plugin, block, code);
        ASSERT_TRUE(r.ok()) << emuhost::methodName(code) << ": " << r.errorText << r.errorStatus;
    }
    EXPECT_GE(plugin->lockCount(), 1) << "initialize at the start time locks the plug-in";
    // P_g >= P_r with LastControlZone 0 gives zone 1.
    const double inputs[6] = {5.0, 4.0, 0.0, 0.0, 10.0, 1.0};
    for (int port = 0; port < 6; ++port) block.setInput(port, inputs[port]);
    emuhost::MethodResult r = emuhost::callMethod(*plugin, block, 104);
    ASSERT_TRUE(r.ok()) << r.errorText << r.errorStatus;
    EXPECT_EQ(block.output(1), 1.0);

    r = emuhost::callMethod(*plugin, block, 107);
    EXPECT_TRUE(r.ok()) << r.errorText << r.errorStatus;
    EXPECT_EQ(plugin->lockCount(), 0) << "terminate releases every lock";
    EXPECT_TRUE(emuhost::dialogs().empty());
}

TEST_F(Deliverable, MatlabErrorRaisedInsideThePluginReachesTheHost) {
    // The lookup of set work widths is not trapped: its failure ends the
    // call, and the exception has to cross the locally loaded module.
    mexhost::registerFunction("sfprivate", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("sfprivate is unavailable");
    });
    emuhost::Block block(options);
    const std::size_t arrays = mxLiveArrayCount();
    const emuhost::MethodResult r = emuhost::callMethod(*plugin, block, 111);
    EXPECT_TRUE(r.matlabError);
    EXPECT_NE(r.errorText.find("sfprivate is unavailable"), std::string::npos) << r.errorText;
    EXPECT_EQ(mexhost::entryDepth(), 0);
    EXPECT_EQ(mxLiveArrayCount(), arrays) << "the failed call's temporaries are reclaimed";
}

TEST_F(Deliverable, InvalidFlagIsAnErrorStatusNotAMatlabError) {
    emuhost::Block block(options);
    const emuhost::MethodResult r = emuhost::callMethodFlag(*plugin, block, 105.0);
    EXPECT_FALSE(r.matlabError);
    ASSERT_TRUE(r.hasErrorStatus);
    EXPECT_NE(r.errorStatus.find("Invalid flag"), std::string::npos) << r.errorStatus;
}

// A thread still starting when the process exits takes the whole Windows
// program down under wine, so no thread may begin during a test: neither
// for a plug-in's loading, run and unloading nor for a scoped trace or a
// recorded failure (which the test framework keeps per thread).
TEST_F(Deliverable, StartsNoThreadDuringATest) {
    plugin.reset();
    const int threads = testos::threadCount();
    ASSERT_GE(threads, 1);
    plugin = emuhost::Plugin::load(kMachine);
    {
        SCOPED_TRACE("a trace the framework keeps for this thread");
        EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "recorded on purpose", "recorded on purpose");
        emuhost::Block block(options);
        for (int code : {111, 117, 102, 104, 107}) {
            const emuhost::MethodResult r = emuhost::callMethod(*plugin, block, code);
            EXPECT_TRUE(r.ok()) << emuhost::methodName(code) << ": " << r.errorText << r.errorStatus;
        }
    }
    plugin.reset();
    EXPECT_EQ(testos::threadCount(), threads);
}

}  // namespace
