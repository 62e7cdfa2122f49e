// Array library: the MATLAB-array side of the platform (shared library "mx").
// One array state per process: every plug-in and the host see the same arrays.
#pragma once

#include <cstddef>
#include <cstdint>

// Platform entry points stay visible even when a plug-in that includes this
// header is compiled with hidden visibility. On Windows a DLL exports what
// its platform/<library>/exports.def lists: every entry point of the mx,
// mex and mxScope headers is listed in the mx or mex one.
#define MX_API __attribute__((visibility("default")))

extern "C" {

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef bool mxLogical;
typedef char16_t mxChar;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS,
    mxOPAQUE_CLASS,
    mxOBJECT_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// --- creation -------------------------------------------------------------
// Every array made while a MEX call is running is a temporary of that call:
// the MEX runtime reclaims it when the call returns unless it was destroyed,
// handed back in plhs, placed inside a struct or cell, or made persistent.
// Creation and the memory functions never answer NULL for want of memory:
// memory that cannot be had (a request too large included) ends the
// current MEX call with MATLAB's out-of-memory error (mx_scope.h tells how).
// NULL answers only a request that names no array: a class the function
// does not make, missing dimensions, bad or repeated field names, a NULL
// text, a copy of what is no live array.

// m-by-n double matrix, zero-filled (imaginary part too when complex).
MX_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
// 1-by-1 real double holding value.
MX_API mxArray* mxCreateDoubleScalar(double value);
// m-by-n numeric array of the given numeric class, zero-filled.
MX_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity flag);
// ndim-dimensional numeric array; fewer than two dimensions are padded with 1.
MX_API mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag);
MX_API mxArray* mxCreateLogicalScalar(mxLogical value);
MX_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
// 1-by-strlen(str) char row ("" gives 1-by-0); NULL gives NULL.
MX_API mxArray* mxCreateString(const char* str);
// m-by-n char array, zero-filled.
MX_API mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims);
// m-by-n struct array with the given fields (every field value NULL).
MX_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
MX_API mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames);
// m-by-n cell array, every cell NULL.
MX_API mxArray* mxCreateCellMatrix(mwSize m, mwSize n);

// Destroys the array and everything it contains; NULL is ignored.
MX_API void mxDestroyArray(mxArray* pa);
// Deep copy (fields and cells copied too). The copy is a new temporary.
MX_API mxArray* mxDuplicateArray(const mxArray* in);

// --- shape and class -------------------------------------------------------
MX_API mxClassID mxGetClassID(const mxArray* pa);
MX_API const char* mxGetClassName(const mxArray* pa);
MX_API mwSize mxGetM(const mxArray* pa);
// Product of all dimensions but the first.
MX_API mwSize mxGetN(const mxArray* pa);
MX_API mwSize mxGetNumberOfDimensions(const mxArray* pa);
MX_API const mwSize* mxGetDimensions(const mxArray* pa);
MX_API mwSize mxGetNumberOfElements(const mxArray* pa);
MX_API std::size_t mxGetElementSize(const mxArray* pa);
MX_API bool mxIsEmpty(const mxArray* pa);
MX_API bool mxIsNumeric(const mxArray* pa);   // double, single and integer classes
MX_API bool mxIsComplex(const mxArray* pa);
MX_API bool mxIsDouble(const mxArray* pa);
MX_API bool mxIsChar(const mxArray* pa);
MX_API bool mxIsLogical(const mxArray* pa);
MX_API bool mxIsStruct(const mxArray* pa);
MX_API bool mxIsCell(const mxArray* pa);
MX_API bool mxIsClass(const mxArray* pa, const char* name);

// --- data ------------------------------------------------------------------
// Real part of a double array; NULL for every other class.
MX_API double* mxGetPr(const mxArray* pa);
// Imaginary part of a complex double array; NULL otherwise.
MX_API double* mxGetPi(const mxArray* pa);
// Raw real data of a numeric, logical or char array; NULL for struct and cell.
MX_API void* mxGetData(const mxArray* pa);
MX_API void* mxGetImagData(const mxArray* pa);
MX_API mxLogical* mxGetLogicals(const mxArray* pa);
MX_API mxChar* mxGetChars(const mxArray* pa);
// Value of the first real element converted to double, for every class;
// 0.0 for an empty array, a struct or a cell.
MX_API double mxGetScalar(const mxArray* pa);

