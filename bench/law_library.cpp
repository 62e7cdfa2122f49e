// A small shared library that computes the control law: the benchmark calls
// it through a pointer taken with dlsym, as a host calls a plug-in's law.
#include "bench/control_law.h"

// The six inputs in the chart's port order.
extern "C" __attribute__((visibility("default"))) double bench_control_zone(const double* inputs) {
    return control_zone(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
}
