// The emulated host: the records a Block builds, the way methods and
// commands are called, the generic function and writers, and the MATLAB
// functions it answers by default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "emuhost/emulated_host.h"
#include "platform/mx_scope.h"
#include "tests/os_support.h"

namespace {

using emuhost::Block;
using emuhost::BlockOptions;
using emuhost::SampleTime;

// --------------------------------------------------------------- records --

TEST(EmulatedBlock, DefaultRecordsAreLaidOutAsPromised) {
    Block block;
    BlockRecord* rec = block.record();
    EXPECT_STREQ(rec->sfunctionName, "sf_sfun");
    EXPECT_STREQ(rec->path, "model/ControlZone");

    BlockRecord* root = rec->root;
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, rec);
    EXPECT_EQ(root->root, root);
    EXPECT_STREQ(root->sfunctionName, "model");
    ASSERT_NE(root->hostInfo, nullptr);
    EXPECT_NE(root->hostInfo, rec->hostInfo) << "the root reports errors in its own host record";
    EXPECT_TRUE(root->hostInfo->statusFlags & kStatusFlagNoError);

    HostInfoRecord* info = rec->hostInfo;
    ASSERT_EQ(info, block.hostInfo());
    EXPECT_EQ(info->simMode, 1);
    EXPECT_EQ(info->codegenKind, 0);
    ASSERT_NE(info->simTime, nullptr);
    EXPECT_EQ(*info->simTime, 0.0);
    EXPECT_EQ(info->startTime, 0.0);
    EXPECT_EQ(info->majorTimeStep, 1);
    EXPECT_TRUE(info->statusFlags & kStatusFlagNoError);
    EXPECT_NE(info->rtwWriteRaw, nullptr);
    EXPECT_NE(info->rtwWriteNameValue, nullptr);
    EXPECT_NE(info->rtwWriteParameter, nullptr);
    EXPECT_EQ(info->rtwWriterContext, &block);
    EXPECT_NE(info->genericFunction, nullptr);
    EXPECT_NE(rec->extMethods, nullptr);

    EXPECT_EQ(rec->sizes.numInputPorts, 6);
    EXPECT_EQ(rec->sizes.numOutputPorts, 2);
    EXPECT_EQ(rec->sizes.numDWork, 0);
    ASSERT_NE(rec->inputPorts, nullptr);
    for (int port = 0; port < 6; ++port) {
        block.setInput(port, 10.0 + port);
        ASSERT_NE(rec->inputPorts[port].signal, nullptr);
        EXPECT_EQ(*static_cast<double*>(rec->inputPorts[port].signal), 10.0 + port);
        EXPECT_EQ(block.inputSignal(port), rec->inputPorts[port].signal);
    }
    ASSERT_NE(rec->outputPorts, nullptr);
    for (int port = 0; port < 2; ++port) {
        EXPECT_EQ(rec->outputPorts[port].width, 1);
        ASSERT_NE(rec->outputPorts[port].signal, nullptr);
        *rec->outputPorts[port].signal = 3.5 + port;
        EXPECT_EQ(block.output(port), 3.5 + port);
    }
    ASSERT_NE(rec->sampleTimes, nullptr);
    EXPECT_EQ(rec->sampleTimes[0], -1.0);
    EXPECT_EQ(rec->sampleTimes[1], 0.0);
    EXPECT_EQ(rec->numParamAttributes, 0);
    EXPECT_EQ(rec->paramAttributes, nullptr);
    EXPECT_EQ(rec->dwork, nullptr);
    EXPECT_EQ(rec->chartMethods, nullptr);
}

