// What differs between the eleven deliverables, and the constants they share.
// Code reads the constants of the build it is linked into through
// build_constants(); the table itself is in build_table.h.
#pragma once

#include <cstdint>

struct BlockRecord;

struct CheckSum {
    std::uint32_t words[4];
};

// The functions resolved by the chart's kernel, in the order of a build's
// resolved-function answer.
enum class ResolvedFunction { minus, ge, eq, lt };

// Where the chart's fetch of one signal goes: an input port 0..5, or the
// output pointer of output port 1.
constexpr int kFetchOutputPort1 = -1;

using ChartMethodDispatcher = void (*)(BlockRecord* block, std::int32_t method, void* data);

struct BuildConstants {
    const char* machineName;
    CheckSum defaultCheckSum;    // "sf_get_check_sum" with no key
    CheckSum machineCheckSum;    // "sf_get_check_sum" "machine"
    ResolvedFunction resolvedOrder[4];
    int stepFetchOrder[6];           // input ports, in the step's fetch order
    int registrationFetchOrder[7];   // input ports and kFetchOutputPort1
    // c2_<machineName>_method_dispatcher of this build.
    ChartMethodDispatcher chartMethodDispatcher;
};

// The constants of the build this code is linked into.
const BuildConstants& build_constants();

// Check sums shared by every build.
extern const CheckSum kMakefileCheckSum;
extern const CheckSum kTargetCheckSum;
extern const CheckSum kChartCheckSum;
extern const CheckSum kAutoinheritanceCheckSum;
extern const CheckSum kSFunctionCheckSum;   // written into BlockRecord::checksumWords
