// Work-vector descriptions applied to the block's DWork records, the
// persistent variable names and their release, called in-process.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "codegen_support.h"
#include "fake_sf.h"
#include "hosting/dwork_info.h"
#include "platform/fixedpoint.h"
#include "platform/mx_scope.h"

namespace {

using namespace codegentest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One work vector's fields; a field left out is missing from the struct.
using Fields = std::map<std::string, std::function<mxArray*()>>;

// A well-formed vector with the seven plain fields; a test overrides, adds or erases entries to
// get its case. The two texts are copied into strings because the makers run later, inside the
// entry, when the caller's pointers need no longer hold. The fixed-point fields and "typeSize" are
// left out, so a test that needs them adds them.
Fields full_vector(const char* type = "double", const char* varName = "dw") {
    std::string t = type, v = varName;
    return Fields{{"size", [] { return doubles({1}); }},
                  {"extModeUpload", [] { return doubles({0}); }},
                  {"type", [t] { return mxCreateString(t.c_str()); }},
                  {"isComplex", [] { return doubles({0}); }},
                  {"varName", [v] { return mxCreateString(v.c_str()); }},
                  {"resolveToSignalObject", [] { return doubles({0}); }},
                  {"bitWidth", [] { return doubles({0}); }}};
}

// Turns the vectors into a 1xN struct array. A struct array has one field list for all its
// elements, so the union of the names is collected first. With {size, type} and {size}, both
// elements own a "type" field, and the second one's stays unset.
mxArray* description(const std::vector<Fields>& vectors) {
    std::vector<std::string> names;
    for (const Fields& f : vectors)
        for (const auto& [name, make] : f)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    // These pointers borrow from the strings in names, which must not change until the struct has
    // been created.
    std::vector<const char*> fieldNames;
    for (const std::string& n : names) fieldNames.push_back(n.c_str());
    mxArray* s = mxCreateStructMatrix(1, vectors.size(), static_cast<int>(fieldNames.size()), fieldNames.data());
    // The makers run here, so the arrays belong to the running entry. mxSetField hands each one to
    // the struct without copying it, and destroying the struct frees them too.
    for (std::size_t k = 0; k < vectors.size(); ++k)
        for (const auto& [name, make] : vectors[k]) mxSetField(s, k, name.c_str(), make());
    return s;
}

class DWork : public ::testing::Test {
protected:
    // The tests compare the whole list of fixed-point registrations, so entries left by an earlier
    // test would break their counts.
    void SetUp() override {
        reset_error_state();
        fxphost::reset();
    }
    void TearDown() override {
        // Names left by a test are released like terminate does.
        for (auto& b : blocks_) {
            // Names are released in code generation mode and left alone in ordinary simulation, so
            // the mode is forced here whatever the test chose or changed.
            b->hostInfo()->simMode = 2;
            b->hostInfo()->codegenKind = 1;
            emuhost::runInEntry([&] { free_dwork_identifiers(b->record()); });
        }
    }
    // The block is held through a unique_ptr, so the returned reference stays valid when a test
    // creates more blocks and the vector grows. Keeping it here also lets TearDown reach its
    // names.
    emuhost::Block& block(emuhost::BlockOptions o) {
        blocks_.push_back(std::make_unique<emuhost::Block>(o));
        return *blocks_.back();
    }
    emuhost::Block& normal_block(int numDWork = 0) {
        emuhost::BlockOptions o;
        o.numDWork = numDWork;
        return block(o);
    }
    // Builds the description and applies it within one entry, since the arrays are temporaries of
    // that entry. If the call raises, mxDestroyArray is skipped and the end of the entry reclaims
    // the struct; the raise comes back as a result with ok false and its message in error.
    static mexhost::EntryResult apply(emuhost::Block& b, const std::vector<Fields>& vectors) {
        return emuhost::runInEntry([&] {
            mxArray* d = description(vectors);
            apply_dwork_info(b.record(), d);
            mxDestroyArray(d);
        });
    }
    // Constructed before each test body, so the fake sf is already registered when the test runs.
    // Declared ahead of blocks_, it is destroyed after the blocks.
    FakeSf sf;
    std::vector<std::unique_ptr<emuhost::Block>> blocks_;
};

TEST_F(DWork, EmptyDescriptionTouchesNothing) {
    emuhost::Block& b = normal_block(1);
    // A marker value: a description of no vectors must neither set the record count nor write this
    // record.
    b.record()->dwork[0].width = 9;
    ASSERT_TRUE(apply(b, {}).ok);
    EXPECT_TRUE(b.setNumDWorkCalls().empty());
    EXPECT_EQ(b.record()->sizes.numDWork, 1);
    EXPECT_EQ(b.record()->dwork[0].width, 9);
}

TEST_F(DWork, OrdinarySimulationReadsOnlySizeTypeAndComplexity) {
    emuhost::Block& b = normal_block();
    // The fields for upload, name, resolution and bit width are absent from the struct altogether,
    // so the call succeeds just because it never looks for them. The width is 2 * 3 = 6.
    ASSERT_TRUE(apply(b, {Fields{{"size", [] { return doubles({2, 3}); }},
                                 {"type", [] { return mxCreateString("double"); }},
                                 {"isComplex", [] { return doubles({0}); }}}})
                    .ok);
    EXPECT_THAT(b.setNumDWorkCalls(), ElementsAre(1));
    const DWorkRecord& d = b.record()->dwork[0];
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.dataTypeId, 0);
    EXPECT_EQ(d.complexSignal, 0);
    const DWorkCodegenRecord& c = b.record()->dworkCodegen[0];
    EXPECT_EQ(c.identifier, nullptr);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.bitWidth, 0);
}