TEST(EmulatedBlock, OptionsShapeTheRecords) {
    BlockOptions o;
    o.modelName = "plant";
    o.path = "plant/Chart";
    o.ownRoot = false;
    o.hasGenericFunction = false;
    o.hasExtMethodTable = false;
    o.numInputPorts = 2;
    o.numOutputPorts = 3;
    o.numDWork = 3;
    o.paramAttributes = {2, 0, 6};
    o.simMode = 2;
    o.codegenKind = 3;
    o.startTime = 1.5;
    Block block(o);
    BlockRecord* rec = block.record();
    EXPECT_EQ(rec->root, rec);
    EXPECT_EQ(block.rootHostInfo(), block.hostInfo());
    EXPECT_STREQ(rec->path, "plant/Chart");
    EXPECT_EQ(rec->hostInfo->genericFunction, nullptr);
    EXPECT_EQ(rec->extMethods, nullptr);
    EXPECT_EQ(rec->sizes.numInputPorts, 2);
    EXPECT_EQ(rec->sizes.numOutputPorts, 3);
    EXPECT_EQ(rec->sizes.numDWork, 3);
    EXPECT_NE(rec->dwork, nullptr);
    EXPECT_NE(rec->dworkCodegen, nullptr);
    ASSERT_EQ(rec->numParamAttributes, 3);
    ASSERT_NE(rec->paramAttributes, nullptr);
    EXPECT_EQ(rec->paramAttributes[0], 2);
    EXPECT_EQ(rec->paramAttributes[2], 6);
    EXPECT_EQ(rec->hostInfo->simMode, 2);
    EXPECT_EQ(rec->hostInfo->codegenKind, 3);
    EXPECT_EQ(rec->hostInfo->startTime, 1.5);
    EXPECT_EQ(*rec->hostInfo->simTime, 1.5) << "a run starts at its start time";

    block.options().path = "renamed/after/construction/with/a/long/path/beyond/small/strings";
    EXPECT_STREQ(rec->path, "plant/Chart") << "the record keeps its own copy";
}

TEST(EmulatedBlock, OwnRootMirrorsTheModeForTheRoot) {
    BlockOptions o;
    o.simMode = 3;
    Block block(o);
    EXPECT_EQ(block.rootHostInfo()->simMode, 3);
    EXPECT_EQ(block.rootHostInfo()->simTime, block.hostInfo()->simTime);
}

struct SampleTimeCase {
    SampleTime kind;
    double period;
    double expected;
};

void PrintTo(const SampleTimeCase& c, std::ostream* os) {
    *os << (c.kind == SampleTime::inherited ? "inherited" : c.kind == SampleTime::continuous ? "continuous" : "discrete");
}

class EmulatedSampleTime : public ::testing::TestWithParam<SampleTimeCase> {};

