// The record of callbacks through which the hosting layer drives a chart,
// and the chart's static instance state.
#pragma once

#include <cstdint>

struct BlockRecord;

using InstanceCallback = void (*)(void* instance);
using BlockCallback = void (*)(BlockRecord* block);
using RtwCallback = std::int32_t (*)(BlockRecord* block);

struct ChartMethodRecord {
    std::int32_t stepInMinorSteps;
    void* instance;
    std::int32_t initialized;
    double lastOutputTime;
    InstanceCallback gateway;           // mandatory
    InstanceCallback extModeExec;       // optional
    InstanceCallback preOutputHook;     // optional
    InstanceCallback firstOutputHook;   // optional
    InstanceCallback postOutputHook;    // optional
    InstanceCallback initialize;        // mandatory
    InstanceCallback terminate;         // mandatory
    InstanceCallback enable;            // mandatory
    InstanceCallback disable;           // mandatory
    RtwCallback rtw;                    // mandatory, takes the block
    BlockCallback setWorkWidths;
    BlockCallback start;
    InstanceCallback flag108Callback;   // optional
    InstanceCallback continuousOutputs; // optional
    InstanceCallback derivatives;       // optional
};

struct ChartInstanceState {
    BlockRecord* block;
    std::int32_t chartNumber;
    std::int32_t instanceNumber;
    ChartMethodRecord methodRecord;
};

// The chart's static state, all zero at load (constant-initialised).
ChartInstanceState& chart_instance_state();
