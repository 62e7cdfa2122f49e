// The command-line sizes query of a built deliverable, called the way the
// MATLAB command line calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "emuhost/emulated_host.h"
#include "platform/mx_scope.h"

namespace {

// The expected error texts are compared whole, so a change of wording in the plug-in has to be
// repeated here. kNotInteger is built from kDescription and must stay below it, because
// namespace-scope strings are initialised in the order they are defined.
const std::string kDescription = "MEX level2 S-function \"sf_sfun\"";
const std::string kNotInteger = "The 4th right hand argument, FLAG, passed to " + kDescription + " must be an integer";
// The same number marks a handed-over pair (its second element) and comes back as element 19 of an
// answer. Doubles hold it and its neighbours half a unit away exactly, which the near-miss cases
// rely on.
constexpr double kTag = 5200229.0;

// Also serves as a FlagCase maker, so it has to stay callable without arguments.
mxArray* empty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

// One row per value: {a, kTag} gives a 2-by-1 array, {a, kTag, 0.0} a 3-by-1 one.
mxArray* column(std::initializer_list<double> values) {
    mxArray* a = mxCreateDoubleMatrix(values.size(), 1, mxREAL);
    double* p = mxGetPr(a);
    for (double v : values) *p++ = v;
    return a;
}

// A double holds whole numbers up to 2^53 exactly, so a 32-bit address goes through unchanged.
double addressOf(const BlockRecord* record) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(record));
}

// The host's way of handing a record over: [address; layout tag].
mxArray* handOver(const BlockRecord* record) { return column({addressOf(record), kTag}); }

// Gives the full text whatever its length; a test that expects a cut message has to shorten it
// itself.
std::string mismatch(const std::string& name) {
    return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME sf_sfun\", whereas name of the "
           "S-function MEX file is \"" + name + "\". The source needs to be updated";
}

// Each test loads the plug-in afresh, sends it one or more queries through callCommand, and
// compares the error text or the 38 answered words.
class SizesQuery : public ::testing::Test {
protected:
    // The host functions go in first, so they are in place by the time the plug-in is loaded.
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        plugin_ = emuhost::Plugin::load("Zolvaring_fault8");
    }

    // [] , second, [] , flag and any extra arguments.
    emuhost::CommandResult query(mxArray* second, mxArray* flag, int nlhs = 1, int extra = 0) {
        // The argument arrays belong to the call: once query returns they are gone, which the
        // count of arrays + 1 in the reclaim test depends on. Don't use second or flag again
        // afterwards.
        emuhost::Args args;
        args.array(empty()).array(second).array(empty()).array(flag);
        // Extras follow the flag, so extra = 6 makes a call with ten right-hand arguments.
        for (int i = 0; i < extra; ++i) args.number(i);
        return emuhost::callCommand(*plugin_, nlhs, args.list());
    }
    emuhost::CommandResult freshQuery(mxArray* flag) { return query(empty(), flag); }

    // Reads the answer without a check, so assert that the call succeeded first.
    static double element(const emuhost::CommandResult& r, int i) { return mxGetPr(r.answer())[i]; }

    // A failed ASSERT here leaves this helper but not the test that called it. The shape is
    // checked before the loop so that no element is read past the end of a smaller answer.
    static void expectFreshAnswer(const emuhost::CommandResult& r) {
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_NE(r.answer(), nullptr);
        ASSERT_EQ(mxGetM(r.answer()), 38u);
        ASSERT_EQ(mxGetN(r.answer()), 1u);
        EXPECT_FALSE(mxIsComplex(r.answer()));
        for (int i = 0; i < 38; ++i) {
            // 8192 is 0x2000, the answered bit in the flags word. The other 36 words stay zero
            // because a fresh record starts out zeroed.
            const double expected = i == 19 ? kTag : i == 23 ? 8192.0 : 0.0;
            EXPECT_EQ(element(r, i), expected) << "element " << i;
        }
    }

    // Members of a derived fixture are destroyed before this one, so the plug-in outlives
    // HandedOver's block_ and any block local to a test.
    std::unique_ptr<emuhost::Plugin> plugin_;
};

// --- argument checks ---

