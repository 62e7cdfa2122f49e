// The array library outside any call scope: creation, shape, data, text,
// struct and cell ownership, duplication, memory and the versioned names.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/matrix.h"
#include "platform/mx_scope.h"
#include "tests/platform/mx_test_support.h"

namespace {

// --- numeric classes --------------------------------------------------------

struct NumericCase {
    mxClassID cls;
    std::size_t elementSize;
    const char* name;
};

std::string numericCaseName(const ::testing::TestParamInfo<NumericCase>& info) {
    return info.param.name;
}

const NumericCase kNumericCases[] = {
    {mxDOUBLE_CLASS, 8, "double"}, {mxSINGLE_CLASS, 4, "single"}, {mxINT8_CLASS, 1, "int8"},
    {mxUINT8_CLASS, 1, "uint8"},   {mxINT16_CLASS, 2, "int16"},   {mxUINT16_CLASS, 2, "uint16"},
    {mxINT32_CLASS, 4, "int32"},   {mxUINT32_CLASS, 4, "uint32"}, {mxINT64_CLASS, 8, "int64"},
    {mxUINT64_CLASS, 8, "uint64"},
};

using NumericClassTest = MxCountsParamTest<NumericCase>;

TEST_P(NumericClassTest, RealMatrixHasClassShapeAndZeroData) {
    const NumericCase& c = GetParam();
    mxArray* a = mxCreateNumericMatrix(2, 3, c.cls, mxREAL);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(mxIsLiveArray(a));
    EXPECT_EQ(mxGetClassID(a), c.cls);
    EXPECT_STREQ(mxGetClassName(a), c.name);
    EXPECT_TRUE(mxIsClass(a, c.name));
    EXPECT_FALSE(mxIsClass(a, "cell"));
    EXPECT_TRUE(mxIsNumeric(a));
    EXPECT_FALSE(mxIsComplex(a));
    EXPECT_FALSE(mxIsChar(a) || mxIsLogical(a) || mxIsStruct(a) || mxIsCell(a));
    EXPECT_EQ(mxIsDouble(a), c.cls == mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(a), 2u);
    EXPECT_EQ(mxGetN(a), 3u);
    EXPECT_EQ(mxGetNumberOfDimensions(a), 2u);
    EXPECT_EQ(mxGetNumberOfElements(a), 6u);
    EXPECT_EQ(mxGetElementSize(a), c.elementSize);
    EXPECT_FALSE(mxIsEmpty(a));
    const auto* bytes = static_cast<const unsigned char*>(mxGetData(a));
    ASSERT_NE(bytes, nullptr);
    for (std::size_t k = 0; k < 6 * c.elementSize; ++k) EXPECT_EQ(bytes[k], 0) << k;
    EXPECT_EQ(mxGetImagData(a), nullptr);
    EXPECT_EQ(mxGetPi(a), nullptr);
    if (c.cls == mxDOUBLE_CLASS) {
        EXPECT_EQ(static_cast<void*>(mxGetPr(a)), mxGetData(a));
    } else {
        EXPECT_EQ(mxGetPr(a), nullptr);
    }
    EXPECT_EQ(mxGetLogicals(a), nullptr);
    EXPECT_EQ(mxGetChars(a), nullptr);
    EXPECT_EQ(arraysSinceStart(), 1u);
    mxDestroyArray(a);
    EXPECT_FALSE(mxIsLiveArray(a));
}

TEST_P(NumericClassTest, ComplexMatrixHasZeroImaginaryPart) {
    const NumericCase& c = GetParam();
    mxArray* a = mxCreateNumericMatrix(3, 1, c.cls, mxCOMPLEX);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(mxIsComplex(a));
    const auto* im = static_cast<const unsigned char*>(mxGetImagData(a));
    ASSERT_NE(im, nullptr);
    EXPECT_NE(static_cast<const void*>(im), mxGetData(a));
    for (std::size_t k = 0; k < 3 * c.elementSize; ++k) EXPECT_EQ(im[k], 0) << k;
    if (c.cls == mxDOUBLE_CLASS) {
        EXPECT_EQ(static_cast<void*>(mxGetPi(a)), mxGetImagData(a));
    } else {
        EXPECT_EQ(mxGetPi(a), nullptr);
    }
    mxDestroyArray(a);
}

TEST_P(NumericClassTest, NdArrayShape) {
    const mwSize dims[] = {2, 3, 4};
    mxArray* a = mxCreateNumericArray(3, dims, GetParam().cls, mxREAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mxGetNumberOfDimensions(a), 3u);
    EXPECT_EQ(mxGetDimensions(a)[0], 2u);
    EXPECT_EQ(mxGetDimensions(a)[1], 3u);
    EXPECT_EQ(mxGetDimensions(a)[2], 4u);
    EXPECT_EQ(mxGetM(a), 2u);
    EXPECT_EQ(mxGetN(a), 12u);
    EXPECT_EQ(mxGetNumberOfElements(a), 24u);
    mxDestroyArray(a);
}

INSTANTIATE_TEST_SUITE_P(AllNumeric, NumericClassTest, ::testing::ValuesIn(kNumericCases), numericCaseName);

// --- shapes -------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    std::vector<mwSize> request;
    std::vector<mwSize> expected;
    mwSize m, n, numel;
};

