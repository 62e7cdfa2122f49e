// The control law, row by row, through a built deliverable: the zone
// written to output port 1 and the kernel lines reported on the way.
#include <cmath>
#include <limits>
#include <sstream>

#include "chart_session.h"

namespace {

using charttest::Inputs;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One case of the table. `name` becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores; `lines` must match the reported lines in full and in order.
struct Row {
    const char* name;
    Inputs in;
    double zone;
    std::vector<int> lines;
};

// Lets the test framework print a failing row by its name instead of its raw bytes. It has to stay
// in the namespace of Row to be found.
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.name; }

// These four vectors must stay above kRows, which copies them while it is being initialized;
// within one file that happens in the order of definition. In this branch either comparison, P_g
// >= P_r or Omega_g >= Omega_nom, is enough for zone 1. A NaN makes its comparison false, so it
// can only fail to give zone 1.
const std::vector<int> kFirstOne = {3, 4, 5, -13};
const std::vector<int> kFirstZero = {3, 4, 7, -13};
// Here only Omega_g < Omega_nom - Omega_delta gives zone 0, and everything else gives zone 1. NaN
// therefore works the other way round than in the first branch: infinity minus infinity is NaN,
// nothing is below it, and the zone is 1. A NaN LastControlZone is not equal to zero and so ends
// up here too.
const std::vector<int> kSecondZero = {3, 10, 11, -13};
const std::vector<int> kSecondOne = {3, 10, 13, -13};

// Just below nom - delta, so the hysteresis falls back to zone 0.
double below(double nom, double delta) { return std::nextafter(nom - delta, -kInf); }

