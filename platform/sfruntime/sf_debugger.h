// The state-chart runtime's debugger side: animation, breakpoints, run-time
// checks, data browsing and coverage. Linked into each plug-in, so every
// loaded plug-in has its own debugger state. It reports errors through the
// error channel and makes its MATLAB calls through the channel's trapped
// call.
//
// Every operation that takes (machine, chart, instance) numbers does
// nothing unless the runtime is set up (a machine was registered since the
// last teardown) and the numbers name a registered instance.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

// Turns the double at `value` into a new MATLAB array the caller owns.
using MarshalFunction = mxArray* (*)(void* instance, void* value);

constexpr std::int32_t CHART_OBJECT = 1;

// --- machine ---
std::int32_t debug_register_machine(const char* machineName, const char* targetName, std::int32_t recordOnly,
                                    std::int32_t numCharts, std::int32_t numData, std::int32_t numEvents,
                                    std::int32_t numOther);
void debug_set_machine_event_thresholds(std::int32_t machine, std::int32_t first, std::int32_t second);
void debug_set_machine_data_threshold(std::int32_t machine, std::int32_t threshold);
void debug_terminate_machine();

// --- chart registration ---
// Answers 0 when this registration added the chart to the machine's
// records, 1 when the chart was registered already; 0 without writing
// anything while the runtime is not set up.
std::int32_t debug_register_chart_instance(std::int32_t machine, std::uint32_t chartFileNumber,
                                           std::int32_t numStates, std::int32_t numTransitions,
                                           std::int32_t numData, std::int32_t numEvents, std::int32_t count1,
                                           std::int32_t count2, std::int32_t count3, std::int32_t count4,
                                           std::int32_t* chartNumber, std::int32_t* instanceNumber,
                                           const char* instanceName, BlockRecord* block);
void debug_set_chart_typed_io(std::int32_t machine, std::int32_t chart, std::int32_t typedIo);
void debug_set_chart_event_thresholds(std::int32_t machine, std::int32_t chart, std::int32_t a, std::int32_t b,
                                      std::int32_t c);
void debug_set_chart_data_info(std::int32_t machine, std::int32_t chart, std::int32_t dataNumber,
                               std::int32_t scope, std::int32_t isInput, std::int32_t isOutput,
                               std::int32_t typeCode, std::int32_t numDims, const std::uint32_t* dims,
                               std::int32_t isFixedPoint, std::int32_t isSigned, std::int32_t wordLength,
                               double bias, double slope, std::int32_t exponent, const char* name,
                               std::int32_t isComplex, MarshalFunction marshal);
void debug_set_state_info(std::int32_t machine, std::int32_t chart, std::int32_t state, std::int32_t a,
                          std::int32_t b);
void debug_set_chart_substate_count(std::int32_t machine, std::int32_t chart, std::int32_t count);
void debug_set_chart_decomposition(std::int32_t machine, std::int32_t chart, std::int32_t decomposition);
void debug_set_data_value_ptr(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                              std::int32_t dataNumber, void* value);
void debug_reset_instance_activity(std::int32_t machine, std::int32_t chart, std::int32_t instance);

// --- coverage set-up ---
void debug_cv_init_chart(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t a,
                         std::int32_t b, std::int32_t c, std::int32_t d);
void debug_cv_init_state(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                         std::int32_t v1, std::int32_t v2, std::int32_t v3, std::int32_t v4, std::int32_t v5,
                         std::int32_t v6, std::int32_t v7);
void debug_cv_init_transition(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                              std::int32_t transition, std::int32_t v1, std::int32_t v2, std::int32_t v3,
                              std::int32_t v4, std::int32_t v5);
void debug_cv_init_eml(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                       std::int32_t numFunctions, std::int32_t numIfs, std::int32_t kind1, std::int32_t kind2,
                       std::int32_t kind3, std::int32_t numConditions, std::int32_t numMcdc);
void debug_cv_init_eml_function(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                std::int32_t state, std::int32_t functionIndex, const char* name,
                                std::int32_t start, std::int32_t middle, std::int32_t end);
