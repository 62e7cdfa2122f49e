// The gateway's layer over the host's three code-generation record writers
// (raw line, name/value pair, parameter). Every writer checks its arguments
// before handing anything to the host; a refused record becomes the host's
// error status and the writer answers 0. The host's writers answer 1 for a
// record written and 0 for a record refused.
#pragma once

#include <cstdint>

#include "gateway/host_records.h"

// Value types: what the value handed to the host's writer is.
//  0, 1  a text                      2      n-element data
//  3, 6  one element of a data type  4, 7   n elements of a data type
//  5, 8  a rows x columns matrix     9      n elements in split real/imaginary parts
//  10    a rows x columns matrix in split real/imaginary parts
constexpr std::int32_t kRtwMaxValueType = 10;

// Data-type ids written with the records; bit 16 of a data-type word marks
// complex data (looked at for the split value types 9 and 10 only).
constexpr std::int32_t kRtwDataTypeDouble = 0;
constexpr std::int32_t kRtwDataTypeSingle = 1;
constexpr std::int32_t kRtwDataTypeInt8 = 2;
constexpr std::int32_t kRtwDataTypeUint8 = 3;
constexpr std::int32_t kRtwDataTypeInt16 = 4;
constexpr std::int32_t kRtwDataTypeUint16 = 5;
constexpr std::int32_t kRtwDataTypeInt32 = 6;
constexpr std::int32_t kRtwDataTypeUint32 = 7;
constexpr std::int32_t kRtwDataTypeBoolean = 8;
constexpr std::int32_t kRtwDataTypeInvalid = -10;
constexpr std::int32_t kRtwComplexDataBit = 0x10000;

// The value of the split value types 9 and 10: the host receives the address
// of this pair.
struct RTWSplitValue {
    const void* realPart;
    const void* imagPart;
};

// Hands one raw line to the host; checks nothing.
std::int32_t writeRTWRawString(BlockRecord* block, const char* text);

// One name/value record. The further arguments depend on the value type:
//  0, 1: none            2: n                  3, 6: data type
//  4, 7: data type, n    5, 8: data type, rows, columns
//  9: data type, n       10: data type, rows, columns
// For 9 and 10 the value is the address of an RTWSplitValue.
std::int32_t ssWriteRTWNameValuePair(BlockRecord* block, std::int32_t valueType, const char* name,
                                     const void* value, ...);

// Split-part pairs: value type 9 (vector) and 10 (matrix).
std::int32_t writeRTWSplitVectorPair(BlockRecord* block, const char* name, const void* realPart,
                                     const void* imagPart, std::int32_t dataType, std::int32_t n);
std::int32_t writeRTWSplitMatrixPair(BlockRecord* block, const char* name, const void* realPart,
                                     const void* imagPart, std::int32_t dataType, std::int32_t rows,
                                     std::int32_t columns);

// The defines of one work-vector kind ("RWork", "IWork" or "PWork"): after
// nNames come nNames pairs (const char* entry name, int32 width). The widths
// must add up to the count the block registered for that kind.
std::int32_t ssWriteRTWWorkVect(BlockRecord* block, const char* vectName, std::int32_t nNames, ...);

// nParams parameter records, each: value type (4, 5, 7 to 10), name,
// accompanying word (handed on unread), then the values of the value type:
//  4: value, n                     5: value, rows, columns
//  7: value, n, data type          8: value, rows, columns, data type
//  9: real, imaginary, n, data type
//  10: real, imaginary, rows, columns, data type
std::int32_t ssWriteRTWParameters(BlockRecord* block, std::int32_t nParams, ...);

// The "SFcnParamSettings {" block of nSettings pairs, each: value type,
// name, then the values of the value type:
//  0, 1: value                     2: value, n
//  3: one double, by value         4: value, n
//  5: value, rows, columns         6: value, data type
//  7: value, n, data type          8: value, rows, columns, data type
//  9: real, imaginary, n, data type
//  10: real, imaginary, rows, columns, data type
std::int32_t ssWriteRTWParamSettings(BlockRecord* block, std::int32_t nSettings, ...);

// The data-type id of a MATLAB array's class, kRtwDataTypeInvalid for a
// class without one.
std::int32_t classIdToDataTypeId(const mxArray* array);
