// The host's block records: an exchange format shared with the block
// simulator, laid out byte for byte for 32-bit little-endian memory with
// 4-byte pointers. Only the named fields are ours to read or write; every
// reserved byte belongs to the host and is never touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;
struct ChartMethodRecord;
struct PortDimsInfo;

// The layout tag: 520 (the size of a BlockRecord) * 10000 + 229.
constexpr std::int32_t kBlockRecordLayoutTag = 5200229;

// Bit of HostInfoRecord::statusFlags that is cleared whenever an error
// status is set.
constexpr std::int32_t kStatusFlagNoError = 0x1000;

// --- method slot signatures --------------------------------------------------
using BlockMethod = void (*)(BlockRecord* block);
using PortArgMethod = void (*)(BlockRecord* block, std::int32_t port, std::int32_t portArgument);
using PortDimsMethod = void (*)(BlockRecord* block, std::int32_t port, void* dimsInfoArgument);
using PortSampleTimeMethod = void (*)(BlockRecord* block, std::int32_t port, double sampleTime, double offsetTime);
using OutputsMethod = void (*)(BlockRecord* block, std::int32_t taskId);
using PropagationPassMethod = void (*)(BlockRecord* block, std::int32_t argument);

// One slot serves the width form (codes 115/116) and the dimension-info form
// (codes 126/127) of a port-size method; BlockRecord::blockFlags bit 0 says
// which one the host installed.
union PortSizeMethod {
    PortArgMethod width;
    PortDimsMethod dims;
};

// --- host callbacks -------------------------------------------------------------
using PortCountFn = std::int32_t (*)(void* argument, std::int32_t count);
using GenericFunction = std::int32_t (*)(BlockRecord* block, std::int32_t code, std::int32_t value, void* data);
using RtwWriteRawFn = std::int32_t (*)(void* context, const char* text);
using RtwWriteNameValueFn = std::int32_t (*)(void* context, std::int32_t valueType, const char* name,
                                             const void* value, std::int32_t dataType, std::int32_t rows,
                                             std::int32_t columns);
using RtwWriteParameterFn = std::int32_t (*)(void* context, std::int32_t valueType, const char* name,
                                             const void* extra, const void* value, std::int32_t dataType,
                                             std::int32_t rows, std::int32_t columns);
using RegisterPortDimsFn = std::int32_t (*)(BlockRecord* block, std::int32_t port, PortDimsInfo* info);
using FcnCallFn = void (*)(void* arg1, void* arg2, std::int32_t zero);
using RegisterDataTypeFn = std::int32_t (*)(void* context, const char* name);
using SetDataTypeSizeFn = std::int32_t (*)(void* context, std::int32_t id, std::int32_t size);
using SetNumDWorkFn = std::int32_t (*)(BlockRecord* block, std::int32_t count);

// --- port, work-vector and parameter records -------------------------------------
struct InputPortRecord {                 // 64 bytes
    std::uint8_t reserved00[4];
    std::int32_t directFeedThrough;      // 0x04
    std::uint8_t reserved08[8];
    void* signal;                        // 0x10: first element, or array of element pointers
    std::uint8_t reserved14[4];
    std::int32_t portOptions;            // 0x18: bits 1-2 reuse option, bit 6 expressionable
    std::uint8_t reserved1c[36];
};

struct OutputPortRecord {                // 56 bytes
    std::int32_t width;                  // 0x00
    std::uint8_t reserved04[8];
    double* signal;                      // 0x0c
    std::uint8_t reserved10[4];
    std::int32_t portOptions;            // 0x14: bits 0-1 reuse option
    std::uint8_t reserved18[32];
};

struct DWorkRecord {                     // 24 bytes
    std::int32_t width;                  // 0x00
    std::int32_t dataTypeId;             // 0x04
    std::int32_t complexSignal;          // 0x08
    std::uint8_t reserved0c[12];
};

struct DWorkCodegenRecord {              // 48 bytes
    char* identifier;                    // 0x00
    std::uint8_t reserved04[8];
    std::int32_t flags;                  // 0x0c
    std::uint8_t reserved10[4];
    std::int32_t bitWidth;               // 0x14
    std::uint8_t reserved18[24];
};

