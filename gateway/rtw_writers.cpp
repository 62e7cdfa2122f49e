/*
 * Checks the arguments of .rtw records and forwards them to the writer callbacks in the block's
 * HostInfoRecord, together with its rtwWriterContext. ssWriteRTWNameValuePair is the common path:
 * the work-vector and settings writers build their nested blocks from it and from raw strings,
 * while ssWriteRTWParameters calls a host callback of its own. A refusal sets the block's error
 * status and returns 0. Text written before a failure is not taken back. The variadic lists are
 * read by value type and count, so callers must match the expected order and C types exactly.
 */
#include "gateway/rtw_writers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The refusal texts have static storage, so the pointer left in the error status stays valid after
// the refusing call returns.
const char kInvalidPairValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWNameValuePair";
const char kInvalidPairName[] = "Invalid name passed to ssWriteRTWNameValuePair";
const char kInvalidPairRowsColumns[] = "Invalid number of rows or columns passed to ssWriteRTWNameValuePair";
const char kInvalidPairValue[] = "Invalid value (NULL) passed to ssWriteRTWNameValuePair";
const char kInvalidWorkVectName[] =
    "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork";
const char kInvalidWorkVectCount[] = "nNames argument to ssWriteRTWWorkVect must be greater than 0";
const char kInvalidParamsValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParameters";
const char kInvalidParamsArguments[] = "Invalid arguments passed to ssWriteRTWParameters";
const char kInvalidSettingsValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParamSettings";

// The host reads the error status after the method has returned, so the
// work-vector count message needs storage that outlives the call.
char workVectCountMessage[200];

// Returns 0 so that a caller can record the message and leave in one statement; the writers that
// continue only on 1 take it as failure.
std::int32_t refuse(BlockRecord* block, const char* message) {
    setBlockErrorStatus(block, message);
    return 0;
}

bool isEmptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

// Types 9 and 10 pass an RTWSplitValue holding separate real and imaginary pointers, where the
// other types pass one plain value pointer.
bool isSplitValueType(std::int32_t valueType) { return valueType == 9 || valueType == 10; }

// The widths are unchecked, so their sum may leave the int32 range; it wraps
// as the host's own 32-bit arithmetic would.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

// Adds no checks or punctuation: the caller supplies the braces, and the host's result comes back
// unchanged. The host must have set rtwWriteRaw.
std::int32_t writeRTWRawString(BlockRecord* block, const char* text) {
    HostInfoRecord* host = block->hostInfo;
    return host->rtwWriteRaw(host->rtwWriterContext, text);
}

// The trailing arguments depend on valueType: none for 0 and 1; a count for 2; a data type for 3
// and 6; data type and count for 4, 7 and 9; data type, rows and columns for 5, 8 and 10. The type
// is checked first because it decides what is read from the list.
std::int32_t ssWriteRTWNameValuePair(BlockRecord* block, std::int32_t valueType, const char* name,
                                     const void* value, ...) {
    if (valueType < 0 || valueType > kRtwMaxValueType) return refuse(block, kInvalidPairValueType);

    // Types that bring no sizes or data type of their own go to the host as 1 by 1 double.
    std::int32_t rows = 1;
    std::int32_t columns = 1;
    std::int32_t dataType = kRtwDataTypeDouble;
    bool matrix = false;

    va_list args;
    va_start(args, value);
    switch (valueType) {
        case 0:
        case 1:
            break;
        case 2:
            rows = va_arg(args, std::int32_t);
            break;
        case 3:
        case 6:
            dataType = va_arg(args, std::int32_t);
            break;
        case 4:
        case 7:
        case 9:
            dataType = va_arg(args, std::int32_t);
            rows = va_arg(args, std::int32_t);
            break;
        default:  // 5, 8, 10
            dataType = va_arg(args, std::int32_t);
            rows = va_arg(args, std::int32_t);
            columns = va_arg(args, std::int32_t);
            matrix = true;
            break;
    }
    // The list is closed before the remaining checks, so their early returns need no cleanup.
    va_end(args);

    if (isEmptyName(name)) return refuse(block, kInvalidPairName);
    // A matrix may be empty only in both directions: 0 by 0 passes, 0 by 3 is refused. A vector of
    // length 0 also passes, as 0 rows by 1 column.
    if (rows < 0 || columns < 0 || (matrix && (rows == 0) != (columns == 0)))
        return refuse(block, kInvalidPairRowsColumns);
    // Empty data may come with a null value, since there is nothing to read; anything else needs a
    // pointer. For the split types the imaginary part is required only when the data type has its
    // complex bit set.
    if (rows != 0) {
        bool missing;
        if (isSplitValueType(valueType)) {
            const auto* split = static_cast<const RTWSplitValue*>(value);
            missing = split == nullptr || split->realPart == nullptr ||
                      ((dataType & kRtwComplexDataBit) != 0 && split->imagPart == nullptr);
        } else {
            missing = value == nullptr;
        }
        if (missing) return refuse(block, kInvalidPairValue);
    }

    HostInfoRecord* host = block->hostInfo;
    return host->rtwWriteNameValue(host->rtwWriterContext, valueType, name, value, dataType, rows, columns);
}