// The expected width is unsigned so that results above the signed range can be written plainly;
// the record's own width is cast before the comparison.
struct SizeCase {
    const char* name;
    std::vector<double> size;
    std::uint32_t width;
};

class DWorkSize : public DWork, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DWorkSize, WidthIsTheUnsignedProduct) {
    emuhost::Block& b = normal_block();
    const std::vector<double> size = GetParam().size;
    Fields f = full_vector();
    // doubles() takes a braced list, so a size known at run time needs its own maker. An empty
    // vector gives a 1x0 matrix, which is the case without elements.
    f["size"] = [size] {
        mxArray* a = mxCreateDoubleMatrix(1, size.size(), mxREAL);
        for (std::size_t i = 0; i < size.size(); ++i) mxGetPr(a)[i] = size[i];
        return a;
    };
    ASSERT_TRUE(apply(b, {f}).ok);
    EXPECT_EQ(static_cast<std::uint32_t>(b.record()->dwork[0].width), GetParam().width);
}

// An empty size leaves the product at 1, and 2.7 is cut to 2. The product wraps at 32 bits: 65536
// * 65537 is 4294967296 + 65536, which leaves 65536. NaN becomes the lowest 32-bit integer, read
// back unsigned as 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DWorkSize,
    ::testing::Values(SizeCase{"no_elements", {}, 1u}, SizeCase{"fraction", {2.7}, 2u},
                      SizeCase{"minus_one", {-1}, 4294967295u}, SizeCase{"wraps_modulo_2_32", {65536, 65537}, 65536u},
                      SizeCase{"nan", {std::numeric_limits<double>::quiet_NaN()}, 2147483648u},
                      SizeCase{"three_dims", {2, 3, 4}, 24u}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct TypeCase {
    const char* type;
    std::int32_t id;
};

class BuiltInType : public DWork, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BuiltInType, GivesItsIdWithoutAskingTheHost) {
    emuhost::Block& b = block(codegen_options());
    Fields f = full_vector(GetParam().type);
    // The upload flag is read in code generation, hence the block options above; it is asked for
    // here so that the last check can tell a kept flag from one that was never set.
    f["extModeUpload"] = [] { return doubles({1}); };
    ASSERT_TRUE(apply(b, {f}).ok);
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, GetParam().id);
    // host_calls leaves out the identifier requests of the chart lookup, so an empty list means
    // that the host was not asked about the type.
    EXPECT_TRUE(host_calls(b).empty());
    EXPECT_TRUE(b.registeredTypes().empty());
    // A built-in type keeps its upload flag.
    EXPECT_EQ(b.record()->dworkCodegen[0].flags & 0x2, 0x2);
}

