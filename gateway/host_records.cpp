/*
 * Reports block errors on the root record and relays generic calls to the host's optional
 * callback.
 */
#include "gateway/host_records.h"

void setBlockErrorStatus(BlockRecord* block, const char* message) {
    BlockRecord* root = block->root;
    root->hostInfo->statusFlags &= ~kStatusFlagNoError;
    root->errorStatus = message;
}

double getBlockIdentifier(BlockRecord* block) {
    double identifier = 0.0;
    callHostGenericFunction(block, 21, 0, &identifier);
    return identifier;
}

void callHostGenericFunction(BlockRecord* block, std::int32_t code, std::int32_t value, void* data) {
    GenericFunction fn = block->hostInfo->genericFunction;
    // The callback's result is dropped, so an answer reaches the caller only through data.
    if (fn != nullptr) fn(block, code, value, data);
}
