// The MEX runtime as plug-ins and the host see it: trap flags per entry,
// the last error, reclaiming what an entry made, locks per plug-in and
// nested entries. The "plug-ins" here are plain functions entered through
// mexhost::callEntry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mex.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

namespace {

using Body = std::function<void(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])>;

// What the test plug-ins run; the entries below only forward to it, so each
// test says what its plug-in does. Two of them, for an entry inside another.
Body outerBody;
Body innerBody;

void outerEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { outerBody(nlhs, plhs, nrhs, prhs); }
void innerEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { innerBody(nlhs, plhs, nrhs, prhs); }

void failWith(const std::string& text) { throw mexplat::MatlabError(text); }

class MexRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = mexhost::registerPlugin("outer");
        other = mexhost::registerPlugin("inner");
        mexhost::setLastError("");
        mexhost::clearWarnings();
        mexhost::registerFunction("failing", [](int, mxArray*[], int, mxArray*[]) { failWith("boom"); });
        baseArrays = mxLiveArrayCount();
        baseMemory = mxLiveMemoryCount();
    }
    void TearDown() override {
        outerBody = nullptr;
        innerBody = nullptr;
        for (const char* name : {"failing", "nested", "answer", "produce"}) mexhost::unregisterFunction(name);
        mexhost::unregisterPlugin(plugin);
        mexhost::unregisterPlugin(other);
        EXPECT_EQ(mexhost::entryDepth(), 0);
        EXPECT_EQ(mxScopeDepth(), 0u);
    }

    mexhost::EntryResult run(Body body, int nlhs = 0, mxArray** plhs = nullptr) {
        outerBody = std::move(body);
        return mexhost::callEntry(plugin, outerEntry, nlhs, plhs, 0, nullptr);
    }

    // A host function that enters the inner plug-in the way MATLAB runs a
    // MEX function named in mexCallMATLAB; the nested result is recorded
    // and its error passed on to the caller, as MATLAB would.
    void registerNested(mexhost::PluginId id, std::vector<mexhost::EntryResult>* results) {
        mexhost::registerFunction("nested", [id, results](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            mexhost::EntryResult r =
                mexhost::callEntry(id, innerEntry, nlhs, plhs, nrhs, const_cast<const mxArray**>(prhs));
            results->push_back(r);
            if (!r.ok) failWith(r.error);
        });
    }

    mexhost::PluginId plugin = 0, other = 0;
    std::size_t baseArrays = 0, baseMemory = 0;
};

// ------------------------------------------------------------ trap flag --

struct FailingCall {
    const char* function;
    bool trapped;
    const char* text;
};

void PrintTo(const FailingCall& c, std::ostream* os) { *os << c.function << (c.trapped ? " trapped" : " untrapped"); }

class MexFailingCall : public MexRuntime, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(MexFailingCall, TrappedReturnsOneUntrappedEndsTheEntry) {
    const FailingCall c = GetParam();
    int status = -1;
    bool continued = false;
    mexhost::EntryResult r = run([&](int, mxArray*[], int, const mxArray*[]) {
        mexSetTrapFlag(c.trapped ? 1 : 0);
        mxArray* out[1] = {nullptr};
        status = mexCallMATLAB(1, out, 0, nullptr, c.function);
        continued = true;
    });
    EXPECT_EQ(mexhost::lastError(), c.text);
    if (c.trapped) {
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(continued);
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.text);
        EXPECT_FALSE(continued);
    }
}

INSTANTIATE_TEST_SUITE_P(FailureKinds, MexFailingCall,
                         ::testing::Values(FailingCall{"failing", true, "boom"},
                                           FailingCall{"failing", false, "boom"},
                                           FailingCall{"nosuch", true, "Undefined function or variable 'nosuch'."},
                                           FailingCall{"nosuch", false, "Undefined function or variable 'nosuch'."}));