//               P_g   P_r   Omega_g  LCZ   Omega_nom Omega_delta
const Row kRows[] = {
    // First branch: LastControlZone equal to zero.
    {"first_pg_equals_pr", {2.0, 2.0, 0.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_pg_above_pr", {3.0, 2.0, 0.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_omega_equals_nom", {1.0, 2.0, 1.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_omega_above_nom", {1.0, 2.0, 1.5, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_both_below", {1.0, 2.0, 0.99, 0.0, 1.0, 0.2}, 0.0, kFirstZero},
    {"first_negative_zero_counts_as_zero", {3.0, 2.0, 0.0, -0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_negative_zero_both_below", {1.0, 2.0, 0.5, -0.0, 1.0, 0.2}, 0.0, kFirstZero},
    {"first_pg_nan_omega_above", {kNaN, 2.0, 1.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_pg_nan_omega_below", {kNaN, 2.0, 0.5, 0.0, 1.0, 0.2}, 0.0, kFirstZero},
    {"first_pr_nan_omega_above", {1.0, kNaN, 1.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    {"first_pr_nan_omega_below", {1.0, kNaN, 0.5, 0.0, 1.0, 0.2}, 0.0, kFirstZero},
    {"first_omega_g_nan", {1.0, 2.0, kNaN, 0.0, 1.0, 0.2}, 0.0, kFirstZero},
    {"first_omega_nom_nan", {1.0, 2.0, 5.0, 0.0, kNaN, 0.2}, 0.0, kFirstZero},
    {"first_omega_delta_nan_plays_no_part", {1.0, 2.0, 0.5, 0.0, 1.0, kNaN}, 0.0, kFirstZero},
    {"first_omega_nan_power_decides", {3.0, 2.0, kNaN, 0.0, kNaN, kNaN}, 1.0, kFirstOne},
    {"first_infinite_power", {kInf, kInf, 0.0, 0.0, 1.0, 0.2}, 1.0, kFirstOne},
    // Second branch: any other LastControlZone, a hysteresis on Omega_g.
    {"second_at_threshold", {0.0, 0.0, 0.8, 1.0, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_just_below_threshold", {0.0, 0.0, below(1.0, 0.2), 1.0, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_half_at_threshold", {0.0, 0.0, 0.8, 0.5, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_half_below", {0.0, 0.0, below(1.0, 0.2), 0.5, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_minus_one_at_threshold", {0.0, 0.0, 0.8, -1.0, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_minus_one_below", {0.0, 0.0, 0.5, -1.0, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_nan_at_threshold", {0.0, 0.0, 0.8, kNaN, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_nan_below", {0.0, 0.0, below(1.0, 0.2), kNaN, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_plus_inf_below", {0.0, 0.0, 0.1, kInf, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_plus_inf_at_threshold", {0.0, 0.0, 0.8, kInf, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_minus_inf_below", {0.0, 0.0, 0.1, -kInf, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_minus_inf_above", {0.0, 0.0, 2.0, -kInf, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_denormal_is_not_zero", {3.0, 2.0, 0.1, 5e-324, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_power_plays_no_part", {9.0, 1.0, 0.1, 1.0, 1.0, 0.2}, 0.0, kSecondZero},
    {"second_above_nom", {0.0, 9.0, 1.5, 1.0, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_omega_g_nan", {0.0, 0.0, kNaN, 1.0, 1.0, 0.2}, 1.0, kSecondOne},
    {"second_omega_nom_nan", {0.0, 0.0, 0.1, 1.0, kNaN, 0.2}, 1.0, kSecondOne},
    {"second_omega_delta_nan", {0.0, 0.0, 0.1, 1.0, 1.0, kNaN}, 1.0, kSecondOne},
    {"second_infinite_nom_and_delta", {0.0, 0.0, 0.1, 1.0, kInf, kInf}, 1.0, kSecondOne},
    {"second_infinite_nom_only", {0.0, 0.0, 1e300, 1.0, kInf, 0.2}, 0.0, kSecondZero},
    {"second_negative_delta_raises_threshold", {0.0, 0.0, 1.2, 1.0, 1.0, -0.5}, 0.0, kSecondZero},
    {"second_negative_delta_at_threshold", {0.0, 0.0, 1.5, 1.0, 1.0, -0.5}, 1.0, kSecondOne},
    // 1.52 - 0.7 is 0.8200000000000001 in double, above 0.82.
    {"second_difference_in_double", {0.0, 0.0, 0.82, 1.0, 1.52, 0.7}, 0.0, kSecondZero},
};

// Keeps the order of the log and any repeats, so comparing the result checks the path taken and
// not just the set of lines.
std::vector<int> reported_lines(const std::vector<std::string>& events) {
    std::vector<int> lines;
    const std::string op = "debug_eml_line_hook(";
    for (const std::string& e : events) {
        if (e.compare(0, op.size(), op) != 0) continue;
        // machine, chart, instance, function state, event, line, ...
        std::istringstream fields(e.substr(op.size()));
        std::string field;
        // Splits at commas and stops after the sixth field, the line. For "0, 0, 0, 0, 255, -13,
        // ..." that field is " -13"; stoi skips the space and keeps the sign.
        for (int k = 0; k < 6 && std::getline(fields, field, ','); ++k) {
            if (k == 5) lines.push_back(std::stoi(field));
        }
    }
    return lines;
}

class ControlLaw : public ::testing::TestWithParam<Row> {};

TEST_P(ControlLaw, ZoneAndReportedLines) {
    const Row& row = GetParam();
    // Each row gets a session of its own, so no zone or event carries over from another row. The
    // session records events by default, which the line check depends on.
    charttest::Session s;
    s.start();
    s.block().setOutput(1, 0.5);  // neither zone: the step must write its own
    // Empties the log of what the start reported; only the step's lines may be compared.
    s.events();
    const double zone = s.step(row.in);
    EXPECT_EQ(zone, row.zone);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check. A step that handed
    // back a LastControlZone of -0.0 as its zone would be caught here.
    EXPECT_FALSE(std::signbit(zone));
    EXPECT_EQ(reported_lines(s.events()), row.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, ControlLaw, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