INSTANTIATE_TEST_SUITE_P(Types, BuiltInType,
                         ::testing::Values(TypeCase{"double", 0}, TypeCase{"single", 1}, TypeCase{"int8", 2},
                                           TypeCase{"uint8", 3}, TypeCase{"int16", 4}, TypeCase{"uint16", 5},
                                           TypeCase{"int32", 6}, TypeCase{"uint32", 7}, TypeCase{"boolean", 8}),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.type); });

// The built-in names are matched exactly: "Double" is handled as a custom type, registered under
// its own spelling, and gets the id of that registration instead of 0.
TEST_F(DWork, NameDifferingInCaseGoesToTheHost) {
    emuhost::Block& b = normal_block();
    ASSERT_TRUE(apply(b, {full_vector("Double")}).ok);
    ASSERT_EQ(b.registeredTypes().size(), 1u);
    EXPECT_EQ(b.registeredTypes()[0].name, "Double");
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 20);
    // Outside code generation the size is neither read nor set.
    EXPECT_EQ(b.registeredTypes()[0].size, -1);
}

// A type named "fixpt" is described by five more fields and registered through the fixed-point
// interface, not the block's own type registration. The word length 16.9 is cut to 16, the record
// takes whatever id the interface answers, and the upload flag stays clear although the
// description asks for it.
TEST_F(DWork, FixedPointIsRegisteredAndNeverUploaded) {
    emuhost::Block& b = block(codegen_options());
    Fields f = full_vector("fixpt");
    f["extModeUpload"] = [] { return doubles({1}); };
    f["isSigned"] = [] { return doubles({1}); };
    f["wordLength"] = [] { return doubles({16.9}); };
    f["slope"] = [] { return doubles({0.5}); };
    f["exponent"] = [] { return doubles({-3}); };
    f["bias"] = [] { return doubles({0}); };
    ASSERT_TRUE(apply(b, {f}).ok);
    const auto regs = fxphost::registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].block, b.record());
    EXPECT_EQ(regs[0].isSigned, 1);
    EXPECT_EQ(regs[0].wordLength, 16);
    EXPECT_EQ(regs[0].slope, 0.5);
    EXPECT_EQ(regs[0].fixedExponent, -3);
    EXPECT_EQ(regs[0].bias, 0.0);
    EXPECT_EQ(regs[0].obeyDataTypeOverride, 0);
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, regs[0].answeredId);
    EXPECT_EQ(b.record()->dworkCodegen[0].flags & 0x2, 0);
    EXPECT_TRUE(b.registeredTypes().empty());
}

// NaN and 3e9 do not fit a 32-bit integer, and both end as -2147483648 without an error. The bias
// is passed on as a double, so 2.5 keeps its fraction.
TEST_F(DWork, FixedPointFieldOutOfRangeIsTruncatedToTheLowestInteger) {
    emuhost::Block& b = normal_block();
    Fields f = full_vector("fixpt");
    f["isSigned"] = [] { return doubles({0}); };
    f["wordLength"] = [] { return doubles({std::numeric_limits<double>::quiet_NaN()}); };
    f["slope"] = [] { return doubles({1}); };
    f["exponent"] = [] { return doubles({3e9}); };
    f["bias"] = [] { return doubles({2.5}); };
    ASSERT_TRUE(apply(b, {f}).ok);
    const auto regs = fxphost::registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].wordLength, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(regs[0].fixedExponent, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(regs[0].bias, 2.5);
}

