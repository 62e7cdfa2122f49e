// A block's machine name and chart file number come from MATLAB, anew on
// every set-up method; the machine takes the method or the block names a
// chart this plug-in does not hold.
#include "hosting/chart_lookup.h"

#include <cstring>

#include "gateway/host_records.h"
#include "hosting/error_channel.h"
#include "machine/machine.h"
#include "platform/mex.h"

namespace {
constexpr double kTwoTo31 = 2147483648.0;
constexpr std::uint32_t kBit31 = 0x80000000u;
// Names this long or longer are shown by their tail only.
constexpr std::size_t kShownChartNameLength = 900;
}  // namespace

std::uint32_t matlab_double_to_uint32(double x) {
    if (kTwoTo31 <= x) {
        const double above = x - kTwoTo31;
        // At 2^32 and beyond (and +inf) the upper half does not fit: 0.
        if (!(above < kTwoTo31)) return 0u;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(above)) + kBit31;
    }
    // NaN, -inf and everything whose truncation lies below -2^31.
    if (!(x > -kTwoTo31 - 1.0)) return kBit31;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
}

bool matlab_double_to_int32(double x, std::int32_t* value) {
    if (!(x > -kTwoTo31 - 1.0 && x < kTwoTo31)) return false;
    // In this range the unsigned reading is the truncation's own bits.
    *value = static_cast<std::int32_t>(matlab_double_to_uint32(x));
    return true;
}

void lookup_chart_file_number(BlockRecord* block, char* buffer, std::size_t bufferSize,
                              std::uint32_t* chartFileNumber) {
    if (bufferSize > 0) buffer[0] = '\0';

    mxArray* inputs[2] = {mxCreateString("get_machine_and_chart_file_number"),
                          mxCreateDoubleScalar(getBlockIdentifier(block))};
    mxArray* outputs[2] = {nullptr, nullptr};
    // Untrapped: a failure of sfprivate ends the MEX call here.
    mexCallMATLAB(2, outputs, 2, inputs, "sfprivate");
    mxDestroyArray(inputs[0]);
    mxDestroyArray(inputs[1]);

    if (outputs[0] != nullptr) {
        if (bufferSize > 0) mxGetString_700(outputs[0], buffer, static_cast<mwSize>(bufferSize));
        mxDestroyArray(outputs[0]);
    }
    if (outputs[1] != nullptr) {
        *chartFileNumber = matlab_double_to_uint32(mxGetScalar(outputs[1]));
        mxDestroyArray(outputs[1]);
    }
}

int dispatch_chart_method(BlockRecord* block, std::int32_t method, void* data) {
    char machineName[1000];
    std::uint32_t chartFileNumber = 0;
    lookup_chart_file_number(block, machineName, sizeof machineName, &chartFileNumber);
    if (machine_method_dispatcher(block, machineName, chartFileNumber, method, data) != 0) return 1;

    // The chart name is the path behind its first '/'.
    const char* chartName = block->path != nullptr ? block->path : "";
    while (*chartName != '\0' && *chartName != '/') ++chartName;
    if (*chartName == '/') ++chartName;

    const std::size_t length = std::strlen(chartName);
    if (length < kShownChartNameLength)
        raise_runtime_error(
            "The chart name %s is not present in the compiled state machine. Cannot continue simulation.",
            chartName);
    raise_runtime_error(
        "The chart name ...%s is not present in the compiled state machine. Cannot continue simulation.",
        chartName + (length - kShownChartNameLength));
}

int in_code_generation_mode(BlockRecord* block) {
    const HostInfoRecord* host = block->hostInfo;
    if (host->simMode != 2) return 0;
    const std::int32_t kind = host->codegenKind;
    return (kind == 1 || kind == 3 || kind == 4) ? 1 : 0;
}

int in_external_mode(BlockRecord* block) { return block->hostInfo->simMode == 3 ? 1 : 0; }
