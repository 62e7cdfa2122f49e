// MATLAB's description of the chart's work vectors, turned into the block's
// DWork records. Nothing of a malformed description is read through: a
// missing field, a field without the element a step reads, or a text field
// that is not text raises before the value would be used.
#include "hosting/dwork_info.h"

#include <cstring>

#include "gateway/host_records.h"
#include "hosting/chart_lookup.h"
#include "hosting/codegen_queries.h"
#include "hosting/error_channel.h"
#include "platform/fixedpoint.h"
#include "platform/mex.h"

namespace {

constexpr std::int32_t kGenericLookUpDataType = 101;
constexpr std::int32_t kNoValidType = -10;
constexpr std::int32_t kFlagExtModeUpload = 0x2;
constexpr std::int32_t kFlagSignalObjectMask = 0xC;
constexpr std::int32_t kFlagResolveToSignalObject = 0x4;
constexpr std::int32_t kFlagDoNotResolveToSignalObject = 0x8;
// The type buffer holds 128 bytes but is read with a length of 127, so at
// most 126 characters of a name reach the host.
constexpr mwSize kTypeBufferSize = 128;
constexpr mwSize kTypeReadLength = 127;

struct BuiltInType {
    const char* name;
    std::int32_t id;
};
constexpr BuiltInType kBuiltInTypes[] = {
    {"double", 0}, {"single", 1}, {"int8", 2},   {"uint8", 3},   {"int16", 4},
    {"uint16", 5}, {"int32", 6},  {"uint32", 7}, {"boolean", 8},
};

// Toward zero; NaN and everything outside the signed 32-bit range give -2^31.
std::int32_t truncate_to_int32(double x) {
    std::int32_t value = INT32_MIN;
    matlab_double_to_int32(x, &value);
    return value;
}

[[noreturn]] void malformed(std::size_t k, const char* field, const char* what) {
    raise_runtime_error("Stateflow Internal Error: \nThe dwork info of work vector %u from rtw_optimization info %s '%s'.\n",
                        static_cast<unsigned>(k), what, field);
}

const mxArray* field_of(const mxArray* description, std::size_t k, const char* field) {
    const mxArray* value = mxGetField_700(description, k, field);
    if (value == nullptr) malformed(k, field, "lacks the field");
    return value;
}

// Numbers come as real doubles; anything else is refused.
const double* numbers_of(const mxArray* description, std::size_t k, const char* field) {
    const mxArray* value = field_of(description, k, field);
    const double* numbers = mxGetPr(value);
    if (numbers == nullptr) malformed(k, field, "holds no real doubles in");
    return numbers;
}

double first_number(const mxArray* description, std::size_t k, const char* field) {
    const mxArray* value = field_of(description, k, field);
    if (mxGetNumberOfElements(value) == 0) malformed(k, field, "has no element in");
    return numbers_of(description, k, field)[0];
}

std::uint32_t first_unsigned(const mxArray* description, std::size_t k, const char* field) {
    return matlab_double_to_uint32(first_number(description, k, field));
}

std::int32_t first_signed(const mxArray* description, std::size_t k, const char* field) {
    return truncate_to_int32(first_number(description, k, field));
}

const mxArray* text_of(const mxArray* description, std::size_t k, const char* field) {
    const mxArray* value = field_of(description, k, field);
    if (!mxIsChar(value)) malformed(k, field, "holds no text in");
    return value;
}

// The id of a type the built-ins do not cover: the host's own id for the
// name when it knows one, else a newly registered one (sized in code
// generation and external mode).
std::int32_t named_type_id(BlockRecord* block, const mxArray* description, std::size_t k, const char* name,
                           bool codegen) {
    std::int32_t id = -1;
    if (block->hostInfo != nullptr && block->hostInfo->genericFunction != nullptr) {
        void* pair[2] = {const_cast<char*>(name), &id};
        block->hostInfo->genericFunction(block, kGenericLookUpDataType, 0, pair);
    }
    if (id >= 0) return id;

    id = block->registerDataType != nullptr ? block->registerDataType(block->dataTypeContext, name) : kNoValidType;
    if (id == kNoValidType) raise_runtime_error("Failed to register type '%s' with Simulink.", name);
    if (codegen) {
        const std::int32_t typeSize = first_signed(description, k, "typeSize");
        if (block->setDataTypeSize != nullptr) block->setDataTypeSize(block->dataTypeContext, id, typeSize);
    }
    return id;
}

void apply_type(BlockRecord* block, const mxArray* description, std::size_t k, bool codegen) {
    char name[kTypeBufferSize];
    mxGetString_700(text_of(description, k, "type"), name, kTypeReadLength);
    for (const BuiltInType& type : kBuiltInTypes) {
        if (std::strcmp(name, type.name) == 0) {
            block->dwork[k].dataTypeId = type.id;
            return;
        }
    }
    std::int32_t id;
    if (std::strcmp(name, "fixpt") == 0) {
        const std::int32_t isSigned = first_signed(description, k, "isSigned");
        const std::int32_t wordLength = first_signed(description, k, "wordLength");
        const double slope = first_number(description, k, "slope");
        const std::int32_t exponent = first_signed(description, k, "exponent");
        const double bias = first_number(description, k, "bias");
        id = ssRegisterDataTypeFxpFSlopeFixExpBias(block, isSigned, wordLength, slope, exponent, bias, 0);
    } else {
        id = named_type_id(block, description, k, name, codegen);
    }
    block->dwork[k].dataTypeId = id;
    // A type of the host's or of fixed point is never uploaded in external mode.
    block->dworkCodegen[k].flags &= ~kFlagExtModeUpload;
}

// Frees the names of records first to numDWork - 1 (none for a count of 0
// or less) and clears them, so no name is ever freed twice.
void free_identifiers_from(BlockRecord* block, std::int32_t first) {
    if (block->dworkCodegen == nullptr) return;
    for (std::int32_t i = first; i < block->sizes.numDWork; ++i) {
        DWorkCodegenRecord& record = block->dworkCodegen[i];
        if (record.identifier == nullptr) continue;
        mxFree(record.identifier);
        record.identifier = nullptr;
    }
}

}  // namespace