TEST_F(MexRuntime, TrappedFailureLeavesTheSlotsAsTheFunctionLeftThem) {
    mxArray* leftBehind = nullptr;
    mexhost::registerFunction("failing", [&](int, mxArray* plhs[], int, mxArray*[]) {
        plhs[0] = leftBehind = mxCreateDoubleScalar(1.0);
        failWith("half done");
    });
    mxArray* seen = nullptr;
    mexhost::EntryResult r = run([&](int, mxArray*[], int, const mxArray*[]) {
        mexSetTrapFlag(1);
        mxArray* out[1] = {nullptr};
        EXPECT_EQ(mexCallMATLAB(1, out, 0, nullptr, "failing"), 1);
        seen = out[0];
    });
    EXPECT_TRUE(r.ok);
    EXPECT_NE(leftBehind, nullptr);
    EXPECT_EQ(seen, leftBehind);
    EXPECT_EQ(mexhost::lastError(), "half done");
    EXPECT_EQ(mxLiveArrayCount(), baseArrays) << "the half-made answer is a temporary of the entry";
}

TEST_F(MexRuntime, SuccessfulCallReturnsZeroAndKeepsTheLastError) {
    mexhost::setLastError("earlier");
    mexhost::registerFunction("answer", [](int, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        plhs[0] = mxCreateDoubleScalar(nrhs == 1 ? mxGetScalar(prhs[0]) * 2 : -1);
    });
    double answer = 0;
    int status = -1;
    mexhost::EntryResult r = run([&](int, mxArray*[], int, const mxArray*[]) {
        mxArray* in[1] = {mxCreateDoubleScalar(21)};
        mxArray* out[1] = {nullptr};
        status = mexCallMATLAB(1, out, 1, in, "answer");
        answer = mxGetScalar(out[0]);
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(mexhost::lastError(), "earlier");
}

TEST_F(MexRuntime, EveryEntryStartsWithTheTrapFlagOff) {
    int flagAtStart = -1;
    run([](int, mxArray*[], int, const mxArray*[]) { mexSetTrapFlag(1); });
    run([&](int, mxArray*[], int, const mxArray*[]) { flagAtStart = mexhost::currentTrapFlag(); });
    EXPECT_EQ(flagAtStart, 0);
    mexSetTrapFlag(1);  // outside any entry there is no flag to set
    EXPECT_EQ(mexhost::currentTrapFlag(), 0);
    EXPECT_THROW(mexCallMATLAB(0, nullptr, 0, nullptr, "failing"), mexplat::MatlabError);
}

TEST_F(MexRuntime, NestedEntryHasItsOwnTrapFlag) {
    std::vector<mexhost::EntryResult> nested;
    registerNested(other, &nested);
    int innerFlagAtStart = -1, outerFlagAfter = -1, innerDepth = -1, innerStatus = -1;
    innerBody = [&](int, mxArray*[], int, const mxArray*[]) {
        innerFlagAtStart = mexhost::currentTrapFlag();
        innerDepth = mexhost::entryDepth();
        mexSetTrapFlag(1);
        innerStatus = mexCallMATLAB(0, nullptr, 0, nullptr, "failing");  // trapped in here
        mexSetTrapFlag(0);
    };
    mexhost::EntryResult r = run([&](int, mxArray*[], int, const mxArray*[]) {
        mexSetTrapFlag(1);
        EXPECT_EQ(mexCallMATLAB(0, nullptr, 0, nullptr, "nested"), 0);
        outerFlagAfter = mexhost::currentTrapFlag();
    });
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_TRUE(nested[0].ok);
    EXPECT_EQ(innerFlagAtStart, 0);
    EXPECT_EQ(innerDepth, 2);
    EXPECT_EQ(innerStatus, 1);
    EXPECT_EQ(outerFlagAfter, 1) << "the inner entry cleared its own flag, not the outer one";
}

TEST_F(MexRuntime, ErrorInNestedEntryEndsOnlyThatEntry) {
    std::vector<mexhost::EntryResult> nested;
    registerNested(other, &nested);
    innerBody = [](int, mxArray*[], int, const mxArray*[]) {
        mxCreateDoubleMatrix(3, 3, mxREAL);
        mexErrMsgTxt("inner failed");
    };
    int status = -1, depthAfter = -1;
    bool outerContinued = false;
    mxArray* out[1] = {nullptr};
    mexhost::EntryResult r = run(
        [&](int, mxArray* plhs[], int, const mxArray*[]) {
            mexSetTrapFlag(1);
            status = mexCallMATLAB(0, nullptr, 0, nullptr, "nested");
            depthAfter = mexhost::entryDepth();
            outerContinued = true;
            plhs[0] = mxCreateDoubleScalar(5);
        },
        1, out);
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_FALSE(nested[0].ok);
    EXPECT_EQ(nested[0].error, "inner failed");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(depthAfter, 1);
    EXPECT_TRUE(outerContinued);
    EXPECT_EQ(mexhost::lastError(), "inner failed");
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(mxGetScalar(out[0]), 5);
    mxDestroyArray(out[0]);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
}

TEST_F(MexRuntime, UntrappedNestedErrorEndsTheOuterEntryToo) {
    std::vector<mexhost::EntryResult> nested;
    registerNested(other, &nested);
    innerBody = [](int, mxArray*[], int, const mxArray*[]) { mexErrMsgTxt("inner failed"); };
    bool outerContinued = false;
    mexhost::EntryResult r = run([&](int, mxArray*[], int, const mxArray*[]) {
        mexCallMATLAB(0, nullptr, 0, nullptr, "nested");
        outerContinued = true;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "inner failed");
    EXPECT_FALSE(outerContinued);
    EXPECT_EQ(mexhost::entryDepth(), 0);
}

// ----------------------------------------------------- errors, warnings --

TEST_F(MexRuntime, ErrMsgTxtCopiesItsTextAtOnceAndTakesPercentLiterally) {
    // The text lives in a buffer that unwinding overwrites, as a plug-in's
    // message buffer may be reused before the host reads the error.
    struct Scribbled {
        char text[64];
        ~Scribbled() { std::memset(text, 'X', sizeof text - 1); }
    };
    mexhost::EntryResult r = run([](int, mxArray*[], int, const mxArray*[]) {
        Scribbled s;
        std::strcpy(s.text, "100% of %s and %d%% done");
        mexErrMsgTxt(s.text);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "100% of %s and %d%% done");
    EXPECT_EQ(mexhost::lastError(), "100% of %s and %d%% done");
}

TEST_F(MexRuntime, ErrMsgTxtOutsideAnEntryThrowsTheMatlabError) {
    try {
        mexErrMsgTxt("plain");
        FAIL() << "mexErrMsgTxt returned";
    } catch (const mexplat::MatlabError& e) {
        EXPECT_STREQ(e.what(), "plain");
        EXPECT_EQ(e.message(), "plain");
    }
}

TEST_F(MexRuntime, WarningsAreRecordedInOrderWithTheirTextLiteral) {
    run([](int, mxArray*[], int, const mxArray*[]) {
        mexWarnMsgTxt("first 50%");
        mexWarnMsgTxt("second %d");
    });
    EXPECT_EQ(mexhost::warnings(), (std::vector<std::string>{"first 50%", "second %d"}));
    mexhost::clearWarnings();
    EXPECT_TRUE(mexhost::warnings().empty());
}

TEST_F(MexRuntime, OtherExceptionIsReportedAsInternalErrorAndTheEntryIsUnwound) {
    mexhost::EntryResult r = run([](int, mxArray*[], int, const mxArray*[]) {
        mxCreateDoubleScalar(1);
        mxCalloc(4, 4);
        throw std::runtime_error("bad state");
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "internal error: bad state");
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    EXPECT_EQ(mxLiveMemoryCount(), baseMemory);
}

TEST_F(MexRuntime, RegisteredFunctionCanBeReplacedAndRemoved) {
    mexhost::registerFunction("answer", [](int, mxArray* plhs[], int, mxArray*[]) { plhs[0] = mxCreateDoubleScalar(1); });
    mexhost::registerFunction("answer", [](int, mxArray* plhs[], int, mxArray*[]) { plhs[0] = mxCreateDoubleScalar(2); });
    mxArray* out[1] = {nullptr};
    ASSERT_EQ(mexCallMATLAB(1, out, 0, nullptr, "answer"), 0);
    EXPECT_EQ(mxGetScalar(out[0]), 2);
    mxDestroyArray(out[0]);
    mexhost::registerFunction("answer", nullptr);
    EXPECT_FALSE(mexhost::hasFunction("answer"));
    EXPECT_THROW(mexCallMATLAB(1, out, 0, nullptr, "answer"), mexplat::MatlabError);
    EXPECT_EQ(mexhost::lastError(), "Undefined function or variable 'answer'.");
}

// -------------------------------------------------------------- reclaim --

TEST_F(MexRuntime, TemporariesAreReclaimedWhenTheEntryReturns) {
    std::size_t arraysInside = 0, memoryInside = 0;
    run([&](int, mxArray*[], int, const mxArray*[]) {
        mxCreateDoubleMatrix(2, 2, mxREAL);
        mxCreateString("left behind");
        mxArray* s = mxCreateStructMatrix(1, 1, 0, nullptr);
        mxAddField(s, "f");
        mxSetField(s, 0, "f", mxCreateDoubleScalar(3));
        mxCalloc(10, 8);
        mxMalloc(7);
        arraysInside = mxLiveArrayCount();
        memoryInside = mxLiveMemoryCount();
    });
    EXPECT_EQ(arraysInside, baseArrays + 4);
    EXPECT_EQ(memoryInside, baseMemory + 2);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    EXPECT_EQ(mxLiveMemoryCount(), baseMemory);
}

TEST_F(MexRuntime, TemporariesAndOutputsAreReclaimedWhenTheEntryFails) {
    mxArray* out[2] = {nullptr, nullptr};
    mexhost::EntryResult r = run(
        [](int, mxArray* plhs[], int, const mxArray*[]) {
            plhs[0] = mxCreateDoubleScalar(1);
            plhs[1] = mxCreateString("two");
            mxCalloc(1, 16);
            mexErrMsgTxt("failed after answering");
        },
        2, out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    EXPECT_EQ(mxLiveMemoryCount(), baseMemory);
}

TEST_F(MexRuntime, PersistentArraysAndMemorySurviveEveryWayOut) {
    mxArray* kept[2] = {nullptr, nullptr};
    void* memory[2] = {nullptr, nullptr};
    for (int failing = 0; failing < 2; ++failing) {
        run([&](int, mxArray*[], int, const mxArray*[]) {
            kept[failing] = mxCreateDoubleMatrix(1, 3, mxREAL);
            mexMakeArrayPersistent(kept[failing]);
            memory[failing] = mxCalloc(8, 1);
            mexMakeMemoryPersistent(memory[failing]);
            mxCreateDoubleScalar(0);  // a temporary beside them
            if (failing) mexErrMsgTxt("fails");
        });
    }
    EXPECT_TRUE(mxIsLiveArray(kept[0]));
    EXPECT_TRUE(mxIsLiveArray(kept[1]));
    EXPECT_EQ(mxLiveArrayCount(), baseArrays + 2);
    EXPECT_EQ(mxLiveMemoryCount(), baseMemory + 2);
    for (int i = 0; i < 2; ++i) {
        mxDestroyArray(kept[i]);
        mxFree(memory[i]);
    }
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    EXPECT_EQ(mxLiveMemoryCount(), baseMemory);
}

TEST_F(MexRuntime, OutputsAreHandedToTheCaller) {
    mxArray* out[2] = {reinterpret_cast<mxArray*>(0x10), reinterpret_cast<mxArray*>(0x20)};
    bool slotsCleared = false;
    mexhost::EntryResult r = run(
        [&](int nlhs, mxArray* plhs[], int, const mxArray*[]) {
            slotsCleared = plhs[0] == nullptr && plhs[1] == nullptr;
            EXPECT_EQ(nlhs, 2);
            plhs[0] = mxCreateDoubleScalar(1);
            plhs[1] = mxCreateString("second");
            mxCreateDoubleScalar(2);  // not an output
        },
        2, out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(slotsCleared) << "the plug-in must find empty result slots";
    ASSERT_TRUE(mxIsLiveArray(out[0]));
    ASSERT_TRUE(mxIsLiveArray(out[1]));
    EXPECT_EQ(mxGetScalar(out[0]), 1);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays + 2);
    mxDestroyArray(out[0]);
    mxDestroyArray(out[1]);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
}

TEST_F(MexRuntime, WithNoResultWantedTheFirstSlotIsStillFillable) {
    bool hadSlot = false;
    mexhost::EntryResult r = run([&](int nlhs, mxArray* plhs[], int, const mxArray*[]) {
        EXPECT_EQ(nlhs, 0);
        hadSlot = plhs != nullptr;
        if (plhs) plhs[0] = mxCreateDoubleScalar(7);  // MATLAB's ans
    });
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(hadSlot);
    EXPECT_EQ(mxLiveArrayCount(), baseArrays) << "an answer nobody receives is reclaimed";

    mxArray* ans[1] = {nullptr};
    r = run([](int, mxArray* plhs[], int, const mxArray*[]) { plhs[0] = mxCreateDoubleScalar(8); }, 0, ans);
    ASSERT_TRUE(mxIsLiveArray(ans[0])) << "with a slot given, nlhs 0 still hands back plhs[0]";
    EXPECT_EQ(mxGetScalar(ans[0]), 8);
    mxDestroyArray(ans[0]);
}

TEST_F(MexRuntime, SimulinkCallSlotsCarryTheRecordAndAreNeverTreatedAsArrays) {
    struct {
        int fields[16];
    } record{};
    mxArray* const recordSlot = reinterpret_cast<mxArray*>(&record);
    for (bool failing : {false, true}) {
        mxArray* plhs[2] = {nullptr, recordSlot};
        mxArray* seen = nullptr;
        mexhost::EntryResult r = run(
            [&](int nlhs, mxArray* slots[], int, const mxArray*[]) {
                EXPECT_EQ(nlhs, -1);
                seen = slots[1];
                if (failing) mexErrMsgTxt("method failed");
            },
            -1, plhs);
        EXPECT_EQ(r.ok, !failing);
        EXPECT_EQ(seen, recordSlot);
        EXPECT_EQ(plhs[1], recordSlot);
    }
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
}

TEST_F(MexRuntime, AnswersOfHostFunctionsAreTemporariesOfTheCallingEntry) {
    mexhost::registerFunction("produce", [](int, mxArray* plhs[], int, mxArray*[]) {
        plhs[0] = mxCreateDoubleMatrix(4, 4, mxREAL);
    });
    run([](int, mxArray*[], int, const mxArray*[]) {
        mxArray* out[1] = {nullptr};
        mexCallMATLAB(1, out, 0, nullptr, "produce");
        mexCallMATLAB(0, nullptr, 0, nullptr, "produce");  // no slots: the answer has no owner
    });
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    // Outside any entry an unreceived answer must not leak either.
    mexCallMATLAB(0, nullptr, 0, nullptr, "produce");
    EXPECT_EQ(mxLiveArrayCount(), baseArrays);
}

TEST_F(MexRuntime, NestedEntryOutputsMoveToTheOuterEntry) {
    std::vector<mexhost::EntryResult> nested;
    registerNested(other, &nested);
    innerBody = [](int, mxArray* plhs[], int, const mxArray*[]) {
        plhs[0] = mxCreateString("from inside");
        mxCreateDoubleScalar(1);  // the inner entry's own temporary
    };
    bool aliveInOuter = false;
    std::size_t countInOuter = 0;
    run([&](int, mxArray*[], int, const mxArray*[]) {
        const std::size_t before = mxLiveArrayCount();
        mxArray* out[1] = {nullptr};
        ASSERT_EQ(mexCallMATLAB(1, out, 0, nullptr, "nested"), 0);
        aliveInOuter = mxIsLiveArray(out[0]);
        countInOuter = mxLiveArrayCount() - before;
    });
    EXPECT_TRUE(aliveInOuter);
    EXPECT_EQ(countInOuter, 1u) << "only the output survives the nested entry";
    EXPECT_EQ(mxLiveArrayCount(), baseArrays) << "and the outer entry reclaims it";
}

// ---------------------------------------------------------------- locks --

TEST_F(MexRuntime, LocksCountPerPluginAndNeverGoBelowZero) {
    auto enter = [](mexhost::PluginId id, std::function<void()> body) {
        outerBody = [body](int, mxArray*[], int, const mxArray*[]) { body(); };
        return mexhost::callEntry(id, outerEntry, 0, nullptr, 0, nullptr);
    };
    bool lockedInside = false, otherLockedInside = true;
    enter(plugin, [&] {
        mexLock();
        mexLock();
        lockedInside = mexIsLocked();
    });
    enter(other, [&] { otherLockedInside = mexIsLocked(); });
    EXPECT_TRUE(lockedInside);
    EXPECT_FALSE(otherLockedInside);
    EXPECT_EQ(mexhost::lockCount(plugin), 2);
    EXPECT_EQ(mexhost::lockCount(other), 0);

    enter(other, [] { mexLock(); });
    enter(plugin, [] {
        for (int i = 0; i < 3; ++i) mexUnlock();
    });
    EXPECT_EQ(mexhost::lockCount(plugin), 0);
    EXPECT_EQ(mexhost::lockCount(other), 1);
    enter(plugin, [] { mexLock(); });
    EXPECT_EQ(mexhost::lockCount(plugin), 1) << "extra unlocks must not leave a debt";
}

TEST_F(MexRuntime, LocksFollowTheInnermostEntry) {
    std::vector<mexhost::EntryResult> nested;
    registerNested(other, &nested);
    innerBody = [](int, mxArray*[], int, const mxArray*[]) { mexLock(); };
    run([](int, mxArray*[], int, const mxArray*[]) {
        mexCallMATLAB(0, nullptr, 0, nullptr, "nested");
        mexLock();
        mexLock();
    });
    EXPECT_EQ(mexhost::lockCount(other), 1);
    EXPECT_EQ(mexhost::lockCount(plugin), 2);
}

TEST_F(MexRuntime, LockCallsOutsideAnEntryOrForAGonePluginDoNothing) {
    mexLock();
    EXPECT_FALSE(mexIsLocked());
    mexUnlock();
    EXPECT_EQ(mexhost::lockCount(plugin), 0);

    const mexhost::PluginId gone = mexhost::registerPlugin("gone");
    mexhost::unregisterPlugin(gone);
    bool locked = true;
    outerBody = [&](int, mxArray*[], int, const mxArray*[]) {
        mexLock();
        locked = mexIsLocked();
    };
    EXPECT_TRUE(mexhost::callEntry(gone, outerEntry, 0, nullptr, 0, nullptr).ok);
    EXPECT_FALSE(locked);
    EXPECT_EQ(mexhost::lockCount(gone), 0);
    EXPECT_NE(mexhost::registerPlugin("fresh"), gone) << "ids are never reused";
}

}  // namespace
