// How the chart's code may be generated is known only to the MATLAB side of
// the chart tool. These operations ask it, through `sf` "Private"
// "rtw_optimization_info", and apply the answers to the block: a number for
// the caller, port option bits, host generic-function calls, or the
// "SymbolMapping {" block of the code-generation record file. Nothing is
// cached; every call asks MATLAB again. Every failure raises through the
// error channel and does not return.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

// The six right-hand arguments of one rtw_optimization_info query, in the
// order MATLAB expects them: "Private", "rtw_optimization_info", the two
// machine names, the chart file number (an exact double) and the property.
constexpr int kRtwQueryArgumentCount = 6;
void make_rtw_query_arguments(mxArray* arguments[kRtwQueryArgumentCount], const char* machineName1,
                              const char* machineName2, std::uint32_t chartFileNumber, const char* property);
// Destroys them in argument order.
void destroy_rtw_query_arguments(mxArray* arguments[kRtwQueryArgumentCount]);

// The message of a failed rtw_optimization_info call.
extern const char* const kRtwQueryFailedMessage;

// The unsigned value of the property's first element; 0 when MATLAB gives
// no answer. An answer without elements raises.
std::uint32_t query_rtw_optimization_info(const char* machineName1, const char* machineName2,
                                          std::uint32_t chartFileNumber, const char* property);
std::uint32_t query_chart_inlinable(const char* machineName1, const char* machineName2,
                                    std::uint32_t chartFileNumber);

// Element i of "reusable_outputs" belongs to output port i + 1 (port 0 is
// not a chart output datum): a nonzero one sets the port's reuse option to 1.
void apply_reusable_outputs(BlockRecord* block, const char* machineName1, const char* machineName2,
                            std::uint32_t chartFileNumber, std::uint32_t numOutputData);
// Element i of "expressionable_inputs" sets or clears bit 0x40 of input port i.
void apply_expressionable_inputs(BlockRecord* block, const char* machineName1, const char* machineName2,
                                 std::uint32_t chartFileNumber, std::uint32_t numInputs);
// A nonzero element i of "outputEventsWithMultipleCallers" is told to the
// host with generic-function code 97 and the event index i.
void apply_output_events_with_multiple_callers(BlockRecord* block, const char* machineName1,
                                               const char* machineName2, std::uint32_t chartFileNumber,
                                               std::uint32_t numOutputEvents);

// Writes "SymbolMapping {", one pair per symbol of "sfSymbols" (functions,
// then defines) mapping the answered name to the host's text for it, "}".
// Nothing is written when the answer holds no symbol.
void write_symbol_mapping(BlockRecord* block, const char* machineName1, const char* machineName2,
                          std::uint32_t chartFileNumber);
// One string pair per cell of `names`, its value the text at the same place
// in `values`. A cell that gives no text is refused by the pair writer.
void write_symbol_pairs(BlockRecord* block, const mxArray* names, const mxArray* values);

// Registers a fixed-point type with the host and answers its id unexamined.
std::int32_t register_fixpt_type(BlockRecord* block, std::int32_t wordLength, std::uint8_t isSigned,
                                 std::int32_t exponent, double slope, double bias);