std::int32_t writeRTWSplitVectorPair(BlockRecord* block, const char* name, const void* realPart,
                                     const void* imagPart, std::int32_t dataType, std::int32_t n) {
    // The pair lives on this stack frame, so its address is good only until the host callback
    // returns.
    const RTWSplitValue split{realPart, imagPart};
    return ssWriteRTWNameValuePair(block, 9, name, &split, dataType, n);
}

std::int32_t writeRTWSplitMatrixPair(BlockRecord* block, const char* name, const void* realPart,
                                     const void* imagPart, std::int32_t dataType, std::int32_t rows,
                                     std::int32_t columns) {
    const RTWSplitValue split{realPart, imagPart};
    return ssWriteRTWNameValuePair(block, 10, name, &split, dataType, rows, columns);
}

// The variadic part holds nNames pairs of entry name and int32 width. A count record such as
// NumRWorkDefines comes first, then one block per entry with its name, width and start index.
// Widths 3, 2 and 4 give start indices 0, 3 and 5, and their total of 9 must equal the registered
// size.
std::int32_t ssWriteRTWWorkVect(BlockRecord* block, const char* vectName, std::int32_t nNames, ...) {
    std::int32_t registered;
    // A missing name is no kind name either: refused like any other, rather
    // than read through.
    if (vectName == nullptr) {
        return refuse(block, kInvalidWorkVectName);
    } else if (std::strcmp(vectName, "RWork") == 0) {
        registered = block->sizes.numRWork;
    } else if (std::strcmp(vectName, "IWork") == 0) {
        registered = block->sizes.numIWork;
    } else if (std::strcmp(vectName, "PWork") == 0) {
        registered = block->sizes.numPWork;
    } else {
        return refuse(block, kInvalidWorkVectName);
    }
    if (nNames <= 0) return refuse(block, kInvalidWorkVectCount);

    // Only the three kind names get here, so every record name fits.
    char recordName[40];
    std::snprintf(recordName, sizeof recordName, "Num%sDefines", vectName);
    // Type 6 takes the address of the number plus its data type, hence &nNames here and &width and
    // &startIndex below.
    std::int32_t result = ssWriteRTWNameValuePair(block, 6, recordName, &nNames, kRtwDataTypeInt32);
    if (result != 1) return result;

    std::snprintf(recordName, sizeof recordName, "%sDefine {", vectName);
    std::int32_t startIndex = 0;
    va_list args;
    va_start(args, nNames);
    for (std::int32_t i = 0; i < nNames; ++i) {
        const char* entryName = va_arg(args, const char*);
        std::int32_t width = va_arg(args, std::int32_t);
        // A failing write leaves the entry's block open; the host's result says so.
        if ((result = writeRTWRawString(block, recordName)) != 1 ||
            (result = ssWriteRTWNameValuePair(block, 1, "Name", entryName)) != 1 ||
            (result = ssWriteRTWNameValuePair(block, 6, "Width", &width, kRtwDataTypeInt32)) != 1 ||
            (result = ssWriteRTWNameValuePair(block, 6, "StartIndex", &startIndex, kRtwDataTypeInt32)) != 1 ||
            (result = writeRTWRawString(block, "}")) != 1) {
            va_end(args);
            return result;
        }
        // Advanced only after the entry is written, so each entry starts where the previous one
        // ended and the final value is the total width.
        startIndex = wrappingAdd(startIndex, width);
    }
    va_end(args);

    // The total is known only after the last entry, so on a mismatch the entries have already been
    // written and the 0 returned here is what marks the failure.
    if (startIndex != registered) {
        std::snprintf(workVectCountMessage, sizeof workVectCountMessage,
                      "Error in ssWriteRTWWorkVect.  The total number of %sDefines written to the .rtw file "
                      "(= %d), should be equal to number of %s (= %d), registered in mdlInitializeSizes",
                      vectName, static_cast<int>(startIndex), vectName, static_cast<int>(registered));
        return refuse(block, workVectCountMessage);
    }
    return 1;
}

