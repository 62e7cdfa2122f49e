// The yardstick of the runner benchmark: a minimal program that reads a
// trace CSV and writes the runner's output CSV (time, the six inputs and
// ControlZone) with the same number formatting, and does nothing else: no
// block, no validating pass, no error messages beyond a refusal.
//
//   sfblock_csv_copy <trace.csv>   (the CSV on standard output)
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "bench/control_law.h"

namespace {

constexpr std::array<std::string_view, 7> kColumns = {"t",         "P_g",       "P_r",        "Omega_g",
                                                     "LastControlZone", "Omega_nom", "Omega_delta"};

bool parse(std::string_view text, double* value) {
    if (text == "NaN") *value = std::numeric_limits<double>::quiet_NaN();
    else if (text == "Inf") *value = std::numeric_limits<double>::infinity();
    else if (text == "-Inf") *value = -std::numeric_limits<double>::infinity();
    else {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
        return error == std::errc() && end == text.data() + text.size();
    }
    return true;
}

char* format(char* out, double value) {
    if (std::isnan(value)) return std::copy_n("NaN", 3, out);
    if (std::isinf(value)) return value > 0 ? std::copy_n("Inf", 3, out) : std::copy_n("-Inf", 4, out);
    return std::to_chars(out, out + 32, value).ptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sfblock_csv_copy <trace.csv>\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::string line;
    if (!std::getline(in, line)) return 2;
    // Field index of each column; a trace without "t" counts in tenths.
    std::array<int, 7> where{-1, -1, -1, -1, -1, -1, -1};
    int fieldCount = 0;
    for (std::size_t start = 0; start <= line.size(); ++fieldCount) {
        std::size_t end = line.find(',', start);
        if (end == std::string::npos) end = line.size();
        const std::string_view name(line.data() + start, end - start);
        for (std::size_t k = 0; k < kColumns.size(); ++k)
            if (name == kColumns[k]) where[k] = fieldCount;
        start = end + 1;
    }
    for (std::size_t k = 1; k < kColumns.size(); ++k)
        if (where[k] < 0) return 2;

    std::fputs("t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta,ControlZone\n", stdout);
    std::array<std::string_view, 16> fields;
    std::array<double, 7> values{};
    for (long row = 0; std::getline(in, line); ++row) {
        if (line.empty()) continue;
        int n = 0;
        for (std::size_t start = 0; start <= line.size() && n < static_cast<int>(fields.size()); ++n) {
            std::size_t end = line.find(',', start);
            if (end == std::string::npos) end = line.size();
            fields[n] = std::string_view(line.data() + start, end - start);
            start = end + 1;
        }
        if (n != fieldCount) return 2;
        values[0] = 0.1 * static_cast<double>(row);
        for (std::size_t k = 0; k < kColumns.size(); ++k)
            if (where[k] >= 0 && !parse(fields[where[k]], &values[k])) return 2;
        char text[8 * 32];
        char* out = text;
        for (double v : values) {
            out = format(out, v);
            *out++ = ',';
        }
        out = format(out, control_zone(values[1], values[2], values[3], values[4], values[5], values[6]));
        *out++ = '\n';
        std::fwrite(text, 1, static_cast<std::size_t>(out - text), stdout);
    }
    return 0;
}
