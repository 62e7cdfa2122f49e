// "get_autoinheritance_info" and "get_eml_resolved_functions_info": the
// chart's answers, their exact shapes, and the forms that are declined.
#include <gmock/gmock.h>

#include <limits>
#include <memory>

#include "command_support.h"
#include "platform/mx_scope.h"

namespace {

using namespace cmdtest;
using ::testing::ElementsAre;

const char* const kAuto = "get_autoinheritance_info";
const char* const kResolved = "get_eml_resolved_functions_info";

// --- autoinheritance ---

void expect_port_description(const mxArray* ports, std::size_t index) {
    SCOPED_TRACE("port element " + std::to_string(index));
    EXPECT_THAT(field_names(ports), ElementsAre("size", "type", "complexity"));
    const mxArray* size = mxGetField(ports, index, "size");
    ASSERT_TRUE(IsRealDouble(size, 1, 2));
    EXPECT_THAT(values_of(size), ElementsAre(1.0, 1.0));

    const mxArray* type = mxGetField(ports, index, "type");
    ASSERT_TRUE(type && mxIsStruct(type));
    EXPECT_TRUE(is_shape(type, 1, 1));
    EXPECT_THAT(field_names(type), ElementsAre("base", "aliasId", "fixpt"));
    ASSERT_TRUE(IsRealDouble(mxGetField(type, 0, "base"), 1, 1));
    EXPECT_EQ(mxGetScalar(mxGetField(type, 0, "base")), 10.0);
    ASSERT_TRUE(IsRealDouble(mxGetField(type, 0, "aliasId"), 1, 1));
    EXPECT_EQ(mxGetScalar(mxGetField(type, 0, "aliasId")), 0.0);
    EXPECT_TRUE(IsRealDouble(mxGetField(type, 0, "fixpt"), 0, 0));

    ASSERT_TRUE(IsRealDouble(mxGetField(ports, index, "complexity"), 1, 1));
    EXPECT_EQ(mxGetScalar(mxGetField(ports, index, "complexity")), 0.0);
}

void expect_autoinheritance_info(const mxArray* info) {
    ASSERT_TRUE(info && mxIsStruct(info));
    EXPECT_TRUE(is_shape(info, 1, 1));
    EXPECT_THAT(field_names(info), ElementsAre("checksum", "inputs", "parameters", "outputs"));

    const mxArray* checksum = mxGetField(info, 0, "checksum");
    ASSERT_TRUE(IsRealDouble(checksum, 4, 1));
    EXPECT_EQ(values_of(checksum), words_of(build_table::checksum("autoinheritance", "shared")));

    const mxArray* inputs = mxGetField(info, 0, "inputs");
    ASSERT_TRUE(inputs && mxIsStruct(inputs));
    ASSERT_TRUE(is_shape(inputs, 1, 6)) << mxGetM(inputs) << "x" << mxGetN(inputs);
    for (std::size_t k = 0; k < 6; ++k) expect_port_description(inputs, k);

    EXPECT_TRUE(IsRealDouble(mxGetField(info, 0, "parameters"), 0, 0));

    const mxArray* outputs = mxGetField(info, 0, "outputs");
    ASSERT_TRUE(outputs && mxIsStruct(outputs));
    ASSERT_TRUE(is_shape(outputs, 1, 1));
    expect_port_description(outputs, 0);
}

class Autoinheritance : public ::testing::Test {
protected:
    void SetUp() override { plugin_ = emuhost::Plugin::load("Zolvaring_fault_1_3"); }
    std::unique_ptr<emuhost::Plugin> plugin_;
};

TEST_F(Autoinheritance, ChartTwoAnswersTheChartsStructure) {
    const emuhost::CommandResult r = call(*plugin_, {T(kAuto), N(2)});
    ASSERT_TRUE(r.ok) << r.error;
    expect_autoinheritance_info(r.answer());
}

TEST_F(Autoinheritance, FractionalTwoAndFurtherArgumentsStillSelectTheChart) {
    const emuhost::CommandResult r = call(*plugin_, {T(kAuto), N(2.5), T("ignored")}, 0);
    ASSERT_TRUE(r.ok) << r.error;
    expect_autoinheritance_info(r.answer());
}

TEST_F(Autoinheritance, OtherChartNumbersAnswerAnEmptyDouble) {
    for (double chart : {1.0, 3.0, -2.0, std::numeric_limits<double>::quiet_NaN(), 4294967298.0}) {
        const emuhost::CommandResult r = call(*plugin_, {T(kAuto), N(chart)});
        ASSERT_TRUE(r.ok) << chart << ": " << r.error;
        EXPECT_TRUE(IsRealDouble(r.answer(), 0, 0)) << chart;
    }
}

TEST_F(Autoinheritance, DeclinedForms) {
    EXPECT_TRUE(IsDeclined(call(*plugin_, {T(kAuto)})));
    EXPECT_TRUE(IsDeclined(call(*plugin_, {T("get_autoinheritance_info "), N(2)})));
    // Cut to the 31 characters its buffer keeps, which still differ.
    EXPECT_TRUE(IsDeclined(call(*plugin_, {T("get_autoinheritance_info_and_more"), N(2)})));
}

TEST(AutoinheritanceAcrossBuilds, EveryBuildAnswersTheSameStructure) {
    for (const std::string& machine : machines()) {
        SCOPED_TRACE(machine);
        auto plugin = emuhost::Plugin::load(machine);
        const emuhost::CommandResult r = call(*plugin, {T(kAuto), N(2)});
        ASSERT_TRUE(r.ok) << r.error;
        expect_autoinheritance_info(r.answer());
    }
}

// --- resolved functions ---

void expect_uint32_zero(const mxArray* a, const char* field) {
    SCOPED_TRACE(field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mxGetClassID(a), mxUINT32_CLASS) << mxGetClassName(a);
    ASSERT_TRUE(is_shape(a, 1, 1));
    EXPECT_EQ(*static_cast<const std::uint32_t*>(mxGetData(a)), 0u);
}

void expect_char_row(const mxArray* a, const std::string& text, const char* field) {
    SCOPED_TRACE(field);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(mxIsChar(a)) << mxGetClassName(a);
    EXPECT_TRUE(is_shape(a, 1, text.size())) << mxGetM(a) << "x" << mxGetN(a);
    EXPECT_EQ(text_of(a), text);
}

// The names of a "nameCaptureInfo" answer, in element order, after
// checking every field of every element.
std::vector<std::string> resolved_names(const mxArray* info) {
    std::vector<std::string> names;
    EXPECT_TRUE(info && mxIsStruct(info));
    if (!info || !mxIsStruct(info)) return names;
    EXPECT_TRUE(is_shape(info, 4, 1)) << mxGetM(info) << "x" << mxGetN(info);
    EXPECT_THAT(field_names(info), ElementsAre("context", "name", "dominantType", "resolved", "fileLength",
                                               "fileTime1", "fileTime2"));
    for (std::size_t k = 0; k < mxGetNumberOfElements(info); ++k) {
        SCOPED_TRACE("element " + std::to_string(k));
        const std::string name = text_of(mxGetField(info, k, "name"));
        names.push_back(name);
        expect_char_row(mxGetField(info, k, "context"), "", "context");
        expect_char_row(mxGetField(info, k, "name"), name, "name");
        expect_char_row(mxGetField(info, k, "dominantType"), "double", "dominantType");
        expect_char_row(mxGetField(info, k, "resolved"), "[B]" + name, "resolved");
        expect_uint32_zero(mxGetField(info, k, "fileLength"), "fileLength");
        expect_uint32_zero(mxGetField(info, k, "fileTime1"), "fileTime1");
        expect_uint32_zero(mxGetField(info, k, "fileTime2"), "fileTime2");
    }
    return names;
}

struct OrderCase {
    const char* machine;
    std::vector<std::string> order;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.machine; }

class ResolvedOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ResolvedOrder, RecordsComeInTheBuildsOrder) {
    const OrderCase& c = GetParam();
    auto plugin = emuhost::Plugin::load(c.machine);
    const emuhost::CommandResult r = call(*plugin, {T(kResolved), T(c.machine), N(2)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(resolved_names(r.answer()), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ResolvedOrder,
    ::testing::Values(OrderCase{"Zolvaring_fault8", {"minus", "ge", "eq", "lt"}},
                      OrderCase{"QorZolvaring_fault3", {"minus", "ge", "eq", "lt"}},
                      OrderCase{"QorZolvaring_fault8", {"ge", "lt", "eq", "minus"}},
                      OrderCase{"QorZolvaring_fault1", {"eq", "lt", "ge", "minus"}},
                      OrderCase{"Zolvaring_fault4", {"minus", "eq", "ge", "lt"}},
                      OrderCase{"Zolvaring_fault_1_3", {"lt", "ge", "minus", "eq"}},
                      OrderCase{"QorZolvaring_fault4", {"eq", "minus", "ge", "lt"}},
                      OrderCase{"QorZolvaring02", {"eq", "ge", "lt", "minus"}},
                      OrderCase{"QorZolvaring01", {"minus", "ge", "eq", "lt"}},
                      OrderCase{"Zolvaring01", {"ge", "lt", "eq", "minus"}},
                      OrderCase{"Zolvaring02", {"eq", "lt", "ge", "minus"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.machine); });

class Resolved : public ::testing::Test {
protected:
    void SetUp() override { plugin_ = emuhost::Plugin::load("QorZolvaring_fault8"); }
    std::unique_ptr<emuhost::Plugin> plugin_;
    const std::string machine_ = "QorZolvaring_fault8";
};

TEST_F(Resolved, TwoQueriesGiveEqualIndependentArrays) {
    emuhost::CommandResult first = call(*plugin_, {T(kResolved), T(machine_), N(2)});
    emuhost::CommandResult second = call(*plugin_, {T(kResolved), T(machine_), N(2)});
    ASSERT_TRUE(first.ok && second.ok) << first.error << second.error;
    ASSERT_NE(first.answer(), second.answer());
    const std::vector<std::string> names = resolved_names(first.answer());
    EXPECT_NE(mxGetField(first.answer(), 0, "name"), mxGetField(second.answer(), 0, "name"));
    // Ending the first answer leaves the second whole.
    first = emuhost::CommandResult();
    EXPECT_EQ(resolved_names(second.answer()), names);
}

TEST_F(Resolved, LeavesNoArrayBehindOnceTheAnswerIsGone) {
    const std::size_t before = mxLiveArrayCount();
    {
        const emuhost::CommandResult r = call(*plugin_, {T(kResolved), T(machine_), N(2)});
        ASSERT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(mxLiveArrayCount(), before) << "the chart's persistent array must be released";
}

TEST_F(Resolved, FurtherArgumentsAreIgnored) {
    const emuhost::CommandResult r = call(*plugin_, {T(kResolved), T(machine_), N(2), N(5), T("x")}, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(resolved_names(r.answer()).size(), 4u);
}

TEST_F(Resolved, OtherChartNumbersAnswerAnEmptyDouble) {
    for (double chart : {5.0, 1.0, 3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const emuhost::CommandResult r = call(*plugin_, {T(kResolved), T(machine_), N(chart)});
        ASSERT_TRUE(r.ok) << chart << ": " << r.error;
        EXPECT_TRUE(IsRealDouble(r.answer(), 0, 0)) << chart;
    }
}

TEST_F(Resolved, FractionalTwoSelectsTheChart) {
    const emuhost::CommandResult r = call(*plugin_, {T(kResolved), T(machine_), N(2.9)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(resolved_names(r.answer()).size(), 4u);
}

struct ResolvedDeclinedCase {
    const char* name;
    std::vector<Arg> args;
};
void PrintTo(const ResolvedDeclinedCase& c, std::ostream* os) { *os << c.name; }

class ResolvedDeclined : public Resolved, public ::testing::WithParamInterface<ResolvedDeclinedCase> {};

TEST_P(ResolvedDeclined, GoesOnToTheSizesQuery) {
    EXPECT_TRUE(IsDeclined(call(*plugin_, GetParam().args))) << describe(GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ResolvedDeclined,
    ::testing::Values(
        ResolvedDeclinedCase{"ChartNumberOnly", {T(kResolved), N(2)}},
        ResolvedDeclinedCase{"MachineNameOnly", {T(kResolved), T("QorZolvaring_fault8")}},
        ResolvedDeclinedCase{"CommandAlone", {T(kResolved)}},
        ResolvedDeclinedCase{"MachineNameNotText", {T(kResolved), N(2), N(2)}},
        ResolvedDeclinedCase{"AnotherMachinesName", {T(kResolved), T("Zolvaring_fault8"), N(2)}},
        ResolvedDeclinedCase{"NameWithTrailingBlank", {T(kResolved), T("QorZolvaring_fault8 "), N(2)}},
        ResolvedDeclinedCase{"NameInCapitals", {T(kResolved), T("QORZOLVARING_FAULT8"), N(2)}},
        ResolvedDeclinedCase{"CommandNotText", {N(1), T("QorZolvaring_fault8"), N(2)}},
        // Longer than a 32-byte buffer keeps: a shorter buffer would cut it
        // down to the command name itself.
        ResolvedDeclinedCase{"CommandWithSuffix",
                             {T("get_eml_resolved_functions_info_x"), T("QorZolvaring_fault8"), N(2)}}),
    [](const ::testing::TestParamInfo<ResolvedDeclinedCase>& info) { return std::string(info.param.name); });

}  // namespace