TEST_P(EmulatedSampleTime, SampleTimeWordsFollowTheKind) {
    const SampleTimeCase c = GetParam();
    BlockOptions o;
    o.sampleTime = c.kind;
    o.discretePeriod = c.period;
    Block built(o);
    EXPECT_EQ(built.record()->sampleTimes[0], c.expected);
    EXPECT_EQ(built.record()->sampleTimes[1], 0.0);

    Block changed;  // inherited at first, changed later
    changed.options().discretePeriod = c.period;
    changed.setSampleTime(c.kind);
    EXPECT_EQ(changed.record()->sampleTimes[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmulatedSampleTime,
                         ::testing::Values(SampleTimeCase{SampleTime::inherited, 0.25, -1.0},
                                           SampleTimeCase{SampleTime::continuous, 0.25, 0.0},
                                           SampleTimeCase{SampleTime::discrete, 0.25, 0.25}));

TEST(EmulatedBlock, TimeStepsAndSignalsChangeInPlace) {
    Block block;
    block.setTime(2.25);
    EXPECT_EQ(*block.hostInfo()->simTime, 2.25);
    EXPECT_EQ(block.time(), 2.25);
    block.setMajorTimeStep(false);
    EXPECT_EQ(block.hostInfo()->majorTimeStep, 0);
    block.setMajorTimeStep(true);
    EXPECT_EQ(block.hostInfo()->majorTimeStep, 1);
    block.removeInputSignal(4);
    EXPECT_EQ(block.record()->inputPorts[4].signal, nullptr);
    EXPECT_NE(block.record()->inputPorts[3].signal, nullptr);
    block.removeOutputSignal(1);
    EXPECT_EQ(block.record()->outputPorts[1].signal, nullptr);
}

TEST(EmulatedBlock, GenericFunctionRecordsCallsAndAnswersTheIdentifier) {
    Block first, second;
    EXPECT_NE(first.identifier(), second.identifier());
    EXPECT_NE(first.identifier(), 0.0);
    EXPECT_EQ(Block::byIdentifier(first.identifier()), &first);
    EXPECT_EQ(Block::byIdentifier(second.identifier()), &second);

    HostInfoRecord* info = second.hostInfo();
    double identifier = 0.0;
    info->genericFunction(second.record(), 21, 0, &identifier);
    EXPECT_EQ(identifier, second.identifier());
    info->genericFunction(second.record(), 31, 1, nullptr);
    ASSERT_EQ(second.genericCalls().size(), 2u);
    EXPECT_EQ(second.genericCalls()[0].code, 21);
    EXPECT_FALSE(second.genericCalls()[0].dataWasNull);
    EXPECT_EQ(second.genericCalls()[1].code, 31);
    EXPECT_EQ(second.genericCalls()[1].value, 1);
    EXPECT_TRUE(second.genericCalls()[1].dataWasNull);
    EXPECT_TRUE(first.genericCalls().empty()) << "calls land on the block they name";
    second.clearGenericCalls();
    EXPECT_TRUE(second.genericCalls().empty());

    const double gone = first.identifier();
    {
        Block temporary;
        EXPECT_NE(temporary.identifier(), gone);
    }
    EXPECT_EQ(Block::byIdentifier(gone), &first);
}

TEST(EmulatedBlock, ForgottenWhenDestroyed) {
    double identifier = 0;
    {
        Block block;
        identifier = block.identifier();
    }
    EXPECT_EQ(Block::byIdentifier(identifier), nullptr);
}

TEST(EmulatedBlock, GenericHandlerActsAfterTheCallIsRecorded) {
    Block block;
    std::vector<std::int32_t> handled;
    block.setGenericHandler([&](std::int32_t code, std::int32_t, void* data) {
        handled.push_back(code);
        if (code == 101) {
            // The pair of a type lookup: the name, then where the id goes.
            auto** pair = static_cast<void**>(data);
            if (std::string(static_cast<const char*>(pair[0])) == "MyBus") *static_cast<std::int32_t*>(pair[1]) = 14;
        }
    });
    const char* name = "MyBus";
    std::int32_t id = -1;
    void* pair[2] = {const_cast<char*>(name), &id};
    block.hostInfo()->genericFunction(block.record(), 101, 0, pair);
    EXPECT_EQ(id, 14);
    double identifier = 0;
    block.hostInfo()->genericFunction(block.record(), 21, 0, &identifier);
    EXPECT_EQ(identifier, block.identifier()) << "the handler comes on top of the default answer";
    EXPECT_EQ(handled, (std::vector<std::int32_t>{101, 21}));
    EXPECT_EQ(block.genericCalls().size(), 2u);
}

TEST(EmulatedBlock, WorkVectorEntriesResizeAndRegister) {
    BlockOptions o;
    o.numDWork = 1;
    Block block(o);
    BlockRecord* rec = block.record();
    ASSERT_NE(rec->setNumDWork, nullptr);
    ASSERT_NE(rec->registerDataType, nullptr);
    ASSERT_NE(rec->setDataTypeSize, nullptr);
    rec->dwork[0].width = 9;
    EXPECT_EQ(rec->setNumDWork(rec, 3), 1);
    EXPECT_EQ(rec->sizes.numDWork, 3);
    ASSERT_NE(rec->dwork, nullptr);
    ASSERT_NE(rec->dworkCodegen, nullptr);
    EXPECT_EQ(rec->dwork[0].width, 9) << "earlier records survive the resize";
    rec->dwork[2].dataTypeId = 7;
    rec->dworkCodegen[2].bitWidth = 8;
    EXPECT_EQ(block.setNumDWorkCalls(), (std::vector<std::int32_t>{3}));

    const std::int32_t first = rec->registerDataType(rec->dataTypeContext, "MyBus");
    const std::int32_t second = rec->registerDataType(rec->dataTypeContext, "Other");
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 21);
    EXPECT_EQ(rec->registerDataType(rec->dataTypeContext, "MyBus"), 20) << "a known name keeps its id";
    EXPECT_EQ(rec->setDataTypeSize(rec->dataTypeContext, second, 12), 1);
    ASSERT_EQ(block.registeredTypes().size(), 2u);
    EXPECT_EQ(block.registeredTypes()[1].size, 12);
    EXPECT_EQ(block.registeredTypes()[0].size, -1);

    BlockOptions without;
    without.hasDWorkEntries = false;
    Block bare(without);
    EXPECT_EQ(bare.record()->setNumDWork, nullptr);
    EXPECT_EQ(bare.record()->registerDataType, nullptr);
    EXPECT_EQ(bare.record()->setDataTypeSize, nullptr);
}

TEST(EmulatedBlock, WritersCaptureTheirRecords) {
    BlockOptions o;
    o.simMode = 2;
    o.codegenKind = 1;
    Block block(o);
    HostInfoRecord* info = block.hostInfo();
    void* context = info->rtwWriterContext;
    EXPECT_EQ(info->rtwWriteRaw(context, "SymbolMapping {"), 1);
    EXPECT_EQ(info->rtwWriteNameValue(context, 1, "StateflowChartType", "Embedded MATLAB", 0, 1, 1), 1);
    const double value = 4.0;
    EXPECT_EQ(info->rtwWriteNameValue(context, 3, "Gain", &value, 0, 1, 1), 1);
    const double matrix[6] = {};
    EXPECT_EQ(info->rtwWriteParameter(context, 5, "Table", nullptr, matrix, 0, 2, 3), 1);

    const auto& records = block.rtwRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, "raw");
    EXPECT_EQ(records[0].text, "SymbolMapping {");
    EXPECT_EQ(records[1].kind, "pair");
    EXPECT_EQ(records[1].text, "StateflowChartType");
    EXPECT_EQ(records[1].valueType, 1);
    EXPECT_EQ(records[1].stringValue, "Embedded MATLAB");
    EXPECT_EQ(records[2].valueType, 3);
    EXPECT_EQ(records[2].stringValue, "") << "a number is not read as text";
    EXPECT_EQ(records[3].kind, "param");
    EXPECT_EQ(records[3].text, "Table");
    EXPECT_EQ(records[3].rows, 2);
    EXPECT_EQ(records[3].columns, 3);
}

