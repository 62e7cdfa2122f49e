// The machine's command-line commands: check sums, the MEX unlock, and the
// chart's autoinheritance and resolved-function answers. Each handler
// answers 1 when the call was its command and 0 to hand it on; the first
// handler that takes a call ends the chain.
#include <cstdint>
#include <cstring>

#include "chart/c2_chart.h"
#include "deliverables/build_constants.h"
#include "hosting/chart_lookup.h"
#include "machine/machine.h"
#include "platform/matrix.h"
#include "platform/mex.h"
#include "platform/sfruntime/sf_debugger.h"
#include "platform/sfruntime/sf_matlab.h"

namespace {

constexpr std::size_t kCommandBuffer = 20;
constexpr std::size_t kAutoinheritanceBuffer = 32;
constexpr std::size_t kResolvedFunctionsBuffer = 64;
constexpr std::size_t kMachineNameBuffer = 128;

// Copies a text argument into a fixed buffer. The last byte is zeroed
// whatever the copy did, so an over-long text is cut to one character less
// than the buffer and then matches no command name.
template <std::size_t N>
void read_text(const mxArray* argument, char (&buffer)[N]) {
    mxGetString_730(argument, buffer, N);
    buffer[N - 1] = '\0';
}

// The chart number of a command: the first element, taken as unsigned the
// way every number from MATLAB is.
std::uint32_t chart_number(const mxArray* argument) { return matlab_double_to_uint32(mxGetScalar(argument)); }

mxArray* empty_answer() { return mxCreateDoubleMatrix_730(0, 0, mxREAL); }

void write_check_sum(mxArray* answer, const CheckSum& sum) {
    for (int k = 0; k < 4; ++k) mxGetPr(answer)[k] = static_cast<double>(sum.words[k]);
}

void write_zeros(mxArray* answer) {
    for (int k = 0; k < 4; ++k) mxGetPr(answer)[k] = 0.0;
}

int handle_check_sum_command(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || !mxIsChar(prhs[0])) return 0;
    char buffer[kCommandBuffer];
    read_text(prhs[0], buffer);
    if (std::strcmp(buffer, "sf_get_check_sum") != 0) return 0;

    // The answer exists before the key is looked at, so the chart's writer
    // always finds its 1x4 matrix in place.
    plhs[0] = mxCreateDoubleMatrix_730(1, 4, mxREAL);
    if (nrhs < 2 || !mxIsChar(prhs[1])) {
        write_check_sum(plhs[0], build_constants().defaultCheckSum);
        return 1;
    }
    read_text(prhs[1], buffer);
    if (std::strcmp(buffer, "machine") == 0) {
        write_check_sum(plhs[0], build_constants().machineCheckSum);
        return 1;
    }
    if (std::strcmp(buffer, "exportedFcn") == 0) {
        write_zeros(plhs[0]);
        return 1;
    }
    if (std::strcmp(buffer, "makefile") == 0) {
        write_check_sum(plhs[0], kMakefileCheckSum);
        return 1;
    }
    if (nrhs == 3 && std::strcmp(buffer, "chart") == 0) {
        if (chart_number(prhs[2]) == kChartFileNumber)
            c2_get_check_sum(plhs);
        else
            write_zeros(plhs[0]);
        return 1;
    }
    if (std::strcmp(buffer, "target") == 0) {
        write_check_sum(plhs[0], kTargetCheckSum);
        return 1;
    }
    // Not a key of this machine: the matrix stays in the slot, where the
    // sizes query's answer replaces it or MATLAB drops it with the call.
    return 0;
}

int try_check_sum_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    return handle_check_sum_command(nlhs, plhs, nrhs, prhs) != 0 ? 1 : 0;
}

int handle_mex_unlock_command(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || !mxIsChar(prhs[0])) return 0;
    char buffer[kCommandBuffer];
    read_text(prhs[0], buffer);
    if (std::strcmp(buffer, "sf_mex_unlock") != 0) return 0;
    // However many times the file was locked, it ends fully unlocked; an
    // unlocked file is left alone.
    while (mexIsLocked()) mexUnlock();
    return 1;
}

int handle_autoinheritance_command(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2 || !mxIsChar(prhs[0])) return 0;
    char buffer[kAutoinheritanceBuffer];
    read_text(prhs[0], buffer);
    if (std::strcmp(buffer, "get_autoinheritance_info") != 0) return 0;
    plhs[0] = chart_number(prhs[1]) == kChartFileNumber ? c2_get_autoinheritance_info() : empty_answer();
    return 1;
}

int try_autoinheritance_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    return handle_autoinheritance_command(nlhs, plhs, nrhs, prhs) != 0 ? 1 : 0;
}

int handle_resolved_functions_command(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2 || !mxIsChar(prhs[0])) return 0;
    char buffer[kResolvedFunctionsBuffer];
    read_text(prhs[0], buffer);
    if (std::strcmp(buffer, "get_eml_resolved_functions_info") != 0) return 0;
    if (chart_number(prhs[1]) != kChartFileNumber) {
        plhs[0] = empty_answer();
        return 1;
    }
    // The chart hands over a persistent array it no longer refers to; MATLAB
    // gets an ordinary copy of it. The chart's array goes on every way out,
    // also when its copy cannot be made.
    const OwnedArray info(c2_get_resolved_functions_info());
    plhs[0] = mxDuplicateArray(info.get());
    return 1;
}

int handle_machine_resolved_functions_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 3) return 0;
    if (!mxIsChar(prhs[0]) || !mxIsChar(prhs[1])) return 0;
    char command[kResolvedFunctionsBuffer];
    read_text(prhs[0], command);
    if (std::strcmp(command, "get_eml_resolved_functions_info") != 0) return 0;
    char machineName[kMachineNameBuffer];
    read_text(prhs[1], machineName);
    if (std::strcmp(machineName, build_constants().machineName) != 0) return 0;
    // The chart-level handler takes the command and the chart number alone.
    const mxArray* chartArguments[2] = {prhs[0], prhs[2]};
    return handle_resolved_functions_command(nlhs, plhs, 2, chartArguments);
}

}  // namespace

int dispatch_machine_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (debug_dispatch_api_command(nlhs, plhs, nrhs, prhs) != 0) return 1;
    if (try_check_sum_command(nlhs, plhs, nrhs, prhs) != 0) return 1;
    if (handle_mex_unlock_command(nlhs, plhs, nrhs, prhs) != 0) return 1;
    if (try_autoinheritance_command(nlhs, plhs, nrhs, prhs) != 0) return 1;
    if (handle_machine_resolved_functions_command(nlhs, plhs, nrhs, prhs) != 0) return 1;
    return 0;
}
