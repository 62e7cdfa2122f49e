// A MATLAB `sf` that answers the chart tool's code-generation queries from a
// table, records every query it is asked, and fails where a test says so.
// Every other request (the debugger's, ctrl-C polling) gets no answer, as
// the default `sf` gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "platform/mex_host.h"

namespace codegentest {

// A right-hand argument as the test reads it back: a text as is, a real
// double scalar as "%.17g", anything else as "?<class>".
inline std::string describe(const mxArray* a) {
    if (a == nullptr) return "?null";
    if (mxIsChar(a)) {
        char* s = mxArrayToString(a);
        std::string t = s ? s : "";
        mxFree(s);
        return t;
    }
    if (mxIsDouble(a) && !mxIsComplex(a) && mxGetNumberOfElements(a) == 1) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", mxGetPr(a)[0]);
        return buf;
    }
    return std::string("?") + mxGetClassName(a);
}

inline mxArray* doubles(std::initializer_list<double> values) {
    mxArray* a = mxCreateDoubleMatrix(1, values.size(), mxREAL);
    double* p = mxGetPr(a);
    for (double v : values) *p++ = v;
    return a;
}

inline mxArray* empty_doubles() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

inline mxArray* texts(std::initializer_list<const char*> items) {
    mxArray* c = mxCreateCellMatrix(1, items.size());
    mwIndex i = 0;
    for (const char* t : items) mxSetCell(c, i++, mxCreateString(t));
    return c;
}

// The "sfSymbols" answer: a 1x1 struct with "functions" and "defines".
inline mxArray* symbols(mxArray* functions, mxArray* defines) {
    const char* fields[] = {"functions", "defines"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(s, 0, "functions", functions);
    mxSetField(s, 0, "defines", defines);
    return s;
}

class FakeSf {
public:
    using Maker = std::function<mxArray*()>;

    FakeSf() {
        emuhost::installDefaultHostFunctions();
        mexhost::registerFunction("sf", [this](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            answer(nlhs, plhs, nrhs, prhs);
        });
    }
    ~FakeSf() { emuhost::installDefaultHostFunctions(); }
    FakeSf(const FakeSf&) = delete;
    FakeSf& operator=(const FakeSf&) = delete;

    // What a property is answered with; a property without a maker (or with
    // an empty one) gets no answer.
    void set(const std::string& property, Maker maker) { makers_[property] = std::move(maker); }
    void fail(const std::string& property) { failing_.insert(property); }

    // The code-generation queries asked so far: every argument described.
    const std::vector<std::vector<std::string>>& calls() const { return calls_; }
    // Only their properties (the last argument), in order.
    std::vector<std::string> properties() const {
        std::vector<std::string> p;
        for (const auto& c : calls_) p.push_back(c.empty() ? std::string() : c.back());
        return p;
    }
    void clear() { calls_.clear(); }

private:
    void answer(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        std::vector<std::string> args;
        for (int k = 0; k < nrhs; ++k) args.push_back(describe(prhs[k]));
        const bool rtwQuery = nrhs == 6 && args[0] == "Private" && args[1] == "rtw_optimization_info";
        const bool decode = nrhs == 2 && args[0] == "mxDecode";
        if (!rtwQuery && !decode) return;
        calls_.push_back(args);
        const std::string key = args.back();
        if (failing_.count(key)) throw mexplat::MatlabError("sf failed for " + key);
        auto it = makers_.find(key);
        if (nlhs > 0 && it != makers_.end() && it->second) plhs[0] = it->second();
    }

    std::map<std::string, Maker> makers_;
    std::set<std::string> failing_;
    std::vector<std::vector<std::string>> calls_;
};

constexpr const char* kQueryFailed =
    "Stateflow Internal Error: \nError calling rtw_optimization info.\nPlease regenerate RTW code to fix this "
    "problem.\n";
constexpr const char* kEmptyScalar =
    "Stateflow Internal Error: \nrtw_optimization info did not return a valid chart_inlinable property\n Please "
    "regenerate RTW code to fix this problem.\n";
constexpr const char* kPrefix = "Stateflow Runtime Error (chart): ";

}  // namespace codegentest