std::string shapeCaseName(const ::testing::TestParamInfo<ShapeCase>& info) {
    return info.param.name;
}

using ShapeTest = MxCountsParamTest<ShapeCase>;

TEST_P(ShapeTest, DimensionsAreNormalised) {
    const ShapeCase& c = GetParam();
    mxArray* a = mxCreateNumericArray(c.request.size(), c.request.empty() ? nullptr : c.request.data(),
                                      mxDOUBLE_CLASS, mxREAL);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(mxGetNumberOfDimensions(a), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(mxGetDimensions(a)[k], c.expected[k]) << k;
    EXPECT_EQ(mxGetM(a), c.m);
    EXPECT_EQ(mxGetN(a), c.n);
    EXPECT_EQ(mxGetNumberOfElements(a), c.numel);
    EXPECT_EQ(mxIsEmpty(a), c.numel == 0);
    if (c.numel == 0) {
        EXPECT_EQ(mxGetPr(a), nullptr);
    } else {
        EXPECT_NE(mxGetPr(a), nullptr);
    }
    mxDestroyArray(a);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(ShapeCase{"NoDims", {}, {1, 1}, 1, 1, 1}, ShapeCase{"OneDim", {5}, {5, 1}, 5, 1, 5},
                      ShapeCase{"Matrix", {2, 3}, {2, 3}, 2, 3, 6},
                      ShapeCase{"TrailingSingletons", {2, 3, 1, 1}, {2, 3}, 2, 3, 6},
                      ShapeCase{"InnerSingleton", {2, 1, 4}, {2, 1, 4}, 2, 4, 8},
                      ShapeCase{"EmptyRows", {0, 3}, {0, 3}, 0, 3, 0},
                      ShapeCase{"EmptyColumns", {4, 0}, {4, 0}, 4, 0, 0},
                      ShapeCase{"EmptyThirdDim", {2, 3, 0}, {2, 3, 0}, 2, 0, 0}),
    shapeCaseName);

// --- other classes --------------------------------------------------------------

using CreationTest = MxCountsTest;

TEST_F(CreationTest, DoubleMatrixAndScalar) {
    mxArray* a = mxCreateDoubleMatrix(2, 2, mxREAL);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(mxIsDouble(a));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mxGetPr(a)[k], 0.0);
    mxArray* z = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
    ASSERT_NE(mxGetPi(z), nullptr);
    EXPECT_EQ(mxGetPi(z)[1], 0.0);
    mxArray* s = mxCreateDoubleScalar(-2.5);
    EXPECT_EQ(mxGetM(s), 1u);
    EXPECT_EQ(mxGetN(s), 1u);
    EXPECT_EQ(mxGetPr(s)[0], -2.5);
    mxArray* e = mxCreateDoubleMatrix(0, 0, mxREAL);
    EXPECT_TRUE(mxIsEmpty(e));
    EXPECT_EQ(arraysSinceStart(), 4u);
    mxDestroyArray(a);
    mxDestroyArray(z);
    mxDestroyArray(s);
    mxDestroyArray(e);
}

