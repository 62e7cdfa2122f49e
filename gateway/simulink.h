// The S-function gateway: the plug-in's entry point and the method switch.
#pragma once

#include "gateway/host_records.h"
#include "platform/matrix.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                    const mxArray* prhs[]);

int preFlagDispatchHook(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void installChartHostMethods(BlockRecord* block);
void reportNoVarHitMethod(BlockRecord* block);

// FLAG as a method code: truncation toward zero into a signed 32-bit
// integer; NaN and values outside that range give 0 (outside 101..142).
int methodCodeFromFlag(double flag);
