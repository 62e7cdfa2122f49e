// The array library running out of memory with the MEX runtime in the
// process: whatever allocation cannot be had ends the current MEX call with
// MATLAB's out-of-memory error on the road of every MATLAB error, never
// with a NULL answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "emuhost/emulated_host.h"
#include "platform/mex.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"
#include "tests/failing_new.h"
#include "tests/platform/mx_test_support.h"

namespace {

using Allocation = std::function<void()>;

struct AllocationCase {
    const char* name;
    unsigned failing;  // which allocation of `run` the seam fails (0: none, the request itself fails)
    Allocation run;
};

std::string caseName(const ::testing::TestParamInfo<AllocationCase>& info) { return info.param.name; }

mxArray* twoFieldStruct() {
    const char* names[] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(s, 0, "a", mxCreateString("text"));
    mxSetField(s, 0, "b", mxCreateDoubleScalar(1.0));
    return s;
}

const AllocationCase kAllocations[] = {
    {"double_scalar", 1, [] { mxCreateDoubleScalar(1.0); }},
    {"string", 1, [] { mxCreateString("text"); }},
    {"struct", 1, [] { twoFieldStruct(); }},
    {"field_value", 3, [] { twoFieldStruct(); }},
    {"cell", 1, [] { mxCreateCellMatrix(2, 2); }},
    {"calloc", 1, [] { mxCalloc(4, 8); }},
    {"malloc", 1, [] { mxMalloc(16); }},
    {"text_copy", 2, [] { mxArrayToString(mxCreateString("text")); }},
    {"whole_copy", 4, [] { mxDuplicateArray(twoFieldStruct()); }},
    {"part_of_a_copy", 6, [] { mxDuplicateArray(twoFieldStruct()); }},
    {"field_added", 0, [] { mxAddField(mxCreateStructMatrix(static_cast<mwSize>(-1) / 4, 1, 0, nullptr), "x"); }},
    {"matrix_too_large", 0, [] { mxCreateDoubleMatrix(static_cast<mwSize>(-1), 2, mxREAL); }},
    {"calloc_too_large", 0, [] { mxCalloc(static_cast<mwSize>(-1), 2); }},
};

class OutOfMemory : public MxCountsParamTest<AllocationCase> {
protected:
    void SetUp() override {
        MxCountsParamTest::SetUp();
        mexhost::setLastError("");
    }
    void TearDown() override {
        mxFailNthAllocation(0);
        MxCountsParamTest::TearDown();
    }
    void arm() {
        if (GetParam().failing != 0) mxFailNthAllocation(GetParam().failing);
    }
};

// The call ends with MATLAB's error as mexErrMsgTxt ends it: the code after
// the allocation never runs, guards on the way out do, the host reports a
// MATLAB error of the call and what the call made is reclaimed.
TEST_P(OutOfMemory, EndsTheCallWithMatlabsError) {
    bool guardRan = false;
    bool continued = false;
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        struct Guard {
            bool& ran;
            ~Guard() { ran = true; }
        } guard{guardRan};
        arm();
        GetParam().run();
        continued = true;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, mexplat::kOutOfMemoryMessage);
    EXPECT_EQ(mexhost::lastError(), mexplat::kOutOfMemoryMessage);
    EXPECT_TRUE(guardRan);
    EXPECT_FALSE(continued);
    EXPECT_EQ(mxFailNthAllocation(0), 0u) << "the failure named was reached";
}

// A MATLAB function called under the trap that runs out of memory is a
// failed MATLAB call like any other: the caller gets 1 and goes on.
TEST_P(OutOfMemory, FailsATrappedMatlabCallLikeAnyFailure) {
    mexhost::registerFunction("allocate", [](int, mxArray*[], int, mxArray*[]) { GetParam().run(); });
    int status = -1;
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        mexSetTrapFlag(1);
        arm();
        status = mexCallMATLAB(0, nullptr, 0, nullptr, "allocate");
        mexSetTrapFlag(0);
    });
    mexhost::unregisterFunction("allocate");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(mexhost::lastError(), mexplat::kOutOfMemoryMessage);
}

// Outside any MEX call there is no call to end: the host's own statement
// fails with the same MATLAB error, as MATLAB's prompt reports one.
TEST_P(OutOfMemory, OutsideACallFailsTheHostsStatement) {
    // A scope of no call, so that what the statement made before it failed
    // is reclaimed for the counts.
    const unsigned depth = mxScopeOpen();
    arm();
    try {
        GetParam().run();
        ADD_FAILURE() << "the allocation was answered";
    } catch (const mexplat::MatlabError& e) {
        EXPECT_STREQ(e.what(), mexplat::kOutOfMemoryMessage);
    }
    mxScopeClose(depth, nullptr, 0);
    EXPECT_EQ(mexhost::entryDepth(), 0);
    EXPECT_EQ(mxFailNthAllocation(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Allocations, OutOfMemory, ::testing::ValuesIn(kAllocations), caseName);

#ifndef _WIN32
// Storage that the library's own bookkeeping cannot get from the system
// (its first allocations of an array: the dimensions, the array object, its
// entry among the live arrays) ends the call the same way.
TEST(OutOfMemoryOfTheSystem, EndsTheCallWithMatlabsError) {
    for (unsigned n = 1; n <= 3; ++n) {
        const mexhost::EntryResult r = emuhost::runInEntry([&] {
            failingnew::fail_nth_allocation(n);
            mxCreateDoubleMatrix(2, 3, mxREAL);
            failingnew::stop_failing();
        });
        failingnew::stop_failing();
        EXPECT_TRUE(failingnew::allocation_failed()) << n;
        EXPECT_FALSE(r.ok) << n;
        EXPECT_EQ(r.error, mexplat::kOutOfMemoryMessage) << n;
    }
}
#endif

}  // namespace
