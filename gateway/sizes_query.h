// The command-line sizes query: a call of the plug-in from the MATLAB command
// line that no machine command takes asks for the S-function's 38 sizes
// words, on a record the host hands over or on a fresh one built here.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"
#include "platform/matrix.h"

// Answers the sizes words as a 38-by-1 double column in plhs[0]; a bad
// argument ends the MEX call with a MATLAB error.
void handleCmdLineSizesCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// A zeroed record of the MATLAB allocator, its own root, holding the
// arguments after FLAG as its dialog parameters and the two port-count
// callbacks. Reclaimed by MATLAB when the call returns. When memory runs
// out the allocator ends the MEX call with MATLAB's out-of-memory error.
BlockRecord* createCmdLineBlockRecord(int nrhs, const mxArray* prhs[]);

// Port-count callbacks of a fresh record (`argument` is the record): a
// negative count is refused (0) and changes nothing; otherwise the count is
// stored, a positive one with its zeroed port records, and 1 is answered.
// Port records that cannot be had (too many to count included) end the MEX
// call with MATLAB's out-of-memory error before anything has changed.
std::int32_t registerInputPortCount(void* argument, std::int32_t count);
std::int32_t registerOutputPortCount(void* argument, std::int32_t count);
