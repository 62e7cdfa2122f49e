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

// Whether `record`, installed in `block`, is in service for that block. The
// chart keeps one static instance: its record stays installed in every
// block it was started on, but serves only the block of the latest start.
// Any other record belongs to the block it is installed in.
bool chart_record_serves(const ChartMethodRecord* record, const BlockRecord* block);