// Ids the host answers for a type it knows; 0 is an id like any other.
class HostKnownType : public DWork, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(HostKnownType, IsTakenWithoutRegistration) {
    const std::int32_t known = GetParam();
    emuhost::Block& b = normal_block(1);
    std::string asked;
    b.setGenericHandler([&](std::int32_t code, std::int32_t value, void* data) {
        // Requests with other codes carry other data; for 101 alone is the pointer read as a pair.
        if (code != 101) return;
        EXPECT_EQ(value, 0);
        // The pair holds the type name going in and the address of a 32-bit id for the answer.
        // Running this with 0 as the answer shows that a known type is not recognised by its id
        // being nonzero.
        void** pair = static_cast<void**>(data);
        asked = static_cast<const char*>(pair[0]);
        *static_cast<std::int32_t*>(pair[1]) = known;
    });
    // Set beforehand, so that a zero at the end proves the flag was cleared and not just never
    // set.
    b.record()->dworkCodegen[0].flags = 0x2;
    // No "typeSize": it must not be read.
    ASSERT_TRUE(apply(b, {full_vector("ZoneBus")}).ok);
    EXPECT_EQ(asked, "ZoneBus");
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, known);
    EXPECT_TRUE(b.registeredTypes().empty());
    // Cleared outside code generation too.
    EXPECT_EQ(b.record()->dworkCodegen[0].flags, 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, HostKnownType, ::testing::Values(14, 0));

TEST_F(DWork, UnknownTypeIsRegisteredAndSizedInCodeGeneration) {
    emuhost::Block& b = block(codegen_options());
    Fields f = full_vector("ZoneBus");
    // Read here because the type has to be registered in code generation; the fraction is dropped,
    // so 8.7 gives a size of 8.
    f["typeSize"] = [] { return doubles({8.7}); };
    ASSERT_TRUE(apply(b, {f}).ok);
    // The host is asked once by name, and since it gives no id the type is then registered.
    EXPECT_EQ(host_calls(b), (std::vector<std::pair<int, int>>{{101, 0}}));
    ASSERT_EQ(b.registeredTypes().size(), 1u);
    EXPECT_EQ(b.registeredTypes()[0].id, 20);
    EXPECT_EQ(b.registeredTypes()[0].size, 8);
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 20);
}

// The unfiltered call list is checked, so not even the chart lookup may call the generic function
// here. "double" still resolves by itself, while "ZoneBus" is registered without being asked about
// first.
TEST_F(DWork, WithoutAGenericFunctionTheTypeGoesStraightToRegistration) {
    emuhost::BlockOptions o;
    o.hasGenericFunction = false;
    emuhost::Block& b = block(o);
    ASSERT_TRUE(apply(b, {full_vector("double"), full_vector("ZoneBus")}).ok);
    EXPECT_TRUE(b.genericCalls().empty());
    EXPECT_EQ(b.record()->dwork[1].dataTypeId, 20);
}

// refuse_type is installed as a plain function pointer and cannot capture anything, so the name it
// receives is kept in a static. It holds the last refused name, also across tests.
std::string& registered_name() {
    static std::string name;
    return name;
}

// The answer -10 is what counts as a refusal; negative_type returns another negative number, which
// is taken as an ordinary id.
std::int32_t refuse_type(void*, const char* name) {
    registered_name() = name;
    return -10;
}

std::int32_t negative_type(void*, const char*) { return -3; }

// Pins the order of the writes, as nothing is rolled back. The first vector is complete, name
// included. In the second, the width 5 and the upload flag are already stored when the
// registration fails, while the identifier, written after the type, is still null.
TEST_F(DWork, RefusedRegistrationNamesTheTypeAndKeepsEarlierRecords) {
    emuhost::Block& b = block(codegen_options());
    b.record()->registerDataType = refuse_type;
    Fields second = full_vector("ZoneBus");
    second["size"] = [] { return doubles({5}); };
    second["extModeUpload"] = [] { return doubles({1}); };
    const mexhost::EntryResult r = apply(b, {full_vector("int8", "first"), second});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string(kPrefix) + "Failed to register type 'ZoneBus' with Simulink.");
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 2);
    ASSERT_NE(b.record()->dworkCodegen[0].identifier, nullptr);
    EXPECT_STREQ(b.record()->dworkCodegen[0].identifier, "first");
    EXPECT_EQ(b.record()->dwork[1].width, 5);
    EXPECT_EQ(b.record()->dworkCodegen[1].flags & 0x2, 0x2);
    EXPECT_EQ(b.record()->dworkCodegen[1].identifier, nullptr);
}

