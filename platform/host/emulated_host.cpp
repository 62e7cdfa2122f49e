// Plug-in loading, blocks with their host records, and method and command
// calls made the way the block simulator and the command line make them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "emuhost/emulated_host.h"
#include "platform/mx_scope.h"
#include "plugin_loader.h"

namespace emuhost {

// ---------------------------------------------------------------- plug-ins --

std::string deliverablePath(const std::string& nameOrPath) {
    if (nameOrPath.find_first_of("/\\") != std::string::npos) return nameOrPath;
    std::string machine = nameOrPath;
    const std::string suffix = "_sfun";
    // The strict comparison leaves a bare "_sfun" whole, so the machine name cannot become empty
    // here. "Zolvaring_fault8_sfun" loses its last five characters and gets them back when the
    // path is built, so both spellings reach the same file.
    if (machine.size() > suffix.size() && machine.compare(machine.size() - suffix.size(), suffix.size(), suffix) == 0)
        machine.erase(machine.size() - suffix.size());
    const char* dir = std::getenv("SFBLOCK_DELIVERABLE_DIR");
    const std::string folder = dir && *dir ? dir : EMUHOST_DELIVERABLE_DIR;
    return folder + "/" + machine + "_sfun" EMUHOST_PLUGIN_SUFFIX;
}

// The module is loaded before an id is registered, so when the loader throws there is no
// registration to undo.
std::unique_ptr<Plugin> Plugin::load(const std::string& nameOrPath) {
    const std::string path = deliverablePath(nameOrPath);
    const loader::LoadedModule module = loader::load(path);
    const mexhost::PluginId id = mexhost::registerPlugin(path);
    return std::unique_ptr<Plugin>(new Plugin(module.handle, module.entry, id, path));
}

Plugin::Plugin(void* handle, mexFunctionPtr entry, mexhost::PluginId id, std::string path)
    : handle_(handle), entry_(entry), id_(id), path_(std::move(path)) {}

// The id is withdrawn while the module is still loaded, and entry_ must not be called once the
// handle has been released.
Plugin::~Plugin() {
    mexhost::unregisterPlugin(id_);
    loader::unload(handle_);
}

int Plugin::lockCount() const { return mexhost::lockCount(id_); }

// ------------------------------------------------------------------ blocks --

namespace {

// The map does not own its blocks: the constructor adds a block and the destructor removes it.
// Being a local static that a Block constructor touches, it outlives even blocks with static
// storage.
std::map<double, Block*>& blocksByIdentifier() {
    static std::map<double, Block*> registry;
    return registry;
}

// Counts up before returning, so the first block gets 1001 and the next 1002. Numbers are not
// reused, so an identifier kept after its block is gone finds nothing instead of a newer block.
double nextIdentifier() {
    static double last = 1000.0;
    last += 1.0;
    return last;
}

// Some callbacks receive only a record, so the owner is found by comparing addresses over the
// registered blocks. The root's address matches too, which lets a plug-in pass either one.
Block* blockOfRecord(const BlockRecord* record) {
    for (auto& [identifier, block] : blocksByIdentifier())
        if (block->record() == record || block->root() == record) return block;
    return nullptr;
}

void fillSampleTimes(double* times, SampleTime kind, double period) {
    switch (kind) {
    case SampleTime::inherited: times[0] = -1.0; break;
    case SampleTime::continuous: times[0] = 0.0; break;
    case SampleTime::discrete: times[0] = period; break;
    }
    times[1] = 0.0;
}

}  // namespace

// Wires the records to members of this same object, such as simTime_, sampleTimes_ and the port
// vectors. Those addresses must hold for the block's lifetime, which is why the class cannot be
// copied and the port vectors are not resized after construction.
Block::Block(BlockOptions options) : options_(std::move(options)) {
    // The records point at the block's own copies of its names, so that a
    // later change to options() cannot leave them dangling.
    sfunctionNameText_ = options_.sfunctionName;
    pathText_ = options_.path;
    modelNameText_ = options_.modelName;

    identifier_ = nextIdentifier();
    blocksByIdentifier()[identifier_] = this;
    // The block's record may be handed to the plug-in by address (the
    // command-line sizes query); the runtime vouches only for live ones.
    mexhost::registerBlockRecord(&block_);

    auto fillHostInfo = [this](HostInfoRecord& info) {
        info.simMode = options_.simMode;
        info.codegenKind = options_.codegenKind;
        info.simTime = &simTime_;
        info.startTime = options_.startTime;
        info.majorTimeStep = 1;
        info.statusFlags = kStatusFlagNoError;
        info.rtwWriteRaw = &Block::writeRaw;
        info.rtwWriteNameValue = &Block::writeNameValue;
        info.rtwWriteParameter = &Block::writeParameter;
        info.rtwWriterContext = this;
        info.genericFunction = options_.hasGenericFunction ? &Block::genericFunction : nullptr;
    };
    simTime_ = options_.startTime;
    fillHostInfo(hostInfo_);

    block_.sfunctionName = sfunctionNameText_.c_str();
    block_.path = pathText_.c_str();
    block_.hostInfo = &hostInfo_;
    // MethodCall reads errors from the root: rootRecord_ in this branch, block_ itself in the
    // other. Either way the root names itself as its root, so following the pointer ends there.
    if (options_.ownRoot) {
        fillHostInfo(rootHostInfo_);
        rootRecord_.sfunctionName = modelNameText_.c_str();
        rootRecord_.path = modelNameText_.c_str();
        rootRecord_.root = &rootRecord_;
        rootRecord_.hostInfo = &rootHostInfo_;
        block_.root = &rootRecord_;
    } else {
        block_.root = &block_;
    }
    block_.extMethods = options_.hasExtMethodTable ? &extMethods_ : nullptr;

    const int numIn = std::max(options_.numInputPorts, 0);
    const int numOut = std::max(options_.numOutputPorts, 0);
    inputPorts_.assign(static_cast<std::size_t>(numIn), InputPortRecord{});
    // The values reach their full number before the address of an element is taken, since growing
    // the vector later could move them and leave the signal pointers dangling.
    inputValues_.assign(static_cast<std::size_t>(numIn), 0.0);
    for (int i = 0; i < numIn; ++i) inputPorts_[i].signal = &inputValues_[i];
    outputPorts_.assign(static_cast<std::size_t>(numOut), OutputPortRecord{});
    outputValues_.assign(static_cast<std::size_t>(numOut), 0.0);
    for (int i = 0; i < numOut; ++i) {
        outputPorts_[i].width = 1;
        outputPorts_[i].signal = &outputValues_[i];
    }
    // data() of an empty vector need not be NULL, so a block without ports gets NULL explicitly.
    block_.inputPorts = numIn ? inputPorts_.data() : nullptr;
    block_.outputPorts = numOut ? outputPorts_.data() : nullptr;
    block_.sizes.numInputPorts = numIn;
    block_.sizes.numOutputPorts = numOut;

    fillSampleTimes(sampleTimes_, options_.sampleTime, options_.discretePeriod);
    block_.sampleTimes = sampleTimes_;

    paramAttributes_ = options_.paramAttributes;
    block_.numParamAttributes = static_cast<std::int32_t>(paramAttributes_.size());
    block_.paramAttributes = paramAttributes_.empty() ? nullptr : paramAttributes_.data();

    resizeDWork(options_.numDWork);
    if (options_.hasDWorkEntries) {
        block_.setNumDWork = &Block::setNumDWork;
        block_.registerDataType = &Block::registerDataType;
        block_.setDataTypeSize = &Block::setDataTypeSize;
        block_.dataTypeContext = this;
    }
}

// Resizing may move the arrays, so both record pointers are refreshed each time and entry
// addresses taken earlier may no longer hold. Going from 2 to 5 keeps the first two entries and
// appends three fresh ones; 0 sets both pointers to NULL.
void Block::resizeDWork(int count) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    dwork_.resize(n, DWorkRecord{});
    dworkCodegen_.resize(n, DWorkCodegenRecord{});
    block_.dwork = n ? dwork_.data() : nullptr;
    block_.dworkCodegen = n ? dworkCodegen_.data() : nullptr;
    block_.sizes.numDWork = static_cast<std::int32_t>(n);
}