TEST_F(SizesQuery, TooFewRightHandArgumentsIsTheFirstCheck) {
    emuhost::Args args;
    args.array(empty()).array(empty()).array(empty());
    // Three right-hand and five left-hand arguments break both count rules at once; the message
    // shows which rule is applied first.
    const emuhost::CommandResult r = emuhost::callCommand(*plugin_, 5, args.list());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kDescription + " must be called with at least 4 right hand arguments");
}

TEST_F(SizesQuery, NoArgumentsAtAll) {
    // With no arguments there is no flag to look at, so the count has to be refused before any
    // argument is read.
    const emuhost::CommandResult r = emuhost::callCommand(*plugin_, 0, {});
    EXPECT_EQ(r.error, kDescription + " must be called with at least 4 right hand arguments");
}

TEST_F(SizesQuery, TwoResultsAreTooMany) {
    // The flag is a valid zero, which leaves the number of results as the one thing to refuse.
    const emuhost::CommandResult r = query(empty(), mxCreateDoubleScalar(0.0), 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kDescription + " called with too many left hand arguments");
}

TEST_F(SizesQuery, TooManyResultsIsCheckedBeforeFlag) {
    // A character flag would be refused too, with kNotInteger, so getting this message proves the
    // order of the two checks.
    EXPECT_EQ(query(empty(), mxCreateString("x"), 2).error, kDescription + " called with too many left hand arguments");
}

// With nlhs = 0 the answer is still put in the first result slot, so the limit is "more than one",
// not "exactly one".
TEST_F(SizesQuery, NoResultWantedStillAnswers) { expectFreshAnswer(query(empty(), mxCreateDoubleScalar(0.0), 0)); }

struct FlagCase {
    const char* name;
    // A function rather than an array, so that the flag is created while its test runs and not
    // when the parameter list is built.
    std::function<mxArray*()> make;
};

class NotAnIntegerFlag : public SizesQuery, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(NotAnIntegerFlag, IsRefused) {
    const emuhost::CommandResult r = freshQuery(GetParam().make());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kNotInteger);
}

// New matrices are zero-filled, so the value itself would pass; being complex is what gets this
// flag refused.
mxArray* complexZero() { return mxCreateDoubleMatrix(1, 1, mxCOMPLEX); }
// Both elements are valid zeros; the size alone disqualifies it.
mxArray* rowOfTwoZeros() { return mxCreateDoubleMatrix(1, 2, mxREAL); }
// Single is a numeric class like int8, whose zero is accepted, so here the fraction is the reason
// for refusal. 0.5 is exact in single precision.
mxArray* singleHalf() {
    mxArray* a = mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL);
    *static_cast<float*>(mxGetData(a)) = 0.5f;
    return a;
}

// The cases cover fractions, non-finite values, values beyond 32 bits, wrong shapes and wrong
// classes. Plain truncation would turn 0.5 and -0.5 into a valid 0. 2147483648 is one past the
// largest 32-bit integer, while 2147483647 passes this check and fails the next one. The names
// become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Flags, NotAnIntegerFlag,
    ::testing::Values(FlagCase{"half", [] { return mxCreateDoubleScalar(0.5); }},
                      FlagCase{"minus_half", [] { return mxCreateDoubleScalar(-0.5); }},
                      FlagCase{"nan", [] { return mxCreateDoubleScalar(std::nan("")); }},
                      FlagCase{"inf", [] { return mxCreateDoubleScalar(std::numeric_limits<double>::infinity()); }},
                      FlagCase{"ten_to_the_ten", [] { return mxCreateDoubleScalar(1e10); }},
                      FlagCase{"two_to_the_31", [] { return mxCreateDoubleScalar(2147483648.0); }},
                      FlagCase{"row_of_two", rowOfTwoZeros},
                      FlagCase{"empty", empty},
                      FlagCase{"complex_zero", complexZero},
                      FlagCase{"character", [] { return mxCreateString("0"); }},
                      FlagCase{"logical", [] { return mxCreateLogicalScalar(false); }},
                      FlagCase{"single_half", singleHalf}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// -0.0 equals 0.0 in a comparison but has a different bit pattern, so the flag has to be compared
// as a number.
TEST_F(SizesQuery, MinusZeroIsZero) { expectFreshAnswer(freshQuery(mxCreateDoubleScalar(-0.0))); }

TEST_F(SizesQuery, ZeroOfAnotherNumericClassIsZero) {
    expectFreshAnswer(freshQuery(mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL)));
}