// ------------------------------------------------------- plug-in loading --

TEST(EmulatedPlugin, DeliverablePathNamesTheModule) {
    const char* saved = std::getenv("SFBLOCK_DELIVERABLE_DIR");
    const std::string keep = saved ? saved : "";
    testos::setEnvironment("SFBLOCK_DELIVERABLE_DIR", "/opt/d");
    EXPECT_EQ(emuhost::deliverablePath("Zolvaring01"), "/opt/d/Zolvaring01_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX);
    EXPECT_EQ(emuhost::deliverablePath("Zolvaring01_sfun"), "/opt/d/Zolvaring01_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX);
    EXPECT_EQ(emuhost::deliverablePath("./local.mexglx"), "./local.mexglx");
    EXPECT_EQ(emuhost::deliverablePath("C:\\plugins\\local.mexw32"), "C:\\plugins\\local.mexw32");
    testos::unsetEnvironment("SFBLOCK_DELIVERABLE_DIR");
    const std::string builtIn = emuhost::deliverablePath("Zolvaring01");
    EXPECT_NE(builtIn.find("/deliverables/Zolvaring01_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX), std::string::npos) << builtIn;
    if (saved) testos::setEnvironment("SFBLOCK_DELIVERABLE_DIR", keep.c_str());
}

TEST(EmulatedPlugin, LoadFailureCarriesTheLoaderText) {
    try {
        emuhost::Plugin::load("/nonexistent/none_sfun.mexglx");
        FAIL() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("none_sfun.mexglx"), std::string::npos) << e.what();
    }
}

// The probe plug-in: reports what the host hands it (see probe_plugin.cpp).
class WithProbe : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = emuhost::Plugin::load(MEXHOST_PROBE_PLUGIN);
        baseArrays = mxLiveArrayCount();
    }
    void TearDown() override { EXPECT_EQ(mxLiveArrayCount(), baseArrays); }
    std::unique_ptr<emuhost::Plugin> plugin;
    std::size_t baseArrays = 0;
};

enum ProbeFlag { kObserve = 1, kSetErrorStatus = 2, kStatusWithoutBit = 3, kMatlabError = 4 };

TEST_F(WithProbe, MethodCallFollowsTheSimulatorConvention) {
    BlockOptions o;
    o.numOutputPorts = 4;
    Block block(o);
    // Left over from an earlier method: the host clears it before the next.
    block.root()->errorStatus = "stale";
    block.rootHostInfo()->statusFlags &= ~kStatusFlagNoError;

    emuhost::MethodResult r = emuhost::callMethod(*plugin, block, kObserve);
    EXPECT_TRUE(r.ok()) << r.errorText << r.errorStatus;
    EXPECT_EQ(block.output(0), 4.0) << "four right-hand arguments";
    EXPECT_EQ(block.output(1), 1.0) << "the first three are empty doubles";
    EXPECT_EQ(block.output(2), 1.0) << "error status cleared before the call";
    EXPECT_EQ(block.output(3), kObserve);

    r = emuhost::callMethodFlag(*plugin, block, kObserve + 0.75);
    EXPECT_EQ(block.output(3), kObserve + 0.75) << "FLAG goes through unrounded";
}

struct MethodOutcome {
    int flag;
    bool ownRoot;
    bool matlabError;
    bool hasErrorStatus;
    const char* text;
};

void PrintTo(const MethodOutcome& c, std::ostream* os) {
    *os << "flag " << c.flag << (c.ownRoot ? " own root" : " block is root");
}

class ProbeOutcome : public WithProbe, public ::testing::WithParamInterface<MethodOutcome> {};

TEST_P(ProbeOutcome, ResultIsReadFromTheRootRightAfterTheCall) {
    const MethodOutcome c = GetParam();
    BlockOptions o;
    o.ownRoot = c.ownRoot;
    Block block(o);
    const emuhost::MethodResult r = emuhost::callMethod(*plugin, block, c.flag);
    EXPECT_EQ(r.matlabError, c.matlabError);
    EXPECT_EQ(r.hasErrorStatus, c.hasErrorStatus);
    EXPECT_EQ(r.ok(), !c.matlabError && !c.hasErrorStatus);
    EXPECT_EQ(c.matlabError ? r.errorText : r.errorStatus, c.text);
    if (c.ownRoot) {
        EXPECT_TRUE(block.hostInfo()->statusFlags & kStatusFlagNoError) << "the block's own flags stay";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ProbeOutcome,
    ::testing::Values(MethodOutcome{kSetErrorStatus, true, false, true, "probe status"},
                      MethodOutcome{kSetErrorStatus, false, false, true, "probe status"},
                      MethodOutcome{kStatusWithoutBit, true, false, false, ""},
                      MethodOutcome{kMatlabError, true, true, false, "probe failed"},
                      MethodOutcome{kMatlabError, false, true, false, "probe failed"}));

TEST_F(WithProbe, CommandResultOwnsTheAnswers) {
    {
        emuhost::Args args;
        args.text("echo").number(3).array(mxCreateLogicalScalar(true));
        emuhost::CommandResult r = emuhost::callCommand(*plugin, 2, args.list());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.outputs.size(), 2u);
        ASSERT_NE(r.answer(), nullptr);
        EXPECT_EQ(mxGetScalar(r.answer()), 3.0);
        char text[16];
        ASSERT_EQ(mxGetString(r.outputs[1], text, sizeof text), 0);
        EXPECT_STREQ(text, "echo");

        emuhost::CommandResult moved = std::move(r);
        EXPECT_TRUE(r.outputs.empty());
        EXPECT_EQ(mxGetScalar(moved.answer()), 3.0);
        EXPECT_EQ(mxLiveArrayCount(), baseArrays + 3 + 2) << "three arguments, two answers";
    }
    // Destroying the Args and the result leaves nothing behind (TearDown).
}

TEST_F(WithProbe, CommandWithNoResultWantedStillAnswersInTheFirstSlot) {
    emuhost::CommandResult r = emuhost::callCommand(*plugin, 0, {});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    ASSERT_NE(r.answer(), nullptr);
    EXPECT_EQ(mxGetScalar(r.answer()), 0.0);
}

TEST_F(WithProbe, FailedCommandHasNoAnswers) {
    emuhost::Args args;
    args.text("fail");
    emuhost::CommandResult r = emuhost::callCommand(*plugin, 1, args.list());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "command failed");
    EXPECT_EQ(r.answer(), nullptr);
    EXPECT_EQ(mexhost::lastError(), "command failed");
}

