// The chart's work vectors (the host's DWork vectors) are described by the
// MATLAB side of the chart tool, not by the compiled code. In code
// generation and external mode that description becomes the block's DWork
// records: widths, data types, complexity and, for code generation, the
// variable names, upload, signal-object and bit-width settings. The names
// are persistent texts owned by the block's code-generation records until
// free_dwork_identifiers releases them at terminate.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

// Asks for "dworkInfo" and applies the answer.
void query_dwork_info(BlockRecord* block, const char* machineName1, const char* machineName2,
                      std::uint32_t chartFileNumber);
// Obtains the description from a text through `sf` "mxDecode"; NULL does nothing.
void decode_dwork_info(BlockRecord* block, const char* text);
// Applies a description (a struct array, one element per work vector); the
// caller keeps and destroys it. A description that lacks what a step reads
// raises before that step uses it.
void apply_dwork_info(BlockRecord* block, const mxArray* description);
// Frees the persistent variable names, in code generation and external mode.
void free_dwork_identifiers(BlockRecord* block);
