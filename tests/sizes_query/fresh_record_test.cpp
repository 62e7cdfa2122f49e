// The record the sizes query builds for itself and its port-count
// callbacks, called in-process inside an entry (their memory belongs to it).
#include <gtest/gtest.h>

#include "emuhost/emulated_host.h"

#include <cstring>
#include <functional>
#include <vector>

#include "gateway/sizes_query.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

namespace {

class FreshRecord : public ::testing::Test {
protected:
    void SetUp() override { id_ = mexhost::registerPlugin("fresh-record-test"); }
    void TearDown() override {
        mxFailNthAllocation(0);
        for (mxArray* a : args_) mxDestroyArray(a);
        mexhost::unregisterPlugin(id_);
    }

    // Runs body inside an entry, as the sizes query runs inside one.
    mexhost::EntryResult inEntry(const std::function<void()>& body) { return emuhost::runInEntry(id_, body); }

    // nrhs arguments: three empties, FLAG 0, then numbered extras.
    std::vector<const mxArray*> arguments(int nrhs) {
        for (int i = 0; i < nrhs; ++i)
            args_.push_back(i < 3 ? mxCreateDoubleMatrix(0, 0, mxREAL) : mxCreateDoubleScalar(i == 3 ? 0.0 : i));
        return {args_.end() - nrhs, args_.end()};
    }

    mexhost::PluginId id_ = 0;
    std::vector<mxArray*> args_;
};

// Every byte of a record that the construction does not name stays zero.
bool zeroExcept(const void* record, std::size_t size, std::initializer_list<std::pair<std::size_t, std::size_t>> fields) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (std::size_t i = 0; i < size; ++i) {
        bool named = false;
        for (const auto& [offset, width] : fields) named = named || (i >= offset && i < offset + width);
        if (!named && bytes[i] != 0) return false;
    }
    return true;
}

TEST_F(FreshRecord, IsItsOwnRootWithTheNamesAndCallbacksAndNothingElse) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        EXPECT_EQ(r->root, r);
        EXPECT_STREQ(r->sfunctionName, "sf_sfun");
        EXPECT_STREQ(r->path, "sf_sfun");
        ASSERT_NE(r->hostInfo, nullptr);
        EXPECT_EQ(r->hostInfo->simMode, 1);
        EXPECT_EQ(r->numParams, 0);
        EXPECT_EQ(r->params, nullptr);
        EXPECT_EQ(r->inputPortCountFn, &registerInputPortCount);
        EXPECT_EQ(r->outputPortCountFn, &registerOutputPortCount);
        EXPECT_EQ(r->inputPortCountArg, r);
        EXPECT_EQ(r->outputPortCountArg, r);
        EXPECT_TRUE(zeroExcept(r, sizeof(BlockRecord),
                               {{0x000, 4}, {0x004, 4}, {0x00c, 4}, {0x0ac, 16}, {0x14c, 4}}));
        EXPECT_TRUE(zeroExcept(r->hostInfo, sizeof(HostInfoRecord), {{0x000, 4}}));
    }).ok);
}

// Right-hand counts: the first with a dialog parameter, and six of them.
class ExtraArguments : public FreshRecord, public ::testing::WithParamInterface<int> {};

TEST_P(ExtraArguments, AreHeldThemselvesAsParameters) {
    const int nrhs = GetParam();
    const int n = nrhs - 4;
    auto prhs = arguments(nrhs);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(nrhs, prhs.data());
        ASSERT_EQ(r->numParams, n);
        ASSERT_NE(r->params, nullptr);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(r->params[i], prhs[4 + i]) << i;
            EXPECT_EQ(mxGetScalar(r->params[i]), 4.0 + i);
        }
    }).ok);
    // The caller's arrays are borrowed, not taken.
    for (int i = 4; i < nrhs; ++i) EXPECT_TRUE(mxIsLiveArray(prhs[i]));
}

INSTANTIATE_TEST_SUITE_P(FreshRecord, ExtraArguments, ::testing::Values(5, 10));

TEST_F(FreshRecord, FewerThanFourArgumentsMeanNoParameters) {
    auto prhs = arguments(3);
    ASSERT_TRUE(inEntry([&] { EXPECT_EQ(createCmdLineBlockRecord(3, prhs.data())->numParams, 0); }).ok);
}

TEST_F(FreshRecord, EverythingItTookIsReclaimedWhenTheCallReturns) {
    auto prhs = arguments(6);
    const std::size_t baseline = mxLiveMemoryCount();
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(6, prhs.data());
        r->inputPortCountFn(r->inputPortCountArg, 5);
        r->outputPortCountFn(r->outputPortCountArg, 2);
        // Record, host information, parameters, two port arrays.
        EXPECT_EQ(mxLiveMemoryCount(), baseline + 5);
    }).ok);
    EXPECT_EQ(mxLiveMemoryCount(), baseline);
}

// --- the port-count callbacks, input and output alike ---

struct PortCountCase {
    const char* name;
    std::int32_t (*fn)(void*, std::int32_t);
    bool input;
    std::int32_t overflowingCount;  // count * record size leaves the 32-bit range
};

class PortCount : public FreshRecord, public ::testing::WithParamInterface<PortCountCase> {
protected:
    std::int32_t count(const BlockRecord* r) const {
        return GetParam().input ? r->sizes.numInputPorts : r->sizes.numOutputPorts;
    }
    const void* ports(const BlockRecord* r) const {
        return GetParam().input ? static_cast<const void*>(r->inputPorts) : static_cast<const void*>(r->outputPorts);
    }
    std::size_t portSize() const { return GetParam().input ? sizeof(InputPortRecord) : sizeof(OutputPortRecord); }
};