TEST_F(DWork, NoRegisterEntryIsARefusal) {
    emuhost::BlockOptions o;
    o.hasDWorkEntries = false;
    // One record is provided up front, because this host cannot be told a count. Without it the
    // call would stop at the record check and not reach the registration.
    o.numDWork = 1;
    emuhost::Block& b = block(o);
    const mexhost::EntryResult r = apply(b, {full_vector("ZoneBus")});
    EXPECT_EQ(r.error, std::string(kPrefix) + "Failed to register type 'ZoneBus' with Simulink.");
}

TEST_F(DWork, OtherNegativeRegistrationIdsAreTaken) {
    emuhost::Block& b = normal_block();
    b.record()->registerDataType = negative_type;
    ASSERT_TRUE(apply(b, {full_vector("ZoneBus")}).ok);
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, -3);
}

TEST_F(DWork, LongTypeNameReachesTheHostCutTo126Characters) {
    emuhost::Block& b = normal_block();
    b.record()->registerDataType = refuse_type;
    // The name is 130 characters long, and both the query and the registration must see its first
    // 126. The registration refuses so that refuse_type records the name, which is why the call is
    // expected to fail.
    const std::string longName(130, 'T');
    std::string asked;
    b.setGenericHandler([&](std::int32_t code, std::int32_t, void* data) {
        if (code == 101) asked = static_cast<const char*>(static_cast<void**>(data)[0]);
    });
    EXPECT_FALSE(apply(b, {full_vector(longName.c_str())}).ok);
    EXPECT_EQ(asked, std::string(126, 'T'));
    EXPECT_EQ(registered_name(), std::string(126, 'T'));
}

struct CodegenFlagCase {
    const char* name;
    double resolve, bitWidth, upload;
    std::int32_t flagsAfter, bitWidthAfter;
};

class CodegenFields : public DWork, public ::testing::WithParamInterface<CodegenFlagCase> {};

TEST_P(CodegenFields, SetFlagsAndBitWidth) {
    emuhost::Block& b = block(codegen_options(1));
    DWorkCodegenRecord& c = b.record()->dworkCodegen[0];
    // Bit 0x100 belongs to none of the fields tested and must survive. Both resolution bits, 0x4
    // and 0x8, start set so that the one not chosen has to be cleared, and 0x2 is the upload flag.
    c.flags = 0x100 | 0xC | 0x2;
    c.bitWidth = 5;
    const CodegenFlagCase p = GetParam();
    Fields f = full_vector();
    f["resolveToSignalObject"] = [p] { return doubles({p.resolve}); };
    f["bitWidth"] = [p] { return doubles({p.bitWidth}); };
    f["extModeUpload"] = [p] { return doubles({p.upload}); };
    ASSERT_TRUE(apply(b, {f}).ok);
    EXPECT_EQ(c.flags, p.flagsAfter);
    EXPECT_EQ(c.bitWidth, p.bitWidthAfter);
}

// In "resolve" the flags go from 0x10E to 0x106: 0x8 is cleared and 0x4 stays. A resolve value of
// 0.4 counts as not resolving. An upload of 0 leaves 0x2 set, as a built-in type's flag is not
// cleared. The bit width is replaced by 8 but stays 5 for 0, -4 and NaN.
INSTANTIATE_TEST_SUITE_P(
    Fields, CodegenFields,
    ::testing::Values(CodegenFlagCase{"resolve", 1, 0, 0, 0x100 | 0x4 | 0x2, 5},
                      CodegenFlagCase{"do_not_resolve", 0, -4, 0, 0x100 | 0x8 | 0x2, 5},
                      CodegenFlagCase{"bit_width_eight", 0, 8, 1, 0x100 | 0x8 | 0x2, 8},
                      CodegenFlagCase{"bit_width_nan", 0.4, std::numeric_limits<double>::quiet_NaN(), 0,
                                      0x100 | 0x8 | 0x2, 5}),
    [](const ::testing::TestParamInfo<CodegenFlagCase>& info) { return std::string(info.param.name); });