TEST_F(WithProbe, LockCountIsThePluginsOwn) {
    auto second = emuhost::Plugin::load(MEXHOST_PROBE_PLUGIN);
    emuhost::Args lock, unlock;
    lock.text("lock");
    unlock.text("unlock");
    emuhost::callCommand(*plugin, 0, lock.list());
    emuhost::callCommand(*plugin, 0, lock.list());
    emuhost::callCommand(*second, 0, lock.list());
    EXPECT_EQ(plugin->lockCount(), 2);
    EXPECT_EQ(second->lockCount(), 1);
    emuhost::callCommand(*second, 0, unlock.list());
    emuhost::callCommand(*second, 0, unlock.list());
    EXPECT_EQ(second->lockCount(), 0);
    EXPECT_EQ(plugin->lockCount(), 2);
}

// ------------------------------------------------------ MATLAB functions --

class DefaultHostFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        emuhost::clearDialogs();
        emuhost::clearPrintedText();
        baseArrays = mxLiveArrayCount();
    }
    void TearDown() override {
        for (mxArray* a : made) mxDestroyArray(a);
        EXPECT_EQ(mxLiveArrayCount(), baseArrays);
    }
    mxArray* keep(mxArray* a) {
        made.push_back(a);
        return a;
    }
    // Calls `name` as a plug-in would, the answers owned by the fixture.
    std::vector<mxArray*> call(const char* name, int nlhs, std::vector<mxArray*> in) {
        std::vector<mxArray*> out(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
        mexCallMATLAB(nlhs, out.data(), static_cast<int>(in.size()), in.data(), name);
        for (mxArray* a : out)
            if (a) keep(a);
        return out;
    }
    static std::string text(const mxArray* a) {
        char buffer[256];
        return a && mxGetString(a, buffer, sizeof buffer) == 0 ? buffer : "<not text>";
    }
    std::vector<mxArray*> made;
    std::size_t baseArrays = 0;
};