// An unknown record or a negative count returns 0 and is not logged. Zero is a valid request and
// empties the arrays.
std::int32_t Block::setNumDWork(BlockRecord* block, std::int32_t count) {
    Block* self = blockOfRecord(block);
    if (!self || count < 0) return 0;
    self->setNumDWorkCalls_.push_back(count);
    self->resizeDWork(count);
    return 1;
}

// The first new name gets 20, the next 21, and a repeated name gets its earlier id back. Entries
// are never removed, which keeps these size-based ids unique. A NULL or empty name returns -10 and
// registers nothing.
std::int32_t Block::registerDataType(void* context, const char* name) {
    auto* self = static_cast<Block*>(context);
    const std::string typeName = name ? name : "";
    if (typeName.empty()) return -10;
    for (const RegisteredType& t : self->registeredTypes_)
        if (t.name == typeName) return t.id;
    const std::int32_t id = 20 + static_cast<std::int32_t>(self->registeredTypes_.size());
    self->registeredTypes_.push_back({typeName, id});
    return id;
}

std::int32_t Block::setDataTypeSize(void* context, std::int32_t id, std::int32_t size) {
    auto* self = static_cast<Block*>(context);
    for (RegisteredType& t : self->registeredTypes_)
        if (t.id == id) {
            t.size = size;
            return 1;
        }
    return 0;
}

