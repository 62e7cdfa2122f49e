// A plug-in that does as little as a plug-in can: it reports what the host
// handed it and fails or sets an error status on request, so that the
// emulated host's calling conventions can be checked from outside.
#include <cstring>

#include "gateway/host_records.h"
#include "platform/mex.h"

namespace {

// Method "codes" the probe understands (passed as FLAG).
constexpr int kObserve = 1;          // write what it saw into output ports 0-3
constexpr int kSetErrorStatus = 2;   // error status the host's way
constexpr int kStatusWithoutBit = 3; // errorStatus set, flag bit left alone
constexpr int kMatlabError = 4;      // end the call with a MATLAB error

const char kStatusText[] = "probe status";

bool isEmptyDouble(const mxArray* a) { return a && mxIsDouble(a) && mxIsEmpty(a); }

void method(BlockRecord* block, int nrhs, const mxArray* prhs[]) {
    BlockRecord* root = block->root;
    const double flag = mxGetScalar(prhs[3]);
    switch (static_cast<int>(flag)) {
    case kObserve: {
        double* out[4];
        for (int i = 0; i < 4; ++i) out[i] = block->outputPorts[i].signal;
        *out[0] = nrhs;
        *out[1] = isEmptyDouble(prhs[0]) && isEmptyDouble(prhs[1]) && isEmptyDouble(prhs[2]) ? 1.0 : 0.0;
        *out[2] = root->errorStatus == nullptr && (root->hostInfo->statusFlags & kStatusFlagNoError) ? 1.0 : 0.0;
        *out[3] = flag;
        break;
    }
    case kSetErrorStatus:
        root->hostInfo->statusFlags &= ~kStatusFlagNoError;
        root->errorStatus = kStatusText;
        break;
    case kStatusWithoutBit:
        root->errorStatus = kStatusText;
        break;
    case kMatlabError:
        mexErrMsgTxt("probe failed");
    default:
        break;
    }
}

// Command line: answers the argument count and echoes its first text;
// "fail", "lock" and "unlock" do what they say.
void command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    char first[64] = "";
    if (nrhs >= 1) mxGetString(prhs[0], first, sizeof first);
    if (std::strcmp(first, "fail") == 0) mexErrMsgTxt("command failed");
    if (std::strcmp(first, "lock") == 0) mexLock();
    if (std::strcmp(first, "unlock") == 0) mexUnlock();
    mxCreateDoubleMatrix(2, 2, mxREAL);  // a temporary nobody keeps
    plhs[0] = mxCreateDoubleScalar(nrhs);
    if (nlhs >= 2) plhs[1] = mxCreateString(first);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
    if (nlhs < 0)
        method(reinterpret_cast<BlockRecord*>(plhs[1]), nrhs, prhs);
    else
        command(nlhs, plhs, nrhs, prhs);
}