TEST_F(DefaultHostFunctions, SfprivateAnswersTheBlocksMachineAndChart) {
    BlockOptions o;
    o.machineName = "QorZolvaring02";
    o.chartFileNumber = 7.0;
    Block block(o);
    Block other;
    auto out = call("sfprivate", 2,
                    {keep(mxCreateString("get_machine_and_chart_file_number")),
                     keep(mxCreateDoubleScalar(block.identifier()))});
    EXPECT_EQ(text(out[0]), "QorZolvaring02");
    ASSERT_NE(out[1], nullptr);
    EXPECT_EQ(mxGetScalar(out[1]), 7.0);

    block.options().machineName = "Renamed";  // asked anew on every call
    out = call("sfprivate", 2,
               {keep(mxCreateString("get_machine_and_chart_file_number")), keep(mxCreateDoubleScalar(block.identifier()))});
    EXPECT_EQ(text(out[0]), "Renamed");
}

TEST_F(DefaultHostFunctions, SfprivateFailsForAnUnknownBlock) {
    mxArray* in[2] = {keep(mxCreateString("get_machine_and_chart_file_number")), keep(mxCreateDoubleScalar(0.0))};
    mxArray* out[2] = {nullptr, nullptr};
    EXPECT_THROW(mexCallMATLAB(2, out, 2, in, "sfprivate"), mexplat::MatlabError);
    EXPECT_FALSE(mexhost::lastError().empty());
    EXPECT_EQ(out[0], nullptr);
}