TEST_F(CreationTest, Logical) {
    mxArray* t = mxCreateLogicalScalar(true);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(mxIsLogical(t));
    EXPECT_FALSE(mxIsNumeric(t));
    EXPECT_STREQ(mxGetClassName(t), "logical");
    EXPECT_EQ(mxGetElementSize(t), sizeof(mxLogical));
    EXPECT_TRUE(mxGetLogicals(t)[0]);
    EXPECT_EQ(mxGetPr(t), nullptr);
    mxArray* m = mxCreateLogicalMatrix(3, 2);
    EXPECT_EQ(mxGetNumberOfElements(m), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(mxGetLogicals(m)[k]);
    mxDestroyArray(t);
    mxDestroyArray(m);
}

TEST_F(CreationTest, CharArraysAndStrings) {
    mxArray* s = mxCreateString("ab\xe9");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(mxIsChar(s));
    EXPECT_STREQ(mxGetClassName(s), "char");
    EXPECT_EQ(mxGetM(s), 1u);
    EXPECT_EQ(mxGetN(s), 3u);
    EXPECT_EQ(mxGetElementSize(s), 2u);
    EXPECT_EQ(mxGetChars(s)[0], u'a');
    EXPECT_EQ(mxGetChars(s)[2], static_cast<mxChar>(0xe9));  // bytes widen unsigned
    EXPECT_EQ(mxGetData(s), static_cast<void*>(mxGetChars(s)));
    mxArray* empty = mxCreateString("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mxGetM(empty), 1u);
    EXPECT_EQ(mxGetN(empty), 0u);
    EXPECT_TRUE(mxIsEmpty(empty));
    EXPECT_EQ(mxCreateString(nullptr), nullptr);
    const mwSize dims[] = {2, 3};
    mxArray* c = mxCreateCharArray(2, dims);
    EXPECT_EQ(mxGetNumberOfElements(c), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(mxGetChars(c)[k], 0);
    mxDestroyArray(s);
    mxDestroyArray(empty);
    mxDestroyArray(c);
}

TEST_F(CreationTest, StructMatrix) {
    const char* names[] = {"alpha", "beta"};
    mxArray* s = mxCreateStructMatrix(2, 1, 2, names);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_STREQ(mxGetClassName(s), "struct");
    EXPECT_FALSE(mxIsNumeric(s));
    EXPECT_EQ(mxGetNumberOfElements(s), 2u);
    EXPECT_EQ(mxGetNumberOfFields(s), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 0), "alpha");
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "beta");
    EXPECT_EQ(mxGetFieldNameByNumber(s, 2), nullptr);
    EXPECT_EQ(mxGetFieldNameByNumber(s, -1), nullptr);
    EXPECT_EQ(mxGetFieldNumber(s, "beta"), 1);
    EXPECT_EQ(mxGetFieldNumber(s, "gamma"), -1);
    EXPECT_EQ(mxGetField(s, 0, "alpha"), nullptr);
    EXPECT_EQ(mxGetField(s, 1, "beta"), nullptr);
    EXPECT_EQ(mxGetData(s), nullptr);
    EXPECT_EQ(mxGetPr(s), nullptr);
    EXPECT_EQ(mxGetElementSize(s), sizeof(mxArray*));
    const mwSize dims[] = {1, 2, 2};
    mxArray* nd = mxCreateStructArray(3, dims, 1, names);
    EXPECT_EQ(mxGetNumberOfElements(nd), 4u);
    EXPECT_EQ(mxGetNumberOfFields(nd), 1);
    mxArray* none = mxCreateStructMatrix(1, 1, 0, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(mxGetNumberOfFields(none), 0);
    mxDestroyArray(s);
    mxDestroyArray(nd);
    mxDestroyArray(none);
}

TEST_F(CreationTest, CellMatrix) {
    mxArray* c = mxCreateCellMatrix(1, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(mxIsCell(c));
    EXPECT_STREQ(mxGetClassName(c), "cell");
    EXPECT_EQ(mxGetNumberOfElements(c), 3u);
    for (mwIndex i = 0; i < 3; ++i) EXPECT_EQ(mxGetCell(c, i), nullptr);
    EXPECT_EQ(mxGetData(c), nullptr);
    mxDestroyArray(c);
}

TEST_F(CreationTest, RefusedRequests) {
    EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxCELL_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxSTRUCT_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxUNKNOWN_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericArray(2, nullptr, mxDOUBLE_CLASS, mxREAL), nullptr);
    const char* dup[] = {"a", "a"};
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, dup), nullptr);
    const char* bad[] = {"a", nullptr};
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, bad), nullptr);
    EXPECT_EQ(mxCreateStructMatrix(1, 1, -1, nullptr), nullptr);
    EXPECT_EQ(arraysSinceStart(), 0u);
}

// A request whose size overflows asks for more memory than there is: it
// fails as memory running out does (in a program without the MEX runtime,
// as C++'s out-of-memory failure), never with a NULL that could be written
// through.
TEST_F(CreationTest, RequestsTooLargeToHaveFailAsMemoryRunningOut) {
    const mwSize huge = static_cast<mwSize>(-1);
    const mwSize dims[] = {65536, 65536, 2};
    const char* names[] = {"a", "b"};
    EXPECT_THROW(mxCreateDoubleMatrix(huge, 4, mxREAL), std::bad_alloc);        // element count
    EXPECT_THROW(mxCreateNumericArray(3, dims, mxUINT8_CLASS, mxREAL), std::bad_alloc);
    EXPECT_THROW(mxCreateDoubleMatrix(huge / 4, 1, mxREAL), std::bad_alloc);    // bytes
    EXPECT_THROW(mxCreateStructMatrix(huge / 2, 1, 2, names), std::bad_alloc);  // field values
    EXPECT_THROW(mxCalloc(huge, 16), std::bad_alloc);
    EXPECT_EQ(arraysSinceStart(), 0u);
    EXPECT_EQ(memorySinceStart(), 0u);
}

