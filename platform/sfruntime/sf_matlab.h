// The state-chart runtime's MATLAB-interface side: building MATLAB arrays
// from chart data. Failures raise through the error channel.
#pragma once

#include <cstdint>

#include "platform/matrix.h"

// Type codes of chart data.
constexpr int kTypeDouble = 0;
constexpr int kTypeSingle = 1;
constexpr int kTypeInt8 = 2;
constexpr int kTypeUint8 = 3;
constexpr int kTypeInt16 = 4;
constexpr int kTypeUint16 = 5;
constexpr int kTypeInt32 = 6;
constexpr int kTypeUint32 = 7;
constexpr int kTypeBoolean = 8;
constexpr int kTypeChar = 13;

// An array that the code holding it owns: destroyed when the holder goes,
// on every way out (a raise or a MATLAB error included), unless released.
class OwnedArray {
public:
    explicit OwnedArray(mxArray* array = nullptr) : array_(array) {}
    ~OwnedArray() { mxDestroyArray(array_); }
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    mxArray* get() const { return array_; }
    // The slot itself, for operations that store into one.
    mxArray** slot() { return &array_; }
    mxArray* release() {
        mxArray* array = array_;
        array_ = nullptr;
        return array;
    }

private:
    mxArray* array_;
};

// New array read element by element from `data` (type code as above;
// 0 dimensions give 1x1). The trailing arguments are numDims int dims.
mxArray* create_numeric_array(const void* data, const char* arrayName, int typeCode, int complexFlag,
                              int elementOrder, int numDims, ...);
// New struct array without fields; fewer than two dimensions padded with 1.
mxArray* create_struct_array(const char* name, int numDims, ...);
// At index 0 first adds the field (failure raises "Cannot add field %s to
// struct %s.\n"); destroys the element's old value, stores a duplicate of
// value and destroys value. Value is the operation's: destroyed also when
// the call ends inside it.
void set_struct_field(mxArray* array, mxArray* value, const char* fieldName, const char* structName, int index);
// Destroys what *slot holds, stores a persistent duplicate of value there and
// destroys value, also when no duplicate can be made (*slot is then NULL), so
// a persistent value is never left behind.
void assign_persistent(mxArray** slot, mxArray* value);
// MATLAB "double" of value through the trapped call; destroys value;
// NULL when the call failed (the failure stays pending, not raised).
mxArray* convert_to_double(mxArray* value);