TEST_F(DefaultHostFunctions, LasterrAnswersTheLastErrorAsText) {
    mexhost::setLastError("something 100% wrong");
    auto out = call("lasterr", 1, {});
    ASSERT_NE(out[0], nullptr);
    EXPECT_TRUE(mxIsChar(out[0]));
    EXPECT_EQ(text(out[0]), "something 100% wrong");
}

TEST_F(DefaultHostFunctions, FprintfPrintsTheFormatAsMatlabWould) {
    call("fprintf", 0, {keep(mxCreateDoubleScalar(1.0)), keep(mxCreateString("50%% done\n"))});
    call("fprintf", 0, {keep(mxCreateDoubleScalar(1.0)), keep(mxCreateString("next"))});
    EXPECT_EQ(emuhost::printedText(), "50% done\nnext");
    emuhost::clearPrintedText();
    EXPECT_EQ(emuhost::printedText(), "");
}

TEST_F(DefaultHostFunctions, ErrordlgRecordsTheDialog) {
    call("errordlg", 0, {keep(mxCreateString("bad port")), keep(mxCreateString("Fatal Error")), keep(mxCreateString("modal"))});
    const auto shown = emuhost::dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "bad port");
    EXPECT_EQ(shown[0].title, "Fatal Error");
    EXPECT_EQ(shown[0].mode, "modal");
    emuhost::clearDialogs();
    EXPECT_TRUE(emuhost::dialogs().empty());
}

TEST_F(DefaultHostFunctions, SfAndDrawnowAnswerNothing) {
    auto out = call("sf", 1, {keep(mxCreateString("Private")), keep(mxCreateString("sfdebug"))});
    EXPECT_EQ(out[0], nullptr);
    out = call("drawnow", 0, {});
    EXPECT_EQ(out[0], nullptr);
}

TEST_F(DefaultHostFunctions, DoubleConvertsKeepingTheShape) {
    mxArray* ints = keep(mxCreateNumericMatrix(2, 3, mxINT8_CLASS, mxREAL));
    auto* data = static_cast<std::int8_t*>(mxGetData(ints));
    for (int i = 0; i < 6; ++i) data[i] = static_cast<std::int8_t>(i * 40 - 100);
    auto out = call("double", 1, {ints});
    ASSERT_NE(out[0], nullptr);
    ASSERT_TRUE(mxIsDouble(out[0]));
    EXPECT_EQ(mxGetM(out[0]), 2u);
    EXPECT_EQ(mxGetN(out[0]), 3u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mxGetPr(out[0])[i], i * 40 - 100);

    out = call("double", 1, {keep(mxCreateString("Az"))});
    ASSERT_EQ(mxGetNumberOfElements(out[0]), 2u);
    EXPECT_EQ(mxGetPr(out[0])[0], 65.0);
    EXPECT_EQ(mxGetPr(out[0])[1], 122.0);

    out = call("double", 1, {keep(mxCreateLogicalScalar(true))});
    EXPECT_EQ(mxGetScalar(out[0]), 1.0);

    mxArray* single = keep(mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL));
    *static_cast<float*>(mxGetData(single)) = 0.5f;
    out = call("double", 1, {single});
    EXPECT_EQ(mxGetScalar(out[0]), 0.5);

    mxArray* cell[1] = {keep(mxCreateCellMatrix(1, 1))};
    mxArray* none[1] = {nullptr};
    EXPECT_THROW(mexCallMATLAB(1, none, 1, cell, "double"), mexplat::MatlabError);
}

TEST_F(DefaultHostFunctions, TestsCanReplaceADefault) {
    mexhost::registerFunction("drawnow", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("no display");
    });
    EXPECT_THROW(call("drawnow", 0, {}), mexplat::MatlabError);
    emuhost::installDefaultHostFunctions();
    EXPECT_NO_THROW(call("drawnow", 0, {}));
}

}  // namespace
