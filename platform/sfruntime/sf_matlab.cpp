// The runtime's MATLAB-interface side: MATLAB arrays built from chart data.
#include "platform/sfruntime/sf_matlab.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "hosting/error_channel.h"
#include "platform/mex.h"

namespace {

struct ElementType {
    mxClassID classId;
    std::size_t size;  // bytes of one element in the chart's data
};

ElementType element_type(int typeCode, const char* arrayName) {
    switch (typeCode) {
        case kTypeDouble: return {mxDOUBLE_CLASS, sizeof(double)};
        case kTypeSingle: return {mxSINGLE_CLASS, sizeof(float)};
        case kTypeInt8: return {mxINT8_CLASS, 1};
        case kTypeUint8: return {mxUINT8_CLASS, 1};
        case kTypeInt16: return {mxINT16_CLASS, 2};
        case kTypeUint16: return {mxUINT16_CLASS, 2};
        case kTypeInt32: return {mxINT32_CLASS, 4};
        case kTypeUint32: return {mxUINT32_CLASS, 4};
        case kTypeBoolean: return {mxLOGICAL_CLASS, 1};
        case kTypeChar: return {mxCHAR_CLASS, 1};
        default: break;
    }
    raise_runtime_error("Cannot create array %s of unknown type code %d.\n", arrayName ? arrayName : "", typeCode);
}

// Column-major index of the element stored at row-major position k.
std::size_t column_major_index(std::size_t k, const std::vector<mwSize>& dims) {
    std::size_t index = 0, stride = 1;
    std::vector<std::size_t> subscripts(dims.size());
    for (std::size_t d = dims.size(); d-- > 0;) {
        subscripts[d] = dims[d] ? k % dims[d] : 0;
        k = dims[d] ? k / dims[d] : 0;
    }
    for (std::size_t d = 0; d < dims.size(); ++d) {
        index += subscripts[d] * stride;
        stride *= dims[d];
    }
    return index;
}

// numDims int dimensions from a variadic list; negative sizes count as 0
// and fewer than two dimensions are padded with 1.
std::vector<mwSize> read_dims(int numDims, va_list args) {
    std::vector<mwSize> dims;
    for (int d = 0; d < numDims; ++d) {
        const int n = va_arg(args, int);
        dims.push_back(n > 0 ? static_cast<mwSize>(n) : 0);
    }
    while (dims.size() < 2) dims.push_back(1);
    return dims;
}

}  // namespace

mxArray* create_numeric_array(const void* data, const char* arrayName, int typeCode, int complexFlag,
                              int elementOrder, int numDims, ...) {
    const ElementType type = element_type(typeCode, arrayName);
    va_list args;
    va_start(args, numDims);
    const std::vector<mwSize> dims = read_dims(numDims, args);
    va_end(args);

    mxArray* array = nullptr;
    if (typeCode == kTypeChar) {
        array = mxCreateCharArray(dims.size(), dims.data());
    } else if (typeCode == kTypeBoolean) {
        array = mxCreateNumericArray(dims.size(), dims.data(), mxLOGICAL_CLASS, mxREAL);
    } else {
        array = mxCreateNumericArray(dims.size(), dims.data(), type.classId, complexFlag ? mxCOMPLEX : mxREAL);
    }

    std::size_t count = 1;
    for (mwSize n : dims) count *= n;
    if (!data || count == 0) return array;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Complex data arrive interleaved: real and imaginary part per element.
    const std::size_t stride = type.size * (complexFlag && typeCode != kTypeChar ? 2 : 1);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t target = elementOrder ? column_major_index(k, dims) : k;
        const unsigned char* element = bytes + k * stride;
        if (typeCode == kTypeChar) {
            mxGetChars(array)[target] = static_cast<mxChar>(static_cast<unsigned char>(element[0]));
        } else if (typeCode == kTypeBoolean) {
            mxGetLogicals(array)[target] = element[0] != 0;
        } else {
            std::memcpy(static_cast<unsigned char*>(mxGetData(array)) + target * type.size, element, type.size);
            if (complexFlag)
                std::memcpy(static_cast<unsigned char*>(mxGetImagData(array)) + target * type.size,
                            element + type.size, type.size);
        }
    }
    return array;
}

// The name would only serve a message, and making the array has none to give.
mxArray* create_struct_array(const char* /*name*/, int numDims, ...) {
    va_list args;
    va_start(args, numDims);
    const std::vector<mwSize> dims = read_dims(numDims, args);
    va_end(args);
    return mxCreateStructArray(dims.size(), dims.data(), 0, nullptr);
}

void set_struct_field(mxArray* array, mxArray* value, const char* fieldName, const char* structName, int index) {
    const OwnedArray owned(value);
    if (index == 0 && mxAddField(array, fieldName) < 0)
        raise_runtime_error("Cannot add field %s to struct %s.\n", fieldName, structName);
    const mwIndex element = static_cast<mwIndex>(index);
    // Destroying the old value empties its slot, so a copy that cannot be
    // made leaves no dangling value there.
    if (mxArray* old = mxGetField(array, element, fieldName)) mxDestroyArray(old);
    mxSetField(array, element, fieldName, mxDuplicateArray(value));
}

void assign_persistent(mxArray** slot, mxArray* value) {
    const OwnedArray owned(value);
    if (*slot) {
        mxDestroyArray(*slot);
        *slot = nullptr;
    }
    mxArray* copy = mxDuplicateArray(value);
    mexMakeArrayPersistent(copy);
    *slot = copy;
}

mxArray* convert_to_double(mxArray* value) {
    mxArray* out[1] = {nullptr};
    mxArray* in[1] = {value};
    const int status = trapped_matlab_call(1, out, 1, in, "double");
    mxDestroyArray(value);
    if (status != 0) {
        if (out[0]) mxDestroyArray(out[0]);
        return nullptr;
    }
    return out[0];
}
