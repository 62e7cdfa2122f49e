// The chart's answers to the machine's command-line queries: its check sum,
// its autoinheritance description and the functions its kernel resolved.
// All three are built from constants of the build; nothing is cached.
#include <cstdint>
#include <cstring>

#include "chart/c2_chart.h"
#include "deliverables/build_constants.h"
#include "platform/matrix.h"
#include "platform/sfruntime/sf_matlab.h"

namespace {

constexpr int kNumInputs = 6;

struct ResolvedFunctionRecord {
    const char* context;
    const char* name;
    const char* dominantType;
    const char* resolved;
    std::uint32_t fileLength;
    std::uint32_t fileTime1;
    std::uint32_t fileTime2;
};

// Indexed by ResolvedFunction.
const ResolvedFunctionRecord kResolved[4] = {
    {"", "minus", "double", "[B]minus", 0, 0, 0},
    {"", "ge", "double", "[B]ge", 0, 0, 0},
    {"", "eq", "double", "[B]eq", 0, 0, 0},
    {"", "lt", "double", "[B]lt", 0, 0, 0},
};

const char* const kInfoName = "nameCaptureInfo";

// One port's size [1 1], real double base type and real complexity, set
// into element `index` of a struct array that has the three port fields.
void fill_port_description(mxArray* ports, mwIndex index) {
    mxArray* size = mxCreateDoubleMatrix_730(1, 2, mxREAL);
    mxGetPr(size)[0] = 1.0;
    mxGetPr(size)[1] = 1.0;
    mxSetField_730(ports, index, "size", size);

    const char* typeFields[] = {"base", "aliasId", "fixpt"};
    mxArray* type = mxCreateStructMatrix_730(1, 1, 3, typeFields);
    mxSetField_730(type, 0, "base", mxCreateDoubleScalar(10.0));
    mxSetField_730(type, 0, "aliasId", mxCreateDoubleScalar(0.0));
    mxSetField_730(type, 0, "fixpt", mxCreateDoubleMatrix_730(0, 0, mxREAL));
    mxSetField_730(ports, index, "type", type);

    mxSetField_730(ports, index, "complexity", mxCreateDoubleScalar(0.0));
}

void set_text_field(mxArray* info, const char* text, const char* field, int index) {
    mxArray* row = create_numeric_array(text, kInfoName, kTypeChar, 0, 0, 2, 1, static_cast<int>(std::strlen(text)));
    set_struct_field(info, row, field, kInfoName, index);
}

void set_number_field(mxArray* info, const std::uint32_t* value, const char* field, int index) {
    mxArray* number = create_numeric_array(value, kInfoName, kTypeUint32, 0, 0, 0);
    set_struct_field(info, number, field, kInfoName, index);
}

}  // namespace

void c2_get_check_sum(mxArray* plhs[]) {
    // The pointer is fetched for every word: the slot's array is the
    // caller's, and nothing here keeps a hold on its data.
    for (int k = 0; k < 4; ++k) mxGetPr(plhs[0])[k] = static_cast<double>(kChartCheckSum.words[k]);
}

mxArray* c2_get_autoinheritance_info() {
    const char* fields[] = {"checksum", "inputs", "parameters", "outputs"};
    mxArray* info = mxCreateStructMatrix_730(1, 1, 4, fields);

    mxArray* checksum = mxCreateDoubleMatrix_730(4, 1, mxREAL);
    for (int k = 0; k < 4; ++k) mxGetPr(checksum)[k] = static_cast<double>(kAutoinheritanceCheckSum.words[k]);
    mxSetField_730(info, 0, "checksum", checksum);

    const char* portFields[] = {"size", "type", "complexity"};
    mxArray* inputs = mxCreateStructMatrix_730(1, kNumInputs, 3, portFields);
    for (int i = 0; i < kNumInputs; ++i) fill_port_description(inputs, static_cast<mwIndex>(i));
    mxSetField_730(info, 0, "inputs", inputs);
    mxSetField_730(info, 0, "parameters", mxCreateDoubleMatrix_730(0, 0, mxREAL));

    mxArray* outputs = mxCreateStructMatrix_730(1, 1, 3, portFields);
    fill_port_description(outputs, 0);
    mxSetField_730(info, 0, "outputs", outputs);
    return info;
}

mxArray* c2_get_resolved_functions_info() {
    const ResolvedFunctionRecord* records[4];
    for (int k = 0; k < 4; ++k) records[k] = &kResolved[static_cast<int>(build_constants().resolvedOrder[k])];

    // Persistent, so MATLAB would not reclaim it: a field that cannot be
    // made must not leave it behind.
    OwnedArray work;
    assign_persistent(work.slot(), create_struct_array(kInfoName, 1, 4));
    for (int k = 0; k < 4; ++k) {
        // Element 0 adds the fields, so this order is the array's field order.
        set_text_field(work.get(), records[k]->context, "context", k);
        set_text_field(work.get(), records[k]->name, "name", k);
        set_text_field(work.get(), records[k]->dominantType, "dominantType", k);
        set_text_field(work.get(), records[k]->resolved, "resolved", k);
        set_number_field(work.get(), &records[k]->fileLength, "fileLength", k);
        set_number_field(work.get(), &records[k]->fileTime1, "fileTime1", k);
        set_number_field(work.get(), &records[k]->fileTime2, "fileTime2", k);
    }
    mxArray* result = nullptr;
    assign_persistent(&result, work.release());
    return result;
}