// --- text ------------------------------------------------------------------
// Copies a char array into buf, at most buflen-1 characters, always
// terminated (when buflen > 0). Returns 0 when the whole text fitted and the
// array is text, 1 otherwise (not text: buf holds "").
MX_API int mxGetString(const mxArray* pa, char* buf, mwSize buflen);
// New mxCalloc'ed copy of a char array's text (free with mxFree); NULL when
// the array is not text.
MX_API char* mxArrayToString(const mxArray* pa);

// --- struct and cell -------------------------------------------------------
MX_API int mxGetNumberOfFields(const mxArray* pa);
MX_API const char* mxGetFieldNameByNumber(const mxArray* pa, int n);
// Field index, or -1 when the field does not exist.
MX_API int mxGetFieldNumber(const mxArray* pa, const char* name);
// Adds a field (every element's value NULL); returns its index, -1 on failure
// (not a struct, or a field of that name already exists).
MX_API int mxAddField(mxArray* pa, const char* name);
// The field's value in element i, NULL when unset, missing or out of range.
MX_API mxArray* mxGetField(const mxArray* pa, mwIndex i, const char* name);
MX_API mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex i, int n);
// Stores value (ownership moves to the struct); the old value is NOT
// destroyed (as in MATLAB: the caller destroys it if it wants).
MX_API void mxSetField(mxArray* pa, mwIndex i, const char* name, mxArray* value);
MX_API void mxSetFieldByNumber(mxArray* pa, mwIndex i, int n, mxArray* value);
MX_API mxArray* mxGetCell(const mxArray* pa, mwIndex i);
// Stores value in cell i (ownership moves to the cell); old value not destroyed.
MX_API void mxSetCell(mxArray* pa, mwIndex i, mxArray* value);

// --- memory ----------------------------------------------------------------
// Zero-filled memory. Made during a MEX call it is reclaimed when the call
// returns unless freed or made persistent (mexMakeMemoryPersistent).
MX_API void* mxCalloc(mwSize n, mwSize size);
MX_API void* mxMalloc(mwSize n);
// Frees memory from mxCalloc/mxMalloc/mxArrayToString; NULL is ignored.
MX_API void mxFree(void* ptr);

// --- versioned entry points (the same operations) ---------------------------
MX_API mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity flag);
MX_API mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag);
MX_API mxArray* mxCreateNumericMatrix_730(mwSize m, mwSize n, mxClassID classid, mxComplexity flag);
MX_API mxArray* mxCreateStructMatrix_730(mwSize m, mwSize n, int nfields, const char** fieldnames);
MX_API mxArray* mxCreateCellMatrix_730(mwSize m, mwSize n);
MX_API mxArray* mxCreateCharArray_730(mwSize ndim, const mwSize* dims);
MX_API int mxGetString_700(const mxArray* pa, char* buf, mwSize buflen);
MX_API int mxGetString_730(const mxArray* pa, char* buf, mwSize buflen);
MX_API mxArray* mxGetField_700(const mxArray* pa, mwIndex i, const char* name);
MX_API mxArray* mxGetField_730(const mxArray* pa, mwIndex i, const char* name);
MX_API void mxSetField_700(mxArray* pa, mwIndex i, const char* name, mxArray* value);
MX_API void mxSetField_730(mxArray* pa, mwIndex i, const char* name, mxArray* value);
MX_API mxArray* mxGetCell_700(const mxArray* pa, mwIndex i);
MX_API mxArray* mxGetCell_730(const mxArray* pa, mwIndex i);
MX_API void mxSetCell_730(mxArray* pa, mwIndex i, mxArray* value);

}  // extern "C"