void query_dwork_info(BlockRecord* block, const char* machineName1, const char* machineName2,
                      std::uint32_t chartFileNumber) {
    mxArray* arguments[kRtwQueryArgumentCount];
    make_rtw_query_arguments(arguments, machineName1, machineName2, chartFileNumber, "dworkInfo");
    mxArray* answer = nullptr;
    const int status = trapped_matlab_call(1, &answer, kRtwQueryArgumentCount, arguments, "sf");
    destroy_rtw_query_arguments(arguments);
    if (status != 0) raise_runtime_error("%s", kRtwQueryFailedMessage);
    if (answer != nullptr) {
        apply_dwork_info(block, answer);
        mxDestroyArray(answer);
    }
}

void decode_dwork_info(BlockRecord* block, const char* text) {
    if (text == nullptr) return;
    mxArray* arguments[2] = {mxCreateString("mxDecode"), mxCreateString(text)};
    mxArray* answer = nullptr;
    const int status = trapped_matlab_call(1, &answer, 2, arguments, "sf");
    mxDestroyArray(arguments[0]);
    mxDestroyArray(arguments[1]);
    if (status != 0) raise_runtime_error("Stateflow Internal Error: \nError calling mxDecode for chart dwork info.\n");
    if (answer != nullptr) {
        apply_dwork_info(block, answer);
        mxDestroyArray(answer);
    }
}

void apply_dwork_info(BlockRecord* block, const mxArray* description) {
    const bool codegen = in_code_generation_mode(block) || in_external_mode(block);
    const mwSize n = mxGetNumberOfElements(description);
    if (n == 0) return;
    if (n > static_cast<mwSize>(INT32_MAX))
        raise_runtime_error("Stateflow Internal Error: \nrtw_optimization info describes %u work vectors.\n",
                            static_cast<unsigned>(n));
    const std::int32_t count = static_cast<std::int32_t>(n);
    // Records beyond the new count describe nothing any more (the host may
    // drop them when told the count): their names go now.
    if (codegen) free_identifiers_from(block, count);
    if (block->setNumDWork != nullptr) block->setNumDWork(block, count);
    // The host grows its arrays when told the count; one that did not is
    // never written past its end.
    if (block->sizes.numDWork < count || block->dwork == nullptr || block->dworkCodegen == nullptr)
        raise_runtime_error("Stateflow Internal Error: \nThe block holds %d DWork records; the chart needs %d.\n",
                            static_cast<int>(block->sizes.numDWork), static_cast<int>(count));

    for (mwSize k = 0; k < n; ++k) {
        DWorkRecord& dwork = block->dwork[k];
        DWorkCodegenRecord& codegenRecord = block->dworkCodegen[k];

        const mxArray* size = field_of(description, k, "size");
        const mwSize dimensions = mxGetNumberOfElements(size);
        std::uint32_t width = 1;
        if (dimensions != 0) {
            const double* extents = numbers_of(description, k, "size");
            for (mwSize d = 0; d < dimensions; ++d) width *= matlab_double_to_uint32(extents[d]);
        }
        dwork.width = static_cast<std::int32_t>(width);

        if (codegen && first_unsigned(description, k, "extModeUpload") != 0) codegenRecord.flags |= kFlagExtModeUpload;

        apply_type(block, description, k, codegen);

        if (first_unsigned(description, k, "isComplex") != 0) dwork.complexSignal = 1;

        if (!codegen) continue;

        char* identifier = mxArrayToString(text_of(description, k, "varName"));
        mexMakeMemoryPersistent(identifier);
        // Only this layer sets identifiers, so a previous one is ours to free.
        mxFree(codegenRecord.identifier);
        codegenRecord.identifier = identifier;

        const std::int32_t signalObject = first_unsigned(description, k, "resolveToSignalObject") != 0
                                              ? kFlagResolveToSignalObject
                                              : kFlagDoNotResolveToSignalObject;
        codegenRecord.flags = (codegenRecord.flags & ~kFlagSignalObjectMask) | signalObject;

        const std::int32_t bitWidth = first_signed(description, k, "bitWidth");
        if (bitWidth > 0) codegenRecord.bitWidth = bitWidth;
    }
}

void free_dwork_identifiers(BlockRecord* block) {
    if (!in_code_generation_mode(block) && !in_external_mode(block)) return;
    free_identifiers_from(block, 0);
}
