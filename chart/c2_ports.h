// The chart's one output signal, read the way the chart's own code reads
// it: without the checked accessor, but never beyond the block's ports.
#pragma once

#include "gateway/host_records.h"

// Output port 1's signal; null when the block has fewer than two output
// ports or the port has no signal.
inline double* c2_output_signal(const BlockRecord* block) {
    if (block->sizes.numOutputPorts < 2 || !block->outputPorts) return nullptr;
    return block->outputPorts[1].signal;
}
