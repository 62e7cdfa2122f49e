// The utility library: bounded formatting and CPU time.

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/ut.h"

namespace {

// Turns a plain argument list into the va_list that utVSNprintf takes, and passes its result
// through unchanged.
int format(char* buf, std::size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = utVSNprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

struct BoundCase {
    const char* name;
    std::size_t size;
    const char* expected;
};

std::string boundCaseName(const ::testing::TestParamInfo<BoundCase>& info) {
    return info.param.name;
}

class UtVSNprintfBoundTest : public ::testing::TestWithParam<BoundCase> {};

// "chart 2: step 17" is 16 characters.
TEST_P(UtVSNprintfBoundTest, WritesAtMostSizeBytesAndAnswersTheWholeLength) {
    const BoundCase& c = GetParam();
    // Four guard bytes follow the permitted size, so a write just past the bound shows up as a
    // changed '#' without leaving the vector.
    std::vector<char> buf(c.size + 4, '#');
    EXPECT_EQ(format(buf.data(), c.size, "chart %d: %s %u", 2, "step", 17u), 16);
    EXPECT_STREQ(buf.data(), c.expected);
    for (std::size_t k = c.size; k < buf.size(); ++k) EXPECT_EQ(buf[k], '#') << "wrote past the bound at " << k;
}

// The size includes the terminator: 16 leaves room for 15 characters and loses the final 7, while
// 17 is the first that holds all 16.
INSTANTIATE_TEST_SUITE_P(Bounds, UtVSNprintfBoundTest,
                         ::testing::Values(BoundCase{"One", 1, ""}, BoundCase{"Short", 6, "chart"},
                                           BoundCase{"OneShort", 16, "chart 2: step 1"},
                                           BoundCase{"ExactFit", 17, "chart 2: step 17"},
                                           BoundCase{"Roomy", 64, "chart 2: step 17"}),
                         boundCaseName);

// With size 0 not even a terminator is written, so a null buffer is allowed and the call only
// measures: 12345 gives 5.
TEST(UtVSNprintfTest, SizeZeroWritesNothing) {
    char buf[2] = {'#', '#'};
    EXPECT_EQ(format(buf, 0, "%s", "abc"), 3);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(format(nullptr, 0, "%d", 12345), 5);
}

TEST(UtVSNprintfTest, PercentSignsAndEmptyText) {
    char buf[16];
    EXPECT_EQ(format(buf, sizeof buf, "100%%"), 4);
    EXPECT_STREQ(buf, "100%");
    EXPECT_EQ(format(buf, sizeof buf, "%s", ""), 0);
    EXPECT_STREQ(buf, "");
}

TEST(UtCPUtimeTest, IsNonNegativeAndAdvancesWithWork) {
    double start = utCPUtime();
    EXPECT_GE(start, 0.0);
    volatile double sink = 0;
    double now = start;
    // Stops as soon as the clock moves, reading it once per 100000 additions. The cap ends the
    // loop if it never does, and the volatile sink keeps the work from being optimized away.
    for (long k = 0; now <= start && k < 2000000000L; ++k) {
        sink = sink + 1.0;
        if (k % 100000 == 0) now = utCPUtime();
    }
    EXPECT_GT(now, start);
}

}  // namespace
