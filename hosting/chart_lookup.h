// Finding a block's machine and chart through MATLAB, handing set-up methods
// to the machine, and the two mode predicates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

// A double answered by MATLAB as an unsigned 32-bit value: from 2^31 up the
// truncation of x - 2^31 plus 2^31 (mod 2^32), below it the truncation
// toward zero read as unsigned; NaN, -inf and values below -2^31 give 2^31,
// +inf and values from 2^32 up give 0. Never undefined behaviour.
std::uint32_t matlab_double_to_uint32(double x);
// A double from MATLAB truncated toward zero to a signed 32-bit integer;
// false, with *value untouched, when the truncation is none (NaN, the
// infinities, values at or beyond 2^31 and at or below -2^31 - 1).
bool matlab_double_to_int32(double x, std::int32_t* value);

void lookup_chart_file_number(BlockRecord* block, char* buffer, std::size_t bufferSize,
                              std::uint32_t* chartFileNumber);
int dispatch_chart_method(BlockRecord* block, std::int32_t method, void* data);
int in_code_generation_mode(BlockRecord* block);
int in_external_mode(BlockRecord* block);