// Each parameter is read as value type, name, accompanying pointer, then the value (two pointers
// for split types), rows, columns unless it is a vector, and last the data type unless the type is
// 4 or 5. With nParams of 0 or less nothing is written and the result is 1.
std::int32_t ssWriteRTWParameters(BlockRecord* block, std::int32_t nParams, ...) {
    HostInfoRecord* host = block->hostInfo;
    std::int32_t result = 1;
    va_list args;
    va_start(args, nParams);
    for (std::int32_t i = 0; i < nParams; ++i) {
        const std::int32_t valueType = va_arg(args, std::int32_t);
        const char* name = va_arg(args, const char*);
        const void* accompanying = va_arg(args, const void*);
        // Only the vector and matrix types 4, 5 and 7 to 10 are accepted. The check comes before
        // the value is read because the type fixes the layout of the remaining arguments.
        if (valueType < 4 || valueType > kRtwMaxValueType || valueType == 6) {
            va_end(args);
            return refuse(block, kInvalidParamsValueType);
        }

        const void* value = nullptr;
        RTWSplitValue split{nullptr, nullptr};
        std::int32_t rows = 0;
        std::int32_t columns = 0;
        std::int32_t dataType = kRtwDataTypeDouble;
        if (isSplitValueType(valueType)) {
            split.realPart = va_arg(args, const void*);
            split.imagPart = va_arg(args, const void*);
            value = &split;
        } else {
            value = va_arg(args, const void*);
        }
        const bool vector = valueType == 4 || valueType == 7 || valueType == 9;
        rows = va_arg(args, std::int32_t);
        if (vector) {
            // A vector of 5 becomes 5 by 1 and an empty one 0 by 0, so it meets the rule below
            // that rows and columns are zero together. ssWriteRTWNameValuePair instead keeps one
            // column for an empty vector.
            columns = rows != 0 ? 1 : 0;
        } else {
            columns = va_arg(args, std::int32_t);
        }
        // Types 4 and 5 have no data type in the list and stay double; reading one would consume
        // the next parameter's value type.
        if (valueType != 4 && valueType != 5) dataType = va_arg(args, std::int32_t);

        if (isEmptyName(name) || (value == nullptr && rows != 0) || rows < 0 || columns < 0 ||
            (rows == 0) != (columns == 0)) {
            va_end(args);
            return refuse(block, kInvalidParamsArguments);
        }

        result = host->rtwWriteParameter(host->rtwWriterContext, valueType, name, accompanying, value, dataType,
                                         rows, columns);
        // Only 0 stops the loop here, unlike the other writers, which stop on anything but 1. The
        // caller gets the result of the last host call made.
        if (result == 0) break;
    }
    va_end(args);
    return result;
}

