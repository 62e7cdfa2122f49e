// The control-zone chart, chart number 2: its dispatcher, start, callbacks,
// step, debugger registration and set-up.
#pragma once

#include <cstdint>

#include "chart/chart_records.h"
#include "platform/matrix.h"

// Body of the build's c2_<machine>_method_dispatcher: 111, 117, 118; any
// other code raises the internal error naming the build's dispatcher.
void c2_method_dispatch(BlockRecord* block, std::int32_t method, void* data);

// Start, process parameters and the instance callbacks.
void c2_start(BlockRecord* block);
void c2_process_parameters(BlockRecord* block);
void c2_gateway(void* instance);
void c2_initialize_chart(void* instance);
void c2_enable_chart(void* instance);
void c2_disable_chart(void* instance);
void c2_terminate_chart(void* instance);
void c2_initialize_chart_data();
void c2_enable_time_copy();
void c2_disable_time_copy();
void c2_parameter_hook();
void c2_terminate_hook();
void c2_start_hook();

// The step.
void c2_chart_step();

// Debugger and coverage registration.
void c2_debug_initialize(BlockRecord* block, std::uint32_t fullRegistration);
mxArray* c2_marshal_double(void* instance, void* value);
void c2_debug_data_hook(std::int32_t machineNumber, std::int32_t chartNumber);

// Set-up and code generation.
void c2_set_work_widths(BlockRecord* block);
std::int32_t c2_write_rtw_info(BlockRecord* block);

// Query answers.
void c2_get_check_sum(mxArray* plhs[]);
mxArray* c2_get_autoinheritance_info();
mxArray* c2_get_resolved_functions_info();
