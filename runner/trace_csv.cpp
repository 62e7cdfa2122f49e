#include "runner/trace_csv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

namespace runner {

const std::array<const char*, kInputCount> kInputNames = {"P_g",           "P_r",       "Omega_g",
                                                           "LastControlZone", "Omega_nom", "Omega_delta"};

namespace {

constexpr double kDefaultTimeStep = 0.1;

std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, ',')) fields.push_back(trim(field));
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isBlank(const std::string& line) { return trim(line).empty(); }

[[noreturn]] void refuse(int lineNumber, const std::string& what) {
    throw TraceError("line " + std::to_string(lineNumber) + ": " + what);
}

// Column index of each input and of "t", from the header.
struct Columns {
    std::array<std::optional<std::size_t>, kInputCount> inputs;
    std::optional<std::size_t> time;
    std::size_t count = 0;
};

Columns readHeader(const std::string& line, int lineNumber, bool lastControlZoneOptional) {
    Columns columns;
    const auto names = splitFields(line);
    columns.count = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool known = false;
        if (names[i] == "t") {
            if (columns.time) refuse(lineNumber, "column 't' appears twice");
            columns.time = i;
            known = true;
        }
        for (int k = 0; k < kInputCount; ++k) {
            if (names[i] != kInputNames[k]) continue;
            if (columns.inputs[k]) refuse(lineNumber, std::string("column '") + kInputNames[k] + "' appears twice");
            columns.inputs[k] = i;
            known = true;
        }
        if (!known) refuse(lineNumber, "unknown column '" + names[i] + "'");
    }
    for (int k = 0; k < kInputCount; ++k) {
        if (columns.inputs[k]) continue;
        if (k == kLastControlZoneInput && lastControlZoneOptional) continue;
        refuse(lineNumber, std::string("missing column '") + kInputNames[k] + "'");
    }
    return columns;
}

double fieldValue(const std::vector<std::string>& fields, std::size_t index, int lineNumber) {
    try {
        return parseNumber(fields[index]);
    } catch (const std::invalid_argument&) {
        refuse(lineNumber, "field " + std::to_string(index + 1) + " is not a number: '" + fields[index] + "'");
    }
}

}  // namespace

double parseNumber(const std::string& field) {
    const std::string text = lower(trim(field));
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf" || text == "+inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    if (text.empty() || text.find_first_not_of("0123456789+-.e") != std::string::npos)
        throw std::invalid_argument(field);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) throw std::invalid_argument(field);
    return value;
}

std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

Trace readTrace(std::istream& in, bool lastControlZoneOptional) {
    Trace trace;
    std::string line;
    int lineNumber = 0;
    std::optional<Columns> columns;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (isBlank(line)) continue;
        if (!columns) {
            columns = readHeader(line, lineNumber, lastControlZoneOptional);
            continue;
        }
        const auto fields = splitFields(line);
        if (fields.size() != columns->count)
            refuse(lineNumber, "expected " + std::to_string(columns->count) + " fields, found " +
                                   std::to_string(fields.size()));
        TraceRow row{};
        row.t = columns->time ? fieldValue(fields, *columns->time, lineNumber)
                              : kDefaultTimeStep * static_cast<double>(trace.rows.size());
        for (int k = 0; k < kInputCount; ++k)
            row.inputs[k] = columns->inputs[k] ? fieldValue(fields, *columns->inputs[k], lineNumber) : 0.0;
        trace.rows.push_back(row);
    }
    if (!columns) throw TraceError("line 1: the file has no header");
    trace.hasTime = columns->time.has_value();
    trace.hasLastControlZone = columns->inputs[kLastControlZoneInput].has_value();
    return trace;
}

}  // namespace runner
