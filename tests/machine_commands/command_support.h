// Shared helpers of the command tests: the eleven machines, reading answers
// back, and telling a declined call from an answered one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deliverables/build_table.h"
#include "emuhost/emulated_host.h"

namespace cmdtest {

inline std::vector<std::string> machines() {
    std::vector<std::string> names;
    for (const build_table::Row& row : build_table::kRows) names.emplace_back(row.machineName);
    return names;
}

inline std::vector<double> words_of(const CheckSum& sum) {
    return {double(sum.words[0]), double(sum.words[1]), double(sum.words[2]), double(sum.words[3])};
}

inline std::vector<double> values_of(const mxArray* a) {
    std::vector<double> values;
    if (!a || !mxIsDouble(a)) return values;
    const double* pr = mxGetPr(a);
    for (std::size_t k = 0; k < mxGetNumberOfElements(a); ++k) values.push_back(pr[k]);
    return values;
}

inline std::string text_of(const mxArray* a) {
    if (!a || !mxIsChar(a)) return "<not text>";
    char* s = mxArrayToString(a);
    std::string t = s ? s : "";
    mxFree(s);
    return t;
}

inline std::vector<std::string> field_names(const mxArray* a) {
    std::vector<std::string> names;
    if (!a || !mxIsStruct(a)) return names;
    for (int k = 0; k < mxGetNumberOfFields(a); ++k) names.emplace_back(mxGetFieldNameByNumber(a, k));
    return names;
}

inline bool is_shape(const mxArray* a, std::size_t m, std::size_t n) {
    return a && mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == m && mxGetN(a) == n;
}

// A real double of shape m x n.
inline ::testing::AssertionResult IsRealDouble(const mxArray* a, std::size_t m, std::size_t n) {
    if (!a) return ::testing::AssertionFailure() << "no array";
    if (!mxIsDouble(a) || mxIsComplex(a)) return ::testing::AssertionFailure() << "class " << mxGetClassName(a);
    if (!is_shape(a, m, n))
        return ::testing::AssertionFailure() << mxGetM(a) << "x" << mxGetN(a) << ", not " << m << "x" << n;
    return ::testing::AssertionSuccess();
}

// One right-hand argument of a command: a text or a real double scalar.
struct Arg {
    bool isText;
    std::string text;
    double number;
};
inline Arg T(const std::string& s) { return {true, s, 0.0}; }
inline Arg N(double d) { return {false, std::string(), d}; }

inline std::string describe(const std::vector<Arg>& args) {
    std::string out;
    for (const Arg& a : args) {
        if (!out.empty()) out += ", ";
        out += a.isText ? "\"" + a.text + "\"" : std::to_string(a.number);
    }
    return out;
}

// The command line's call of the plug-in with these arguments.
inline emuhost::CommandResult call(emuhost::Plugin& plugin, const std::vector<Arg>& args, int nlhs = 1) {
    emuhost::Args list;
    for (const Arg& a : args) {
        if (a.isText)
            list.text(a.text);
        else
            list.number(a.number);
    }
    return emuhost::callCommand(plugin, nlhs, list.list());
}

// No machine command took the call: it went on to the sizes query, which
// refuses every form these tests send it, so the call fails and leaves no
// answer behind.
inline ::testing::AssertionResult IsDeclined(const emuhost::CommandResult& r) {
    if (r.ok) return ::testing::AssertionFailure() << "the call was answered";
    if (r.error.empty()) return ::testing::AssertionFailure() << "failed without a message";
    return ::testing::AssertionSuccess() << r.error;
}

}  // namespace cmdtest