TEST_F(SizesQuery, IntegerOtherThanZeroIsAnInvalidFlag) {
    // The last two values are the ends of the 32-bit range. All four pass the integer check and
    // are then refused for not being zero, hence the other message.
    for (double flag : {1.0, -1.0, 2147483647.0, -2147483648.0}) {
        const emuhost::CommandResult r = freshQuery(mxCreateDoubleScalar(flag));
        EXPECT_EQ(r.error, "Invalid flag passed to " + kDescription) << flag;
    }
}

// --- the fresh record ---

TEST_F(SizesQuery, FreshRecordAnswersOnlyTheTagAndTheAnsweredBit) {
    expectFreshAnswer(freshQuery(mxCreateDoubleScalar(0.0)));
}

TEST_F(SizesQuery, FreshRecordIsReclaimedWhenTheCallReturns) {
    // Both baselines are taken after SetUp, so what loading the plug-in allocated is not counted.
    const std::size_t memory = mxLiveMemoryCount();
    const std::size_t arrays = mxLiveArrayCount();
    {
        // Six extra arguments make the record hold a parameter array as well. The inner block ends
        // the life of r, and with it the answer, before the final counts.
        const emuhost::CommandResult r = query(empty(), mxCreateDoubleScalar(0.0), 1, 6);
        ASSERT_TRUE(r.ok) << r.error;
        // Only the answer outlives the call.
        EXPECT_EQ(mxLiveArrayCount(), arrays + 1);
    }
    EXPECT_EQ(mxLiveMemoryCount(), memory);
    EXPECT_EQ(mxLiveArrayCount(), arrays);
}

// --- a record the host hands over ---

class HandedOver : public SizesQuery {
protected:
    // Points into block_, so it is valid for as long as the fixture lives.
    BlockRecord* record() { return block_.record(); }
    // Built together with the fixture, which means before SetUp loads the plug-in.
    emuhost::Block block_;
};

