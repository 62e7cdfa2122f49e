/*
 * Feeds small CSV texts to the trace reader and checks the rows it gives, the messages it refuses
 * with, and the way numbers are written and read back. A helper runs a string through a
 * TraceReader over a string stream, either converting rows with next() or only checking them with
 * check(), and turns a TraceError into its text so that a test can compare it. The malformed texts
 * go through both passes, which must give the same message. The number tests call writeNumber and
 * parseNumber directly, with no reader between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runner/trace_csv.h"

namespace {

// Keeps what the reader said of the header beside its rows, since the reader and its stream are
// gone when parse() returns.
struct Parsed {
    bool hasTime;
    bool hasLastControlZone;
    std::vector<runner::TraceRow> rows;
};

// Lets a TraceError through: refusal() catches it, and a test that expected rows fails on it.
Parsed parse(const std::string& text, bool lastZoneOptional = false) {
    std::istringstream in(text);
    runner::TraceReader reader(in, lastZoneOptional);
    Parsed parsed{reader.hasTime(), reader.hasLastControlZone(), {}};
    // One row is filled again and again; push_back stores a copy, so a later next() cannot alter
    // the rows already kept.
    runner::TraceRow row{};
    while (reader.next(row)) parsed.rows.push_back(row);
    return parsed;
}

std::string text_of(double value) {
    char text[runner::kNumberTextSize];
    // What writeNumber returns bounds the string, so the buffer needs no terminating null.
    return std::string(text, runner::writeNumber(text, value));
}

// Other exception types are not caught here, so a fault that is not reported as a TraceError fails
// the test.
std::string refusal(const std::string& text, bool lastZoneOptional = false) {
    try {
        parse(text, lastZoneOptional);
    } catch (const runner::TraceError& e) {
        return e.what();
    }
    // Matches none of the expected messages, so a text that is wrongly taken shows up as an
    // ordinary mismatch.
    return "accepted";
}

// The refusal of a first pass, which checks the rows without converting.
std::string checkRefusal(const std::string& text) {
    try {
        std::istringstream in(text);
        // The flag is false, as is refusal()'s default, so both passes judge a text by the same
        // rule on LastControlZone.
        runner::TraceReader reader(in, false);
        // The loop goes on to the end of the text, so that a fault in a later line is reached too.
        while (reader.check()) {
        }
    } catch (const runner::TraceError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(TraceCsv, ColumnsInAnyOrderLandOnTheirInputPorts) {
    // Each input column holds its port's index plus one (P_g is port 0 and holds 1, Omega_delta is
    // port 5 and holds 6), so a column that lands on the wrong port shows at once.
    const auto trace = parse("Omega_delta,LastControlZone,t,P_r,Omega_nom,P_g,Omega_g\n"
                             "6,4,0.5,2,5,1,3\n");
    // An assertion that ends the test, because rows[0] below must exist.
    ASSERT_EQ(trace.rows.size(), 1u);
    EXPECT_TRUE(trace.hasTime);
    EXPECT_EQ(trace.rows[0].t, 0.5);
    for (int port = 0; port < runner::kInputCount; ++port) {
        const double expected[] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(trace.rows[0].inputs[port], expected[port]) << runner::kInputNames[port];
    }
}

TEST(TraceCsv, WithoutTimeColumnRowsAreATenthApart) {
    // The blank line between the rows is skipped and takes no time step: the second row is at 0.1,
    // not 0.2.
    const auto trace = parse("P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                             "1,2,3,0,5,6\n\n1,2,3,1,5,6\n");
    ASSERT_EQ(trace.rows.size(), 2u);
    EXPECT_FALSE(trace.hasTime);
    EXPECT_EQ(trace.rows[0].t, 0.0);
    EXPECT_EQ(trace.rows[1].t, 0.1);
}

TEST(TraceCsv, AcceptsNonFiniteValues) {
    const auto trace = parse("P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                             "NaN,Inf,-Inf,nan,+inf,1e-3\n");
    const auto& in = trace.rows[0].inputs;
    // NaN is unequal to itself, so these ports need isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(in[0]));
    EXPECT_EQ(in[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(in[2], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(in[3]));
    EXPECT_EQ(in[4], std::numeric_limits<double>::infinity());
    EXPECT_EQ(in[5], 1e-3);
}

// The same text is read under both settings of the flag, so the flag alone decides between a row
// and a refusal.
TEST(TraceCsv, LastControlZoneMayBeAbsentOnlyWhenOptional) {
    const std::string text = "P_g,P_r,Omega_g,Omega_nom,Omega_delta\n1,2,3,5,6\n";
    EXPECT_FALSE(parse(text, true).hasLastControlZone);
    EXPECT_EQ(refusal(text), "line 1: missing column 'LastControlZone'");
}

struct RefusedCase {
    const char* text;
    const char* message;
};

class TraceCsvRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(TraceCsvRefuses, NamesTheLineInEitherPass) {
    EXPECT_EQ(refusal(GetParam().text), GetParam().message);
    EXPECT_EQ(checkRefusal(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    MalformedFiles, TraceCsvRefuses,
    testing::Values(
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom\n", "line 1: missing column 'Omega_delta'"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n1,2,x,0,5,6\n",
                    "line 3: field 3 is not a number: 'x'"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5\n",
                    "line 2: expected 6 fields, found 5"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6,7\n",
                    "line 2: expected 6 fields, found 7"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,\n",
                    "line 2: field 6 is not a number: ''"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,0x10\n",
                    "line 2: field 6 is not a number: '0x10'"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,speed\n",
                    "line 1: unknown column 'speed'"},
        RefusedCase{"P_g,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n",
                    "line 1: column 'P_g' appears twice"},
        RefusedCase{"", "line 1: the file has no header"},
        // A byte-order mark is skipped at the start of the file only.
        RefusedCase{"P_g,P_r,Omega_g,\xEF\xBB\xBFLastControlZone,Omega_nom,Omega_delta\n",
                    "line 1: unknown column '\xEF\xBB\xBFLastControlZone'"},
        // Times are finite and never decrease, the first one included.
        RefusedCase{"t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\nNaN,1,2,3,0,5,6\n",
                    "line 2: field 1: the time is not finite: 'NaN'"},
        RefusedCase{"t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n0,1,2,3,0,5,6\nInf,1,2,3,0,5,6\n",
                    "line 3: field 1: the time is not finite: 'Inf'"},
        RefusedCase{"t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n-Inf,1,2,3,0,5,6\n",
                    "line 2: field 1: the time is not finite: '-Inf'"},
        RefusedCase{"P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,t\n1,2,3,0,5,6,0.2\n\n1,2,3,0,5,6,0.1\n",
                    "line 4: field 7: the time '0.1' is earlier than the row before's 0.2"},
        RefusedCase{"t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,1,2,3,0,5,6\n1,1,2,3,0,5,6\n"
                    "-2,1,2,3,0,5,6\n",
                    "line 4: field 1: the time '-2' is earlier than the row before's 1"},
        // The leftmost fault of a line is the one named.
        RefusedCase{"t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,1,2,3,0,5,6\n0,x,2,3,0,5,6\n",
                    "line 3: field 1: the time '0' is earlier than the row before's 1"},
        RefusedCase{"P_g,t,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\nx,NaN,2,3,0,5,6\n",
                    "line 2: field 1 is not a number: 'x'"}));

TEST(TraceCsv, SkipsAByteOrderMarkBeforeTheHeader) {
    // Were the three bytes of the mark left in, the first column would not be named t, and the
    // header would be refused like the one in the table above.
    const auto trace = parse("\xEF\xBB\xBFt,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                             "0.5,1,2,3,0,5,6\n");
    ASSERT_EQ(trace.rows.size(), 1u);
    EXPECT_TRUE(trace.hasTime);
    EXPECT_EQ(trace.rows[0].t, 0.5);
}

TEST(TraceCsv, TimesMayRepeatAndStartAnywhere) {
    const auto trace = parse("t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n"
                             "-1,1,2,3,0,5,6\n-0,1,2,3,0,5,6\n0,1,2,3,0,5,6\n0,1,2,3,1,5,6\n1e300,1,2,3,0,5,6\n");
    ASSERT_EQ(trace.rows.size(), 5u);
    // -0 followed by 0 is a repeat, not a decrease, as the two compare equal. For the same reason
    // this comparison does not see the sign of the third row's zero.
    const double expected[] = {-1, -0.0, 0, 0, 1e300};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(trace.rows[k].t, expected[k]) << k;
}

TEST(TraceCsv, FormattedNumbersReadBackExactly) {
    // Covers both ends of the double range, 5e-324 being the smallest positive value, and
    // fractions that binary cannot hold exactly.
    const double values[] = {0.1, 1.0 / 3.0, -0.0, 5e-324, 1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        const double back = runner::parseNumber(text_of(v));
        EXPECT_EQ(back, v);
        // Zero and minus zero compare equal, so a lost sign would pass the line above.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    EXPECT_TRUE(std::isnan(runner::parseNumber(text_of(std::nan("")))));
}

struct Formatted {
    double value;
    const char* text;
};

class ShortestText : public testing::TestWithParam<Formatted> {};

TEST_P(ShortestText, IsTheShortestThatReadsBack) { EXPECT_EQ(text_of(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Numbers, ShortestText,
    testing::Values(Formatted{0.8, "0.8"}, Formatted{0.1, "0.1"}, Formatted{0.82, "0.82"},
                    Formatted{1.0 / 3.0, "0.3333333333333333"}, Formatted{1.0, "1"}, Formatted{-0.0, "-0"},
                    Formatted{100.0, "100"}, Formatted{1e300, "1e+300"}, Formatted{5e-324, "5e-324"},
                    Formatted{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    Formatted{std::numeric_limits<double>::infinity(), "Inf"},
                    Formatted{-std::numeric_limits<double>::infinity(), "-Inf"}));

struct Read {
    const char* text;
    double value;
};

class ReadsAsStrtodDid : public testing::TestWithParam<Read> {};

// Out-of-range text is accepted, not refused: 1e400 reads as infinity and 1e-400 as zero.
TEST_P(ReadsAsStrtodDid, TheSameDouble) {
    const double value = runner::parseNumber(GetParam().text);
    EXPECT_EQ(value, GetParam().value) << GetParam().text;
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value)) << GetParam().text;
}

// The forms from_chars would not take alone: a leading '+', an exponent in
// capitals, and values beyond a double's range.
INSTANTIATE_TEST_SUITE_P(Forms, ReadsAsStrtodDid,
                         testing::Values(Read{"+1.5", 1.5}, Read{" 2 ", 2.0}, Read{".5", 0.5}, Read{"5.", 5.0},
                                         Read{"1E3", 1000.0}, Read{"-0", -0.0}, Read{"+.25", 0.25},
                                         Read{"1e400", std::numeric_limits<double>::infinity()},
                                         Read{"-1e400", -std::numeric_limits<double>::infinity()},
                                         Read{"1e-400", 0.0}));

class NotANumber : public testing::TestWithParam<const char*> {};

TEST_P(NotANumber, IsRefused) { EXPECT_THROW(runner::parseNumber(GetParam()), std::invalid_argument); }

// strtod itself would take 0x10 and infinity whole, so the likeness to it ends here. Inf is
// accepted as a value, the long spelling is not, and a comma is no decimal point.
INSTANTIATE_TEST_SUITE_P(Forms, NotANumber,
                         testing::Values("+-1", "-+1", "++1", "1e", ".", "+", "1-2", "infinity", "0x10", "1,5"));

// next() works a line at a time, so a caller may already have used good rows when a later line is
// refused.
TEST(TraceCsv, RowsBeforeAMalformedLineAreReadThenTheLineIsRefused) {
    std::istringstream in("P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n1,2,3,0,5,6\n\n1,2,3,0,5\n");
    runner::TraceReader reader(in, false);
    runner::TraceRow row{};
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row.inputs[4], 5.0);
    try {
        reader.next(row);
        // Reached only if next() returns instead of throwing; without it a missing refusal would
        // pass unseen.
        FAIL() << "the short line was read";
    } catch (const runner::TraceError& e) {
        EXPECT_STREQ(e.what(), "line 4: expected 6 fields, found 5");
    }
}

}  // namespace