std::int32_t ssWriteRTWParamSettings(BlockRecord* block, std::int32_t nSettings, ...) {
    // Leaves before anything is written and without setting an error status, so the caller sees
    // only the 0.
    if (nSettings <= 0) return 0;
    std::int32_t result = writeRTWRawString(block, "SFcnParamSettings {");
    if (result != 1) return result;

    va_list args;
    va_start(args, nSettings);
    // Each setting starts with value type and name. The data type, where there is one, comes last
    // in this list, but ssWriteRTWNameValuePair wants it before the sizes, so the cases below
    // reorder the arguments.
    for (std::int32_t i = 0; i < nSettings; ++i) {
        const std::int32_t valueType = va_arg(args, std::int32_t);
        const char* name = va_arg(args, const char*);
        if (valueType < 0 || valueType > kRtwMaxValueType) {
            va_end(args);
            return refuse(block, kInvalidSettingsValueType);
        }

        switch (valueType) {
            case 0:
            case 1: {
                const void* value = va_arg(args, const void*);
                result = ssWriteRTWNameValuePair(block, valueType, name, value);
                break;
            }
            case 2: {
                const void* value = va_arg(args, const void*);
                const std::int32_t n = va_arg(args, std::int32_t);
                result = ssWriteRTWNameValuePair(block, 2, name, value, n);
                break;
            }
            case 3: {
                // The number itself is passed, not a pointer, so a local copy supplies the address
                // the pair writer needs. A float argument arrives as double through the usual
                // variadic promotion.
                const double number = va_arg(args, double);
                result = ssWriteRTWNameValuePair(block, 3, name, &number, kRtwDataTypeDouble);
                break;
            }
            case 4: {
                const void* value = va_arg(args, const void*);
                const std::int32_t n = va_arg(args, std::int32_t);
                // Types 4 and 5 carry no data type in the settings list; double is filled in
                // because the pair writer expects one.
                result = ssWriteRTWNameValuePair(block, 4, name, value, kRtwDataTypeDouble, n);
                break;
            }
            case 5: {
                const void* value = va_arg(args, const void*);
                const std::int32_t rows = va_arg(args, std::int32_t);
                const std::int32_t columns = va_arg(args, std::int32_t);
                result = ssWriteRTWNameValuePair(block, 5, name, value, kRtwDataTypeDouble, rows, columns);
                break;
            }
            case 6: {
                const void* value = va_arg(args, const void*);
                const std::int32_t dataType = va_arg(args, std::int32_t);
                result = ssWriteRTWNameValuePair(block, 6, name, value, dataType);
                break;
            }
            case 7: {
                const void* value = va_arg(args, const void*);
                const std::int32_t n = va_arg(args, std::int32_t);
                const std::int32_t dataType = va_arg(args, std::int32_t);
                // The swap at work: a list holding value, 3, type is passed on as value, type, 3.
                result = ssWriteRTWNameValuePair(block, 7, name, value, dataType, n);
                break;
            }
            case 8: {
                const void* value = va_arg(args, const void*);
                const std::int32_t rows = va_arg(args, std::int32_t);
                const std::int32_t columns = va_arg(args, std::int32_t);
                const std::int32_t dataType = va_arg(args, std::int32_t);
                result = ssWriteRTWNameValuePair(block, 8, name, value, dataType, rows, columns);
                break;
            }
            case 9: {
                // Both part pointers are read even for real data, so the caller must always pass
                // the imaginary one, null if there is none.
                const void* realPart = va_arg(args, const void*);
                const void* imagPart = va_arg(args, const void*);
                const std::int32_t n = va_arg(args, std::int32_t);
                const std::int32_t dataType = va_arg(args, std::int32_t);
                result = writeRTWSplitVectorPair(block, name, realPart, imagPart, dataType, n);
                break;
            }
            default: {  // 10
                const void* realPart = va_arg(args, const void*);
                const void* imagPart = va_arg(args, const void*);
                const std::int32_t rows = va_arg(args, std::int32_t);
                const std::int32_t columns = va_arg(args, std::int32_t);
                const std::int32_t dataType = va_arg(args, std::int32_t);
                result = writeRTWSplitMatrixPair(block, name, realPart, imagPart, dataType, rows, columns);
                break;
            }
        }
        if (result != 1) {
            // The settings block stays open; the host's result tells the caller.
            va_end(args);
            return result;
        }
    }
    va_end(args);
    // Reached only when each setting returned 1; the result of writing the closing brace then
    // becomes the result of the whole call.
    return writeRTWRawString(block, "}");
}

// Maps the array's MATLAB class to the host's data type id, with logical becoming boolean. Classes
// without a case, such as char, cell, struct and the 64-bit integers, give kRtwDataTypeInvalid, so
// callers must test for it before using the id. Complexity is not reflected: a complex double
// array gives the same id as a real one.
std::int32_t classIdToDataTypeId(const mxArray* array) {
    switch (mxGetClassID(array)) {
        case mxDOUBLE_CLASS: return kRtwDataTypeDouble;
        case mxSINGLE_CLASS: return kRtwDataTypeSingle;
        case mxINT8_CLASS: return kRtwDataTypeInt8;
        case mxUINT8_CLASS: return kRtwDataTypeUint8;
        case mxINT16_CLASS: return kRtwDataTypeInt16;
        case mxUINT16_CLASS: return kRtwDataTypeUint16;
        case mxINT32_CLASS: return kRtwDataTypeInt32;
        case mxUINT32_CLASS: return kRtwDataTypeUint32;
        case mxLOGICAL_CLASS: return kRtwDataTypeBoolean;
        default: return kRtwDataTypeInvalid;
    }
}
