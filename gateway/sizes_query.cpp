// The command-line sizes query.
#include "gateway/sizes_query.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gateway/simulink.h"
#include "hosting/chart_lookup.h"
#include "hosting/sfc_sf.h"
#include "platform/mex.h"
#include "platform/mex_host.h"

namespace {

constexpr const char* kSfunctionName = "sf_sfun";
constexpr const char* kSfunctionDescription = "MEX level2 S-function \"sf_sfun\"";
constexpr std::size_t kMessageSize = 256;
constexpr std::int32_t kSizesAnsweredFlag = 0x2000;  // sizesFlags bit 13
constexpr std::int32_t kPortCountRegistered = 0x2;   // blockFlags bit 1
constexpr int kFirstChecksumWord = 15;
constexpr int kSizesFlagsWord = 23;

[[noreturn]] void failWithDescription(const char* format) {
    char message[kMessageSize];
    std::snprintf(message, sizeof message, format, kSfunctionDescription);
    mexErrMsgTxt(message);
}

// The port records come first: when they cannot be had, the allocator ends
// the MEX call before the record has changed.
template <typename Port>
std::int32_t registerPortCount(BlockRecord* record, std::int32_t count, std::int32_t& numPorts, Port*& ports) {
    if (count < 0) return 0;
    Port* records = count > 0 ? static_cast<Port*>(mxCalloc(static_cast<mwSize>(count), sizeof(Port))) : nullptr;
    numPorts = count;
    record->sizes.blockFlags |= kPortCountRegistered;
    if (records != nullptr) ports = records;
    return 1;
}

// FLAG must be one real numeric element whose value is a 32-bit integer.
bool flagIsInteger(const mxArray* flag, std::int32_t* code) {
    if (flag == nullptr) return false;
    if (mxGetM(flag) != 1 || mxGetN(flag) != 1) return false;
    if (mxIsComplex(flag)) return false;
    if (!mxIsNumeric(flag)) return false;
    const double value = mxGetScalar(flag);
    std::int32_t truncated = 0;
    if (!matlab_double_to_int32(value, &truncated)) return false;
    if (static_cast<double>(truncated) != value) return false;
    *code = truncated;
    return true;
}

// The host hands its record over as [address; layout tag]. The address is
// just a number the caller typed or computed: it is believed only when the
// MEX runtime knows it as a live record of the host, so no argument can
// make the query read or write memory that is not a block record.
BlockRecord* handedOverRecord(const mxArray* arg) {
    if (arg == nullptr || !mxIsDouble(arg) || mxIsComplex(arg)) return nullptr;
    if (mxGetM(arg) != 2 || mxGetN(arg) < 1) return nullptr;
    const double* words = mxGetPr(arg);
    if (words == nullptr || words[1] != static_cast<double>(kBlockRecordLayoutTag)) return nullptr;
    auto* record =
        reinterpret_cast<BlockRecord*>(static_cast<std::uintptr_t>(matlab_double_to_uint32(words[0])));
    return mexhost::isRegisteredBlockRecord(record) ? record : nullptr;
}

// The chart-hosting methods of set work widths, plus the two that only a
// record handed to the sizes query gets.
void installSizesQueryMethods(BlockRecord* block) {
    installChartHostMethods(block);
    block->mdlInitializeSizes = mdlInitializeSizes;
    block->mdlGetTimeOfNextVarHit = reportNoVarHitMethod;
}

}  // namespace

void handleCmdLineSizesCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 4) failWithDescription("%s must be called with at least 4 right hand arguments");
    if (nlhs > 1) failWithDescription("%s called with too many left hand arguments");
    std::int32_t code = 0;
    if (!flagIsInteger(prhs[3], &code))
        failWithDescription("The 4th right hand argument, FLAG, passed to %s must be an integer");
    if (code != 0) failWithDescription("Invalid flag passed to %s");

    BlockRecord* record = handedOverRecord(prhs[1]);
    if (record != nullptr) {
        const char* name = record->sfunctionName != nullptr ? record->sfunctionName : "";
        if (std::strcmp(name, kSfunctionName) != 0) {
            // A long record name is cut to the buffer, like every message.
            char message[kMessageSize];
            std::snprintf(message, sizeof message,
                          "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", whereas name "
                          "of the S-function MEX file is \"%s\". The source needs to be updated",
                          kSfunctionName, name);
            mexErrMsgTxt(message);
        }
        installSizesQueryMethods(record);
    } else {
        record = createCmdLineBlockRecord(nrhs, prhs);
    }

    record->sizes.abiTag = kBlockRecordLayoutTag;
    // It only reports that it must not be called directly; that status stays
    // on the record's root and is not MATLAB's business.
    mdlInitializeSizes(record);

    plhs[0] = mxCreateDoubleMatrix_730(kSizesWordCount, 1, mxREAL);
    double* answer = mxGetPr(plhs[0]);
    for (int i = 0; i < kSizesWordCount; ++i) answer[i] = record->sizesWords[i];
    record->sizes.sizesFlags |= kSizesAnsweredFlag;
    for (int i = 0; i < 4; ++i) answer[kFirstChecksumWord + i] = record->sizes.checksumWords[i];
    answer[kSizesFlagsWord] = static_cast<std::uint32_t>(record->sizes.sizesFlags);
}

// Its memory is MATLAB's, which never answers NULL: when memory runs out the
// allocator ends the call itself, and MATLAB reclaims what the call had.
BlockRecord* createCmdLineBlockRecord(int nrhs, const mxArray* prhs[]) {
    const int numParams = nrhs > 4 ? nrhs - 4 : 0;
    auto* record = static_cast<BlockRecord*>(mxCalloc(1, sizeof(BlockRecord)));
    auto* hostInfo = static_cast<HostInfoRecord*>(mxCalloc(1, sizeof(HostInfoRecord)));
    record->root = record;
    record->hostInfo = hostInfo;
    hostInfo->simMode = 1;
    record->numParams = numParams;
    record->path = kSfunctionName;
    record->sfunctionName = kSfunctionName;
    if (numParams > 0) {
        record->params = static_cast<mxArray**>(mxCalloc(static_cast<mwSize>(numParams), sizeof(mxArray*)));
        // The caller's arrays themselves: the record only borrows them.
        for (int i = 0; i < numParams; ++i) record->params[i] = const_cast<mxArray*>(prhs[4 + i]);
    }
    record->inputPortCountFn = registerInputPortCount;
    record->inputPortCountArg = record;
    record->outputPortCountFn = registerOutputPortCount;
    record->outputPortCountArg = record;
    return record;
}

std::int32_t registerInputPortCount(void* argument, std::int32_t count) {
    auto* record = static_cast<BlockRecord*>(argument);
    return registerPortCount(record, count, record->sizes.numInputPorts, record->inputPorts);
}

std::int32_t registerOutputPortCount(void* argument, std::int32_t count) {
    auto* record = static_cast<BlockRecord*>(argument);
    return registerPortCount(record, count, record->sizes.numOutputPorts, record->outputPorts);
}