// Any nonzero value such as 3 is stored as 1, whereas a 0 in the description leaves the 1 already
// in the second record.
TEST_F(DWork, ComplexityIsOnlyEverSet) {
    emuhost::Block& b = normal_block(2);
    b.record()->dwork[1].complexSignal = 1;
    Fields complexVector = full_vector();
    complexVector["isComplex"] = [] { return doubles({3}); };
    ASSERT_TRUE(apply(b, {complexVector, full_vector()}).ok);
    EXPECT_EQ(b.record()->dwork[0].complexSignal, 1);
    EXPECT_EQ(b.record()->dwork[1].complexSignal, 1);
}

// simMode 3 is enough to have the name and the resolution bit written, although codegenKind is not
// set here.
TEST_F(DWork, ExternalModeCountsAsCodeGeneration) {
    emuhost::BlockOptions o;
    o.simMode = 3;
    emuhost::Block& b = block(o);
    ASSERT_TRUE(apply(b, {full_vector("double", "zone")}).ok);
    ASSERT_NE(b.record()->dworkCodegen[0].identifier, nullptr);
    EXPECT_STREQ(b.record()->dworkCodegen[0].identifier, "zone");
    EXPECT_EQ(b.record()->dworkCodegen[0].flags, 0x8);
}

TEST_F(DWork, NamesOutliveTheCallAndAreFreedOnce) {
    emuhost::Block& b = block(codegen_options());
    ASSERT_TRUE(apply(b, {full_vector("double", "a"), full_vector("double", "b"), full_vector("double", "c")}).ok);
    DWorkCodegenRecord* c = b.record()->dworkCodegen;
    ASSERT_NE(c[2].identifier, nullptr);
    // Read after the entry that made them has ended.
    EXPECT_STREQ(c[0].identifier, "a");
    EXPECT_STREQ(c[1].identifier, "b");
    EXPECT_STREQ(c[2].identifier, "c");

    // Ordinary simulation leaves them alone.
    b.hostInfo()->simMode = 1;
    ASSERT_TRUE(emuhost::runInEntry([&] { free_dwork_identifiers(b.record()); }).ok);
    EXPECT_STREQ(c[1].identifier, "b");

    b.hostInfo()->simMode = 2;
    ASSERT_TRUE(emuhost::runInEntry([&] { free_dwork_identifiers(b.record()); }).ok);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i].identifier, nullptr);
    // The first release set the pointers to null, so a second one finds nothing to free.
    ASSERT_TRUE(emuhost::runInEntry([&] { free_dwork_identifiers(b.record()); }).ok);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i].identifier, nullptr);
}

TEST_F(DWork, ASecondDescriptionReplacesTheNames) {
    emuhost::Block& b = block(codegen_options());
    ASSERT_TRUE(apply(b, {full_vector("double", "old")}).ok);
    ASSERT_TRUE(apply(b, {full_vector("double", "new")}).ok);
    EXPECT_STREQ(b.record()->dworkCodegen[0].identifier, "new");
}

// Release walks as many records as the current count, so names beyond a lowered count would be out
// of its reach and must be freed when the count drops. Live memory shows it: three names give
// baseline + 3, then "a", "b" and "c" go and "z" comes, leaving baseline + 1.
TEST_F(DWork, AShorterDescriptionFreesTheNamesOfTheRecordsItDrops) {
    emuhost::Block& b = block(codegen_options());
    const std::size_t baseline = mxLiveMemoryCount();
    ASSERT_TRUE(apply(b, {full_vector("double", "a"), full_vector("double", "b"), full_vector("double", "c")}).ok);
    ASSERT_EQ(mxLiveMemoryCount(), baseline + 3);
    ASSERT_TRUE(apply(b, {full_vector("double", "z")}).ok);
    ASSERT_EQ(b.record()->sizes.numDWork, 1);
    EXPECT_STREQ(b.record()->dworkCodegen[0].identifier, "z");
    EXPECT_EQ(mxLiveMemoryCount(), baseline + 1);
    ASSERT_TRUE(emuhost::runInEntry([&] { free_dwork_identifiers(b.record()); }).ok);
    EXPECT_EQ(mxLiveMemoryCount(), baseline);
}