void debug_cv_init_eml_if(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                          std::int32_t ifIndex, std::int32_t ifStart, std::int32_t conditionEnd,
                          std::int32_t elseStart, std::int32_t ifEnd);
void debug_cv_init_eml_mcdc(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                            std::int32_t decisionIndex, std::int32_t start, std::int32_t end,
                            std::int32_t numConditions, std::int32_t extra, const std::int32_t* conditionStarts,
                            const std::int32_t* conditionEnds, std::int32_t postfixLength,
                            const std::int32_t* postfix);
void debug_set_transition_text_sizes(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                     std::int32_t transition, std::int32_t trigger, std::int32_t guard,
                                     std::int32_t conditionAction, std::int32_t transitionAction);
// Four (count, starts, ends) maps: trigger, guard, condition action,
// transition action. A NULL array has no text positions.
void debug_set_transition_text_maps(std::int32_t machine, std::int32_t chart, std::int32_t transition,
                                    std::int32_t triggerCount, const std::uint32_t* triggerStarts,
                                    const std::uint32_t* triggerEnds, std::int32_t guardCount,
                                    const std::uint32_t* guardStarts, const std::uint32_t* guardEnds,
                                    std::int32_t conditionActionCount, const std::uint32_t* conditionActionStarts,
                                    const std::uint32_t* conditionActionEnds, std::int32_t transitionActionCount,
                                    const std::uint32_t* transitionActionStarts,
                                    const std::uint32_t* transitionActionEnds);

// --- step hooks ---
std::int32_t debug_execution_hook(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                  std::int32_t objectType, std::int32_t parentType, std::int32_t tagType,
                                  std::int32_t objectNumber, std::int32_t event, std::int32_t a, std::int32_t b,
                                  double time, std::int32_t passThrough);
double debug_check_data_range_unbounded(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                        std::int32_t dataNumber, double value);
// A scope keeps each symbol's name and value by reference until it closes.
void debug_push_symbol_scope(std::int32_t capacity, std::int32_t transparent);
void debug_add_symbol(const char* name, std::int32_t typeCode, std::int32_t numDims, std::int32_t dim0,
                      std::int32_t dim1, std::int32_t isFixedPoint, double slope, std::int32_t exponent,
                      double bias, std::int32_t isSigned, std::int32_t wordLength, std::int32_t isComplex,
                      std::int32_t layout, const void* fimath, void* value);
void debug_add_marshalled_symbol(const char* name, void* value, MarshalFunction marshal);
void debug_pop_symbol_scope();
// Returns exactly `value` (1 or 0), recording the outcome when coverage is on.
std::int32_t debug_cv_eval_eml(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                               std::int32_t kind, std::int32_t functionState, std::int32_t index,
                               std::int32_t value);
std::int32_t debug_eml_line_hook(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                 std::int32_t functionState, std::int32_t event, std::int32_t line, double time,
                                 std::int32_t passThrough);
void debug_check_state_consistency(std::int32_t machine, std::int32_t chart, std::int32_t instance);

// --- MATLAB's debugger commands, and the callbacks the runtime installs ---
// 1 when prhs[0] is "sf_debug_api" and nrhs >= 2 (then runs the command
// named by prhs[1] when it is text); 0 otherwise. "set_recording" 1 or 0
// switches the event log (off at load) at any time; the other commands are
// ignored while no machine is registered. "read_events" answers the log's
// lines as a cell of texts, "read_event_text" as one text with a line
// each; both empty the log.
std::int32_t debug_dispatch_api_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void debug_error_context_callback(char* message);
void debug_ctrlc_callback(int pollAnswer);

// --- unwinding ---
// Depth of the open symbol scopes, and closing every scope above `depth`
// without raising: a step left by a raise closes its scope on the way out,
// so no scope keeps addresses of a finished step's frame.
std::int32_t debug_symbol_scope_depth();
void debug_unwind_symbol_scopes(std::int32_t depth) noexcept;
