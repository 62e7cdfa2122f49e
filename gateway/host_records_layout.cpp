// Compile-time proof that the records keep the host's byte layout.
#include <cstddef>

#include "gateway/host_records.h"

// The # operators build the message from the arguments, so a moved field is named in the error, as
// in "BlockRecord.path must lie at 0x004".
#define CHECK_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must lie at " #offset)

// With 8-byte pointers the fields after the first pointer would shift: path would lie at 8, not 4.
// Stated first, this gives the cause ahead of the offset errors that follow from it.
static_assert(sizeof(void*) == 4, "the host records are laid out for 4-byte pointers");

// The size also covers what lies behind the last checked field: the slot at 0x1fc ends at 0x200,
// and 8 reserved bytes bring the record to 0x208, which is 520.
static_assert(sizeof(BlockRecord) == 520, "BlockRecord is 520 bytes");
// 520 * 10000 + 229 = 5200229, so changing the record's size without the tag, or the tag alone,
// stops the build.
static_assert(sizeof(BlockRecord) * 10000 + 229 == kBlockRecordLayoutTag, "layout tag follows the record size");
CHECK_OFFSET(BlockRecord, sfunctionName, 0x000);
CHECK_OFFSET(BlockRecord, path, 0x004);
CHECK_OFFSET(BlockRecord, root, 0x00c);
CHECK_OFFSET(BlockRecord, errorStatus, 0x010);
// The 38 words take 152 bytes (0x98), so they end at 0x0ac, where inputPortCountFn must follow
// without a gap.
CHECK_OFFSET(BlockRecord, sizesWords, 0x014);
CHECK_OFFSET(BlockRecord, inputPortCountFn, 0x0ac);
CHECK_OFFSET(BlockRecord, inputPortCountArg, 0x0b0);
CHECK_OFFSET(BlockRecord, outputPortCountFn, 0x0b4);
CHECK_OFFSET(BlockRecord, outputPortCountArg, 0x0b8);
CHECK_OFFSET(BlockRecord, inputPorts, 0x0bc);
CHECK_OFFSET(BlockRecord, outputPorts, 0x0c0);
CHECK_OFFSET(BlockRecord, numParams, 0x0c4);
CHECK_OFFSET(BlockRecord, params, 0x0c8);
CHECK_OFFSET(BlockRecord, paramAttributes, 0x0cc);
CHECK_OFFSET(BlockRecord, numParamAttributes, 0x0d0);
CHECK_OFFSET(BlockRecord, runtimeParams, 0x0d4);
// The reserved arrays carry the layout across the host's own fields. Here runtimeParams ends at
// 0x0d8 and 48 reserved bytes lead to 0x108; a field newly named inside such a run must shorten
// the array by its own size.
CHECK_OFFSET(BlockRecord, extMethods, 0x108);
CHECK_OFFSET(BlockRecord, chartMethods, 0x120);
CHECK_OFFSET(BlockRecord, dwork, 0x124);
CHECK_OFFSET(BlockRecord, dworkCodegen, 0x128);
CHECK_OFFSET(BlockRecord, hostInfo, 0x14c);
CHECK_OFFSET(BlockRecord, fcnCallArgs1, 0x154);
CHECK_OFFSET(BlockRecord, fcnCallArgs2, 0x158);
CHECK_OFFSET(BlockRecord, fcnCallFns, 0x15c);
CHECK_OFFSET(BlockRecord, dataTypeContext, 0x160);
CHECK_OFFSET(BlockRecord, registerDataType, 0x164);
CHECK_OFFSET(BlockRecord, setDataTypeSize, 0x168);
CHECK_OFFSET(BlockRecord, setNumDWork, 0x180);
CHECK_OFFSET(BlockRecord, sampleTimes, 0x188);
CHECK_OFFSET(BlockRecord, mdlInitializeSizes, 0x1a0);
// The two unused slots after mdlInitializeSizes hold 0x1a4 and 0x1a8 and must stay. PortSizeMethod
// is a union of two function pointers, so each port-size slot still takes only 4 bytes.
CHECK_OFFSET(BlockRecord, inputPortSizeMethod, 0x1ac);
CHECK_OFFSET(BlockRecord, outputPortSizeMethod, 0x1b0);
CHECK_OFFSET(BlockRecord, mdlSetInputPortDataType, 0x1b4);
CHECK_OFFSET(BlockRecord, mdlSetOutputPortDataType, 0x1b8);
CHECK_OFFSET(BlockRecord, mdlInitializeSampleTimes, 0x1bc);
CHECK_OFFSET(BlockRecord, mdlSetInputPortSampleTime, 0x1c0);
CHECK_OFFSET(BlockRecord, mdlSetOutputPortSampleTime, 0x1c4);
CHECK_OFFSET(BlockRecord, mdlSetWorkWidths, 0x1c8);
CHECK_OFFSET(BlockRecord, mdlRTW, 0x1cc);
CHECK_OFFSET(BlockRecord, mdlInitializeConditions, 0x1d0);
CHECK_OFFSET(BlockRecord, mdlStart, 0x1d4);
CHECK_OFFSET(BlockRecord, mdlCheckParameters, 0x1d8);
CHECK_OFFSET(BlockRecord, mdlProcessParameters, 0x1dc);
CHECK_OFFSET(BlockRecord, mdlGetTimeOfNextVarHit, 0x1e0);
CHECK_OFFSET(BlockRecord, mdlOutputs, 0x1e4);
CHECK_OFFSET(BlockRecord, mdlDerivatives, 0x1ec);
CHECK_OFFSET(BlockRecord, flag108Call, 0x1f0);
CHECK_OFFSET(BlockRecord, terminateCall, 0x1f4);
CHECK_OFFSET(BlockRecord, mdlSetInputPortComplexSignal, 0x1f8);
CHECK_OFFSET(BlockRecord, mdlSetOutputPortComplexSignal, 0x1fc);