TEST_F(HandedOver, GetsTheFifteenSlotsAndAnswersItsOwnWords) {
    // A different value in every word exposes a shifted or swapped one: word 5 must come back as
    // 105.
    for (int i = 0; i < 38; ++i) record()->sizesWords[i] = 100 + i;
    // Has to follow the loop: sizes and sizesWords are two views of the same storage, and the loop
    // has just put 123 into word 23.
    record()->sizes.sizesFlags = 0x10;
    const emuhost::CommandResult r = query(handOver(record()), mxCreateDoubleScalar(0.0));
    ASSERT_TRUE(r.ok) << r.error;
    for (int i = 0; i < 38; ++i) {
        // The answered bit is added to what the flags word held: 0x10 | 0x2000 = 0x2010. Word 19
        // loses its 119 to the tag.
        const double expected = i == 19 ? kTag : i == 23 ? 0x2010 : 100 + i;
        EXPECT_EQ(element(r, i), expected) << "element " << i;
    }
    // What the record keeps.
    EXPECT_EQ(record()->sizes.abiTag, 5200229);
    EXPECT_EQ(record()->sizes.sizesFlags, 0x2010);
    // The error lands on the root record, not on the block's own.
    ASSERT_NE(block_.root()->errorStatus, nullptr);
    const std::string status = block_.root()->errorStatus;
    const std::string direct = "mdlInitializeSizes in sfc_sf should never be called directly";
    // Just the ending is compared, because other text may come before it.
    EXPECT_EQ(status.substr(status.size() - direct.size()), direct);
    EXPECT_EQ(block_.rootHostInfo()->statusFlags & kStatusFlagNoError, 0);

    // The thirteen hosting methods are the very ones set work widths installs.
    emuhost::Block reference;
    // A second block, prepared through the ordinary method call, supplies the expected pointers.
    // Both blocks use the same loaded plug-in, so equal functions have equal addresses.
    emuhost::callMethod(*plugin_, reference, 111);
    const BlockRecord* ref = reference.record();
    EXPECT_EQ(record()->mdlSetWorkWidths, ref->mdlSetWorkWidths);
    EXPECT_EQ(record()->mdlRTW, ref->mdlRTW);
    EXPECT_EQ(record()->mdlInitializeSampleTimes, ref->mdlInitializeSampleTimes);
    EXPECT_EQ(record()->mdlInitializeConditions, ref->mdlInitializeConditions);
    EXPECT_EQ(record()->mdlStart, ref->mdlStart);
    EXPECT_EQ(record()->extMethods->mdlEnable, ref->extMethods->mdlEnable);
    EXPECT_EQ(record()->extMethods->mdlDisable, ref->extMethods->mdlDisable);
    EXPECT_EQ(record()->mdlProcessParameters, ref->mdlProcessParameters);
    EXPECT_EQ(record()->extMethods->mdlExtModeExec, ref->extMethods->mdlExtModeExec);
    EXPECT_EQ(record()->mdlOutputs, ref->mdlOutputs);
    // (The chart's set work widths empties the reference's mdlDerivatives
    // again, so that slot is only checked to be set.)
    EXPECT_EQ(record()->flag108Call, ref->flag108Call);
    EXPECT_EQ(record()->terminateCall, ref->terminateCall);
    // The comparisons above would also hold if both sides were null, so every one of the thirteen
    // slots is checked here to be set.
    const void* installed[] = {
        reinterpret_cast<const void*>(record()->mdlSetWorkWidths),
        reinterpret_cast<const void*>(record()->mdlRTW),
        reinterpret_cast<const void*>(record()->mdlInitializeSampleTimes),
        reinterpret_cast<const void*>(record()->mdlInitializeConditions),
        reinterpret_cast<const void*>(record()->mdlStart),
        reinterpret_cast<const void*>(record()->extMethods->mdlEnable),
        reinterpret_cast<const void*>(record()->extMethods->mdlDisable),
        reinterpret_cast<const void*>(record()->mdlProcessParameters),
        reinterpret_cast<const void*>(record()->extMethods->mdlExtModeExec),
        reinterpret_cast<const void*>(record()->mdlOutputs),
        reinterpret_cast<const void*>(record()->mdlDerivatives),
        reinterpret_cast<const void*>(record()->flag108Call),
        reinterpret_cast<const void*>(record()->terminateCall)};
    for (const void* slot : installed) EXPECT_NE(slot, nullptr);
    emuhost::callMethod(*plugin_, reference, 107);

    // The two of its own: the sizes method and the variable-hit method.
    ASSERT_NE(record()->mdlInitializeSizes, nullptr);
    ASSERT_NE(record()->mdlGetTimeOfNextVarHit, nullptr);
    // Cleared first, so that a message found afterwards must come from the call on the next line.
    block_.root()->errorStatus = nullptr;
    record()->mdlGetTimeOfNextVarHit(record());
    ASSERT_NE(block_.root()->errorStatus, nullptr);
    EXPECT_EQ(std::string(block_.root()->errorStatus),
              "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
              "mdlGetTimeOfNextVarHit routine");
    block_.root()->errorStatus = nullptr;
    // Calling the installed sizes method directly must report the same complaint that the query
    // left on the root.
    record()->mdlInitializeSizes(record());
    ASSERT_NE(block_.root()->errorStatus, nullptr);
    EXPECT_NE(std::string(block_.root()->errorStatus).find(direct), std::string::npos);

    // Slots the query does not own stay as the host left them.
    EXPECT_EQ(record()->mdlCheckParameters, nullptr);
    EXPECT_EQ(record()->inputPortSizeMethod.width, nullptr);
    EXPECT_EQ(record()->extMethods->mdlInitializePropagationPass, nullptr);
}