TEST_F(CreationTest, NullHandlesAnswerSafeDefaults) {
    const mxArray* n = nullptr;
    EXPECT_EQ(mxGetClassID(n), mxUNKNOWN_CLASS);
    EXPECT_STREQ(mxGetClassName(n), "unknown");
    EXPECT_EQ(mxGetM(n), 0u);
    EXPECT_EQ(mxGetN(n), 0u);
    EXPECT_EQ(mxGetNumberOfDimensions(n), 0u);
    EXPECT_EQ(mxGetDimensions(n), nullptr);
    EXPECT_EQ(mxGetNumberOfElements(n), 0u);
    EXPECT_EQ(mxGetElementSize(n), 0u);
    EXPECT_FALSE(mxIsEmpty(n) || mxIsNumeric(n) || mxIsComplex(n) || mxIsDouble(n) || mxIsChar(n) ||
                 mxIsLogical(n) || mxIsStruct(n) || mxIsCell(n) || mxIsClass(n, "double"));
    EXPECT_EQ(mxGetPr(n), nullptr);
    EXPECT_EQ(mxGetPi(n), nullptr);
    EXPECT_EQ(mxGetData(n), nullptr);
    EXPECT_EQ(mxGetImagData(n), nullptr);
    EXPECT_EQ(mxGetLogicals(n), nullptr);
    EXPECT_EQ(mxGetChars(n), nullptr);
    EXPECT_EQ(mxGetScalar(n), 0.0);
    EXPECT_EQ(mxArrayToString(n), nullptr);
    EXPECT_EQ(mxGetNumberOfFields(n), 0);
    EXPECT_EQ(mxGetFieldNameByNumber(n, 0), nullptr);
    EXPECT_EQ(mxGetFieldNumber(n, "a"), -1);
    EXPECT_EQ(mxAddField(nullptr, "a"), -1);
    EXPECT_EQ(mxGetField(n, 0, "a"), nullptr);
    EXPECT_EQ(mxGetFieldByNumber(n, 0, 0), nullptr);
    EXPECT_EQ(mxGetCell(n, 0), nullptr);
    EXPECT_EQ(mxDuplicateArray(n), nullptr);
    EXPECT_FALSE(mxIsLiveArray(n));
    mxSetField(nullptr, 0, "a", nullptr);
    mxSetFieldByNumber(nullptr, 0, 0, nullptr);
    mxSetCell(nullptr, 0, nullptr);
    mxDestroyArray(nullptr);
    mxFree(nullptr);
    char buf[4] = "xyz";
    EXPECT_EQ(mxGetString(n, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
}

// --- mxGetScalar ----------------------------------------------------------------

struct ScalarCase {
    const char* name;
    std::function<mxArray*()> make;
    double expected;
};

std::string scalarCaseName(const ::testing::TestParamInfo<ScalarCase>& info) {
    return info.param.name;
}

template <typename T>
std::function<mxArray*()> numericHolding(mxClassID cls, T first, T second) {
    return [=] {
        mxArray* a = mxCreateNumericMatrix(1, 2, cls, mxREAL);
        T values[2] = {first, second};
        std::memcpy(mxGetData(a), values, sizeof values);
        return a;
    };
}

using ScalarTest = MxCountsParamTest<ScalarCase>;

TEST_P(ScalarTest, FirstRealElementAsDouble) {
    mxArray* a = GetParam().make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mxGetScalar(a), GetParam().expected);
    mxDestroyArray(a);
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, ScalarTest,
    ::testing::Values(
        ScalarCase{"DoubleScalar", [] { return mxCreateDoubleScalar(3.25); }, 3.25},
        ScalarCase{"DoubleComplexRealPart",
                   [] {
                       mxArray* a = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
                       mxGetPr(a)[0] = 1.5;
                       mxGetPi(a)[0] = 9.0;
                       return a;
                   },
                   1.5},
        ScalarCase{"Single", numericHolding<float>(mxSINGLE_CLASS, 0.5f, 7.0f), 0.5},
        ScalarCase{"Int8", numericHolding<std::int8_t>(mxINT8_CLASS, -128, 1), -128.0},
        ScalarCase{"Uint8", numericHolding<std::uint8_t>(mxUINT8_CLASS, 255, 1), 255.0},
        ScalarCase{"Int16", numericHolding<std::int16_t>(mxINT16_CLASS, -300, 1), -300.0},
        ScalarCase{"Uint16", numericHolding<std::uint16_t>(mxUINT16_CLASS, 65535, 1), 65535.0},
        ScalarCase{"Int32", numericHolding<std::int32_t>(mxINT32_CLASS, -70000, 1), -70000.0},
        ScalarCase{"Uint32", numericHolding<std::uint32_t>(mxUINT32_CLASS, 4000000000u, 1), 4000000000.0},
        ScalarCase{"Int64", numericHolding<std::int64_t>(mxINT64_CLASS, -(std::int64_t{1} << 40), 1),
                   -1099511627776.0},
        ScalarCase{"Uint64", numericHolding<std::uint64_t>(mxUINT64_CLASS, std::uint64_t{1} << 50, 1),
                   1125899906842624.0},
        ScalarCase{"LogicalTrue", [] { return mxCreateLogicalScalar(true); }, 1.0},
        ScalarCase{"LogicalFalse", [] { return mxCreateLogicalScalar(false); }, 0.0},
        ScalarCase{"CharGivesCodeUnit", [] { return mxCreateString("A"); }, 65.0},
        ScalarCase{"EmptyDouble", [] { return mxCreateDoubleMatrix(0, 0, mxREAL); }, 0.0},
        ScalarCase{"EmptyChar", [] { return mxCreateString(""); }, 0.0},
        ScalarCase{"EmptyInt32", [] { return mxCreateNumericMatrix(0, 1, mxINT32_CLASS, mxREAL); }, 0.0},
        ScalarCase{"Struct",
                   [] {
                       const char* f[] = {"x"};
                       mxArray* s = mxCreateStructMatrix(1, 1, 1, f);
                       mxSetField(s, 0, "x", mxCreateDoubleScalar(5));
                       return s;
                   },
                   0.0},
        ScalarCase{"Cell",
                   [] {
                       mxArray* c = mxCreateCellMatrix(1, 1);
                       mxSetCell(c, 0, mxCreateDoubleScalar(5));
                       return c;
                   },
                   0.0}),
    scalarCaseName);

// --- text -----------------------------------------------------------------------

struct GetStringCase {
    const char* name;
    const char* text;
    mwSize buflen;
    const char* expected;
    int rc;
};

std::string getStringCaseName(const ::testing::TestParamInfo<GetStringCase>& info) {
    return info.param.name;
}

using GetStringTest = MxCountsParamTest<GetStringCase>;

TEST_P(GetStringTest, BoundedAndTerminated) {
    const GetStringCase& c = GetParam();
    mxArray* s = mxCreateString(c.text);
    std::vector<char> buf(c.buflen + 4, '#');
    EXPECT_EQ(mxGetString(s, buf.data(), c.buflen), c.rc);
    EXPECT_STREQ(buf.data(), c.expected);
    for (std::size_t k = c.buflen; k < buf.size(); ++k) EXPECT_EQ(buf[k], '#') << "wrote past the bound at " << k;
    mxDestroyArray(s);
}

INSTANTIATE_TEST_SUITE_P(Truncation, GetStringTest,
                         ::testing::Values(GetStringCase{"BufferOfOne", "hello", 1, "", 1},
                                           GetStringCase{"ExactFit", "hello", 6, "hello", 0},
                                           GetStringCase{"OneShort", "hello", 5, "hell", 1},
                                           GetStringCase{"LongerText", "a rather long name", 8, "a rathe", 1},
                                           GetStringCase{"RoomToSpare", "abc", 16, "abc", 0},
                                           GetStringCase{"EmptyText", "", 1, "", 0},
                                           GetStringCase{"EmptyTextBigBuffer", "", 10, "", 0}),
                         getStringCaseName);

using TextTest = MxCountsTest;

TEST_F(TextTest, GetStringOfNonTextGivesEmptyAndOne) {
    mxArray* d = mxCreateDoubleScalar(65);
    char buf[8] = "junk";
    EXPECT_EQ(mxGetString(d, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    mxArray* c = mxCreateCellMatrix(1, 1);
    std::strcpy(buf, "junk");
    EXPECT_EQ(mxGetString(c, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    mxDestroyArray(d);
    mxDestroyArray(c);
}

TEST_F(TextTest, GetStringWithoutRoomWritesNothing) {
    mxArray* s = mxCreateString("x");
    char buf[2] = {'#', '#'};
    EXPECT_EQ(mxGetString(s, buf, 0), 1);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(mxGetString(s, nullptr, 10), 1);
    mxDestroyArray(s);
}

TEST_F(TextTest, GetStringNarrowsCodeUnits) {
    mxArray* s = mxCreateString("xyz");
    mxGetChars(s)[1] = static_cast<mxChar>(0x0141);  // not a byte: low byte kept
    char buf[4];
    EXPECT_EQ(mxGetString(s, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x41);
    EXPECT_EQ(buf[2], 'z');
    mxDestroyArray(s);
}

TEST_F(TextTest, ArrayToString) {
    mxArray* s = mxCreateString("Embedded MATLAB");
    char* t = mxArrayToString(s);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Embedded MATLAB");
    EXPECT_EQ(memorySinceStart(), 1u);
    mxFree(t);
    EXPECT_EQ(memorySinceStart(), 0u);

    mxArray* e = mxCreateString("");
    char* te = mxArrayToString(e);
    ASSERT_NE(te, nullptr);
    EXPECT_STREQ(te, "");
    mxFree(te);

    const mwSize dims[] = {2, 2};
    mxArray* block = mxCreateCharArray(2, dims);
    const mxChar text[] = {u'a', u'b', u'c', u'd'};
    std::memcpy(mxGetChars(block), text, sizeof text);
    char* tb = mxArrayToString(block);
    EXPECT_STREQ(tb, "abcd");  // data order
    mxFree(tb);

    mxArray* d = mxCreateDoubleScalar(1);
    EXPECT_EQ(mxArrayToString(d), nullptr);
    EXPECT_EQ(memorySinceStart(), 0u);
    mxDestroyArray(s);
    mxDestroyArray(e);
    mxDestroyArray(block);
    mxDestroyArray(d);
}

// --- struct and cell ownership --------------------------------------------------

using StructCellTest = MxCountsTest;

TEST_F(StructCellTest, FieldsHoldPerElementValues) {
    const char* names[] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 2, 2, names);
    mxArray* a0 = mxCreateDoubleScalar(1);
    mxArray* a1 = mxCreateDoubleScalar(2);
    mxArray* b1 = mxCreateString("b1");
    mxSetField(s, 0, "a", a0);
    mxSetField(s, 1, "a", a1);
    mxSetFieldByNumber(s, 1, 1, b1);
    EXPECT_EQ(mxGetField(s, 0, "a"), a0);
    EXPECT_EQ(mxGetField(s, 1, "a"), a1);
    EXPECT_EQ(mxGetField(s, 0, "b"), nullptr);
    EXPECT_EQ(mxGetField(s, 1, "b"), b1);
    EXPECT_EQ(mxGetFieldByNumber(s, 1, 1), b1);
    EXPECT_EQ(mxGetField(s, 2, "a"), nullptr);  // out of range
    EXPECT_EQ(mxGetField(s, 0, "zz"), nullptr);  // missing field
    EXPECT_EQ(mxGetFieldByNumber(s, 0, 2), nullptr);
    EXPECT_EQ(arraysSinceStart(), 4u);  // contained arrays count too
    mxDestroyArray(s);                  // and go with their parent
    EXPECT_EQ(arraysSinceStart(), 0u);
    EXPECT_FALSE(mxIsLiveArray(a0));
    EXPECT_FALSE(mxIsLiveArray(b1));
}

TEST_F(StructCellTest, SetFieldOutOfRangeOrMissingDoesNothing) {
    const char* names[] = {"a"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    mxArray* v = mxCreateDoubleScalar(1);
    mxSetField(s, 0, "missing", v);
    mxSetField(s, 1, "a", v);
    mxSetFieldByNumber(s, 0, 1, v);
    mxSetFieldByNumber(s, 0, -1, v);
    EXPECT_EQ(mxGetField(s, 0, "a"), nullptr);
    EXPECT_TRUE(mxIsLiveArray(v));
    mxDestroyArray(s);
    EXPECT_TRUE(mxIsLiveArray(v));  // never went in: still the caller's
    mxDestroyArray(v);
}

TEST_F(StructCellTest, ReplacingAFieldDoesNotDestroyTheOldValue) {
    const char* names[] = {"a"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    mxArray* oldValue = mxCreateDoubleScalar(1);
    mxArray* newValue = mxCreateDoubleScalar(2);
    mxSetField_730(s, 0, "a", oldValue);
    mxSetField_730(s, 0, "a", newValue);
    EXPECT_EQ(mxGetField(s, 0, "a"), newValue);
    EXPECT_TRUE(mxIsLiveArray(oldValue));
    mxDestroyArray(s);
    EXPECT_FALSE(mxIsLiveArray(newValue));
    EXPECT_TRUE(mxIsLiveArray(oldValue));  // no longer contained: survives
    EXPECT_EQ(mxGetScalar(oldValue), 1.0);
    mxDestroyArray(oldValue);
}

TEST_F(StructCellTest, SettingNullClearsWithoutDestroying) {
    mxArray* c = mxCreateCellMatrix(1, 1);
    mxArray* v = mxCreateDoubleScalar(1);
    mxSetCell(c, 0, v);
    mxSetCell(c, 0, nullptr);
    EXPECT_EQ(mxGetCell(c, 0), nullptr);
    mxDestroyArray(c);
    EXPECT_TRUE(mxIsLiveArray(v));
    mxDestroyArray(v);
}

TEST_F(StructCellTest, AddFieldKeepsExistingValues) {
    const char* names[] = {"a"};
    mxArray* s = mxCreateStructMatrix(2, 1, 1, names);
    mxArray* v0 = mxCreateDoubleScalar(10);
    mxArray* v1 = mxCreateDoubleScalar(11);
    mxSetField(s, 0, "a", v0);
    mxSetField(s, 1, "a", v1);
    EXPECT_EQ(mxAddField(s, "b"), 1);
    EXPECT_EQ(mxAddField(s, "a"), -1);  // exists
    EXPECT_EQ(mxAddField(s, ""), -1);
    EXPECT_EQ(mxAddField(s, nullptr), -1);
    EXPECT_EQ(mxGetNumberOfFields(s), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "b");
    EXPECT_EQ(mxGetField(s, 0, "a"), v0);
    EXPECT_EQ(mxGetField(s, 1, "a"), v1);
    EXPECT_EQ(mxGetField(s, 0, "b"), nullptr);
    EXPECT_EQ(mxGetField(s, 1, "b"), nullptr);
    mxArray* b1 = mxCreateString("b");
    mxSetField(s, 1, "b", b1);
    EXPECT_EQ(mxGetField(s, 1, "b"), b1);
    mxArray* notStruct = mxCreateCellMatrix(1, 1);
    EXPECT_EQ(mxAddField(notStruct, "x"), -1);
    mxDestroyArray(notStruct);
    mxDestroyArray(s);
}

TEST_F(StructCellTest, CellsHoldValues) {
    mxArray* c = mxCreateCellMatrix(2, 1);
    mxArray* v = mxCreateString("v");
    mxArray* w = mxCreateDoubleScalar(1);
    mxSetCell(c, 0, v);
    mxSetCell_730(c, 1, w);
    mxArray* refused = mxCreateDoubleScalar(9);
    mxSetCell(c, 2, refused);  // out of range: refused, value stays the caller's
    EXPECT_EQ(mxGetCell(c, 0), v);
    EXPECT_EQ(mxGetCell_700(c, 1), w);
    EXPECT_EQ(mxGetCell_730(c, 2), nullptr);
    EXPECT_EQ(arraysSinceStart(), 4u);
    mxDestroyArray(c);
    EXPECT_EQ(arraysSinceStart(), 1u);
    EXPECT_TRUE(mxIsLiveArray(refused));
    mxDestroyArray(refused);
}

TEST_F(StructCellTest, DestroyingAContainedValueDetachesIt) {
    const char* names[] = {"a"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    mxArray* v = mxCreateDoubleScalar(1);
    mxSetField(s, 0, "a", v);
    mxDestroyArray(v);
    EXPECT_FALSE(mxIsLiveArray(v));
    EXPECT_EQ(mxGetField(s, 0, "a"), nullptr);
    mxDestroyArray(s);  // no double free
    mxDestroyArray(v);  // destroying again is ignored
}

TEST_F(StructCellTest, MovingAValueBetweenParentsDetachesItFromTheFirst) {
    mxArray* c1 = mxCreateCellMatrix(1, 1);
    mxArray* c2 = mxCreateCellMatrix(1, 1);
    mxArray* v = mxCreateDoubleScalar(1);
    mxSetCell(c1, 0, v);
    mxSetCell(c2, 0, v);
    EXPECT_EQ(mxGetCell(c1, 0), nullptr);
    EXPECT_EQ(mxGetCell(c2, 0), v);
    mxDestroyArray(c1);
    EXPECT_TRUE(mxIsLiveArray(v));
    mxDestroyArray(c2);
    EXPECT_FALSE(mxIsLiveArray(v));
}

TEST_F(StructCellTest, CyclesAreRefused) {
    mxArray* outer = mxCreateCellMatrix(1, 1);
    mxArray* inner = mxCreateCellMatrix(1, 1);
    mxSetCell(outer, 0, inner);
    mxSetCell(outer, 0, outer);  // itself
    mxSetCell(inner, 0, outer);  // its ancestor
    EXPECT_EQ(mxGetCell(outer, 0), inner);
    EXPECT_EQ(mxGetCell(inner, 0), nullptr);
    mxDestroyArray(outer);
}

// --- duplication ----------------------------------------------------------------

using DuplicateTest = MxCountsTest;

TEST_F(DuplicateTest, DeepCopyIsIndependent) {
    const char* names[] = {"name", "items"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
    mxArray* cell = mxCreateCellMatrix(1, 2);
    mxArray* num = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
    mxGetPr(num)[0] = 1;
    mxGetPi(num)[1] = 2;
    mxSetCell(cell, 0, num);
    mxSetCell(cell, 1, mxCreateString("txt"));
    mxSetField(s, 0, "name", mxCreateString("chart"));
    mxSetField(s, 0, "items", cell);
    EXPECT_EQ(arraysSinceStart(), 5u);

    mxArray* copy = mxDuplicateArray(s);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s);
    EXPECT_EQ(arraysSinceStart(), 10u);
    EXPECT_EQ(mxGetNumberOfFields(copy), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(copy, 1), "items");
    mxArray* copyCell = mxGetField(copy, 0, "items");
    ASSERT_NE(copyCell, nullptr);
    EXPECT_NE(copyCell, cell);
    mxArray* copyNum = mxGetCell(copyCell, 0);
    ASSERT_NE(copyNum, nullptr);
    EXPECT_NE(copyNum, num);
    EXPECT_NE(mxGetPr(copyNum), mxGetPr(num));
    EXPECT_EQ(mxGetPr(copyNum)[0], 1.0);
    EXPECT_EQ(mxGetPi(copyNum)[1], 2.0);
    char buf[8];
    EXPECT_EQ(mxGetString(mxGetCell(copyCell, 1), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "txt");

    // Changing the copy leaves the original alone, and the other way round.
    mxGetPr(copyNum)[0] = 42;
    EXPECT_EQ(mxGetPr(num)[0], 1.0);
    mxArray* copyName = mxGetField(copy, 0, "name");
    mxSetField(copy, 0, "name", nullptr);
    EXPECT_NE(mxGetField(s, 0, "name"), nullptr);
    mxDestroyArray(s);
    EXPECT_EQ(mxGetPr(copyNum)[0], 42.0);
    EXPECT_TRUE(mxIsLiveArray(copyCell));
    mxDestroyArray(copy);
    // The "name" value detached from the copy is a top-level array again.
    EXPECT_EQ(arraysSinceStart(), 1u);
    EXPECT_TRUE(mxIsLiveArray(copyName));
    mxDestroyArray(copyName);
}

TEST_F(DuplicateTest, EveryClassDuplicates) {
    const mwSize dims[] = {2, 2, 2};
    mxArray* ins[] = {mxCreateNumericArray(3, dims, mxINT16_CLASS, mxCOMPLEX), mxCreateLogicalScalar(true),
                      mxCreateString("abc"), mxCreateDoubleMatrix(0, 3, mxREAL), mxCreateCellMatrix(0, 0)};
    static_cast<std::int16_t*>(mxGetImagData(ins[0]))[7] = -5;
    for (mxArray* in : ins) {
        mxArray* out = mxDuplicateArray(in);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(mxGetClassID(out), mxGetClassID(in));
        EXPECT_EQ(mxIsComplex(out), mxIsComplex(in));
        ASSERT_EQ(mxGetNumberOfDimensions(out), mxGetNumberOfDimensions(in));
        for (mwSize k = 0; k < mxGetNumberOfDimensions(in); ++k)
            EXPECT_EQ(mxGetDimensions(out)[k], mxGetDimensions(in)[k]);
        std::size_t bytes = mxGetNumberOfElements(in) * mxGetElementSize(in);
        if (mxGetData(in) != nullptr) {
            EXPECT_EQ(std::memcmp(mxGetData(out), mxGetData(in), bytes), 0);
        }
        if (mxGetImagData(in) != nullptr) {
            EXPECT_EQ(std::memcmp(mxGetImagData(out), mxGetImagData(in), bytes), 0);
        }
        mxDestroyArray(out);
        mxDestroyArray(in);
    }
}

// --- memory ----------------------------------------------------------------------

using MemoryTest = MxCountsTest;

TEST_F(MemoryTest, CallocZeroesAndFreeReleases) {
    auto* p = static_cast<unsigned char*>(mxCalloc(16, 4));
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(p[k], 0);
    void* q = mxMalloc(10);
    ASSERT_NE(q, nullptr);
    void* z = mxCalloc(0, 8);  // zero bytes still gives a block
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(memorySinceStart(), 3u);
    mxFree(p);
    mxFree(q);
    mxFree(z);
    mxFree(z);  // freed already: ignored
    EXPECT_EQ(memorySinceStart(), 0u);
}

// --- versioned names ---------------------------------------------------------------

using VersionedNamesTest = MxCountsTest;

TEST_F(VersionedNamesTest, CreationMatchesTheUnversionedOperations) {
    mxArray* d = mxCreateDoubleMatrix_730(2, 3, mxCOMPLEX);
    EXPECT_TRUE(mxIsDouble(d));
    EXPECT_TRUE(mxIsComplex(d));
    EXPECT_EQ(mxGetN(d), 3u);
    const mwSize dims[] = {1, 2, 3};
    mxArray* n = mxCreateNumericArray_730(3, dims, mxUINT8_CLASS, mxREAL);
    EXPECT_EQ(mxGetClassID(n), mxUINT8_CLASS);
    EXPECT_EQ(mxGetNumberOfElements(n), 6u);
    mxArray* m = mxCreateNumericMatrix_730(4, 1, mxINT32_CLASS, mxREAL);
    EXPECT_EQ(mxGetClassID(m), mxINT32_CLASS);
    EXPECT_EQ(mxGetM(m), 4u);
    const char* names[] = {"x"};
    mxArray* s = mxCreateStructMatrix_730(1, 1, 1, names);
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_EQ(mxGetFieldNumber(s, "x"), 0);
    mxArray* c = mxCreateCellMatrix_730(1, 2);
    EXPECT_TRUE(mxIsCell(c));
    const mwSize cd[] = {1, 4};
    mxArray* ch = mxCreateCharArray_730(2, cd);
    EXPECT_TRUE(mxIsChar(ch));
    EXPECT_EQ(mxGetN(ch), 4u);
    for (mxArray* a : {d, n, m, s, c, ch}) mxDestroyArray(a);
}

TEST_F(VersionedNamesTest, AccessMatchesTheUnversionedOperations) {
    mxArray* text = mxCreateString("hello");
    char b700[4], b730[4], plain[4];
    EXPECT_EQ(mxGetString_700(text, b700, sizeof b700), mxGetString(text, plain, sizeof plain));
    EXPECT_EQ(mxGetString_730(text, b730, sizeof b730), 1);
    EXPECT_STREQ(b700, "hel");
    EXPECT_STREQ(b730, "hel");

    const char* names[] = {"f"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    mxArray* v1 = mxCreateDoubleScalar(1);
    mxSetField_700(s, 0, "f", v1);
    EXPECT_EQ(mxGetField_700(s, 0, "f"), v1);
    EXPECT_EQ(mxGetField_730(s, 0, "f"), v1);
    mxArray* v2 = mxCreateDoubleScalar(2);
    mxSetField_730(s, 0, "f", v2);
    EXPECT_EQ(mxGetField(s, 0, "f"), v2);
    mxDestroyArray(v1);  // replaced: still the caller's

    mxArray* c = mxCreateCellMatrix(1, 1);
    mxArray* e = mxCreateDoubleScalar(3);
    mxSetCell_730(c, 0, e);
    EXPECT_EQ(mxGetCell_700(c, 0), e);
    EXPECT_EQ(mxGetCell_730(c, 0), e);
    EXPECT_EQ(mxGetCell(c, 0), e);
    mxDestroyArray(text);
    mxDestroyArray(s);
    mxDestroyArray(c);
}

}  // namespace