// The named sizes words, by word index (word i lies at 0x14 + 4i).
#define CHECK_SIZES_WORD(field, index) \
    static_assert(offsetof(SizesWordFields, field) == 4 * (index), "sizes word " #field " is word " #index)
// The named view shares a union with sizesWords. If it were longer than the array, it would push
// back the fields behind the union.
static_assert(sizeof(SizesWordFields) == 4 * kSizesWordCount, "38 sizes words");
CHECK_SIZES_WORD(numOutputPorts, 2);
CHECK_SIZES_WORD(numInputPorts, 3);
CHECK_SIZES_WORD(callArgument, 4);
CHECK_SIZES_WORD(numIWork, 8);
CHECK_SIZES_WORD(numRWork, 9);
CHECK_SIZES_WORD(numPWork, 10);
// The four check-sum words fill indices 15 to 18, which is why abiTag comes at 19. Word 15 lies 60
// bytes into the union, at 0x050 of the BlockRecord.
CHECK_SIZES_WORD(checksumWords, 15);
CHECK_SIZES_WORD(abiTag, 19);
CHECK_SIZES_WORD(sizesFlags, 23);
CHECK_SIZES_WORD(numDWork, 28);
CHECK_SIZES_WORD(blockFlags, 31);

// This table has no size check: only the offsets up to its last named slot, 0x4c, are held.
CHECK_OFFSET(ExtMethodTable, mdlSetInputPortFrameData, 0x08);
CHECK_OFFSET(ExtMethodTable, mdlSetDefaultPortDimensionInfo, 0x10);
CHECK_OFFSET(ExtMethodTable, mdlSetDefaultPortDataTypes, 0x14);
CHECK_OFFSET(ExtMethodTable, mdlSetDefaultPortComplexSignals, 0x18);
CHECK_OFFSET(ExtMethodTable, mdlExtModeExec, 0x2c);
CHECK_OFFSET(ExtMethodTable, mdlEnable, 0x40);
CHECK_OFFSET(ExtMethodTable, mdlDisable, 0x44);
CHECK_OFFSET(ExtMethodTable, mdlInitializePropagationPass, 0x4c);

// The doubles of this record lie at multiples of 8, so the layout comes out the same whether the
// compiler aligns a double to 4 or to 8 bytes. The last one ends at 0x180, and 16 reserved bytes
// make 400.
static_assert(sizeof(HostInfoRecord) == 400, "HostInfoRecord is 400 bytes");
CHECK_OFFSET(HostInfoRecord, simMode, 0x000);
CHECK_OFFSET(HostInfoRecord, simTime, 0x004);
CHECK_OFFSET(HostInfoRecord, startTime, 0x010);
CHECK_OFFSET(HostInfoRecord, minorStepRefTime, 0x020);
CHECK_OFFSET(HostInfoRecord, majorTimeStep, 0x034);
CHECK_OFFSET(HostInfoRecord, portAccessError, 0x038);
CHECK_OFFSET(HostInfoRecord, statusFlags, 0x074);
CHECK_OFFSET(HostInfoRecord, dimsInfoArgument, 0x0c8);
CHECK_OFFSET(HostInfoRecord, rtwWriteRaw, 0x0e8);
CHECK_OFFSET(HostInfoRecord, rtwWriteNameValue, 0x0ec);
CHECK_OFFSET(HostInfoRecord, rtwWriteParameter, 0x0f0);
CHECK_OFFSET(HostInfoRecord, rtwWriterContext, 0x0f4);
CHECK_OFFSET(HostInfoRecord, genericFunction, 0x100);
CHECK_OFFSET(HostInfoRecord, portArgument, 0x118);
CHECK_OFFSET(HostInfoRecord, registerInputPortDims, 0x13c);
CHECK_OFFSET(HostInfoRecord, registerOutputPortDims, 0x140);
CHECK_OFFSET(HostInfoRecord, codegenKind, 0x160);
CHECK_OFFSET(HostInfoRecord, sampleTimeArgument, 0x170);
CHECK_OFFSET(HostInfoRecord, offsetTimeArgument, 0x178);

// For records held in an array the size is also the stride: input port 5 starts at byte 5 * 64 =
// 320. A wrong size would leave port 0 readable and misplace the later ones.
static_assert(sizeof(InputPortRecord) == 64, "InputPortRecord is 64 bytes");
CHECK_OFFSET(InputPortRecord, directFeedThrough, 0x04);
CHECK_OFFSET(InputPortRecord, signal, 0x10);
CHECK_OFFSET(InputPortRecord, portOptions, 0x18);

static_assert(sizeof(OutputPortRecord) == 56, "OutputPortRecord is 56 bytes");
CHECK_OFFSET(OutputPortRecord, width, 0x00);
CHECK_OFFSET(OutputPortRecord, signal, 0x0c);
CHECK_OFFSET(OutputPortRecord, portOptions, 0x14);

static_assert(sizeof(DWorkRecord) == 24, "DWorkRecord is 24 bytes");
CHECK_OFFSET(DWorkRecord, width, 0x00);
CHECK_OFFSET(DWorkRecord, dataTypeId, 0x04);
CHECK_OFFSET(DWorkRecord, complexSignal, 0x08);

static_assert(sizeof(DWorkCodegenRecord) == 48, "DWorkCodegenRecord is 48 bytes");
CHECK_OFFSET(DWorkCodegenRecord, identifier, 0x00);
CHECK_OFFSET(DWorkCodegenRecord, flags, 0x0c);
CHECK_OFFSET(DWorkCodegenRecord, bitWidth, 0x14);

// BlockRecord reaches these records through an array of pointers, so their size sets no stride and
// the offset of data is enough.
CHECK_OFFSET(RuntimeParamRecord, data, 0x14);