TEST_F(DWork, FreeWalksNoRecordsForANonPositiveCount) {
    emuhost::Block& b = block(codegen_options(1));
    b.record()->sizes.numDWork = -1;
    ASSERT_TRUE(emuhost::runInEntry([&] { free_dwork_identifiers(b.record()); }).ok);
    // Put back so that TearDown meets a count that matches the block's records.
    b.record()->sizes.numDWork = 1;
}

TEST_F(DWork, AHostThatDidNotGrowItsRecordsIsNeverWrittenPast) {
    emuhost::BlockOptions o;
    o.hasDWorkEntries = false;
    o.numDWork = 1;
    emuhost::Block& b = block(o);
    // The records are counted before the first write: two vectors for one record end in an error,
    // and this 9 is not replaced by the width 1 of the first vector.
    b.record()->dwork[0].width = 9;
    const mexhost::EntryResult r = apply(b, {full_vector(), full_vector()});
    ASSERT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("The block holds 1 DWork records; the chart needs 2."));
    EXPECT_EQ(b.record()->dwork[0].width, 9);
}

// The entry for setting the count is not required in itself; what matters is that the block holds
// at least as many records as there are vectors.
TEST_F(DWork, AHostWithoutTheCountEntryButEnoughRecordsIsWritten) {
    emuhost::BlockOptions o;
    o.hasDWorkEntries = false;
    o.numDWork = 2;
    emuhost::Block& b = block(o);
    ASSERT_TRUE(apply(b, {full_vector("int16"), full_vector("uint8")}).ok);
    EXPECT_EQ(b.record()->dwork[1].dataTypeId, 3);
}

struct Malformation {
    const char* name;
    // Chooses the mode, since fields such as the name and the upload flag are read in code
    // generation.
    bool codegen;
    const char* field;
    std::function<mxArray*()> value;  // empty: the field is left out
    const char* expected;
};

class MalformedDescription : public DWork, public ::testing::WithParamInterface<Malformation> {};

TEST_P(MalformedDescription, IsRefusedBeforeTheFieldIsUsed) {
    emuhost::Block& b = block(GetParam().codegen ? codegen_options() : emuhost::BlockOptions{});
    Fields f = full_vector();
    f.erase(GetParam().field);
    if (GetParam().value) f[GetParam().field] = GetParam().value;
    // A second, well-formed field set keeps the struct's field list whole.
    const mexhost::EntryResult r = apply(b, {full_vector(), f});
    ASSERT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr(GetParam().expected));
    EXPECT_THAT(r.error, HasSubstr(std::string("'") + GetParam().field + "'"));
    EXPECT_THAT(r.error, HasSubstr("work vector 1"));
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 0);
}

// Values are not converted: the text "22" is refused as a size instead of being read as character
// codes, and a logical is refused where a real double is wanted. An empty matrix has the right
// class but no first element to read.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, MalformedDescription,
    ::testing::Values(
        Malformation{"missing_type", false, "type", nullptr, "lacks the field"},
        Malformation{"numeric_type", false, "type", [] { return doubles({0}); }, "holds no text"},
        Malformation{"text_size", false, "size", [] { return mxCreateString("22"); }, "holds no real doubles"},
        Malformation{"empty_complexity", false, "isComplex", [] { return empty_doubles(); }, "has no element"},
        Malformation{"missing_name", true, "varName", nullptr, "lacks the field"},
        Malformation{"numeric_name", true, "varName", [] { return doubles({1}); }, "holds no text"},
        Malformation{"logical_upload", true, "extModeUpload", [] { return mxCreateLogicalScalar(true); },
                     "holds no real doubles"}),
    [](const ::testing::TestParamInfo<Malformation>& info) { return std::string(info.param.name); });

