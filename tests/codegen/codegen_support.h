// Running the code-generation layer in-process inside a MEX entry, as
// MATLAB runs a mexFunction: temporaries are reclaimed at the end of the
// entry and a raise, finding no trap, ends it as a MATLAB error.
#pragma once

#include <functional>
#include <string>

#include "emuhost/emulated_host.h"
#include "hosting/error_channel.h"
#include "platform/mex_host.h"

namespace codegentest {

inline emuhost::BlockOptions codegen_options(int numDWork = 0) {
    emuhost::BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 1;
    o.numDWork = numDWork;
    return o;
}

// Generic-function calls other than the identifier request (code 21) that
// every method's chart lookup makes.
inline std::vector<std::pair<int, int>> host_calls(const emuhost::Block& b) {
    std::vector<std::pair<int, int>> calls;
    for (const emuhost::GenericCall& c : b.genericCalls())
        if (c.code != 21) calls.emplace_back(c.code, c.value);
    return calls;
}

}  // namespace codegentest
