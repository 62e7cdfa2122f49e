// The debugger's event log: records read back as the text lines the log has
// always printed, and a log nobody reads keeps its newest events.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/sfruntime/event_log.h"

namespace {

using ::testing::ElementsAre;

// One event takes every kind of argument, so the types in the call matter: the casts choose
// between null text and a null pointer, and between signed and unsigned. A list without data
// prints null even with a count of 2, while a list with data and a count of 0 prints [].
TEST(EventLog, PrintsEachKindOfArgument) {
    EventLog log(16);
    const std::int32_t ints[] = {1, -2, 3};
    const std::uint32_t uints[] = {7, 4294967295u};
    int somewhere = 0;
    log.add("op", nullptr, std::int32_t{-5}, std::uint32_t{4294967295u}, 0.1, "abc", static_cast<const char*>(nullptr),
            static_cast<const void*>(nullptr), static_cast<const void*>(&somewhere), IntList{ints, 3},
            IntList{nullptr, 2}, UintList{uints, 2}, UintList{uints, 0}, MarshalMark{true}, MarshalMark{false});
    char address[24];
    // An address is printed as its low 32 bits in eight zero-padded digits, also where pointers
    // are wider. The address filter of the debugger order tests relies on this fixed width.
    std::snprintf(address, sizeof address, "0x%08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&somewhere)));
    EXPECT_THAT(log.take_lines(),
                ElementsAre("op(-5, 4294967295, 0.10000000000000001, \"abc\", null, null, " + std::string(address) +
                            ", [1 -2 3], null, [7 4294967295], [], marshal, null)"));
}

// The second argument of add() is a note, printed in brackets after the call, or nothing when
// null. Answers follow one " -> " and are joined as they are, so a separator such as ", instance "
// belongs to the answer's own text. The second read shows that take_lines() empties the log.
TEST(EventLog, PrintsAnswersAndNotes) {
    EventLog log(16);
    log.add("none", nullptr);
    log.add("ignored", "ignored", std::int32_t{1});
    log.add("answered", nullptr, std::int32_t{2}, Answer{"chart ", 1}, Answer{", instance ", 0});
    EXPECT_THAT(log.take_lines(), ElementsAre("none()", "ignored(1) [ignored]", "answered(2) -> chart 1, instance 0"));
    EXPECT_THAT(log.take_lines(), ElementsAre());
}

TEST(EventLog, CopiesTextsAndListsOfAnyLength) {
    EventLog log(16);
    std::string text(1001, 'x');
    std::vector<std::int32_t> values(700, 9);
    // The 4 after the two long arguments shows that what follows them is still read back from the
    // right place.
    log.add("long", nullptr, text.c_str(), IntList{values.data(), static_cast<std::int32_t>(values.size())},
            std::int32_t{4});
    text.assign(text.size(), 'y');  // the record keeps its own copy
    // Builds "[9" and then 699 times " 9"; the closing bracket is added in the expected line.
    std::string list = "[9";
    for (std::size_t k = 1; k < values.size(); ++k) list += " 9";
    EXPECT_THAT(log.take_lines(), ElementsAre("long(\"" + std::string(1001, 'x') + "\", " + list + "], 4)"));
}

// Eleven events go into a log of three, so 0 to 7 are dropped and 8 to 10 stay. The notice comes
// as an extra line before them and takes no place from an event. Taking the lines also resets the
// count, so the next read has no notice.
TEST(EventLog, UnreadKeepsTheNewestAndCountsTheRest) {
    EventLog log(3);
    for (std::int32_t k = 0; k < 11; ++k) log.add("e", nullptr, k);
    EXPECT_THAT(log.take_lines(), ElementsAre("[8 earlier events dropped]", "e(8)", "e(9)", "e(10)"));
    log.add("e", nullptr, std::int32_t{11});
    EXPECT_THAT(log.take_lines(), ElementsAre("e(11)"));
}

// Doubles are printed as "%.17g" prints them, whatever their kind.
class DoubleText : public ::testing::TestWithParam<double> {};

TEST_P(DoubleText, IsWhatPrintfPrints) {
    EventLog log(4);
    log.add("op", nullptr, GetParam());
    char expected[64];
    std::snprintf(expected, sizeof expected, "op(%.17g)", GetParam());
    EXPECT_THAT(log.take_lines(), ElementsAre(expected));
}

// The values lie on both sides of the points where the format changes. With 17 digits 1e16 is
// still written out in full, while 1e17 turns into "1e+17"; -0.0 keeps its sign, and 4.9e-324 is
// the smallest positive double.
INSTANTIATE_TEST_SUITE_P(Values, DoubleText,
                         ::testing::Values(0.0, -0.0, 1.0, -1.0, 255.0, 0.1, 0.25, 1.0 / 3.0, -2.5e-300, 4.9e-324,
                                           999999999999999.0, -999999999999999.0, 1e15, 1e16, 1e17, 123456789.125,
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN()));

// A NaN's sign shows, on every target alike (the C library of Windows
// would print both NaNs as "nan").
TEST(EventLog, PrintsTheSignOfANaN) {
    // The expected text is a literal here, not made by snprintf as in DoubleText, because the
    // spelling must not depend on the C library.
    EventLog log(4);
    log.add("op", nullptr, -std::numeric_limits<double>::quiet_NaN());
    EXPECT_THAT(log.take_lines(), ElementsAre("op(-nan)"));
}

// Five events in a log of two leave three dropped, and the notice is part of both lines() and
// text(). Neither of them empties the log, unlike take_lines(), so the same content can be read
// twice.
TEST(EventLog, TextHoldsTheLinesEachEndedByANewline) {
    EventLog log(2);
    for (std::int32_t k = 0; k < 5; ++k) log.add("e", nullptr, k);
    const std::vector<std::string> lines = {"[3 earlier events dropped]", "e(3)", "e(4)"};
    EXPECT_EQ(log.lines(), lines);  // reading leaves them
    EXPECT_EQ(log.text(), "[3 earlier events dropped]\ne(3)\ne(4)\n");
    // Clearing forgets the dropped count along with the events; otherwise the text after the next
    // event would still begin with the notice.
    log.clear();
    EXPECT_THAT(log.lines(), ElementsAre());
    EXPECT_EQ(log.text(), "");
    log.add("e", nullptr, std::int32_t{5});
    EXPECT_EQ(log.text(), "e(5)\n");
}

}  // namespace
