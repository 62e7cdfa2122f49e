/*
 * Checks the functions that hand port dimensions to the host, and the query with host code 20,
 * against callbacks that record what they receive. The callbacks are plain functions without a
 * context of their own, so they append to file-wide vectors and take their answers from file-wide
 * variables, which the tests compare and set. That state outlives a test: PortDimsTest resets its
 * part in SetUp, and the code 20 tests reset theirs by hand. The cases include sizes of -1,
 * products that wrap and hosts that lack a callback.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/gateway_services/fake_host.h"

namespace {

using ::testing::TestWithParam;
using ::testing::ValuesIn;

// What a port-dimension callback received, read during the call: the record
// and its dims array exist only for its duration.
struct DimsCall {
    bool output = false;
    BlockRecord* block = nullptr;
    std::int32_t port = 0;
    std::int32_t width = 0;
    std::int32_t numDims = 0;
    std::vector<std::int32_t> dims;
    // Starts out non-null, so a later check for nullptr holds only if capture really copied a null
    // pointer.
    const void* reserved = reinterpret_cast<const void*>(1);
};

std::vector<DimsCall> dimsCalls;
std::int32_t dimsAnswer = 0;

DimsCall capture(bool output, BlockRecord* block, std::int32_t port, const PortDimsInfo* info) {
    DimsCall call;
    call.output = output;
    call.block = block;
    call.port = port;
    call.width = info->width;
    call.numDims = info->numDims;
    // The array is read only for one or two dimensions. A wrong count leaves dims empty, and the
    // comparison fails instead of the copy running past the array.
    if (info->dims != nullptr && info->numDims >= 1 && info->numDims <= 2)
        call.dims.assign(info->dims, info->dims + info->numDims);
    call.reserved = info->reserved;
    return call;
}

std::int32_t registerInput(BlockRecord* block, std::int32_t port, PortDimsInfo* info) {
    dimsCalls.push_back(capture(false, block, port, info));
    return dimsAnswer;
}

std::int32_t registerOutput(BlockRecord* block, std::int32_t port, PortDimsInfo* info) {
    dimsCalls.push_back(capture(true, block, port, info));
    return dimsAnswer;
}

class PortDimsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dimsCalls.clear();
        // Differs from 1, the answer given when a callback is missing, so the tests can tell the
        // two apart.
        dimsAnswer = 17;
        host.info.registerInputPortDims = &registerInput;
        host.info.registerOutputPortDims = &registerOutput;
    }
    FakeHost host;
};

struct MatrixCase {
    std::int32_t rows, columns, width;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.rows << "x" << c.columns; }

class MatrixDims : public PortDimsTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixDims, HandsWidthAndBothDimensions) {
    const MatrixCase& c = GetParam();
    // Input and output use different port numbers, so the loop below can check for each recorded
    // call that its port belongs to its direction.
    EXPECT_EQ(registerInputPortMatrixDims(&host.block, 2, c.rows, c.columns), 17);
    EXPECT_EQ(registerOutputPortMatrixDims(&host.block, 5, c.rows, c.columns), 17);
    ASSERT_EQ(dimsCalls.size(), 2u);
    for (const DimsCall& call : dimsCalls) {
        EXPECT_EQ(call.block, &host.block);
        EXPECT_EQ(call.port, call.output ? 5 : 2);
        EXPECT_EQ(call.width, c.width);
        EXPECT_EQ(call.numDims, 2);
        EXPECT_EQ(call.dims, (std::vector<std::int32_t>{c.rows, c.columns}));
        EXPECT_EQ(call.reserved, nullptr);
    }
    EXPECT_FALSE(dimsCalls[0].output);
    EXPECT_TRUE(dimsCalls[1].output);
}

// The width is the product in 32 bits, except that a -1 on either side makes it -1: -1x-1 gives -1
// and not 1. Other negative sizes are simply multiplied. Products wrap modulo 2^32: 65537 * 65537
// = 4295098369, less 4294967296, is 131073, and 46341 * 46341 = 2147488281 becomes -2147479015.
INSTANTIATE_TEST_SUITE_P(Sizes, MatrixDims,
                         ValuesIn(std::vector<MatrixCase>{
                             {3, 4, 12},
                             {-1, 4, -1},
                             {3, -1, -1},
                             {-1, -1, -1},
                             {0, 5, 0},
                             {-2, 3, -6},            // only -1 means dynamically sized
                             {65536, 65536, 0},      // the product wraps
                             {65537, 65537, 131073},
                             {46341, 46341, -2147479015},
                         }),
                         [](const auto& info) {
                             // GoogleTest allows no minus sign in a test name, so -1x4 is named
                             // minus1x4.
                             auto text = [](std::int32_t v) {
                                 return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
                             };
                             return text(info.param.rows) + "x" + text(info.param.columns);
                         });

class VectorDims : public PortDimsTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(VectorDims, HandsTheWidthAsTheOneDimension) {
    const std::int32_t width = GetParam();
    EXPECT_EQ(registerInputPortVectorDims(&host.block, 1, width), 17);
    EXPECT_EQ(registerOutputPortVectorDims(&host.block, 3, width), 17);
    ASSERT_EQ(dimsCalls.size(), 2u);
    for (const DimsCall& call : dimsCalls) {
        EXPECT_EQ(call.block, &host.block);
        EXPECT_EQ(call.port, call.output ? 3 : 1);
        EXPECT_EQ(call.width, width);
        EXPECT_EQ(call.numDims, 1);
        // A vector's width is also its one dimension, including -1 and 0, which pass through as
        // they are.
        EXPECT_EQ(call.dims, std::vector<std::int32_t>{width});
        EXPECT_EQ(call.reserved, nullptr);
    }
    EXPECT_FALSE(dimsCalls[0].output);
    EXPECT_TRUE(dimsCalls[1].output);
}

INSTANTIATE_TEST_SUITE_P(Widths, VectorDims, ::testing::Values(6, -1, 0, 1), [](const auto& info) {
    return info.param < 0 ? "minus" + std::to_string(-info.param) : std::to_string(info.param);
});

TEST_F(PortDimsTest, HostAnswerComesBackUnchanged) {
    // Neither 0 nor a negative answer is turned into another value or treated as a missing
    // callback.
    dimsAnswer = 0;
    EXPECT_EQ(registerInputPortVectorDims(&host.block, 0, 2), 0);
    dimsAnswer = -4;
    EXPECT_EQ(registerOutputPortMatrixDims(&host.block, 0, 2, 2), -4);
}

TEST_F(PortDimsTest, EachDirectionUsesOnlyItsOwnCallback) {
    host.info.registerOutputPortDims = nullptr;
    EXPECT_EQ(registerInputPortMatrixDims(&host.block, 0, 1, 1), 17);
    // A direction without a callback answers 1 and does not fall back on the other one: the single
    // recorded call is the input's.
    EXPECT_EQ(registerOutputPortVectorDims(&host.block, 0, 1), 1);
    ASSERT_EQ(dimsCalls.size(), 1u);
    EXPECT_FALSE(dimsCalls[0].output);

    // The first half left one call behind, which would spoil the count that follows.
    dimsCalls.clear();
    host.info.registerOutputPortDims = &registerOutput;
    host.info.registerInputPortDims = nullptr;
    EXPECT_EQ(registerInputPortVectorDims(&host.block, 0, 1), 1);
    EXPECT_EQ(registerOutputPortMatrixDims(&host.block, 0, 1, 1), 17);
    ASSERT_EQ(dimsCalls.size(), 1u);
    EXPECT_TRUE(dimsCalls[0].output);
}

// A zeroed host record, as the command-line sizes query builds one.
TEST(HostServices, ZeroedHostRecordGivesFixedAnswers) {
    HostInfoRecord info{};
    BlockRecord block{};
    block.root = &block;
    block.hostInfo = &info;
    EXPECT_EQ(registerInputPortMatrixDims(&block, 0, 3, 4), 1);
    EXPECT_EQ(registerOutputPortMatrixDims(&block, 0, 3, 4), 1);
    EXPECT_EQ(registerInputPortVectorDims(&block, 0, 6), 1);
    EXPECT_EQ(registerOutputPortVectorDims(&block, 0, 6), 1);
    // Without a generic function the query answers 0, unlike the dimension functions, which answer
    // 1.
    EXPECT_EQ(queryHostCode20(&block, 9), 0);
}

struct GenericCall {
    BlockRecord* block;
    std::int32_t code;
    std::int32_t value;
    // What the answer variable held when the host was called, before anything was written to it.
    std::int32_t startValue;
};
std::vector<GenericCall> genericCalls;
bool genericWrites = true;

std::int32_t genericFunction(BlockRecord* block, std::int32_t code, std::int32_t value, void* data) {
    auto* answer = static_cast<std::int32_t*>(data);
    genericCalls.push_back({block, code, value, *answer});
    // The answer travels through data. The returned -99 is there to be noticed if a caller used it
    // by mistake.
    if (genericWrites) *answer = value * 2 + 1;
    return -99;  // never used
}

TEST(HostServices, Code20AnswersWhatTheHostWrites) {
    genericCalls.clear();
    genericWrites = true;
    FakeHost host;
    host.info.genericFunction = &genericFunction;
    // 21 * 2 + 1 = 43, which differs from the value sent, from the starting zero and from the
    // returned -99.
    EXPECT_EQ(queryHostCode20(&host.block, 21), 43);
    ASSERT_EQ(genericCalls.size(), 1u);
    EXPECT_EQ(genericCalls[0].block, &host.block);
    EXPECT_EQ(genericCalls[0].code, 20);
    EXPECT_EQ(genericCalls[0].value, 21);
    EXPECT_EQ(genericCalls[0].startValue, 0);
}

TEST(HostServices, Code20IsZeroWhenTheHostWritesNothing) {
    genericCalls.clear();
    genericWrites = false;
    FakeHost host;
    host.info.genericFunction = &genericFunction;
    // The host leaves the variable alone, so the result is the zero it was started with.
    EXPECT_EQ(queryHostCode20(&host.block, 5), 0);
    EXPECT_EQ(genericCalls.size(), 1u);
    // The flag outlives this test, so its default is put back.
    genericWrites = true;
}

}  // namespace
