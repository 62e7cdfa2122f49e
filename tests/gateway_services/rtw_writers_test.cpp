/*
 * Runs the record writers and the class-to-data-type mapping against a fake host that logs the
 * calls it receives and answers with scripted results, or with 1 when none are scripted. A typical
 * writer test builds a fresh FakeHost, passes host.block to a writer, then compares the returned
 * number, the logged calls and the error status on the root record. Table suites pair a lambda
 * holding one call with its expected outcome. One distinction runs through the tests: a writer
 * that refuses its arguments answers 0 and sets a message, while a host that answers badly has its
 * result returned with no message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gateway_services/fake_host.h"

namespace {

using ::testing::TestWithParam;
using ::testing::ValuesIn;

// These texts are compared in full with the error status, so a change of wording in a writer must
// be repeated here. Which text appears also shows which check fired first when several arguments
// are bad.
const char kPairValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWNameValuePair";
const char kPairName[] = "Invalid name passed to ssWriteRTWNameValuePair";
const char kPairRowsColumns[] = "Invalid number of rows or columns passed to ssWriteRTWNameValuePair";
const char kPairValue[] = "Invalid value (NULL) passed to ssWriteRTWNameValuePair";
const char kParamsValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParameters";
const char kParamsArguments[] = "Invalid arguments passed to ssWriteRTWParameters";
const char kSettingsValueType[] = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParamSettings";

// The accepted-form tests compare the addresses of these arrays, not their contents, so one array
// can stand in for a vector or a matrix of varying size. They have static storage because the
// tables below keep pointers to them.
const double kReal[4] = {1.0, 2.0, 3.0, 4.0};
const double kImag[4] = {-1.0, -2.0, -3.0, -4.0};
const std::int32_t kInts[6] = {1, 2, 3, 4, 5, 6};

using Write = std::function<std::int32_t(BlockRecord*)>;

// A refused record: nothing reaches the host, the message lands on the root
// (the block's own record stays untouched) and the answer is 0.
void expectRefused(FakeHost& host, std::int32_t result, const std::string& message) {
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.errorStatusSet());
    EXPECT_EQ(host.errorStatus(), message);
    // A host starts with kStatusFlagNoError | 0x3 on both info records. A refusal takes the flag
    // off the root's copy and keeps the low bits, while the block's copy checked below must keep
    // its starting value.
    EXPECT_EQ(host.rootInfo.statusFlags, 0x3) << "only bit 0x1000 is cleared";
    EXPECT_EQ(host.block.errorStatus, nullptr);
    EXPECT_EQ(host.info.statusFlags, kStatusFlagNoError | 0x3);
}

// --- ssWriteRTWNameValuePair --------------------------------------------------

struct RefusedCase {
    // The label becomes part of the test name, so within a suite it must be unique and hold only
    // letters, digits and underscores.
    const char* label;
    Write write;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing case would be
// printed as the raw bytes of the struct, since std::function has no readable form.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class NameValueRefused : public TestWithParam<RefusedCase> {};

TEST_P(NameValueRefused, SetsTheMessageAndWritesNothing) {
    FakeHost host;
    expectRefused(host, GetParam().write(&host.block), GetParam().message);
}

// Half-filled split values for the checks on parts. With 0x10000 in the data type, a missing
// imaginary part is refused; with data type 0 the same value is accepted, as type9RealNullImag
// shows. They live at namespace scope because the accepted table also compares the address of
// kNoImag.
const RTWSplitValue kNoImag{kReal, nullptr};
const RTWSplitValue kNoReal{nullptr, kImag};

// Rows with more than one bad argument fix the order of the checks: value type, name, rows and
// columns, value. For example, typeBeforeName passes type 11, an empty name and a null value, and
// must report the type; rowsBeforeValue passes null with 0 by 3 and must report the dimensions. A
// zero dimension is refused when the other one is not zero.
INSTANTIATE_TEST_SUITE_P(
    Checks, NameValueRefused,
    ValuesIn(std::vector<RefusedCase>{
        {"type11", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 11, "x", kReal, 0, 1); }, kPairValueType},
        {"typeMinus1", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, -1, "x", kReal); }, kPairValueType},
        {"typeBeforeName", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 11, "", nullptr); },
         kPairValueType},
        {"emptyNameNullValue", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 1, "", nullptr); },
         kPairName},
        {"nullName", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 0, nullptr, "text"); }, kPairName},
        {"nameBeforeRows", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 2, "", kReal, -1); }, kPairName},
        {"matrixRows0Columns3",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 5, "m", kReal, 0, 0, 3); }, kPairRowsColumns},
        {"matrixRows2Columns0",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 8, "m", kInts, 6, 2, 0); }, kPairRowsColumns},
        {"splitMatrixRows0Columns2",
         [](BlockRecord* b) {
             // A local is enough here: the dimensions 0 by 2 are refused during the call, and no
             // expectation looks at the address of v.
             const RTWSplitValue v{kReal, kImag};
             return ssWriteRTWNameValuePair(b, 10, "m", &v, 0, 0, 2);
         },
         kPairRowsColumns},
        {"negativeColumns",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 5, "m", kReal, 0, 2, -1); }, kPairRowsColumns},
        {"type2nMinus1", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 2, "v", kReal, -1); },
         kPairRowsColumns},
        {"type7nMinus1", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 7, "v", kInts, 6, -1); },
         kPairRowsColumns},
        {"rowsBeforeValue",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 5, "m", nullptr, 0, 0, 3); }, kPairRowsColumns},
        {"nullText", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 1, "t", nullptr); }, kPairValue},
        {"nullScalar", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 6, "s", nullptr, 6); }, kPairValue},
        {"nullVector", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 4, "v", nullptr, 0, 2); },
         kPairValue},
        {"splitNull", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 9, "c", nullptr, 0, 2); },
         kPairValue},
        {"splitNullReal", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 9, "c", &kNoReal, 0, 2); },
         kPairValue},
        {"splitComplexNullImag",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 9, "c", &kNoImag, 0x10000, 2); }, kPairValue},
        {"splitMatrixComplexNullImag",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 10, "c", &kNoImag, 0x10006, 2, 2); },
         kPairValue},
        {"splitMatrixComplexNullImagViaWriter",
         [](BlockRecord* b) { return writeRTWSplitMatrixPair(b, "c", kReal, nullptr, 0x10000, 2, 2); },
         kPairValue},
        {"splitVectorNullRealViaWriter",
         [](BlockRecord* b) { return writeRTWSplitVectorPair(b, "c", nullptr, kImag, 0, 2); }, kPairValue},
    }),
    [](const auto& info) { return std::string(info.param.label); });

// One call together with what the host must receive. The rows and columns are those seen by the
// host, not the arguments: a vector of length 4 arrives as 4 by 1, and text or a scalar as 1 by 1.
struct AcceptedCase {
    const char* label;
    Write write;
    std::int32_t valueType, dataType, rows, columns;
    const void* value;  // expected value pointer; nullptr when only the split parts matter
    // Left as {} for forms without split parts, which makes the test require that both recorded
    // part pointers are null.
    RTWSplitValue split;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.label; }

class NameValueAccepted : public TestWithParam<AcceptedCase> {};

TEST_P(NameValueAccepted, HandsTheRecordToTheHost) {
    FakeHost host;
    // 7 is neither 0 nor 1, so a writer that turned the host's answer into a plain success or
    // failure value would be caught.
    host.results = {7};
    const AcceptedCase& c = GetParam();
    EXPECT_EQ(c.write(&host.block), 7) << "the host's result comes back unchanged";
    // This has to be an ASSERT, because the next line indexes the first call and would read past
    // the end of an empty list.
    ASSERT_EQ(host.calls.size(), 1u);
    const WriterCall& call = host.calls[0];
    EXPECT_EQ(call.kind, WriterCall::Pair);
    EXPECT_EQ(call.context, &host);
    EXPECT_EQ(call.valueType, c.valueType);
    EXPECT_EQ(call.dataType, c.dataType);
    EXPECT_EQ(call.rows, c.rows);
    EXPECT_EQ(call.columns, c.columns);
    // A null expectation skips the address check. Text rows pass a literal, and the split writers
    // take two separate parts, so the table has no address to name for them.
    if (c.value != nullptr) {
        EXPECT_EQ(call.value, c.value);
    }
    EXPECT_EQ(call.split.realPart, c.split.realPart);
    EXPECT_EQ(call.split.imagPart, c.split.imagPart);
    EXPECT_FALSE(host.errorStatusSet());
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

// Complete split value used in three tables. type10Complex compares its address as well as its
// parts; rows whose writer takes the parts separately compare only the parts.
const RTWSplitValue kBoth{kReal, kImag};

// The integers after the value depend on the value type. Type 2 takes a length, so 3 gives 3 by 1
// with data type 0; types 3 and 6 take a data type; types 4, 7 and 9 take data type then length;
// types 5, 8 and 10 take data type, rows, columns. A null value is accepted when there are no
// elements, as in type4n0NullValue with 0 by 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, NameValueAccepted,
    ValuesIn(std::vector<AcceptedCase>{
        {"text0", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 0, "t", "abc"); }, 0, 0, 1, 1, nullptr, {}},
        {"text1", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 1, "t", "abc"); }, 1, 0, 1, 1, nullptr, {}},
        {"type2", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 2, "v", kReal, 3); }, 2, 0, 3, 1, kReal, {}},
        {"type3", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 3, "s", kReal, 1); }, 3, 1, 1, 1, kReal, {}},
        {"type6", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 6, "s", kInts, 7); }, 6, 7, 1, 1, kInts, {}},
        {"type4", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 4, "v", kReal, 0, 4); }, 4, 0, 4, 1, kReal, {}},
        {"type4n0NullValue", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 4, "v", nullptr, 0, 0); }, 4, 0,
         0, 1, nullptr, {}},
        {"type7", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 7, "v", kInts, 6, 5); }, 7, 6, 5, 1, kInts, {}},
        {"type5Rows0Columns0NullValue",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 5, "m", nullptr, 0, 0, 0); }, 5, 0, 0, 0, nullptr, {}},
        {"type8", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 8, "m", kInts, 4, 2, 3); }, 8, 4, 2, 3, kInts,
         {}},
        {"type9RealNullImag", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 9, "c", &kNoImag, 0, 2); }, 9, 0,
         2, 1, &kNoImag, kNoImag},
        {"type10Complex", [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 10, "c", &kBoth, 0x10000, 2, 2); },
         10, 0x10000, 2, 2, &kBoth, kBoth},
        {"type10Rows0NullValue",
         [](BlockRecord* b) { return ssWriteRTWNameValuePair(b, 10, "c", nullptr, 0x10000, 0, 0); }, 10, 0x10000, 0,
         0, nullptr, {}},
        {"splitVectorWriter", [](BlockRecord* b) { return writeRTWSplitVectorPair(b, "c", kReal, kImag, 0x10001, 4); },
         9, 0x10001, 4, 1, nullptr, kBoth},
        {"splitVectorWriterRealOnly",
         [](BlockRecord* b) { return writeRTWSplitVectorPair(b, "c", kReal, nullptr, 0, 3); }, 9, 0, 3, 1, nullptr,
         kNoImag},
        {"splitMatrixWriter",
         [](BlockRecord* b) { return writeRTWSplitMatrixPair(b, "c", kReal, kImag, 0x10000, 2, 2); }, 10, 0x10000, 2,
         2, nullptr, kBoth},
    }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameValuePair, TextValueReachesTheHost) {
    FakeHost host;
    EXPECT_EQ(ssWriteRTWNameValuePair(&host.block, 1, "StateflowChartType", "Embedded MATLAB"), 1);
    EXPECT_EQ(host.described(), std::vector<std::string>{"pair 1 StateflowChartType = Embedded MATLAB"});
}

// A host answer of 0 looks the same as a refusal by the writer if only the result is read. The
// difference is that the call was made and the root still has its starting flags and no message.
TEST(NameValuePair, HostRefusalSetsNoErrorStatus) {
    FakeHost host;
    host.results = {0};
    EXPECT_EQ(ssWriteRTWNameValuePair(&host.block, 6, "n", kInts, 6), 0);
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.root.errorStatus, nullptr);
    EXPECT_EQ(host.rootInfo.statusFlags, kStatusFlagNoError | 0x3);
}

TEST(RawString, PassesTextAndResultThrough) {
    FakeHost host;
    host.results = {5};
    EXPECT_EQ(writeRTWRawString(&host.block, "SymbolMapping {"), 5);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].context, &host);
    EXPECT_EQ(describe(host.calls[0]), "raw SymbolMapping {");
}

// --- ssWriteRTWWorkVect -----------------------------------------------------------

TEST(WorkVect, RefusesAnotherKindName) {
    FakeHost host;
    expectRefused(host, ssWriteRTWWorkVect(&host.block, "DWork", 1, "a", 1),
                  "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork");
}

// A null kind name gets the same message as an unknown one, so callers cannot tell the two apart
// by the error text.
TEST(WorkVect, RefusesAMissingKindName) {
    FakeHost host;
    expectRefused(host, ssWriteRTWWorkVect(&host.block, nullptr, 1, "a", 1),
                  "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork");
}

// Both arguments are bad here, and the name message must win. The lower-case spelling also shows
// that the kind name is matched with regard to case.
TEST(WorkVect, KindNameIsCheckedBeforeTheCount) {
    FakeHost host;
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, "rwork", 0), 0);
    EXPECT_EQ(host.errorStatus(),
              "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork");
}

TEST(WorkVect, RefusesNoEntries) {
    // Each count gets its own host, because the error status and cleared flag from the first
    // refusal would otherwise carry over into the second.
    for (std::int32_t nNames : {0, -1}) {
        FakeHost host;
        expectRefused(host, ssWriteRTWWorkVect(&host.block, "RWork", nNames),
                      "nNames argument to ssWriteRTWWorkVect must be greater than 0");
    }
}

// Full log for two entries, "first" of width 3 and "second" of width 4: one count record, then
// five records per entry, 11 in all. StartIndex is the sum of the widths before the entry, so it
// is 0 and then 3. The host-failure suite depends on this length too.
const std::vector<std::string> kIWorkRecords = {
    "pair 6 NumIWorkDefines = 2 type 6",
    "raw IWorkDefine {",
    "pair 1 Name = first",
    "pair 6 Width = 3 type 6",
    "pair 6 StartIndex = 0 type 6",
    "raw }",
    "raw IWorkDefine {",
    "pair 1 Name = second",
    "pair 6 Width = 4 type 6",
    "pair 6 StartIndex = 3 type 6",
    "raw }",
};

TEST(WorkVect, WritesEntriesWithRunningStartIndex) {
    FakeHost host;
    // Matches the sum of the widths passed below, 3 + 4, which is what the writer compares with
    // the registered count after the last entry.
    host.block.sizes.numIWork = 7;
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, "IWork", 2, "first", 3, "second", 4), 1);
    EXPECT_EQ(host.described(), kIWorkRecords);
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

TEST(WorkVect, CountMismatchKeepsRecordsAndReportsBothCounts) {
    FakeHost host;
    // One more than the widths add up to. The comparison comes after the writing, so all 11
    // records are already with the host when the writer answers 0, and the caller has to discard
    // them itself.
    host.block.sizes.numIWork = 8;
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, "IWork", 2, "first", 3, "second", 4), 0);
    EXPECT_EQ(host.described(), kIWorkRecords);
    EXPECT_TRUE(host.errorStatusSet());
    EXPECT_EQ(host.errorStatus(),
              "Error in ssWriteRTWWorkVect.  The total number of IWorkDefines written to the .rtw file (= 7), "
              "should be equal to number of IWork (= 8), registered in mdlInitializeSizes");
}

TEST(WorkVect, CountMessageOutlivesTheCallUntilTheNextMismatch) {
    FakeHost first;
    first.block.sizes.numRWork = 1;
    EXPECT_EQ(ssWriteRTWWorkVect(&first.block, "RWork", 1, "a", 2), 0);
    // Copied into a string of its own, since the text is expected to last only until another
    // mismatch produces a new message.
    const std::string firstMessage = first.errorStatus();
    EXPECT_NE(firstMessage.find("RWorkDefines written to the .rtw file (= 2)"), std::string::npos);
    EXPECT_NE(firstMessage.find("number of RWork (= 1)"), std::string::npos);

    FakeHost second;
    second.block.sizes.numPWork = 5;
    // A negative width is not refused on its own. It goes into the signed total, giving -5 against
    // a registered 5, and shows up only through the count mismatch.
    EXPECT_EQ(ssWriteRTWWorkVect(&second.block, "PWork", 1, "p", -5), 0);
    EXPECT_NE(second.errorStatus().find("PWorkDefines written to the .rtw file (= -5)"), std::string::npos);
    EXPECT_NE(second.errorStatus().find("number of PWork (= 5)"), std::string::npos);
}

// Each kind is compared with its own registered count.
struct KindCase {
    const char* kind;
    // A pointer to member lets a single test body set the count that belongs to the kind named
    // beside it.
    std::int32_t SizesWordFields::*count;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

class WorkVectKind : public TestWithParam<KindCase> {};

TEST_P(WorkVectKind, ComparesWithItsOwnCount) {
    FakeHost host;
    // The three counts start at values that cannot equal the written total. Only the field under
    // test is then set to 5, the sum of widths 2 and 3, so a comparison with another kind's count
    // would make the writer answer 0.
    host.block.sizes.numRWork = 100;
    host.block.sizes.numIWork = 200;
    host.block.sizes.numPWork = 300;
    host.block.sizes.*GetParam().count = 5;
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, GetParam().kind, 2, "a", 2, "b", 3), 1);
    // Both record names are built from the kind: for "RWork" the first call is NumRWorkDefines and
    // the second opens with "RWorkDefine {".
    EXPECT_EQ(host.calls.front().name, std::string("Num") + GetParam().kind + "Defines");
    EXPECT_EQ(host.calls[1].name, std::string(GetParam().kind) + "Define {");
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkVectKind,
                         ValuesIn(std::vector<KindCase>{{"RWork", &SizesWordFields::numRWork},
                                                        {"IWork", &SizesWordFields::numIWork},
                                                        {"PWork", &SizesWordFields::numPWork}}),
                         [](const auto& info) { return std::string(info.param.kind); });

// A host result other than 1 at any of the writes ends the writer at once,
// with that result and no error status of its own.
class WorkVectHostFailure : public TestWithParam<std::size_t> {};

TEST_P(WorkVectHostFailure, StopsAtTheFailingWrite) {
    FakeHost host;
    host.block.sizes.numIWork = 7;
    const std::size_t failing = GetParam();
    // Scripts success for every write before the failing one and 3 for that one. With failing = 2
    // the results are 1, 1, 3, so the writer must return 3 after its third call.
    host.results.assign(failing + 1, 1);
    host.results[failing] = 3;
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, "IWork", 2, "first", 3, "second", 4), 3);
    // The host logs a call even when it answers badly, so the expected log is failing + 1 records
    // long and includes the write that failed.
    EXPECT_EQ(host.described(), std::vector<std::string>(kIWorkRecords.begin(), kIWorkRecords.begin() + failing + 1));
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

// The end of the range is exclusive, giving 0 to 10, one index for each entry of kIWorkRecords. If
// that list changes length, this bound must change with it.
INSTANTIATE_TEST_SUITE_P(EveryWrite, WorkVectHostFailure, ::testing::Range<std::size_t>(0, 11));

TEST(WorkVect, NullEntryNameIsRefusedByThePairWriter) {
    FakeHost host;
    host.block.sizes.numRWork = 1;
    // The entry's name travels as the value of a pair called "Name", so a null one trips the pair
    // writer's value check and not its name check. By then the count and the opening line have
    // been written, and they stay.
    EXPECT_EQ(ssWriteRTWWorkVect(&host.block, "RWork", 1, static_cast<const char*>(nullptr), 1), 0);
    EXPECT_EQ(host.described(), (std::vector<std::string>{"pair 6 NumRWorkDefines = 1 type 6", "raw RWorkDefine {"}));
    EXPECT_EQ(host.errorStatus(), kPairValue);
}

// --- ssWriteRTWParameters -----------------------------------------------------------

TEST(Parameters, NoParametersWritesNothing) {
    // A count of zero or less is a success here and answers 1, whereas the work vector writer
    // refuses it and the settings writer answers 0 without a message.
    for (std::int32_t n : {0, -1}) {
        FakeHost host;
        EXPECT_EQ(ssWriteRTWParameters(&host.block, n), 1);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(host.root.errorStatus, nullptr);
    }
}

class ParametersValueType : public TestWithParam<std::int32_t> {};

TEST_P(ParametersValueType, IsRefused) {
    FakeHost host;
    expectRefused(host, ssWriteRTWParameters(&host.block, 1, GetParam(), "p", nullptr, kReal, 1), kParamsValueType);
}

// The accepted types are 4, 5, 7, 8, 9 and 10, the vector and matrix forms. Text and scalar types
// such as 1 and 6, which the pair writer takes, are refused here, as are the values just outside
// the range, -1 and 11.
INSTANTIATE_TEST_SUITE_P(Outside, ParametersValueType, ::testing::Values(-1, 0, 1, 2, 3, 6, 11));

struct ParameterCase {
    const char* label;
    Write write;
    std::int32_t valueType, dataType, rows, columns;
    const void* value;  // expected value pointer for the non-split types
    RTWSplitValue split;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.label; }

const char kWord[] = "accompanying";

class ParametersForm : public TestWithParam<ParameterCase> {};

// Shows that the writer picks the right number and kind of arguments for each value type. Reading
// one too many or too few would shift the sizes and the data type the host sees.
TEST_P(ParametersForm, ReadsTheValuesOfItsType) {
    FakeHost host;
    const ParameterCase& c = GetParam();
    EXPECT_EQ(c.write(&host.block), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    const WriterCall& call = host.calls[0];
    EXPECT_EQ(call.kind, WriterCall::Parameter);
    EXPECT_EQ(call.context, &host);
    EXPECT_EQ(call.name, "p");
    EXPECT_EQ(call.extra, kWord) << "the accompanying word is passed on unread";
    EXPECT_EQ(call.valueType, c.valueType);
    EXPECT_EQ(call.dataType, c.dataType);
    EXPECT_EQ(call.rows, c.rows);
    EXPECT_EQ(call.columns, c.columns);
    // For split types the caller passes two part pointers, and the host gets one non-null value
    // that holds them. That holds even when both parts are null, so the parts are compared and not
    // the outer address.
    if (c.valueType == 9 || c.valueType == 10) {
        EXPECT_NE(call.value, nullptr);
        EXPECT_EQ(call.split.realPart, c.split.realPart);
        EXPECT_EQ(call.split.imagPart, c.split.imagPart);
    } else {
        EXPECT_EQ(call.value, c.value);
    }
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

// The data type comes last here, after the sizes, unlike in the pair writer: type8 passes 2, 3, 6
// for rows, columns and data type. Types 4 and 5 take none, and the host sees 0. An empty type 4
// vector arrives as 0 by 0, where the pair writer reports 0 by 1.
INSTANTIATE_TEST_SUITE_P(
    Types, ParametersForm,
    ValuesIn(std::vector<ParameterCase>{
        {"type4", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 4, "p", kWord, kReal, 3); }, 4, 0, 3, 1,
         kReal, {}},
        {"type4n0NullValue", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 4, "p", kWord, nullptr, 0); }, 4,
         0, 0, 0, nullptr, {}},
        {"type5", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 5, "p", kWord, kReal, 2, 2); }, 5, 0, 2, 2,
         kReal, {}},
        {"type7", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 7, "p", kWord, kInts, 6, 6); }, 7, 6, 6, 1,
         kInts, {}},
        {"type8", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 8, "p", kWord, kInts, 2, 3, 6); }, 8, 6, 2, 3,
         kInts, {}},
        {"type9", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 9, "p", kWord, kReal, kImag, 4, 0x10000); },
         9, 0x10000, 4, 1, nullptr, kBoth},
        {"type9PartsUnchecked",
         [](BlockRecord* b) {
             // Null parts with data type 0x10000 go through to the host in this writer, while the
             // pair writer refuses them. The casts give the nulls the pointer type that the parts
             // normally have.
             return ssWriteRTWParameters(b, 1, 9, "p", kWord, static_cast<const void*>(nullptr),
                                         static_cast<const void*>(nullptr), 2, 0x10000);
         },
         9, 0x10000, 2, 1, nullptr, {nullptr, nullptr}},
        {"type10",
         [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 10, "p", kWord, kReal, kImag, 2, 2, 1); }, 10, 1, 2,
         2, nullptr, kBoth},
    }),
    [](const auto& info) { return std::string(info.param.label); });

class ParametersArguments : public TestWithParam<RefusedCase> {};

TEST_P(ParametersArguments, AreRefused) {
    FakeHost host;
    expectRefused(host, GetParam().write(&host.block), GetParam().message);
}

// Name, value and dimension faults share one message in this writer, so these rows cannot show the
// order of the checks. The accompanying word is valid in each row, leaving the other arguments as
// the cause.
INSTANTIATE_TEST_SUITE_P(
    Checks, ParametersArguments,
    ValuesIn(std::vector<RefusedCase>{
        {"nullName",
         [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 4, static_cast<const char*>(nullptr), kWord, kReal, 1); },
         kParamsArguments},
        {"emptyName", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 4, "", kWord, kReal, 1); },
         kParamsArguments},
        {"nullValue", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 5, "p", kWord, nullptr, 2, 2); },
         kParamsArguments},
        {"negativeN", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 7, "p", kWord, kInts, -1, 6); },
         kParamsArguments},
        {"negativeColumns", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 8, "p", kWord, kInts, 2, -3, 6); },
         kParamsArguments},
        {"rows0Columns3", [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 5, "p", kWord, kReal, 0, 3); },
         kParamsArguments},
        {"rows2Columns0",
         [](BlockRecord* b) { return ssWriteRTWParameters(b, 1, 10, "p", kWord, kReal, kImag, 2, 0, 0); },
         kParamsArguments},
    }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Parameters, ResultOtherThanZeroGoesOn) {
    FakeHost host;
    // Only 0 ends this writer early. The first answer, 2, would stop the work vector and settings
    // writers, which go on only after 1.
    host.results = {2, 9};
    EXPECT_EQ(ssWriteRTWParameters(&host.block, 2, 4, "a", kWord, kReal, 1, 8, "b", kWord, kInts, 1, 1, 6), 9)
        << "the last host result is the answer";
    EXPECT_EQ(host.described(), (std::vector<std::string>{"parameter 4 a", "parameter 8 b"}));
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

TEST(Parameters, HostRefusalStopsWithoutErrorStatus) {
    FakeHost host;
    host.results = {0};
    EXPECT_EQ(ssWriteRTWParameters(&host.block, 2, 4, "a", kWord, kReal, 1, 4, "b", kWord, kReal, 1), 0);
    EXPECT_EQ(host.described(), std::vector<std::string>{"parameter 4 a"});
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

TEST(Parameters, LaterRefusalKeepsEarlierRecords) {
    FakeHost host;
    // Records are checked one at a time, just before they are sent. The first is therefore already
    // with the host when type 6 in the second is refused, and the result 0 does not mean that
    // nothing was written.
    EXPECT_EQ(ssWriteRTWParameters(&host.block, 2, 4, "a", kWord, kReal, 1, 6, "b", kWord, kReal, 1), 0);
    EXPECT_EQ(host.described(), std::vector<std::string>{"parameter 4 a"});
    EXPECT_EQ(host.errorStatus(), kParamsValueType);
}

TEST(Parameters, ReadsOnlyNParamsRecords) {
    FakeHost host;
    // A second, invalid record beyond nParams is never read.
    EXPECT_EQ(ssWriteRTWParameters(&host.block, 1, 4, "a", kWord, kReal, 1, 3, "", kWord, nullptr, -1), 1);
    EXPECT_EQ(host.described(), std::vector<std::string>{"parameter 4 a"});
}

// --- ssWriteRTWParamSettings ----------------------------------------------------------

TEST(ParamSettings, NoSettingsAnswersZeroSilently) {
    for (std::int32_t n : {0, -1}) {
        FakeHost host;
        EXPECT_EQ(ssWriteRTWParamSettings(&host.block, n), 0);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(host.root.errorStatus, nullptr);
        EXPECT_EQ(host.rootInfo.statusFlags, kStatusFlagNoError | 0x3);
    }
}

TEST(ParamSettings, DoubleByValueIsHandedOnAsDouble) {
    FakeHost host;
    // One answer each for the opening line, the pair and the closing line. The 4 belongs to the
    // closing line and must be what the writer returns.
    host.results = {1, 1, 4};
    EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 1, 3, "Gain", 2.5), 4) << "the closing line's result";
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(describe(host.calls[0]), "raw SFcnParamSettings {");
    const WriterCall& pair = host.calls[1];
    EXPECT_EQ(pair.kind, WriterCall::Pair);
    EXPECT_EQ(pair.valueType, 3);
    EXPECT_EQ(pair.name, "Gain");
    // The setting is passed as a plain double, so there is no caller address to compare and the
    // test checks the number itself. Type 3 carries no data type in this argument list, which is
    // why 0 is expected below.
    EXPECT_EQ(pair.doubleValue, 2.5);
    EXPECT_EQ(pair.dataType, 0);
    EXPECT_EQ(pair.rows, 1);
    EXPECT_EQ(pair.columns, 1);
    EXPECT_EQ(describe(host.calls[2]), "raw }");
}

TEST(ParamSettings, OpeningLineFailureEndsAtOnce) {
    FakeHost host;
    host.results = {2};
    EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 1, 1, "t", "abc"), 2);
    EXPECT_EQ(host.described(), std::vector<std::string>{"raw SFcnParamSettings {"});
}

TEST(ParamSettings, HostResultOtherThanOneStopsWithoutClosingLine) {
    FakeHost host;
    // The opening line succeeds and the first pair gets 2. The writer must return that 2 and send
    // neither the second setting nor the closing brace.
    host.results = {1, 2};
    EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 2, 1, "a", "x", 1, "b", "y"), 2);
    EXPECT_EQ(host.described(), (std::vector<std::string>{"raw SFcnParamSettings {", "pair 1 a = x"}));
    EXPECT_EQ(host.root.errorStatus, nullptr);
}

TEST(ParamSettings, InvalidValueTypeLeavesTheBlockOpen) {
    // The bad type sits in the second setting, so the first one is already written when it is
    // found. No closing brace follows, and the output holds an unfinished block whenever this
    // happens.
    for (std::int32_t valueType : {-1, 11}) {
        FakeHost host;
        EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 2, 1, "a", "x", valueType, "b", kReal), 0);
        EXPECT_EQ(host.described(), (std::vector<std::string>{"raw SFcnParamSettings {", "pair 1 a = x"}));
        // The settings writer reports the bad type in its own words, before the pair writer is
        // called. It needs a valid type to know which arguments follow the name.
        EXPECT_EQ(host.errorStatus(), kSettingsValueType);
        EXPECT_TRUE(host.errorStatusSet());
    }
}

TEST(ParamSettings, RefusedPairLeavesTheBlockOpen) {
    FakeHost host;
    // The arguments are read as type 5 with 0 rows and 3 columns, which the pair writer refuses.
    // Its message stays on the root unchanged, and the settings writer only passes the 0 on.
    EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 1, 5, "m", kReal, 0, 3), 0);
    EXPECT_EQ(host.described(), std::vector<std::string>{"raw SFcnParamSettings {"});
    EXPECT_EQ(host.errorStatus(), kPairRowsColumns);
}

// Reuses AcceptedCase, but each row must produce three calls with the pair in the middle. Type 3
// has no row because its value is passed by value and has no address to expect.
class ParamSettingsForm : public TestWithParam<AcceptedCase> {};

TEST_P(ParamSettingsForm, HandsEachTypeToThePairWriter) {
    FakeHost host;
    const AcceptedCase& c = GetParam();
    EXPECT_EQ(c.write(&host.block), 1);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(describe(host.calls[0]), "raw SFcnParamSettings {");
    EXPECT_EQ(describe(host.calls[2]), "raw }");
    const WriterCall& call = host.calls[1];
    EXPECT_EQ(call.name, "s");
    EXPECT_EQ(call.valueType, c.valueType);
    EXPECT_EQ(call.dataType, c.dataType);
    EXPECT_EQ(call.rows, c.rows);
    EXPECT_EQ(call.columns, c.columns);
    if (c.value != nullptr) {
        EXPECT_EQ(call.value, c.value);
    }
    EXPECT_EQ(call.split.realPart, c.split.realPart);
    EXPECT_EQ(call.split.imagPart, c.split.imagPart);
}

// A named array gives the text rows a known address, so they can check that the very same pointer
// reaches the host, which a literal in the call would not allow.
const char kText[] = "text";

// The arguments follow the order of the parameters writer, with the data type last: type7 passes
// 4, 2 for length and data type, and type8 passes 2, 3, 5 for rows, columns and data type. The
// split types take two part pointers in place of one value.
INSTANTIATE_TEST_SUITE_P(
    Types, ParamSettingsForm,
    ValuesIn(std::vector<AcceptedCase>{
        {"type0", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 0, "s", kText); }, 0, 0, 1, 1, kText, {}},
        {"type1", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 1, "s", kText); }, 1, 0, 1, 1, kText, {}},
        {"type2", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 2, "s", kReal, 3); }, 2, 0, 3, 1, kReal,
         {}},
        {"type4", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 4, "s", kReal, 2); }, 4, 0, 2, 1, kReal,
         {}},
        {"type5", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 5, "s", kReal, 2, 2); }, 5, 0, 2, 2, kReal,
         {}},
        {"type6", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 6, "s", kInts, 7); }, 6, 7, 1, 1, kInts,
         {}},
        {"type7", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 7, "s", kInts, 4, 2); }, 7, 2, 4, 1, kInts,
         {}},
        {"type8", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 8, "s", kInts, 2, 3, 5); }, 8, 5, 2, 3,
         kInts, {}},
        {"type9", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 9, "s", kReal, kImag, 3, 0x10000); }, 9,
         0x10000, 3, 1, nullptr, kBoth},
        {"type10", [](BlockRecord* b) { return ssWriteRTWParamSettings(b, 1, 10, "s", kReal, kImag, 2, 2, 1); }, 10, 1,
         2, 2, nullptr, kBoth},
    }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ParamSettings, SeveralSettingsInOrder) {
    FakeHost host;
    // A type 6 setting is passed by address, unlike the type 3 setting beside it, which passes its
    // double directly. Mixing them shows that the writer stays in step when argument kinds change
    // from one setting to the next.
    const std::int32_t count = 4;
    EXPECT_EQ(ssWriteRTWParamSettings(&host.block, 3, 1, "a", "x", 3, "b", -0.5, 6, "c", &count, 6), 1);
    // Three settings give five calls: the opening line, one pair per setting and the closing line.
    ASSERT_EQ(host.calls.size(), 5u);
    EXPECT_EQ(describe(host.calls[1]), "pair 1 a = x");
    EXPECT_EQ(host.calls[2].doubleValue, -0.5);
    EXPECT_EQ(describe(host.calls[3]), "pair 6 c = 4 type 6");
}

// --- classIdToDataTypeId ------------------------------------------------------------------

struct ClassCase {
    const char* label;
    // A factory and not a ready array, so that the array is created inside the running test and
    // not while the parameter table is being built.
    std::function<mxArray*()> make;
    std::int32_t dataType;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.label; }

class ClassToDataType : public TestWithParam<ClassCase> {};

TEST_P(ClassToDataType, Maps) {
    // Ties the array to mxDestroyArray, so it is released even when a later assertion ends the
    // test early.
    std::unique_ptr<mxArray, void (*)(mxArray*)> array(GetParam().make(), mxDestroyArray);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(classIdToDataTypeId(array.get()), GetParam().dataType);
}

// Builds a row for a 1 by 1 real array of the given class. The lambda captures cls by value
// because it is called long after this function has returned.
ClassCase numeric(const char* label, mxClassID cls, std::int32_t dataType) {
    return {label, [cls] { return mxCreateNumericMatrix(1, 1, cls, mxREAL); }, dataType};
}

// Double, single, the integer classes up to 32 bits and logical map to 0 through 8. The other
// classes listed give -10, including char and the 64-bit integers, so a new class needs a row here
// with the answer it should get.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassToDataType,
    ValuesIn(std::vector<ClassCase>{
        {"double", [] { return mxCreateDoubleMatrix(2, 2, mxREAL); }, 0},
        numeric("single", mxSINGLE_CLASS, 1),
        numeric("int8", mxINT8_CLASS, 2),
        numeric("uint8", mxUINT8_CLASS, 3),
        numeric("int16", mxINT16_CLASS, 4),
        numeric("uint16", mxUINT16_CLASS, 5),
        numeric("int32", mxINT32_CLASS, 6),
        numeric("uint32", mxUINT32_CLASS, 7),
        {"logical", [] { return mxCreateLogicalMatrix(1, 3); }, 8},
        {"char", [] { return mxCreateString("abc"); }, -10},
        numeric("int64", mxINT64_CLASS, -10),
        numeric("uint64", mxUINT64_CLASS, -10),
        {"cell", [] { return mxCreateCellMatrix(1, 1); }, -10},
        {"struct", [] { return mxCreateStructMatrix(1, 1, 0, nullptr); }, -10},
    }),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
