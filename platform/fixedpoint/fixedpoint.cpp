// The fixed-point library: records every registration and answers type ids
// from 100 on, one per registration.

#include "platform/fixedpoint.h"

namespace {

constexpr int kFirstId = 100;

// Never destroyed: plug-ins may still register during process exit.
std::vector<fxphost::Registration>& entries() {
    static auto* v = new std::vector<fxphost::Registration>;
    return *v;
}

}  // namespace

extern "C" int ssRegisterDataTypeFxpFSlopeFixExpBias(void* block, int isSigned, int wordLength, double slope,
                                                    int fixedExponent, double bias, int obeyDataTypeOverride) {
    int id = kFirstId + static_cast<int>(entries().size());
    entries().push_back({block, isSigned, wordLength, slope, fixedExponent, bias, obeyDataTypeOverride, id});
    return id;
}

namespace fxphost {

std::vector<Registration> registrations() {
    return entries();
}

void reset() {
    entries().clear();
}

}  // namespace fxphost
