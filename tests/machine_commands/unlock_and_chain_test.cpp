// "sf_mex_unlock", the debugger's "sf_debug_api" ahead of the machine's own
// commands, and calls that no command takes.
#include <gmock/gmock.h>

#include <memory>

#include "command_support.h"
#include "platform/mex_host.h"

namespace {

using namespace cmdtest;

// Locks the plug-in from inside an entry into it, as its own code would.
void lock_times(emuhost::Plugin& plugin, int times) {
    for (int k = 0; k < times; ++k) {
        mxArray* plhs[1] = {nullptr};
        const mexhost::EntryResult r = mexhost::callEntry(
            plugin.id(), [](int, mxArray*[], int, const mxArray*[]) { mexLock(); }, 0, plhs, 0, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
    }
}

class Unlock : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault4");
    }
    std::unique_ptr<emuhost::Plugin> plugin_;
};

TEST_F(Unlock, LockedSeveralTimesEndsFullyUnlockedAndAnswersNothing) {
    lock_times(*plugin_, 3);
    ASSERT_EQ(plugin_->lockCount(), 3);
    const emuhost::CommandResult r = call(*plugin_, {T("sf_mex_unlock")});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(plugin_->lockCount(), 0);
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.answer(), nullptr);
}

TEST_F(Unlock, NotLockedStaysUnlocked) {
    ASSERT_EQ(plugin_->lockCount(), 0);
    const emuhost::CommandResult r = call(*plugin_, {T("sf_mex_unlock")}, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(plugin_->lockCount(), 0);
    EXPECT_EQ(r.answer(), nullptr);
}

TEST_F(Unlock, FurtherArgumentsAreIgnored) {
    lock_times(*plugin_, 2);
    const emuhost::CommandResult r = call(*plugin_, {T("sf_mex_unlock"), N(1), T("x"), N(0)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(plugin_->lockCount(), 0);
}

TEST_F(Unlock, ReleasesTheLockOfARunningSimulation) {
    emuhost::BlockOptions options;
    options.machineName = "Zolvaring_fault4";
    emuhost::Block block(options);
    for (int method : {111, 117, 102}) ASSERT_TRUE(emuhost::callMethod(*plugin_, block, method).ok()) << method;
    ASSERT_EQ(plugin_->lockCount(), 1);
    ASSERT_TRUE(call(*plugin_, {T("sf_mex_unlock")}).ok);
    EXPECT_EQ(plugin_->lockCount(), 0);
    // The run goes on and ends normally.
    EXPECT_TRUE(emuhost::callMethod(*plugin_, block, 104).ok());
    EXPECT_TRUE(emuhost::callMethod(*plugin_, block, 107).ok());
    EXPECT_EQ(plugin_->lockCount(), 0);
}

TEST_F(Unlock, OnlyTheExactNameUnlocks) {
    lock_times(*plugin_, 1);
    for (const char* name : {"sf_mex_unlock ", "SF_MEX_UNLOCK", "sf_mex_unloc", "sf_mex_unlock_and_more_text"}) {
        EXPECT_TRUE(IsDeclined(call(*plugin_, {T(name)}))) << name;
        EXPECT_EQ(plugin_->lockCount(), 1) << name;
    }
}

// --- the chain ---

class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault8");
    }
    std::unique_ptr<emuhost::Plugin> plugin_;
};

std::vector<std::string> read_events(emuhost::Plugin& plugin) {
    const emuhost::CommandResult r = call(plugin, {T("sf_debug_api"), T("read_events")});
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> lines;
    const mxArray* cell = r.answer();
    if (!cell || !mxIsCell(cell)) return lines;
    for (std::size_t k = 0; k < mxGetNumberOfElements(cell); ++k) lines.push_back(text_of(mxGetCell(cell, k)));
    return lines;
}

TEST_F(Chain, DebuggerCommandWithNonTextNameIsTakenAndDoesNothing) {
    emuhost::BlockOptions options;
    emuhost::Block block(options);
    ASSERT_TRUE(call(*plugin_, {T("sf_debug_api"), T("set_recording"), N(1)}).ok);
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 111).ok());
    ASSERT_TRUE(emuhost::callMethod(*plugin_, block, 117).ok());
    ASSERT_FALSE(read_events(*plugin_).empty());

    const emuhost::CommandResult r = call(*plugin_, {T("sf_debug_api"), N(3), N(2)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.answer(), nullptr);
    EXPECT_THAT(read_events(*plugin_), ::testing::IsEmpty());
    EXPECT_TRUE(emuhost::callMethod(*plugin_, block, 107).ok());
}

TEST_F(Chain, DebuggerComesBeforeTheMachineCommands) {
    // Without a debugger set up the runtime takes the call and ignores it,
    // even when the rest would read as a machine command.
    const emuhost::CommandResult r = call(*plugin_, {T("sf_debug_api"), T("sf_get_check_sum")});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.answer(), nullptr);
}

struct DeclinedCase {
    const char* name;
    std::vector<Arg> args;
};
void PrintTo(const DeclinedCase& c, std::ostream* os) { *os << c.name; }

class Declined : public Chain, public ::testing::WithParamInterface<DeclinedCase> {};

TEST_P(Declined, GoesOnToTheSizesQuery) {
    EXPECT_TRUE(IsDeclined(call(*plugin_, GetParam().args))) << describe(GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Declined,
    ::testing::Values(DeclinedCase{"DebuggerAlone", {T("sf_debug_api")}},
                      DeclinedCase{"DebuggerInCapitals", {T("SF_DEBUG_API"), T("read_events")}},
                      DeclinedCase{"NoArguments", {}},
                      DeclinedCase{"NumberFirst", {N(0)}},
                      DeclinedCase{"UnknownCommand", {T("sf_get_checksum")}}),
    [](const ::testing::TestParamInfo<DeclinedCase>& info) { return std::string(info.param.name); });

}  // namespace
