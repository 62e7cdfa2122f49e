// Numbers coming from MATLAB and from the simulator: the unsigned
// conversion, FLAG as a method code, and the two mode predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "emuhost/emulated_host.h"
#include "gateway/simulink.h"
#include "hosting/chart_lookup.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN fails every ordered comparison, so a range check alone may let it through either way; the
// three number tables each carry a row for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct UnsignedCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique there and hold just letters, digits and underscores.
    const char* name;
    double value;
    std::uint32_t expected;
};

class UnsignedConversion : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(UnsignedConversion, FollowsTheRuleForEveryDouble) {
    EXPECT_EQ(matlab_double_to_uint32(GetParam().value), GetParam().expected);
}

// From 0 up to just below 2^32 the fraction is dropped. Negative values go through the signed
// 32-bit range and wrap, so -1.0 gives 4294967295 and -0.5 gives 0. The two ends then differ: 2^32
// and above, plus infinity included, gives 0 instead of wrapping (4294967298.0 is 0, not 2), while
// -2^31 and below, minus infinity and NaN give 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Values, UnsignedConversion,
    ::testing::Values(UnsignedCase{"two", 2.0, 2u},
                      UnsignedCase{"fraction_truncates", 2.7, 2u},
                      UnsignedCase{"zero", 0.0, 0u},
                      UnsignedCase{"small_negative_fraction", -0.5, 0u},
                      UnsignedCase{"minus_one", -1.0, 4294967295u},
                      UnsignedCase{"largest_signed", 2147483647.0, 2147483647u},
                      UnsignedCase{"just_below_2_31", 2147483647.9, 2147483647u},
                      UnsignedCase{"two_to_31", 2147483648.0, 2147483648u},
                      UnsignedCase{"upper_half_fraction", 3000000000.5, 3000000000u},
                      UnsignedCase{"largest_unsigned", 4294967295.0, 4294967295u},
                      UnsignedCase{"just_below_2_32", 4294967295.5, 4294967295u},
                      UnsignedCase{"two_to_32", 4294967296.0, 0u},
                      UnsignedCase{"two_to_32_plus_2", 4294967298.0, 0u},
                      UnsignedCase{"huge", 1e300, 0u},
                      UnsignedCase{"plus_infinity", kInf, 0u},
                      UnsignedCase{"minus_two_to_31", -2147483648.0, 2147483648u},
                      UnsignedCase{"just_below_minus_2_31", -2147483648.5, 2147483648u},
                      UnsignedCase{"minus_two_to_31_minus_1", -2147483649.0, 2147483648u},
                      UnsignedCase{"minus_huge", -1e300, 2147483648u},
                      UnsignedCase{"minus_infinity", -kInf, 2147483648u},
                      UnsignedCase{"nan", kNaN, 2147483648u}),
    [](const ::testing::TestParamInfo<UnsignedCase>& info) { return std::string(info.param.name); });

// The signed conversion is the truncation where it fits and a refusal,
// value untouched, everywhere else.
struct SignedCase {
    const char* name;
    double value;
    bool fits;
    // Not read when fits is false; the refused rows fill it with 0.
    std::int32_t expected;
};

class SignedConversion : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedConversion, TruncatesOrRefuses) {
    // A starting value that no row expects, so a refusal that still writes to the output is
    // caught.
    std::int32_t value = 12345;
    EXPECT_EQ(matlab_double_to_int32(GetParam().value, &value), GetParam().fits);
    EXPECT_EQ(value, GetParam().fits ? GetParam().expected : 12345);
}

