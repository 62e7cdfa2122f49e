#include "runner/trace_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace runner {

const std::array<const char*, kInputCount> kInputNames = {"P_g",           "P_r",       "Omega_g",
                                                           "LastControlZone", "Omega_nom", "Omega_delta"};

namespace {

constexpr double kDefaultTimeStep = 0.1;
// A row has at most this many fields: the header names each column once.
constexpr std::size_t kMostFields = kInputCount + 1;

// UTF-8's byte-order mark, which some programs write before the header.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && isBlankChar(s[begin])) ++begin;
    while (end > begin && isBlankChar(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

bool isBlank(std::string_view line) { return trim(line).empty(); }

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Calls take(index, field) for each comma-separated field, trimmed, and
// answers how many there were; fields beyond `most` are counted only.
template <typename Take>
std::size_t splitFields(std::string_view line, std::size_t most, Take take) {
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        if (count < most) take(count, trim(line.substr(start, end - start)));
        if (comma == std::string_view::npos) return count + 1;
        start = comma + 1;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal or exponent notation, the whole text: an optional sign, digits
// with an optional point (or a point and digits), an optional exponent.
bool isDecimal(std::string_view text) {
    std::size_t at = 0;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == text.size();
}

enum class Special { none, nan, infinity, minusInfinity };

Special specialOf(std::string_view text) {
    if (text.empty() || isDigit(text[0]) || text[0] == '.') return Special::none;  // the common case, at once
    if (equalsIgnoringCase(text, "nan")) return Special::nan;
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "+inf")) return Special::infinity;
    if (equalsIgnoringCase(text, "-inf")) return Special::minusInfinity;
    return Special::none;
}

// The value of text that isDecimal accepts. from_chars takes no leading
// '+'; a value too large or too small for a double is left to strtod, which
// gives the infinity, zero or subnormal the runner has always read for it.
double decimalValue(std::string_view text) {
    if (text[0] == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    if (error != std::errc() || end != text.data() + text.size()) throw std::invalid_argument(std::string(text));
    return value;
}

bool isTrimmedNumber(std::string_view text) { return specialOf(text) != Special::none || isDecimal(text); }

double parseTrimmedNumber(std::string_view text) {
    switch (specialOf(text)) {
        case Special::nan: return std::numeric_limits<double>::quiet_NaN();
        case Special::infinity: return std::numeric_limits<double>::infinity();
        case Special::minusInfinity: return -std::numeric_limits<double>::infinity();
        case Special::none: break;
    }
    if (!isDecimal(text)) throw std::invalid_argument(std::string(text));
    return decimalValue(text);
}

}  // namespace

bool isNumber(std::string_view field) { return isTrimmedNumber(trim(field)); }

double parseNumber(std::string_view field) { return parseTrimmedNumber(trim(field)); }

char* writeNumber(char* out, double value) {
    if (std::isnan(value)) return std::copy_n("NaN", 3, out);
    if (std::isinf(value)) return value > 0 ? std::copy_n("Inf", 3, out) : std::copy_n("-Inf", 4, out);
    return std::to_chars(out, out + kNumberTextSize, value).ptr;
}

TraceReader::TraceReader(std::istream& in, bool lastControlZoneOptional) : in_(in) {
    if (!nextLine()) throw TraceError("line 1: the file has no header");
    std::string problem;  // the header's first fault
    fieldCount_ = splitFields(line_, std::string::npos, [&](std::size_t i, std::string_view name) {
        if (!problem.empty()) return;
        std::optional<std::size_t>* column = nullptr;
        int columnNumber = kTimeColumn;
        if (name == "t") column = &time_;
        for (int k = 0; k < kInputCount; ++k)
            if (name == kInputNames[k]) {
                column = &inputs_[k];
                columnNumber = k;
            }
        if (!column) {
            problem = "unknown column '" + std::string(name) + "'";
        } else if (column->has_value()) {
            problem = "column '" + std::string(name) + "' appears twice";
        } else {
            // Seven names, each once: a field that gets here has its place.
            *column = i;
            columnOfField_[i] = columnNumber;
        }
    });
    if (!problem.empty()) refuse(problem);
    for (int k = 0; k < kInputCount; ++k) {
        if (inputs_[k]) continue;
        if (k == kLastControlZoneInput && lastControlZoneOptional) continue;
        refuse(std::string("missing column '") + kInputNames[k] + "'");
    }
}

bool TraceReader::nextLine() {
    while (std::getline(in_, line_)) {
        if (++lineNumber_ == 1 && line_.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
            line_.erase(0, kByteOrderMark.size());
        if (!isBlank(line_)) return true;
    }
    return false;
}

void TraceReader::refuse(const std::string& what) const {
    throw TraceError("line " + std::to_string(lineNumber_) + ": " + what);
}

void TraceReader::refuseField(std::size_t index, std::string_view field) const {
    refuse("field " + std::to_string(index + 1) + " is not a number: '" + std::string(field) + "'");
}

// The number in field `index`, or the line refused.
double TraceReader::numberOf(std::size_t index, std::string_view field) const {
    try {
        return parseTrimmedNumber(field);
    } catch (const std::invalid_argument&) {
        refuseField(index, field);
    }
}

// The time in field `index`: a finite number no earlier than the row
// before's.
double TraceReader::timeOf(std::size_t index, std::string_view field) {
    const double t = numberOf(index, field);
    auto refuseTime = [&](const std::string& what) { refuse("field " + std::to_string(index + 1) + ": " + what); };
    if (!std::isfinite(t)) refuseTime("the time is not finite: '" + std::string(field) + "'");
    if (rowCount_ > 0 && t < previousTime_) {
        char before[kNumberTextSize];
        refuseTime("the time '" + std::string(field) + "' is earlier than the row before's " +
                   std::string(before, writeNumber(before, previousTime_)));
    }
    previousTime_ = t;
    return t;
}

bool TraceReader::next(TraceRow& row) { return read(&row); }

bool TraceReader::check() { return read(nullptr); }

bool TraceReader::read(TraceRow* row) {
    if (!nextLine()) return false;
    std::array<std::string_view, kMostFields> fields;
    const std::size_t count =
        splitFields(line_, fields.size(), [&](std::size_t i, std::string_view field) { fields[i] = field; });
    if (count != fieldCount_)
        refuse("expected " + std::to_string(fieldCount_) + " fields, found " + std::to_string(count));
    // Every field is a column of the header; the first that is no number
    // (or no time that may follow the row before), from the left, refuses
    // the line, checked or converted alike.
    if (row) {
        row->t = kDefaultTimeStep * static_cast<double>(rowCount_);
        row->inputs.fill(0.0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const int column = columnOfField_[i];
        if (column == kTimeColumn) {
            const double t = timeOf(i, fields[i]);
            if (row) row->t = t;
            continue;
        }
        if (!row) {
            if (!isTrimmedNumber(fields[i])) refuseField(i, fields[i]);
            continue;
        }
        row->inputs[column] = numberOf(i, fields[i]);
    }
    ++rowCount_;
    return true;
}

}  // namespace runner