struct RuntimeParamRecord {              // only the data pointer is ours to read
    std::uint8_t reserved00[20];
    void* data;                          // 0x14
    std::uint8_t reserved18[8];
};

// --- the second table of method slots --------------------------------------------
struct ExtMethodTable {
    std::uint8_t reserved00[8];
    PortArgMethod mdlSetInputPortFrameData;          // 0x08
    std::uint8_t reserved0c[4];
    BlockMethod mdlSetDefaultPortDimensionInfo;      // 0x10
    BlockMethod mdlSetDefaultPortDataTypes;          // 0x14
    BlockMethod mdlSetDefaultPortComplexSignals;     // 0x18
    std::uint8_t reserved1c[16];
    BlockMethod mdlExtModeExec;                      // 0x2c
    std::uint8_t reserved30[16];
    BlockMethod mdlEnable;                           // 0x40
    BlockMethod mdlDisable;                          // 0x44
    std::uint8_t reserved48[4];
    PropagationPassMethod mdlInitializePropagationPass;  // 0x4c
};

// --- the host information record ---------------------------------------------------
struct HostInfoRecord {                  // 400 bytes
    std::int32_t simMode;                // 0x000: 2 + codegenKind 1/3/4 = code generation, 3 = external
    double* simTime;                     // 0x004
    std::uint8_t reserved008[8];
    double startTime;                    // 0x010
    std::uint8_t reserved018[8];
    double minorStepRefTime;             // 0x020
    std::uint8_t reserved028[12];
    std::int32_t majorTimeStep;          // 0x034
    std::int32_t portAccessError;        // 0x038
    std::uint8_t reserved03c[56];
    std::int32_t statusFlags;            // 0x074
    std::uint8_t reserved078[80];
    void* dimsInfoArgument;              // 0x0c8
    std::uint8_t reserved0cc[28];
    RtwWriteRawFn rtwWriteRaw;           // 0x0e8
    RtwWriteNameValueFn rtwWriteNameValue;   // 0x0ec
    RtwWriteParameterFn rtwWriteParameter;   // 0x0f0
    void* rtwWriterContext;              // 0x0f4
    std::uint8_t reserved0f8[8];
    GenericFunction genericFunction;     // 0x100; may be NULL
    std::uint8_t reserved104[20];
    std::int32_t portArgument;           // 0x118
    std::uint8_t reserved11c[32];
    RegisterPortDimsFn registerInputPortDims;    // 0x13c
    RegisterPortDimsFn registerOutputPortDims;   // 0x140
    std::uint8_t reserved144[28];
    std::int32_t codegenKind;            // 0x160
    std::uint8_t reserved164[12];
    double sampleTimeArgument;           // 0x170
    double offsetTimeArgument;           // 0x178
    std::uint8_t reserved180[16];
};

// --- the block record ----------------------------------------------------------------
// The 38 sizes words, by index; the named ones are the words the system uses.
struct SizesWordFields {
    std::int32_t word0, word1;
    std::int32_t numOutputPorts;         // word 2
    std::int32_t numInputPorts;          // word 3
    std::int32_t callArgument;           // word 4
    std::int32_t word5, word6, word7;
    std::int32_t numIWork;               // word 8
    std::int32_t numRWork;               // word 9
    std::int32_t numPWork;               // word 10
    std::int32_t word11, word12, word13, word14;
    std::uint32_t checksumWords[4];      // words 15-18
    std::int32_t abiTag;                 // word 19
    std::int32_t word20, word21, word22;
    std::int32_t sizesFlags;             // word 23
    std::int32_t word24, word25, word26, word27;
    std::int32_t numDWork;               // word 28
    std::int32_t word29, word30;
    std::int32_t blockFlags;             // word 31
    std::int32_t word32, word33, word34, word35, word36, word37;
};
constexpr int kSizesWordCount = 38;