// The range is judged after truncation, so it reaches almost one past each integer limit:
// 2147483647.9 becomes 2147483647 and -2147483648.9 becomes INT32_MIN, while 2147483648.0 and
// -2147483649.0 are refused. Unlike the unsigned conversion, nothing wraps or saturates here.
INSTANTIATE_TEST_SUITE_P(
    Values, SignedConversion,
    ::testing::Values(SignedCase{"fraction_truncates", 2.7, true, 2},
                      SignedCase{"small_negative_fraction", -0.5, true, 0},
                      SignedCase{"minus_one", -1.0, true, -1},
                      SignedCase{"just_below_2_31", 2147483647.9, true, 2147483647},
                      SignedCase{"just_above_minus_2_31_minus_1", -2147483648.9, true, INT32_MIN},
                      SignedCase{"two_to_31", 2147483648.0, false, 0},
                      SignedCase{"minus_two_to_31_minus_1", -2147483649.0, false, 0},
                      SignedCase{"huge", 1e300, false, 0},
                      SignedCase{"plus_infinity", kInf, false, 0},
                      SignedCase{"minus_infinity", -kInf, false, 0},
                      SignedCase{"nan", kNaN, false, 0}),
    [](const ::testing::TestParamInfo<SignedCase>& info) { return std::string(info.param.name); });

struct FlagCase {
    const char* name;
    double flag;
    int expected;
};

class FlagTruncation : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagTruncation, TruncatesTowardZeroOrFallsOutsideTheTable) {
    EXPECT_EQ(methodCodeFromFlag(GetParam().flag), GetParam().expected);
}

// A flag whose truncation fits in 32 bits comes back as that integer, even if it names no method:
// 100.9 gives 100 and -7.9 gives -7. Anything beyond gives 0, as NaN does. The row 4294967400.0 is
// 2^32 + 104, which would turn into the valid code 104 if the value were reduced modulo 2^32. The
// smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagTruncation,
    ::testing::Values(FlagCase{"exact", 104.0, 104}, FlagCase{"fraction", 104.9, 104},
                      FlagCase{"last_fraction", 142.5, 142}, FlagCase{"below_table", 100.9, 100},
                      FlagCase{"minus_half", -0.5, 0}, FlagCase{"minus_fraction", -7.9, -7},
                      FlagCase{"largest", 2147483647.5, 2147483647},
                      FlagCase{"smallest", -2147483648.5, -2147483647 - 1},
                      // Out of range: never wraps into the table.
                      FlagCase{"two_to_32_plus_104", 4294967400.0, 0}, FlagCase{"two_to_31", 2147483648.0, 0},
                      FlagCase{"below_range", -2147483649.0, 0}, FlagCase{"huge", 1e300, 0},
                      FlagCase{"plus_infinity", kInf, 0}, FlagCase{"minus_infinity", -kInf, 0},
                      FlagCase{"nan", kNaN, 0}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

struct ModeCase {
    const char* name;
    std::int32_t simMode;
    // Matters just in simulation mode 2; the rows with other modes set it to show that it is
    // ignored there.
    std::int32_t codegenKind;
    int codeGeneration;
    int external;
};

class ModePredicates : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModePredicates, FollowTheModeTable) {
    emuhost::BlockOptions options;
    options.simMode = GetParam().simMode;
    options.codegenKind = GetParam().codegenKind;
    emuhost::Block block(options);
    EXPECT_EQ(in_code_generation_mode(block.record()), GetParam().codeGeneration);
    EXPECT_EQ(in_external_mode(block.record()), GetParam().external);
}

// Code generation needs mode 2 together with kind 1, 3 or 4; kinds 0, 2 and 5 in the same mode
// answer 0. External mode is mode 3 whatever the kind, so mode 3 with kind 3 is external and not
// code generation. Mode 4 with kind 3 and mode 0 with kind 1 satisfy neither predicate.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModePredicates,
    ::testing::Values(ModeCase{"normal", 1, 0, 0, 0}, ModeCase{"codegen_1", 2, 1, 1, 0},
                      ModeCase{"codegen_2", 2, 2, 0, 0}, ModeCase{"codegen_3", 2, 3, 1, 0},
                      ModeCase{"codegen_4", 2, 4, 1, 0}, ModeCase{"codegen_5", 2, 5, 0, 0},
                      ModeCase{"codegen_0", 2, 0, 0, 0}, ModeCase{"external", 3, 0, 0, 1},
                      ModeCase{"external_kind_3", 3, 3, 0, 1}, ModeCase{"other_mode", 4, 3, 0, 0},
                      ModeCase{"mode_0_kind_1", 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
