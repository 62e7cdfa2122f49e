// Fixed-point registration (shared library "fixedpoint").
#pragma once

#include <vector>

// Exported on Windows as platform/fixedpoint/exports.def lists.
#define FXP_API __attribute__((visibility("default")))

extern "C" {

// Registers a fixed-point type with slope, fixed exponent and bias for the
// block (an opaque BlockRecord*) and answers its type id.
FXP_API int ssRegisterDataTypeFxpFSlopeFixExpBias(void* block, int isSigned, int wordLength, double slope,
                                                 int fixedExponent, double bias, int obeyDataTypeOverride);

}  // extern "C"

namespace fxphost {

struct Registration {
    void* block;
    int isSigned;
    int wordLength;
    double slope;
    int fixedExponent;
    double bias;
    int obeyDataTypeOverride;
    int answeredId;
};

// Every registration so far, oldest first; ids are answered from 100 on,
// one per registration. reset() forgets them and restarts the ids.
FXP_API std::vector<Registration> registrations();
FXP_API void reset();

}  // namespace fxphost
