// A small shared library that computes the control law: the benchmark calls
// it through a pointer taken with dlsym, as a host calls a plug-in's law.
#include "bench/control_law.h"

// The six inputs in the chart's port order, read from where the caller
// keeps them, as the chart reads its ports; the zone written through
// `output`, as the chart writes its output port.
extern "C" __attribute__((visibility("default"))) void bench_control_zone(const double* inputs, double* output) {
    *output = control_zone(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
}