Block::~Block() {
    mexhost::unregisterBlockRecord(&block_);
    blocksByIdentifier().erase(identifier_);
}

// Writes the double that the port's signal points at, so the next method call sees it without
// rewiring. A negative port converts to a huge index, so at() throws std::out_of_range for it too.
void Block::setInput(int port, double value) { inputValues_.at(static_cast<std::size_t>(port)) = value; }
double Block::input(int port) const { return inputValues_.at(static_cast<std::size_t>(port)); }
void Block::removeInputSignal(int port) { inputPorts_.at(static_cast<std::size_t>(port)).signal = nullptr; }
double* Block::inputSignal(int port) {
    return static_cast<double*>(inputPorts_.at(static_cast<std::size_t>(port)).signal);
}
void Block::setOutput(int port, double value) { outputValues_.at(static_cast<std::size_t>(port)) = value; }
double Block::output(int port) const { return outputValues_.at(static_cast<std::size_t>(port)); }
void Block::removeOutputSignal(int port) { outputPorts_.at(static_cast<std::size_t>(port)).signal = nullptr; }

void Block::setTime(double t) { simTime_ = t; }

// A block with its own root has two host info records, and both must agree on the kind of step.
// Otherwise the root is the block itself and rootHostInfo_ is not in use.
void Block::setMajorTimeStep(bool major) {
    hostInfo_.majorTimeStep = major ? 1 : 0;
    if (block_.root != &block_) rootHostInfo_.majorTimeStep = hostInfo_.majorTimeStep;
}

void Block::setSampleTime(SampleTime kind) {
    options_.sampleTime = kind;
    fillSampleTimes(sampleTimes_, kind, options_.discretePeriod);
}

Block* Block::byIdentifier(double identifier) {
    auto& registry = blocksByIdentifier();
    auto it = registry.find(identifier);
    return it == registry.end() ? nullptr : it->second;
}

// The call is logged before anything answers it, so tests also see codes that nobody handles. The
// handler runs after code 21 has been answered and can therefore overwrite the identifier in data.
std::int32_t Block::genericFunction(BlockRecord* block, std::int32_t code, std::int32_t value, void* data) {
    Block* self = blockOfRecord(block);
    if (!self) return 0;
    self->genericCalls_.push_back({code, value, data == nullptr});
    // Code 21 asks for the block's identifier, the key MATLAB knows it by.
    if (code == 21 && data) *static_cast<double*>(data) = self->identifier_;
    if (self->genericHandler_) self->genericHandler_(code, value, data);
    return 0;
}

std::int32_t Block::writeRaw(void* context, const char* text) {
    RtwRecord record;
    record.kind = "raw";
    record.text = text ? text : "";
    static_cast<Block*>(context)->rtwRecords_.push_back(std::move(record));
    return 1;
}

