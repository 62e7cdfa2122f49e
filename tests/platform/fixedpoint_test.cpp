// The fixed-point library: registrations are recorded and answered ids from
// 100 on.

#include <gtest/gtest.h>

#include "platform/fixedpoint.h"

namespace {

class FixedPointTest : public ::testing::Test {
protected:
    void SetUp() override { fxphost::reset(); }
    void TearDown() override { fxphost::reset(); }
};

TEST_F(FixedPointTest, StartsEmpty) {
    EXPECT_TRUE(fxphost::registrations().empty());
}

TEST_F(FixedPointTest, RecordsEveryArgumentAndAnswersConsecutiveIds) {
    int blockA = 0, blockB = 0;
    EXPECT_EQ(ssRegisterDataTypeFxpFSlopeFixExpBias(&blockA, 1, 16, 1.0, -8, 0.0, 0), 100);
    EXPECT_EQ(ssRegisterDataTypeFxpFSlopeFixExpBias(&blockB, 0, 32, 0.5, 3, -1.25, 1), 101);
    EXPECT_EQ(ssRegisterDataTypeFxpFSlopeFixExpBias(nullptr, 1, 8, 2.0, 0, 4.0, 0), 102);
    auto regs = fxphost::registrations();
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_EQ(regs[0].block, &blockA);
    EXPECT_EQ(regs[0].isSigned, 1);
    EXPECT_EQ(regs[0].wordLength, 16);
    EXPECT_EQ(regs[0].slope, 1.0);
    EXPECT_EQ(regs[0].fixedExponent, -8);
    EXPECT_EQ(regs[0].bias, 0.0);
    EXPECT_EQ(regs[0].obeyDataTypeOverride, 0);
    EXPECT_EQ(regs[0].answeredId, 100);
    EXPECT_EQ(regs[1].block, &blockB);
    EXPECT_EQ(regs[1].isSigned, 0);
    EXPECT_EQ(regs[1].wordLength, 32);
    EXPECT_EQ(regs[1].slope, 0.5);
    EXPECT_EQ(regs[1].fixedExponent, 3);
    EXPECT_EQ(regs[1].bias, -1.25);
    EXPECT_EQ(regs[1].obeyDataTypeOverride, 1);
    EXPECT_EQ(regs[1].answeredId, 101);
    EXPECT_EQ(regs[2].block, nullptr);
    EXPECT_EQ(regs[2].answeredId, 102);
}

TEST_F(FixedPointTest, ResetForgetsAndRestartsTheIds) {
    ssRegisterDataTypeFxpFSlopeFixExpBias(nullptr, 1, 16, 1.0, 0, 0.0, 0);
    ssRegisterDataTypeFxpFSlopeFixExpBias(nullptr, 1, 16, 1.0, 0, 0.0, 0);
    fxphost::reset();
    EXPECT_TRUE(fxphost::registrations().empty());
    EXPECT_EQ(ssRegisterDataTypeFxpFSlopeFixExpBias(nullptr, 1, 16, 1.0, 0, 0.0, 0), 100);
    EXPECT_EQ(fxphost::registrations().size(), 1u);
}

}  // namespace