TEST_F(DWork, MalformedFieldsOfCodeGenerationAreNotReadOutside) {
    emuhost::Block& b = normal_block();
    Fields f = full_vector();
    f["varName"] = [] { return doubles({1}); };
    f.erase("bitWidth");
    ASSERT_TRUE(apply(b, {f}).ok);
}

TEST_F(DWork, NotAStructIsRefused) {
    emuhost::Block& b = normal_block();
    // The array has two elements but no fields, and the call fails on "size", the first field it
    // reads. The raise ends the entry, which reclaims the array.
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        mxArray* d = doubles({1, 2});
        apply_dwork_info(b.record(), d);
    });
    EXPECT_THAT(r.error, HasSubstr("lacks the field 'size'"));
}

// --- the query and the decode ---

TEST_F(DWork, QueryAsksForDworkInfoAndAppliesTheAnswer) {
    emuhost::Block& b = block(codegen_options());
    sf.set("dworkInfo", [] { return description({full_vector("int32", "x"), full_vector("boolean", "y")}); });
    // The last argument, 2, goes out as a number and is recorded as the text "2". The count of 2
    // checked below comes from the two vectors in the answer, not from this argument.
    ASSERT_TRUE(emuhost::runInEntry([&] { query_dwork_info(b.record(), "mach", "mach", 2); }).ok);
    ASSERT_EQ(sf.calls().size(), 1u);
    EXPECT_THAT(sf.calls()[0], ElementsAre("Private", "rtw_optimization_info", "mach", "mach", "2", "dworkInfo"));
    EXPECT_THAT(b.setNumDWorkCalls(), ElementsAre(2));
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 6);
    EXPECT_EQ(b.record()->dwork[1].dataTypeId, 8);
    EXPECT_STREQ(b.record()->dworkCodegen[1].identifier, "y");
}

// The fake sf has no maker for "dworkInfo" here and returns nothing; that counts as having no
// description, not as an error.
TEST_F(DWork, QueryWithoutAnAnswerChangesNothing) {
    emuhost::Block& b = block(codegen_options());
    ASSERT_TRUE(emuhost::runInEntry([&] { query_dwork_info(b.record(), "mach", "mach", 2); }).ok);
    EXPECT_TRUE(b.setNumDWorkCalls().empty());
}

TEST_F(DWork, DecodeOfNoTextAsksNothing) {
    emuhost::Block& b = block(codegen_options());
    ASSERT_TRUE(emuhost::runInEntry([&] { decode_dwork_info(b.record(), nullptr); }).ok);
    EXPECT_TRUE(sf.calls().empty());
    EXPECT_TRUE(b.setNumDWorkCalls().empty());
}

TEST_F(DWork, DecodeAppliesWhatMatlabDecodes) {
    emuhost::Block& b = block(codegen_options());
    // The fake looks answers up by the last argument of the call, which for mxDecode is the
    // encoded text itself.
    sf.set("encoded-text", [] { return description({full_vector("single", "s")}); });
    ASSERT_TRUE(emuhost::runInEntry([&] { decode_dwork_info(b.record(), "encoded-text"); }).ok);
    ASSERT_EQ(sf.calls().size(), 1u);
    EXPECT_THAT(sf.calls()[0], ElementsAre("mxDecode", "encoded-text"));
    EXPECT_EQ(b.record()->dwork[0].dataTypeId, 1);
}

TEST_F(DWork, FailedDecodeRaisesItsMessage) {
    emuhost::Block& b = block(codegen_options());
    // The fake throws its own message from inside sf; the caller must see the decode error in its
    // place, with the chart prefix in front.
    sf.fail("encoded-text");
    const mexhost::EntryResult r = emuhost::runInEntry([&] { decode_dwork_info(b.record(), "encoded-text"); });
    EXPECT_EQ(r.error, std::string(kPrefix) + "Stateflow Internal Error: \nError calling mxDecode for chart dwork info.\n");
}

}  // namespace