namespace {
// Value types 0 and 1 carry text; the others point at numbers.
RtwRecord describeRecord(const char* kind, std::int32_t valueType, const char* name, const void* value,
                         std::int32_t dataType, std::int32_t rows, std::int32_t columns) {
    RtwRecord record;
    record.kind = kind;
    record.text = name ? name : "";
    record.valueType = valueType;
    // Text is copied, so the record does not depend on the caller's buffer after the call. For
    // numbers only the type and dimensions are kept, and a NULL value leaves stringValue empty.
    if ((valueType == 0 || valueType == 1) && value) record.stringValue = static_cast<const char*>(value);
    record.dataType = dataType;
    record.rows = rows;
    record.columns = columns;
    return record;
}
}  // namespace

std::int32_t Block::writeNameValue(void* context, std::int32_t valueType, const char* name, const void* value,
                                   std::int32_t dataType, std::int32_t rows, std::int32_t columns) {
    static_cast<Block*>(context)->rtwRecords_.push_back(
        describeRecord("pair", valueType, name, value, dataType, rows, columns));
    return 1;
}

std::int32_t Block::writeParameter(void* context, std::int32_t valueType, const char* name, const void* /*extra*/,
                                   const void* value, std::int32_t dataType, std::int32_t rows,
                                   std::int32_t columns) {
    static_cast<Block*>(context)->rtwRecords_.push_back(
        describeRecord("param", valueType, name, value, dataType, rows, columns));
    return 1;
}

// ----------------------------------------------------------------- methods --

MethodResult callMethod(Plugin& plugin, Block& block, int code) {
    return callMethodFlag(plugin, block, static_cast<double>(code));
}

MethodResult callMethodFlag(Plugin& plugin, Block& block, double flag) { return MethodCall(plugin, block, flag).call(); }

// Only prhs[3] carries information; three empty matrices fill the places before it. The plug-in
// and the block are held by reference and must outlive this object.
MethodCall::MethodCall(Plugin& plugin, Block& block, double flag)
    : plugin_(plugin),
      block_(block),
      prhs_{mxCreateDoubleMatrix(0, 0, mxREAL), mxCreateDoubleMatrix(0, 0, mxREAL), mxCreateDoubleMatrix(0, 0, mxREAL),
            mxCreateDoubleScalar(flag)} {}

MethodCall::~MethodCall() {
    for (const mxArray* a : prhs_) mxDestroyArray(const_cast<mxArray*>(a));
}

MethodResult MethodCall::call() {
    BlockRecord* root = block_.root();
    // Without this reset, an error left by an earlier call would be reported again for this one.
    root->errorStatus = nullptr;
    root->hostInfo->statusFlags |= kStatusFlagNoError;

    // The simulator's convention: the second result slot carries the block.
    mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(block_.record())};
    // plhs[1] holds a BlockRecord address behind an mxArray pointer type, so no mx function may be
    // applied to it. The -1 sets a method call apart from callCommand, which passes zero or more.
    const mexhost::EntryResult entry = mexhost::callEntry(plugin_.id(), plugin_.entry(), -1, plhs, 4, prhs_);

    MethodResult result;
    result.matlabError = !entry.ok;
    result.errorText = entry.error;
    // Both signs are required: text in errorStatus while the flag is still set does not count as
    // an error. The text is copied because the next call resets the root's pointer.
    if (root->errorStatus && (root->hostInfo->statusFlags & kStatusFlagNoError) == 0) {
        result.hasErrorStatus = true;
        result.errorStatus = root->errorStatus;
    }
    return result;
}

std::string methodName(int code) {
    static const std::map<int, const char*> names = {
        {101, "mdlInitializeSampleTimes"},
        {102, "mdlInitializeConditions"},
        {103, "mdlGetTimeOfNextVarHit"},
        {104, "mdlOutputs"},
        {106, "mdlDerivatives"},
        {107, "mdlTerminate"},
        {111, "mdlSetWorkWidths"},
        {112, "mdlCheckParameters"},
        {113, "mdlSetInputPortDataType"},
        {114, "mdlSetOutputPortDataType"},
        {115, "mdlSetInputPortWidth"},
        {116, "mdlSetOutputPortWidth"},
        {117, "mdlStart"},
        {118, "mdlProcessParameters"},
        {119, "mdlRTW"},
        {120, "mdlSetInputPortComplexSignal"},
        {121, "mdlSetOutputPortComplexSignal"},
        {122, "mdlSetInputPortSampleTime"},
        {123, "mdlSetOutputPortSampleTime"},
        {126, "mdlSetInputPortDimensionInfo"},
        {127, "mdlSetOutputPortDimensionInfo"},
        {128, "mdlSetInputPortFrameData"},
        {131, "mdlSetDefaultPortDimensionInfo"},
        {132, "mdlSetDefaultPortDataTypes"},
        {133, "mdlSetDefaultPortComplexSignals"},
        {134, "mdlExtModeExec"},
        {139, "mdlEnable"},
        {140, "mdlDisable"},
        {142, "mdlInitializePropagationPass"},
    };
    auto it = names.find(code);
    return it == names.end() ? "method " + std::to_string(code) : it->second;
}

