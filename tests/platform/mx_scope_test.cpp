// Call scopes of the array library: what a scope reclaims when it closes,
// what it keeps, persistence and nesting.

#include <gtest/gtest.h>

#include <new>

#include "platform/matrix.h"
#include "platform/mx_scope.h"
#include "tests/platform/mx_test_support.h"

namespace {

using ScopeTest = MxCountsTest;

// Scope depths count from 1, and 0 means that no scope is open. mxScopeOpen returns the depth of
// the scope it has just opened, and that number is the handle mxScopeClose takes.
TEST_F(ScopeTest, DepthFollowsOpenAndClose) {
    EXPECT_EQ(mxScopeDepth(), 0u);
    unsigned outer = mxScopeOpen();
    EXPECT_EQ(outer, 1u);
    unsigned inner = mxScopeOpen();
    EXPECT_EQ(inner, 2u);
    EXPECT_EQ(mxScopeDepth(), 2u);
    mxScopeClose(inner, nullptr, 0);
    EXPECT_EQ(mxScopeDepth(), 1u);
    mxScopeClose(outer, nullptr, 0);
    EXPECT_EQ(mxScopeDepth(), 0u);
}

TEST_F(ScopeTest, TemporariesAreReclaimedAtClose) {
    unsigned d = mxScopeOpen();
    mxArray* num = mxCreateDoubleMatrix(3, 3, mxREAL);
    const char* names[] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(s, 0, "a", mxCreateString("inside"));
    mxArray* c = mxCreateCellMatrix(1, 1);
    // The copy is taken while field b of s is still empty, so it brings only two arrays: a struct
    // and its string. Once c is stored in s below, the tree is s, c, the copy, then the copy's
    // string, and closing the scope must release each of them exactly once.
    mxSetCell(c, 0, mxDuplicateArray(s));
    mxSetField(s, 0, "b", c);
    char* text = mxArrayToString(mxGetField(s, 0, "a"));
    void* block = mxCalloc(8, 8);
    void* raw = mxMalloc(3);
    EXPECT_NE(text, nullptr);
    EXPECT_NE(block, nullptr);
    EXPECT_NE(raw, nullptr);
    // The six are num, s, its string, c, the copied struct and the copied string. The three memory
    // blocks are text, block and raw, so the data held inside arrays does not count as memory.
    EXPECT_EQ(arraysSinceStart(), 6u);
    EXPECT_EQ(memorySinceStart(), 3u);
    mxScopeClose(d, nullptr, 0);
    EXPECT_EQ(arraysSinceStart(), 0u);
    EXPECT_EQ(memorySinceStart(), 0u);
    EXPECT_FALSE(mxIsLiveArray(num));
    EXPECT_FALSE(mxIsLiveArray(s));
    EXPECT_FALSE(mxIsLiveArray(c));
}

// Releasing something by hand must also take it off the scope's books. Nothing is expected after
// the close because the fixture's TearDown compares the counts with those at the start.
TEST_F(ScopeTest, DestroyedAndFreedBeforeCloseAreNotReclaimedTwice) {
    unsigned d = mxScopeOpen();
    mxArray* a = mxCreateDoubleScalar(1);
    mxArray* c = mxCreateCellMatrix(1, 1);
    mxArray* inside = mxCreateDoubleScalar(2);
    mxSetCell(c, 0, inside);
    void* p = mxCalloc(1, 4);
    mxDestroyArray(a);
    mxDestroyArray(inside);  // contained: detached from c first
    mxFree(p);
    EXPECT_EQ(mxGetCell(c, 0), nullptr);
    EXPECT_EQ(arraysSinceStart(), 1u);
    mxScopeClose(d, nullptr, 0);
}

// What is made at depth 0 belongs to no scope, so the test has to release it by hand or TearDown
// reports a leak.
TEST_F(ScopeTest, HostArraysSurviveScopes) {
    mxArray* host = mxCreateDoubleScalar(7);
    void* hostMemory = mxMalloc(4);
    unsigned d = mxScopeOpen();
    mxArray* temp = mxCreateDoubleScalar(8);
    (void)temp;
    mxScopeClose(d, nullptr, 0);
    EXPECT_TRUE(mxIsLiveArray(host));
    EXPECT_EQ(mxGetScalar(host), 7.0);
    EXPECT_EQ(memorySinceStart(), 1u);
    mxDestroyArray(host);
    mxFree(hostMemory);
}

// Keeping an array keeps its whole tree. Out of four arrays made, only dropped goes, which leaves
// out0, out1 and the string in field v: three.
TEST_F(ScopeTest, KeptArraysBecomeHostOwnedAtTheOutermostClose) {
    unsigned d = mxScopeOpen();
    mxArray* out0 = mxCreateDoubleScalar(1);
    const char* names[] = {"v"};
    mxArray* out1 = mxCreateStructMatrix(1, 1, 1, names);
    mxSetField(out1, 0, "v", mxCreateString("kept with its parent"));
    mxArray* dropped = mxCreateDoubleScalar(2);
    // A null entry is skipped and does not end the list: out1, which comes after it, must still be
    // kept.
    mxArray* keep[] = {out0, nullptr, out1};
    mxScopeClose(d, keep, 3);
    EXPECT_TRUE(mxIsLiveArray(out0));
    EXPECT_TRUE(mxIsLiveArray(out1));
    EXPECT_TRUE(mxIsLiveArray(mxGetField(out1, 0, "v")));
    EXPECT_FALSE(mxIsLiveArray(dropped));
    EXPECT_EQ(arraysSinceStart(), 3u);
    // Host-owned now: a later scope does not reclaim them.
    unsigned again = mxScopeOpen();
    mxScopeClose(again, nullptr, 0);
    EXPECT_EQ(arraysSinceStart(), 3u);
    mxDestroyArray(out0);
    mxDestroyArray(out1);
}

// Keeping hands an array over one level only. It becomes a temporary of the enclosing scope, not a
// host-owned array, and dies there unless that scope keeps it too.
TEST_F(ScopeTest, KeptArraysMoveToTheEnclosingScope) {
    unsigned outer = mxScopeOpen();
    unsigned inner = mxScopeOpen();
    mxArray* result = mxCreateDoubleScalar(5);
    mxArray* scratch = mxCreateDoubleScalar(6);
    mxScopeClose(inner, &result, 1);
    EXPECT_TRUE(mxIsLiveArray(result));
    EXPECT_FALSE(mxIsLiveArray(scratch));
    mxScopeClose(outer, nullptr, 0);  // the outer scope now reclaims it
    EXPECT_FALSE(mxIsLiveArray(result));
}

// Each close passes the result one level out. After the outermost close it belongs to the host, so
// it must be destroyed explicitly.
TEST_F(ScopeTest, KeptArraysCanBeKeptAgainOutward) {
    unsigned outer = mxScopeOpen();
    unsigned inner = mxScopeOpen();
    mxArray* result = mxCreateString("up");
    mxScopeClose(inner, &result, 1);
    mxScopeClose(outer, &result, 1);
    EXPECT_TRUE(mxIsLiveArray(result));
    mxDestroyArray(result);
}

TEST_F(ScopeTest, KeepIgnoresWhatTheScopeDoesNotOwn) {
    mxArray* host = mxCreateDoubleScalar(1);
    unsigned outer = mxScopeOpen();
    mxArray* outerTemp = mxCreateDoubleScalar(3);
    unsigned inner = mxScopeOpen();
    mxArray* cell = mxCreateCellMatrix(1, 1);
    mxArray* contained = mxCreateDoubleScalar(4);
    mxSetCell(cell, 0, contained);
    // Destroyed last, so that no live array can have taken its address.
    mxArray* destroyed = mxCreateDoubleScalar(2);
    mxDestroyArray(destroyed);
    // None of the four is a temporary that the inner scope could hand over: one belongs to the
    // host, one is already gone, one is the outer scope's and one is held by a cell. The close
    // must therefore accept even a pointer to an array that no longer exists.
    mxArray* keep[] = {host, destroyed, outerTemp, contained};
    mxScopeClose(inner, keep, 4);
    EXPECT_FALSE(mxIsLiveArray(cell));
    EXPECT_FALSE(mxIsLiveArray(contained));  // went with its parent
    EXPECT_TRUE(mxIsLiveArray(outerTemp));    // still the outer scope's
    mxScopeClose(outer, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(outerTemp));
    // Had the inner close wrongly adopted host, it would have become a temporary of the outer
    // scope and been destroyed by the close just above.
    EXPECT_TRUE(mxIsLiveArray(host));
    mxDestroyArray(host);
}

// Storing a value in a parent ends the scope's claim on it. From then on it lives as long as the
// parent, so destroying host also destroys value.
TEST_F(ScopeTest, ContainedArraysAreNoLongerTemporaries) {
    // A struct made outside any scope receives values made inside one: they
    // belong to the struct from then on.
    const char* names[] = {"a"};
    mxArray* host = mxCreateStructMatrix(1, 1, 1, names);
    unsigned d = mxScopeOpen();
    mxArray* value = mxCreateDoubleScalar(9);
    mxSetField(host, 0, "a", value);
    mxScopeClose(d, nullptr, 0);
    EXPECT_TRUE(mxIsLiveArray(value));
    EXPECT_EQ(mxGetField(host, 0, "a"), value);
    mxDestroyArray(host);
    EXPECT_FALSE(mxIsLiveArray(value));
}

// Containment decides the lifetime, not the place of creation: hostValue was made outside any
// scope but dies with the temporary cell. It must not be destroyed again afterwards.
TEST_F(ScopeTest, HostArraysPlacedInATemporaryGoWithIt) {
    mxArray* hostValue = mxCreateDoubleScalar(1);
    unsigned d = mxScopeOpen();
    mxArray* cell = mxCreateCellMatrix(1, 1);
    mxSetCell(cell, 0, hostValue);
    mxScopeClose(d, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(cell));
    EXPECT_FALSE(mxIsLiveArray(hostValue));
}

// mxSetField does not destroy the value it replaces, so a pointer to it stays usable until the
// scope current at the replacement closes, even though the value was made outside that scope.
TEST_F(ScopeTest, ReplacedValuesBecomeTemporariesOfTheCurrentScope) {
    const char* names[] = {"a"};
    mxArray* host = mxCreateStructMatrix(1, 1, 1, names);
    mxArray* first = mxCreateDoubleScalar(1);
    mxSetField(host, 0, "a", first);
    unsigned d = mxScopeOpen();
    mxSetField(host, 0, "a", mxCreateDoubleScalar(2));
    EXPECT_TRUE(mxIsLiveArray(first));  // not destroyed by the replacement
    mxScopeClose(d, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(first));  // but not leaked either
    EXPECT_EQ(mxGetScalar(mxGetField(host, 0, "a")), 2.0);
    mxDestroyArray(host);
}

// A copy belongs to the scope open when it was made, whoever owns the original.
TEST_F(ScopeTest, DuplicatesAreTemporaries) {
    mxArray* host = mxCreateString("original");
    unsigned d = mxScopeOpen();
    mxArray* copy = mxDuplicateArray(host);
    mxScopeClose(d, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(copy));
    EXPECT_TRUE(mxIsLiveArray(host));
    mxDestroyArray(host);
}

TEST_F(ScopeTest, PersistentArraysAndMemoryOutliveEveryScope) {
    unsigned outer = mxScopeOpen();
    unsigned inner = mxScopeOpen();
    mxArray* kept = mxCreateDoubleScalar(3);
    mxScopeMakeArrayPersistent(kept);
    void* memory = mxCalloc(2, 2);
    mxScopeMakeMemoryPersistent(memory);
    // The string array made here stays a temporary and goes with the inner scope. Only the text
    // block is made persistent, which shows that it does not depend on the array it was read from.
    char* text = mxArrayToString(mxCreateString("id"));
    mxScopeMakeMemoryPersistent(text);
    mxScopeClose(inner, nullptr, 0);
    mxScopeClose(outer, nullptr, 0);
    EXPECT_TRUE(mxIsLiveArray(kept));
    EXPECT_EQ(memorySinceStart(), 2u);
    EXPECT_STREQ(text, "id");
    unsigned later = mxScopeOpen();
    const char* names[] = {"f"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    // Persistence is given while field f is still empty. The value stored afterwards needs no call
    // of its own, because it belongs to s once it is set.
    mxScopeMakeArrayPersistent(s);
    mxSetField(s, 0, "f", mxCreateDoubleScalar(4));  // set during a later call
    mxScopeClose(later, nullptr, 0);
    EXPECT_EQ(mxGetScalar(mxGetField(s, 0, "f")), 4.0);
    mxDestroyArray(kept);
    mxDestroyArray(s);
    mxFree(memory);
    mxFree(text);
}

TEST_F(ScopeTest, PersistenceOfUnknownOrContainedIsHarmless) {
    mxScopeMakeArrayPersistent(nullptr);
    mxScopeMakeMemoryPersistent(nullptr);
    int local = 0;
    // The address of a stack variable was never handed out by the library, so it must be ignored
    // rather than treated as a block.
    mxScopeMakeMemoryPersistent(&local);
    unsigned d = mxScopeOpen();
    mxArray* cell = mxCreateCellMatrix(1, 1);
    mxArray* inside = mxCreateDoubleScalar(1);
    mxSetCell(cell, 0, inside);
    mxScopeMakeArrayPersistent(inside);  // its parent still owns it
    mxScopeClose(d, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(inside));
}

TEST_F(ScopeTest, NestedScopesReclaimTheirOwn) {
    unsigned outer = mxScopeOpen();
    mxArray* outerArray = mxCreateDoubleScalar(1);
    void* outerMemory = mxMalloc(8);
    unsigned inner = mxScopeOpen();
    mxArray* innerArray = mxCreateDoubleScalar(2);
    void* innerMemory = mxMalloc(8);
    (void)innerMemory;
    // The block has to leave the outer scope's books although an inner scope is current, or
    // closing the outer scope would free it a second time.
    mxFree(outerMemory);  // an inner call may free the outer call's memory
    mxScopeClose(inner, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(innerArray));
    EXPECT_TRUE(mxIsLiveArray(outerArray));
    EXPECT_EQ(memorySinceStart(), 0u);
    mxScopeClose(outer, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(outerArray));
}

TEST_F(ScopeTest, ClosingAnOuterScopeClosesTheInnerOnesLeftOpen) {
    unsigned outer = mxScopeOpen();
    mxArray* outerResult = mxCreateDoubleScalar(1);
    // The returned depth is dropped on purpose: closing depth 1 has to close this scope at depth 2
    // as well. The keep list passed there names only outerResult, so innerArray is reclaimed.
    mxScopeOpen();
    mxArray* innerArray = mxCreateDoubleScalar(2);
    mxScopeClose(outer, &outerResult, 1);
    EXPECT_EQ(mxScopeDepth(), 0u);
    EXPECT_FALSE(mxIsLiveArray(innerArray));
    EXPECT_TRUE(mxIsLiveArray(outerResult));
    mxDestroyArray(outerResult);
}

TEST_F(ScopeTest, ClosingAScopeThatIsNotOpenDoesNothing) {
    unsigned d = mxScopeOpen();
    mxArray* a = mxCreateDoubleScalar(1);
    // With d at 1, depth 2 lies above the current scope and depth 0 is never returned by
    // mxScopeOpen. Both closes must leave the open scope and its temporaries alone.
    mxScopeClose(d + 1, nullptr, 0);
    mxScopeClose(0, nullptr, 0);
    EXPECT_EQ(mxScopeDepth(), d);
    EXPECT_TRUE(mxIsLiveArray(a));
    mxScopeClose(d, nullptr, 0);
    EXPECT_FALSE(mxIsLiveArray(a));
}

// Many calls in a row, as a block's steps are: the counts return to baseline.
class RepeatedCallsTest : public MxCountsParamTest<int> {};

TEST_P(RepeatedCallsTest, CountsReturnToBaseline) {
    const char* names[] = {"x"};
    mxArray* state = mxCreateStructMatrix(1, 1, 1, names);
    mxScopeMakeArrayPersistent(state);
    for (int call = 0; call < GetParam(); ++call) {
        unsigned d = mxScopeOpen();
        mxArray* in = mxCreateDoubleScalar(call);
        mxArray* out = mxDuplicateArray(in);
        char* t = mxArrayToString(mxCreateString("msg"));
        (void)t;
        // From the second call on, this replaces the previous call's value, which becomes a
        // temporary of the current scope and goes at its close. Without that, 50 calls would leave
        // 49 stale values behind.
        mxSetField(state, 0, "x", mxCreateDoubleScalar(call));
        mxScopeClose(d, &out, 1);
        EXPECT_EQ(mxGetScalar(out), call);
        mxDestroyArray(out);
    }
    EXPECT_EQ(arraysSinceStart(), 2u);  // state and its field
    EXPECT_EQ(memorySinceStart(), 0u);
    mxDestroyArray(state);
}

// One call only fills the field, two are the fewest that replace a value, and 50 would make a leak
// per call add up.
INSTANTIATE_TEST_SUITE_P(Calls, RepeatedCallsTest, ::testing::Values(1, 2, 50));

// The seam for out-of-memory tests counts arrays and memory blocks alike,
// fails the one it names once, and tells whether that one was reached. This
// program has no MEX runtime, so the failure is C++'s out-of-memory one.
TEST_F(ScopeTest, TheNamedAllocationFailsOnce) {
    // The scalar is allocation 1, the calloc 2 and the string 3, so the string fails. The failure
    // is then spent, and the fourth and fifth requests succeed.
    mxFailNthAllocation(3);
    mxArray* first = mxCreateDoubleScalar(1.0);
    void* second = mxCalloc(2, 4);
    EXPECT_THROW(mxCreateString("third"), std::bad_alloc);
    mxArray* fourth = mxCreateString("fourth");
    void* fifth = mxMalloc(1);
    EXPECT_EQ(mxFailNthAllocation(0), 0u) << "the failure was used";
    EXPECT_EQ(arraysSinceStart(), 2u);
    EXPECT_EQ(memorySinceStart(), 2u);
    mxFailNthAllocation(1);
    EXPECT_THROW(mxArrayToString(fourth), std::bad_alloc);
    mxFailNthAllocation(3);
    void* disarmed = mxMalloc(1);
    // Passing 0 disarms the seam and returns how many allocations were still to go: 3 armed less
    // the one just made is 2.
    EXPECT_EQ(mxFailNthAllocation(0), 2u) << "two more allocations to go";
    void* after = mxMalloc(1);
    mxDestroyArray(first);
    mxDestroyArray(fourth);
    for (void* p : {second, fifth, disarmed, after}) mxFree(p);
    EXPECT_EQ(arraysSinceStart(), 0u);
    EXPECT_EQ(memorySinceStart(), 0u);
}

// Each array of a copy is an allocation of its own; a copy that cannot be
// finished leaves none of its arrays, and the original is untouched.
class FailedCopyTest : public MxCountsParamTest<unsigned> {};

TEST_P(FailedCopyTest, LeavesNothingOfTheCopy) {
    const char* names[] = {"a", "b"};
    mxArray* original = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(original, 0, "a", mxCreateString("text"));
    // Element 0 stays empty, so the copy also has to cope with a cell that holds nothing.
    mxArray* cell = mxCreateCellMatrix(1, 2);
    mxSetCell(cell, 1, mxCreateDoubleScalar(2.0));
    mxSetField(original, 0, "b", cell);
    const std::size_t arrays = arraysSinceStart();  // struct, text, cell, double
    mxFailNthAllocation(GetParam());
    // No scope is open, so no later close could sweep up a partial copy. mxDuplicateArray itself
    // must release what it had made before the exception leaves it.
    EXPECT_THROW(mxDuplicateArray(original), std::bad_alloc);
    EXPECT_EQ(arraysSinceStart(), arrays);
    EXPECT_EQ(mxGetScalar(mxGetCell(mxGetField(original, 0, "b"), 1)), 2.0);
    // The armed failure was used up by the first attempt, so the same copy now succeeds and the
    // four arrays become eight.
    mxArray* copy = mxDuplicateArray(original);
    EXPECT_EQ(arraysSinceStart(), 2 * arrays);
    mxDestroyArray(copy);
    mxDestroyArray(original);
}

// The original has four arrays, so these values fail each allocation of the copy in turn. A 5
// would never be reached and nothing would be thrown.
INSTANTIATE_TEST_SUITE_P(NthArrayOfTheCopy, FailedCopyTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
