// Reading an input trace for the runner: a CSV file whose header names the
// six inputs in any order, with an optional time column "t".
#pragma once

#include <array>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace runner {

constexpr int kInputCount = 6;
// Input port order of the chart.
extern const std::array<const char*, kInputCount> kInputNames;
constexpr int kLastControlZoneInput = 3;

struct TraceRow {
    double t;
    std::array<double, kInputCount> inputs;
};

struct Trace {
    bool hasTime = false;
    bool hasLastControlZone = true;
    std::vector<TraceRow> rows;
};

// A refused file: the message names the line.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the whole trace. With lastControlZoneOptional the column may be
// absent (its values are then 0 until the runner feeds them back). Rows
// without a time column get t = 0.1 * row index.
Trace readTrace(std::istream& in, bool lastControlZoneOptional);

// A field as a double: decimal or exponent notation, "NaN", "Inf", "-Inf"
// (case-insensitive, "+Inf" too). Throws std::invalid_argument otherwise.
double parseNumber(const std::string& field);

// A double as text that reads back exactly with parseNumber.
std::string formatNumber(double value);

}  // namespace runner