TEST_P(PortCount, NegativeCountIsRefusedAndChangesNothing) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        BlockRecord before;
        std::memcpy(&before, r, sizeof before);
        const std::size_t memory = mxLiveMemoryCount();
        EXPECT_EQ(GetParam().fn(r, -1), 0);
        EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);
        EXPECT_EQ(mxLiveMemoryCount(), memory);
    }).ok);
}

TEST_P(PortCount, ZeroIsRegisteredWithoutPorts) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        const std::size_t memory = mxLiveMemoryCount();
        EXPECT_EQ(GetParam().fn(r, 0), 1);
        EXPECT_EQ(count(r), 0);
        EXPECT_EQ(r->sizes.blockFlags, 0x2);
        EXPECT_EQ(ports(r), nullptr);
        EXPECT_EQ(mxLiveMemoryCount(), memory);
    }).ok);
}

TEST_P(PortCount, PositiveCountGetsZeroedPorts) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        r->sizes.blockFlags = 0x1;
        EXPECT_EQ(GetParam().fn(r, 3), 1);
        EXPECT_EQ(count(r), 3);
        EXPECT_EQ(r->sizes.blockFlags, 0x3);
        ASSERT_NE(ports(r), nullptr);
        const auto* bytes = static_cast<const unsigned char*>(ports(r));
        for (std::size_t i = 0; i < 3 * portSize(); ++i) ASSERT_EQ(bytes[i], 0) << i;
        // Zero later keeps the ports it had.
        const void* kept = ports(r);
        EXPECT_EQ(GetParam().fn(r, 0), 1);
        EXPECT_EQ(ports(r), kept);
        EXPECT_EQ(count(r), 0);
    }).ok);
}

// Port records that cannot be had, whether the count overflows the
// allocator's request or memory runs out, end the MEX call with MATLAB's
// out-of-memory error before the record has changed (the call is a nested
// one here, so the record, made by the outer one, outlives it).
TEST_P(PortCount, CountWhosePortsCannotBeHadEndsTheCallAndChangesNothing) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        ASSERT_EQ(GetParam().fn(r, 2), 1);
        BlockRecord before;
        std::memcpy(&before, r, sizeof before);
        const std::size_t memory = mxLiveMemoryCount();
        for (bool overflowing : {true, false}) {
            const mexhost::EntryResult failed = inEntry([&] {
                if (!overflowing) mxFailNthAllocation(1);
                GetParam().fn(r, overflowing ? GetParam().overflowingCount : 3);
                ADD_FAILURE() << "the count was registered";
            });
            EXPECT_FALSE(failed.ok);
            EXPECT_EQ(failed.error, mexplat::kOutOfMemoryMessage) << (overflowing ? "overflowing" : "failing");
            EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);
            EXPECT_EQ(mxLiveMemoryCount(), memory);
        }
    }).ok);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortCount,
                         ::testing::Values(PortCountCase{"input", registerInputPortCount, true, 67108864},
                                           PortCountCase{"output", registerOutputPortCount, false, 76695845}),
                         [](const ::testing::TestParamInfo<PortCountCase>& info) {
                             return std::string(info.param.name);
                         });

// Each allocation of a sizes query with two parameters, in the order the
// query makes them: record, host information, parameter array, answer.
// Whichever fails, the allocator ends the call with MATLAB's out-of-memory
// error and nothing is written through a NULL; the next one after the last
// is not reached.
class QueryAllocation : public FreshRecord, public ::testing::WithParamInterface<unsigned> {};

TEST_P(QueryAllocation, ThatFailsEndsTheCallWithAMatlabError) {
    auto prhs = arguments(6);
    const std::size_t baseline = mxLiveMemoryCount();
    mxArray* answer = nullptr;
    const mexhost::EntryResult r = inEntry([&] {
        mxFailNthAllocation(GetParam());
        handleCmdLineSizesCall(1, &answer, 6, prhs.data());
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, mexplat::kOutOfMemoryMessage);
    EXPECT_EQ(mxFailNthAllocation(0), 0u);
    EXPECT_EQ(mxLiveMemoryCount(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Allocations, QueryAllocation, ::testing::Values(1u, 2u, 3u, 4u));

TEST_F(FreshRecord, QueryMakesNoFifthAllocation) {
    auto prhs = arguments(6);
    mxArray* answer = nullptr;
    const mexhost::EntryResult r = inEntry([&] {
        mxFailNthAllocation(5);
        handleCmdLineSizesCall(1, &answer, 6, prhs.data());
        EXPECT_NE(answer, nullptr);
        EXPECT_EQ(mxFailNthAllocation(0), 1u);
    });
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(FreshRecord, InputAndOutputCountsAreIndependent) {
    auto prhs = arguments(4);
    ASSERT_TRUE(inEntry([&] {
        BlockRecord* r = createCmdLineBlockRecord(4, prhs.data());
        registerInputPortCount(r, 4);
        registerOutputPortCount(r, 2);
        EXPECT_EQ(r->sizes.numInputPorts, 4);
        EXPECT_EQ(r->sizes.numOutputPorts, 2);
        EXPECT_NE(static_cast<void*>(r->inputPorts), static_cast<void*>(r->outputPorts));
    }).ok);
}

}  // namespace
