// Reading an input trace for the runner, row by row: a CSV file whose header
// names the six inputs in any order, with an optional time column "t"; and
// writing doubles as text that reads back exactly.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runner {

constexpr int kInputCount = 6;
// Input port order of the chart.
extern const std::array<const char*, kInputCount> kInputNames;
constexpr int kLastControlZoneInput = 3;

struct TraceRow {
    double t;
    std::array<double, kInputCount> inputs;
};

// A refused file: the message names the line.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the header when constructed (after a UTF-8 byte-order mark, which
// spreadsheets write), then one row per next(); a malformed line throws
// TraceError with its number. With lastControlZoneOptional the column may be
// absent (its values are then 0 until the runner feeds them back). A time
// column holds finite times that never decrease, as a simulator's do (a
// repeated time is a second evaluation at one instant); rows without one get
// t = 0.1 * row index.
class TraceReader {
public:
    TraceReader(std::istream& in, bool lastControlZoneOptional);
    // The next row into `row`; false at the end of the file.
    bool next(TraceRow& row);
    // The next row checked as next() checks it, and not converted: a first
    // pass refuses exactly what the second would, at a fraction of its cost.
    bool check();
    bool hasTime() const { return time_.has_value(); }
    bool hasLastControlZone() const { return inputs_[kLastControlZoneInput].has_value(); }
    // Rows read so far, by next() and check() alike.
    std::size_t rowCount() const { return rowCount_; }

private:
    bool read(TraceRow* row);
    bool nextLine();
    [[noreturn]] void refuse(const std::string& what) const;
    [[noreturn]] void refuseField(std::size_t index, std::string_view field) const;
    double numberOf(std::size_t index, std::string_view field) const;
    double timeOf(std::size_t index, std::string_view field);

    std::istream& in_;
    std::string line_;
    int lineNumber_ = 0;
    std::size_t rowCount_ = 0;
    double previousTime_ = 0.0;  // of the row before, when there is one
    // Field index of each input and of "t", from the header.
    std::array<std::optional<std::size_t>, kInputCount> inputs_;
    std::optional<std::size_t> time_;
    std::size_t fieldCount_ = 0;
    // The column each field fills: an input port, or the time.
    static constexpr int kTimeColumn = -1;
    std::array<int, kInputCount + 1> columnOfField_{};
};

// A field as a double: decimal or exponent notation, "NaN", "Inf", "-Inf"
// (case-insensitive, "+Inf" too), blanks around it ignored. Throws
// std::invalid_argument otherwise; isNumber tells without converting.
double parseNumber(std::string_view field);
bool isNumber(std::string_view field);

// Room that writeNumber needs.
constexpr std::size_t kNumberTextSize = 32;
// Writes `value` at `out` in the shortest form that parseNumber reads back
// to the same double ("0.8", "-0", "1e+300"; "NaN", "Inf", "-Inf") and
// returns the end of the text.
char* writeNumber(char* out, double value);

}  // namespace runner
