// Shared fixture of the array library tests: every test must leave the live
// array and memory counts as it found them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/mx_scope.h"

class MxCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseArrays_ = mxLiveArrayCount();
        baseMemory_ = mxLiveMemoryCount();
        baseDepth_ = mxScopeDepth();
    }
    void TearDown() override {
        EXPECT_EQ(mxLiveArrayCount(), baseArrays_) << "arrays leaked or lost";
        EXPECT_EQ(mxLiveMemoryCount(), baseMemory_) << "memory leaked or lost";
        EXPECT_EQ(mxScopeDepth(), baseDepth_) << "scope left open";
    }
    std::size_t arraysSinceStart() const { return mxLiveArrayCount() - baseArrays_; }
    std::size_t memorySinceStart() const { return mxLiveMemoryCount() - baseMemory_; }

private:
    std::size_t baseArrays_ = 0;
    std::size_t baseMemory_ = 0;
    unsigned baseDepth_ = 0;
};

// Parameterized variant with the same bookkeeping.
template <typename P>
class MxCountsParamTest : public MxCountsTest, public ::testing::WithParamInterface<P> {};