// ---------------------------------------------------------------- commands --

CommandResult::CommandResult(CommandResult&& other) noexcept
    : ok(other.ok), error(std::move(other.error)), outputs(std::move(other.outputs)) {
    // Each array must have one owner; emptying the source keeps its destructor from destroying
    // arrays that now belong here.
    other.outputs.clear();
}

CommandResult& CommandResult::operator=(CommandResult&& other) noexcept {
    // Self-assignment has to be skipped, or the loop would destroy the very arrays the result is
    // about to keep.
    if (this != &other) {
        for (mxArray* a : outputs) mxDestroyArray(a);
        ok = other.ok;
        error = std::move(other.error);
        outputs = std::move(other.outputs);
        other.outputs.clear();
    }
    return *this;
}

CommandResult::~CommandResult() {
    for (mxArray* a : outputs) mxDestroyArray(a);
}

mexhost::EntryResult runInEntry(mexhost::PluginId id, const std::function<void()>& body) {
    // The entry function has no context argument: the bodies of nested
    // entries wait on a stack, innermost last.
    static std::vector<const std::function<void()>*> bodies;
    // Keeping only the address is enough, because the body runs before this function returns. The
    // lambda below must capture nothing to convert to a plain function pointer, so it reaches the
    // body through this static stack.
    bodies.push_back(&body);
    // Popping in a destructor keeps the stack balanced even if callEntry leaves by an exception.
    struct Pop {
        ~Pop() { bodies.pop_back(); }
    } pop;
    mxArray* plhs[1] = {nullptr};
    return mexhost::callEntry(
        id, [](int, mxArray*[], int, const mxArray*[]) { (*bodies.back())(); }, 0, plhs, 0, nullptr);
}

mexhost::EntryResult runInEntry(const std::function<void()>& body) {
    static const mexhost::PluginId inProcess = mexhost::registerPlugin("in-process");
    return runInEntry(inProcess, body);
}

CommandResult callCommand(Plugin& plugin, int nlhs, const std::vector<const mxArray*>& args) {
    const int wanted = std::max(nlhs, 0);
    CommandResult result;
    // MATLAB lets a function set plhs[0] even when no output is requested, so an nlhs of 0 still
    // gets one slot, while 3 gets three. The slots must exist now because the plug-in writes
    // straight into the vector's storage.
    result.outputs.assign(static_cast<std::size_t>(std::max(wanted, 1)), nullptr);
    // MATLAB never hands a MEX function a NULL argument list.
    const mxArray* none[1] = {nullptr};
    const mxArray** prhs = args.empty() ? none : const_cast<const mxArray**>(args.data());
    const mexhost::EntryResult entry = mexhost::callEntry(plugin.id(), plugin.entry(), wanted, result.outputs.data(),
                                                          static_cast<int>(args.size()), prhs);
    result.ok = entry.ok;
    result.error = entry.error;
    return result;
}

Args::~Args() {
    for (mxArray* a : owned_) mxDestroyArray(a);
}

Args& Args::text(const std::string& s) { return array(mxCreateString(s.c_str())); }
Args& Args::number(double d) { return array(mxCreateDoubleScalar(d)); }

// Hand over each array once: one added twice would be destroyed twice. view_ repeats the pointers
// because a vector of mxArray* does not convert to the vector of const pointers that callCommand
// takes.
Args& Args::array(mxArray* a) {
    owned_.push_back(a);
    view_.push_back(a);
    return *this;
}

}  // namespace emuhost
