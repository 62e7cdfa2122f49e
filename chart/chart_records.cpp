// The chart's static state. Zero at load: the instance has no block, no
// debugger numbers and an empty method record until the chart's start.
#include "chart/chart_records.h"

namespace {
ChartInstanceState g_chartInstance{};
}  // namespace

ChartInstanceState& chart_instance_state() { return g_chartInstance; }

bool chart_record_serves(const ChartMethodRecord* record, const BlockRecord* block) {
    if (record != &g_chartInstance.methodRecord) return true;
    return g_chartInstance.block == block;
}
