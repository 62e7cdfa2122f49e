// The one source file that differs between deliverables only by the build
// index and machine name given on the compiler's command line.
#include "chart/c2_chart.h"
#include "deliverables/build_table.h"

#ifndef SFBLOCK_DELIVERABLE_INDEX
#error "SFBLOCK_DELIVERABLE_INDEX selects the build's row of the table"
#endif
#ifndef SFBLOCK_MACHINE_TOKEN
#error "SFBLOCK_MACHINE_TOKEN names the build's machine"
#endif

// Operands of ## are not macro-expanded, so pasting takes two levels. SFBLOCK_DISPATCHER_NAME
// first expands SFBLOCK_MACHINE_TOKEN, say to Zolvaring01, and this one then joins
// c2_Zolvaring01_method_dispatcher.
#define SFBLOCK_PASTE3(a, b, c) a##b##c
#define SFBLOCK_DISPATCHER_NAME(machine) SFBLOCK_PASTE3(c2_, machine, _method_dispatcher)
// The same two levels for #: used directly, it would quote the text SFBLOCK_MACHINE_TOKEN instead
// of its value.
#define SFBLOCK_STRINGIFY_(x) #x
#define SFBLOCK_STRINGIFY(x) SFBLOCK_STRINGIFY_(x)

namespace {
constexpr const build_table::Row& kRow = build_table::kRows[SFBLOCK_DELIVERABLE_INDEX];
// C strings cannot be compared with == here, so their hashes are compared at compile time. Index
// 9, for example, builds only with the token Zolvaring01.
static_assert(build_table::fnv1a(kRow.machineName) == build_table::fnv1a(SFBLOCK_STRINGIFY(SFBLOCK_MACHINE_TOKEN)),
              "the machine token must match the table row");
}  // namespace

// The chart's method dispatcher bears the build's machine name.
void SFBLOCK_DISPATCHER_NAME(SFBLOCK_MACHINE_TOKEN)(BlockRecord* block, std::int32_t method, void* data) {
    c2_method_dispatch(block, method, data);
}

namespace {
// The initialisers are positional and must follow the member order of BuildConstants. Arrays
// cannot be copied whole in an aggregate, hence the element-by-element lists.
const BuildConstants kConstants = {
    kRow.machineName,
    build_table::checksum("default", kRow.machineName),
    build_table::checksum("machine", kRow.machineName),
    {kRow.resolvedOrder[0], kRow.resolvedOrder[1], kRow.resolvedOrder[2], kRow.resolvedOrder[3]},
    {kRow.stepFetchOrder[0], kRow.stepFetchOrder[1], kRow.stepFetchOrder[2], kRow.stepFetchOrder[3],
     kRow.stepFetchOrder[4], kRow.stepFetchOrder[5]},
    {kRow.registrationFetchOrder[0], kRow.registrationFetchOrder[1], kRow.registrationFetchOrder[2],
     kRow.registrationFetchOrder[3], kRow.registrationFetchOrder[4], kRow.registrationFetchOrder[5],
     kRow.registrationFetchOrder[6]},
    &SFBLOCK_DISPATCHER_NAME(SFBLOCK_MACHINE_TOKEN),
};
}  // namespace

const BuildConstants& build_constants() { return kConstants; }

// A const at namespace scope is normally local to its source file; the extern declarations in
// build_constants.h are what let other files link to these five.
const CheckSum kMakefileCheckSum = build_table::checksum("makefile", "shared");
const CheckSum kTargetCheckSum = build_table::checksum("target", "shared");
const CheckSum kChartCheckSum = build_table::checksum("chart", "shared");
const CheckSum kAutoinheritanceCheckSum = build_table::checksum("autoinheritance", "shared");
const CheckSum kSFunctionCheckSum = build_table::checksum("sfunction", "shared");