TEST_F(HandedOver, NegativeWordsStaySignedExceptChecksumAndFlags) {
    // Words 0 and 37 are the first and the last, so the signed conversion is checked at both ends.
    record()->sizesWords[0] = -1;
    record()->sizesWords[37] = -7;
    // The four checksum words are answers 15 to 18 and are read as unsigned: 0xFFFFFFFF gives
    // 4294967295, where a signed reading would give -1.
    record()->sizes.checksumWords[0] = 0xFFFFFFFFu;
    record()->sizes.checksumWords[1] = 0x80000000u;
    record()->sizes.checksumWords[2] = 1u;
    record()->sizes.checksumWords[3] = 0xFFFFFFFEu;
    // -1 has every bit set, so adding the answered bit changes nothing, and the unsigned reading
    // gives 4294967295.
    record()->sizes.sizesFlags = -1;
    const emuhost::CommandResult r = query(handOver(record()), mxCreateDoubleScalar(0.0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(element(r, 0), -1.0);
    EXPECT_EQ(element(r, 37), -7.0);
    EXPECT_EQ(element(r, 15), 4294967295.0);
    EXPECT_EQ(element(r, 16), 2147483648.0);
    EXPECT_EQ(element(r, 17), 1.0);
    EXPECT_EQ(element(r, 18), 4294967294.0);
    EXPECT_EQ(element(r, 23), 4294967295.0);
}

TEST_F(HandedOver, RecordWithoutSecondTableGetsItsOtherSlots) {
    emuhost::BlockOptions options;
    // mdlEnable, mdlDisable and mdlExtModeExec live in this table. Without it those slots must be
    // skipped and the rest still filled in.
    options.hasExtMethodTable = false;
    emuhost::Block bare(options);
    const emuhost::CommandResult r = query(handOver(bare.record()), mxCreateDoubleScalar(0.0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(bare.record()->mdlOutputs, nullptr);
    EXPECT_NE(bare.record()->mdlInitializeSizes, nullptr);
    EXPECT_EQ(element(r, 19), kTag);
}

TEST_F(HandedOver, OtherNameEndsWithTheMismatchAndTouchesNothing) {
    emuhost::BlockOptions options;
    options.sfunctionName = "other_sfun";
    emuhost::Block other(options);
    // A byte copy, so that the memcmp below covers the whole record, including any padding.
    BlockRecord before;
    std::memcpy(&before, other.record(), sizeof before);
    const emuhost::CommandResult r = query(handOver(other.record()), mxCreateDoubleScalar(0.0));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, mismatch("other_sfun"));
    EXPECT_EQ(r.answer(), nullptr);
    EXPECT_EQ(std::memcmp(&before, other.record(), sizeof before), 0);
    EXPECT_EQ(other.root()->errorStatus, nullptr);
}

TEST_F(HandedOver, LongNameMismatchIsCutTo255Characters) {
    emuhost::BlockOptions options;
    // With 300 characters the cut falls inside the name, so the closing quote and the last
    // sentence are lost.
    options.sfunctionName = std::string(300, 'n');
    emuhost::Block other(options);
    const emuhost::CommandResult r = query(handOver(other.record()), mxCreateDoubleScalar(0.0));
    EXPECT_EQ(r.error, mismatch(options.sfunctionName).substr(0, 255));
}

TEST_F(HandedOver, FlagIsCheckedBeforeTheRecordIsTouched) {
    // The name is wrong as well as the flag. The flag's message and the untouched tag show that
    // the record is not looked at first.
    record()->sfunctionName = "other";
    const emuhost::CommandResult r = query(handOver(record()), mxCreateDoubleScalar(1.0));
    EXPECT_EQ(r.error, "Invalid flag passed to " + kDescription);
    EXPECT_EQ(record()->sizes.abiTag, 0);
}

// Arrays that look close to a handed-over record but are not one: the live
// record at their address is left alone and a fresh record answers.
struct LookAlike {
    const char* name;
    // Receives the address of a live record, so the array's shape, class or tag is the reason it
    // is turned down.
    std::function<mxArray*(double address)> make;
};

class NotHandedOver : public HandedOver, public ::testing::WithParamInterface<LookAlike> {};

TEST_P(NotHandedOver, AFreshRecordAnswers) {
    // A marker: if the record were used after all, element 0 of the answer would be 77 instead of
    // 0.
    record()->sizesWords[0] = 77;
    expectFreshAnswer(query(GetParam().make(addressOf(record())), mxCreateDoubleScalar(0.0)));
    EXPECT_EQ(record()->sizes.abiTag, 0);
    EXPECT_EQ(record()->mdlOutputs, nullptr);
}

mxArray* int32Pair(double address) {
    mxArray* a = mxCreateNumericMatrix(2, 1, mxINT32_CLASS, mxREAL);
    auto* p = static_cast<std::int32_t*>(mxGetData(a));
    // Goes through the unsigned type because an address of 2^31 or more does not fit in int32, and
    // converting such a double directly is undefined.
    p[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(address));
    p[1] = 5200229;
    return a;
}

// The real parts form a valid pair, so a check that ignores the imaginary part would accept it.
mxArray* complexPair(double address) {
    mxArray* a = mxCreateDoubleMatrix(2, 1, mxCOMPLEX);
    mxGetPr(a)[0] = address;
    mxGetPr(a)[1] = kTag;
    return a;
}

// In memory this looks the same as the valid column; the dimensions are the one difference.
mxArray* row(double address) {
    mxArray* a = mxCreateDoubleMatrix(1, 2, mxREAL);
    mxGetPr(a)[0] = address;
    mxGetPr(a)[1] = kTag;
    return a;
}

// Truncating 5200229.5 or rounding 5200228.5 up would both give the tag, so it must be compared as
// a double. The 2-by-0 array has the right number of rows but no elements, so its size must be
// checked before its data is read.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NotHandedOver,
    ::testing::Values(LookAlike{"tag_missed_by_a_half", [](double a) { return column({a, kTag + 0.5}); }},
                      LookAlike{"tag_below_by_a_half", [](double a) { return column({a, kTag - 0.5}); }},
                      LookAlike{"three_rows", [](double a) { return column({a, kTag, 0.0}); }},
                      LookAlike{"a_row", row},
                      LookAlike{"two_rows_no_column", [](double) { return mxCreateDoubleMatrix(2, 0, mxREAL); }},
                      LookAlike{"int32_class", int32Pair},
                      LookAlike{"complex", complexPair}),
    [](const ::testing::TestParamInfo<LookAlike>& info) { return std::string(info.param.name); });

TEST_F(HandedOver, TwoByTwoWithTheTagIsHandedOver) {
    // MATLAB stores columns one after another, so elements 0 and 1 are the first column. Two rows
    // are required, but further columns do no harm.
    mxArray* a = mxCreateDoubleMatrix(2, 2, mxREAL);
    mxGetPr(a)[0] = addressOf(record());
    mxGetPr(a)[1] = kTag;
    const emuhost::CommandResult r = query(a, mxCreateDoubleScalar(0.0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(record()->sizes.abiTag, 5200229);
}

// --- addresses that are no record the host handed over ---
// The address is only a number from MATLAB; believing it would let any
// caller make the plug-in read and write memory of its choice.

TEST_F(SizesQuery, MadeUpAddressIsNotBelieved) {
    // The tag is right in each case, so the address alone decides. The list takes in zero, the
    // highest 32-bit address, a negative number and NaN, which has no integer value at all.
    for (double address : {0.0, 4096.0, 1234567.0, 4294967295.0, -8.0, std::nan("")})
        expectFreshAnswer(query(column({address, kTag}), mxCreateDoubleScalar(0.0)));
}

TEST_F(SizesQuery, AddressOfAGoneBlockIsNotBelieved) {
    // Kept outside the inner block: the number outlives the record whose address it was.
    double address = 0.0;
    {
        emuhost::Block gone;
        address = addressOf(gone.record());
    }
    expectFreshAnswer(query(column({address, kTag}), mxCreateDoubleScalar(0.0)));
}

TEST_F(HandedOver, AddressInsideALiveRecordIsNotBelieved) {
    // The root record and an address within the block's record are memory
    // of the host, but neither is a record the host hands over.
    BlockRecord* root = block_.root();
    BlockRecord rootBefore;
    std::memcpy(&rootBefore, root, sizeof rootBefore);
    expectFreshAnswer(query(handOver(root), mxCreateDoubleScalar(0.0)));
    // Four bytes into a live record: lying within known memory is not enough, the address must be
    // that of the record's start.
    expectFreshAnswer(query(column({addressOf(record()) + 4.0, kTag}), mxCreateDoubleScalar(0.0)));
    EXPECT_EQ(std::memcmp(&rootBefore, root, sizeof rootBefore), 0);
    EXPECT_EQ(record()->sizes.abiTag, 0);
}

}  // namespace
