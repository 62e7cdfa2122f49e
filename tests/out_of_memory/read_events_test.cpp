// "read_events" that runs out of memory while it builds its answer: the call
// ends with MATLAB's out-of-memory error and the log keeps every event, so
// the next read answers them all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

namespace {

constexpr const char* kMachine = "Zolvaring_fault8";

// Which allocation of the answer fails: the cell, its first line, its last.
enum class Failing { cell, firstLine, lastLine };

class ReadEventsOutOfMemory : public ::testing::TestWithParam<Failing> {
protected:
    ReadEventsOutOfMemory() : plugin_(emuhost::Plugin::load(kMachine)) {
        emuhost::installDefaultHostFunctions();
        emuhost::BlockOptions options;
        options.machineName = kMachine;
        block_ = std::make_unique<emuhost::Block>(options);
        EXPECT_TRUE(api("set_recording", 1.0).ok);
    }
    ~ReadEventsOutOfMemory() override {
        mxFailNthAllocation(0);
        emuhost::callMethod(*plugin_, *block_, 107);
        api("set_recording", 0.0);
    }

    emuhost::CommandResult api(const std::string& command, double number = 0.0) {
        emuhost::Args args;
        args.text("sf_debug_api").text(command);
        if (command == "set_recording") args.number(number);
        return emuhost::callCommand(*plugin_, 1, args.list());
    }

    // A fresh run up to its first step: the same events every time.
    void startAndStep() {
        emuhost::callMethod(*plugin_, *block_, 107);  // its teardown takes the log with it
        block_->setOutput(1, 0.0);                      // the step logs the output it finds
        for (int code : {111, 117, 102, 104}) ASSERT_TRUE(emuhost::callMethod(*plugin_, *block_, code).ok()) << code;
    }

    std::vector<std::string> lines(const emuhost::CommandResult& r) {
        std::vector<std::string> out;
        EXPECT_TRUE(r.ok) << r.error;
        const mxArray* cell = r.answer();
        if (!cell || !mxIsCell(cell)) return out;
        for (mwIndex k = 0; k < mxGetNumberOfElements(cell); ++k) {
            char* text = mxArrayToString(mxGetCell(cell, k));
            out.emplace_back(text ? text : "");
            mxFree(text);
        }
        return out;
    }

    std::unique_ptr<emuhost::Plugin> plugin_;
    std::unique_ptr<emuhost::Block> block_;
};

TEST_P(ReadEventsOutOfMemory, LosesNoEvent) {
    startAndStep();
    const std::vector<std::string> events = lines(api("read_events"));
    ASSERT_GT(events.size(), 2u);

    startAndStep();
    const unsigned n = GetParam() == Failing::cell        ? 1u
                       : GetParam() == Failing::firstLine ? 2u
                                                          : static_cast<unsigned>(events.size()) + 1u;
    emuhost::Args read;  // made before the failure is armed: it is the host's
    read.text("sf_debug_api").text("read_events");
    const std::size_t arrays = mxLiveArrayCount();
    mxFailNthAllocation(n);
    const emuhost::CommandResult failed = emuhost::callCommand(*plugin_, 1, read.list());
    EXPECT_EQ(mxFailNthAllocation(0), 0u) << "the failure happened";
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, mexplat::kOutOfMemoryMessage);
    EXPECT_EQ(mxLiveArrayCount(), arrays) << "the half-built answer is gone";

    EXPECT_EQ(lines(api("read_events")), events);
    EXPECT_TRUE(lines(api("read_events")).empty()) << "a read that answers empties the log";
}

INSTANTIATE_TEST_SUITE_P(Allocations, ReadEventsOutOfMemory,
                         ::testing::Values(Failing::cell, Failing::firstLine, Failing::lastLine),
                         [](const ::testing::TestParamInfo<Failing>& info) {
                             switch (info.param) {
                             case Failing::cell: return std::string("cell");
                             case Failing::firstLine: return std::string("first_line");
                             case Failing::lastLine: return std::string("last_line");
                             }
                             return std::string();
                         });

}  // namespace