struct BlockRecord {                     // 520 bytes
    const char* sfunctionName;           // 0x000 (the model's name in a root record)
    const char* path;                    // 0x004
    std::uint8_t reserved008[4];
    BlockRecord* root;                   // 0x00c
    const char* errorStatus;             // 0x010 (root record only)
    union {                              // 0x014 .. 0x0ab
        std::int32_t sizesWords[kSizesWordCount];
        SizesWordFields sizes;
    };
    PortCountFn inputPortCountFn;        // 0x0ac
    void* inputPortCountArg;             // 0x0b0
    PortCountFn outputPortCountFn;       // 0x0b4
    void* outputPortCountArg;            // 0x0b8
    InputPortRecord* inputPorts;         // 0x0bc
    OutputPortRecord* outputPorts;       // 0x0c0
    std::int32_t numParams;              // 0x0c4
    mxArray** params;                    // 0x0c8
    std::int32_t* paramAttributes;       // 0x0cc
    std::int32_t numParamAttributes;     // 0x0d0
    RuntimeParamRecord** runtimeParams;  // 0x0d4
    std::uint8_t reserved0d8[48];
    ExtMethodTable* extMethods;          // 0x108
    std::uint8_t reserved10c[20];
    ChartMethodRecord* chartMethods;     // 0x120: the block's user-data word
    DWorkRecord* dwork;                  // 0x124
    DWorkCodegenRecord* dworkCodegen;    // 0x128
    std::uint8_t reserved12c[32];
    HostInfoRecord* hostInfo;            // 0x14c
    std::uint8_t reserved150[4];
    void** fcnCallArgs1;                 // 0x154
    void** fcnCallArgs2;                 // 0x158
    FcnCallFn* fcnCallFns;               // 0x15c
    void* dataTypeContext;               // 0x160
    RegisterDataTypeFn registerDataType; // 0x164
    SetDataTypeSizeFn setDataTypeSize;   // 0x168
    std::uint8_t reserved16c[20];
    SetNumDWorkFn setNumDWork;           // 0x180
    std::uint8_t reserved184[4];
    double* sampleTimes;                 // 0x188
    std::uint8_t reserved18c[20];
    // method slots 0x1a0 .. 0x1ff
    BlockMethod mdlInitializeSizes;      // 0x1a0
    void* unusedSlot1a4;
    void* unusedSlot1a8;
    PortSizeMethod inputPortSizeMethod;  // 0x1ac
    PortSizeMethod outputPortSizeMethod; // 0x1b0
    PortArgMethod mdlSetInputPortDataType;   // 0x1b4
    PortArgMethod mdlSetOutputPortDataType;  // 0x1b8
    BlockMethod mdlInitializeSampleTimes;    // 0x1bc
    PortSampleTimeMethod mdlSetInputPortSampleTime;   // 0x1c0
    PortSampleTimeMethod mdlSetOutputPortSampleTime;  // 0x1c4
    BlockMethod mdlSetWorkWidths;        // 0x1c8
    BlockMethod mdlRTW;                  // 0x1cc
    BlockMethod mdlInitializeConditions; // 0x1d0
    BlockMethod mdlStart;                // 0x1d4
    BlockMethod mdlCheckParameters;      // 0x1d8
    BlockMethod mdlProcessParameters;    // 0x1dc
    BlockMethod mdlGetTimeOfNextVarHit;  // 0x1e0
    OutputsMethod mdlOutputs;            // 0x1e4
    void* unusedSlot1e8;
    BlockMethod mdlDerivatives;          // 0x1ec
    BlockMethod flag108Call;             // 0x1f0
    BlockMethod terminateCall;           // 0x1f4
    PortArgMethod mdlSetInputPortComplexSignal;   // 0x1f8
    PortArgMethod mdlSetOutputPortComplexSignal;  // 0x1fc
    std::uint8_t reserved200[8];
};

// Sets an error status for the current method call: on the block's root
// record, clears kStatusFlagNoError of the root's own HostInfoRecord and
// points errorStatus at message, which must outlive the call.
void setBlockErrorStatus(BlockRecord* block, const char* message);

// The host's identifier of the block (generic function code 21), 0.0 when
// the host has no generic function or writes nothing.
double getBlockIdentifier(BlockRecord* block);

// Calls the block's host generic function when the host provides one.
void callHostGenericFunction(BlockRecord* block, std::int32_t code, std::int32_t value, void* data);
