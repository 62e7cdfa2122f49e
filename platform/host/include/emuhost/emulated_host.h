// The emulated host: plays the block simulator and MATLAB so that tests and
// the runner drive a plug-in exactly as the host would. It loads plug-ins,
// builds blocks with their records, calls methods the host's way, calls
// commands the command line's way, and provides the MATLAB functions the
// plug-in calls by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gateway/host_records.h"
#include "platform/mex_host.h"

namespace emuhost {

// ---------------------------------------------------------------- plug-ins --
// Path of a deliverable by machine name ("Zolvaring_fault8" or
// "Zolvaring_fault8_sfun"): $SFBLOCK_DELIVERABLE_DIR/<machine>_sfun.mexglx
// (.mexw32 on Windows), or the built-in build folder when the variable is
// unset. A name holding a '/' or a '\\' is taken as a path.
std::string deliverablePath(const std::string& nameOrPath);

// One loaded plug-in (dlopen with RTLD_NOW | RTLD_LOCAL on Linux,
// LoadLibraryEx on Windows). Unloads on destruction. load() throws
// std::runtime_error with the loader's text.
class Plugin {
public:
    static std::unique_ptr<Plugin> load(const std::string& nameOrPath);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    mexFunctionPtr entry() const { return entry_; }
    mexhost::PluginId id() const { return id_; }
    const std::string& path() const { return path_; }
    int lockCount() const;

private:
    Plugin(void* handle, mexFunctionPtr entry, mexhost::PluginId id, std::string path);
    void* handle_;
    mexFunctionPtr entry_;
    mexhost::PluginId id_;
    std::string path_;
};

// ------------------------------------------------------------------ blocks --
enum class SampleTime { inherited, continuous, discrete };

struct BlockOptions {
    std::string modelName = "model";          // root record's sfunctionName
    std::string path = "model/ControlZone";
    std::string sfunctionName = "sf_sfun";
    // What the default `sfprivate` answers for this block.
    std::string machineName = "Zolvaring_fault8";
    double chartFileNumber = 2.0;
    int numInputPorts = 6;                     // each gets a double signal
    int numOutputPorts = 2;                    // width 1 each, with a signal
    SampleTime sampleTime = SampleTime::inherited;
    double discretePeriod = 0.1;
    std::int32_t simMode = 1;                  // 2 + codegenKind 1/3/4: code generation; 3: external
    std::int32_t codegenKind = 0;
    double startTime = 0.0;
    bool hasGenericFunction = true;
    bool hasExtMethodTable = true;
    bool ownRoot = true;                       // false: the block is its own root
    int numDWork = 0;
    // The host's work-vector entries (setNumDWork, registerDataType,
    // setDataTypeSize); false leaves them NULL.
    bool hasDWorkEntries = true;
    std::vector<std::int32_t> paramAttributes;  // empty: paramAttributes NULL
};

// One generic-function call as the host saw it.
struct GenericCall {
    std::int32_t code;
    std::int32_t value;
    bool dataWasNull;
};

// One record handed to the code-generation writers.
struct RtwRecord {
    std::string kind;   // "raw", "pair" or "param"
    std::string text;   // raw text, or the pair's / parameter's name
    std::int32_t valueType = 0;
    std::string stringValue;  // value type 0/1 pairs
    std::int32_t dataType = 0, rows = 0, columns = 0;
};

class Block {
public:
    explicit Block(BlockOptions options = {});
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    BlockOptions& options() { return options_; }
    BlockRecord* record() { return &block_; }
    BlockRecord* root() { return block_.root; }
    HostInfoRecord* hostInfo() { return &hostInfo_; }
    HostInfoRecord* rootHostInfo() { return block_.root->hostInfo; }

    // Signals.
    void setInput(int port, double value);
    double input(int port) const;
    void removeInputSignal(int port);          // signal word becomes NULL
    double* inputSignal(int port);
    void setOutput(int port, double value);
    double output(int port) const;
    void removeOutputSignal(int port);

    // Time and steps.
    void setTime(double t);                    // *simTime
    double time() const { return simTime_; }
    void setMajorTimeStep(bool major);
    void setSampleTime(SampleTime kind);

    // What the host saw.
    const std::vector<GenericCall>& genericCalls() const { return genericCalls_; }
    void clearGenericCalls() { genericCalls_.clear(); }
    const std::vector<RtwRecord>& rtwRecords() const { return rtwRecords_; }
    // Identifier the host writes for generic-function code 21.
    double identifier() const { return identifier_; }

    // What the host does on a generic-function call, after recording it
    // (and after answering code 21): e.g. a type id for code 101 or a
    // renamed symbol for code 83. An empty handler does nothing more.
    using GenericHandler = std::function<void(std::int32_t code, std::int32_t value, void* data)>;
    void setGenericHandler(GenericHandler handler) { genericHandler_ = std::move(handler); }

    // Work vectors: setNumDWork resizes the DWork arrays (the record's
    // pointers follow); registered types get ids from 20 on, one per new
    // name; sizes set for them are kept.
    struct RegisteredType {
        std::string name;
        std::int32_t id;
        std::int32_t size = -1;   // -1 until setDataTypeSize
    };
    const std::vector<RegisteredType>& registeredTypes() const { return registeredTypes_; }
    const std::vector<std::int32_t>& setNumDWorkCalls() const { return setNumDWorkCalls_; }

    // Finds the block whose identifier MATLAB was given (default sfprivate).
    static Block* byIdentifier(double identifier);

private:
    static std::int32_t genericFunction(BlockRecord* block, std::int32_t code, std::int32_t value, void* data);
    static std::int32_t setNumDWork(BlockRecord* block, std::int32_t count);
    static std::int32_t registerDataType(void* context, const char* name);
    static std::int32_t setDataTypeSize(void* context, std::int32_t id, std::int32_t size);
    void resizeDWork(int count);
    static std::int32_t writeRaw(void* context, const char* text);
    static std::int32_t writeNameValue(void* context, std::int32_t valueType, const char* name, const void* value,
                                       std::int32_t dataType, std::int32_t rows, std::int32_t columns);
    static std::int32_t writeParameter(void* context, std::int32_t valueType, const char* name, const void* extra,
                                       const void* value, std::int32_t dataType, std::int32_t rows,
                                       std::int32_t columns);

    BlockOptions options_;
    // The texts the records point at, fixed at construction.
    std::string sfunctionNameText_, pathText_, modelNameText_;
    BlockRecord block_{};
    BlockRecord rootRecord_{};
    HostInfoRecord hostInfo_{};
    HostInfoRecord rootHostInfo_{};
    ExtMethodTable extMethods_{};
    std::vector<InputPortRecord> inputPorts_;
    std::vector<OutputPortRecord> outputPorts_;
    std::vector<double> inputValues_;
    std::vector<double> outputValues_;
    std::vector<DWorkRecord> dwork_;
    std::vector<DWorkCodegenRecord> dworkCodegen_;
    std::vector<std::int32_t> paramAttributes_;
    double sampleTimes_[2] = {-1.0, 0.0};
    double simTime_ = 0.0;
    double identifier_ = 0.0;
    std::vector<GenericCall> genericCalls_;
    std::vector<RtwRecord> rtwRecords_;
    GenericHandler genericHandler_;
    std::vector<RegisteredType> registeredTypes_;
    std::vector<std::int32_t> setNumDWorkCalls_;
};

// ----------------------------------------------------------------- methods --
// The outcome of one method call, read from the root right after it.
struct MethodResult {
    bool matlabError = false;    // the MEX call ended with a MATLAB error
    std::string errorText;       // its text
    bool hasErrorStatus = false; // root errorStatus non-NULL and bit 0x1000 clear
    std::string errorStatus;
    bool ok() const { return !matlabError && !hasErrorStatus; }
};

// Calls method `code` the host's way: nlhs -1, the block in plhs[1], four
// right-hand arguments with FLAG = code in prhs[3]. Before the call the
// host clears the root's error status and sets bit 0x1000.
MethodResult callMethod(Plugin& plugin, Block& block, int code);
MethodResult callMethodFlag(Plugin& plugin, Block& block, double flag);

// A method call the host makes again and again, such as the output call of
// every step: its four arguments are made once and kept, as the simulator
// keeps them, and each call() is one callMethodFlag.
class MethodCall {
public:
    MethodCall(Plugin& plugin, Block& block, double flag);
    ~MethodCall();
    MethodCall(const MethodCall&) = delete;
    MethodCall& operator=(const MethodCall&) = delete;
    MethodResult call();

private:
    Plugin& plugin_;
    Block& block_;
    const mxArray* prhs_[4];
};

// Method names for messages ("mdlOutputs", ...; "method 108" when unnamed).
std::string methodName(int code);

// ---------------------------------------------------------------- commands --
// The outcome of a command-line call; owns the answers.
struct CommandResult {
    bool ok = true;
    std::string error;
    std::vector<mxArray*> outputs;   // plhs[0..max(nlhs,1)), NULL where unset
    CommandResult() = default;
    CommandResult(CommandResult&&) noexcept;
    CommandResult& operator=(CommandResult&&) noexcept;
    ~CommandResult();
    mxArray* answer() const { return outputs.empty() ? nullptr : outputs[0]; }
};

// Calls the plug-in as the command line does: nlhs >= 0, the arguments as
// arrays (owned and destroyed by the caller; see Args below).
CommandResult callCommand(Plugin& plugin, int nlhs, const std::vector<const mxArray*>& args);

// Runs `body` inside an entry into plug-in `id`, as MATLAB runs a
// mexFunction: what it makes and does not keep is reclaimed when it ends,
// and a MATLAB error ends it (the result tells). Entries may nest. For
// in-process tests that call the plug-in's code directly.
mexhost::EntryResult runInEntry(mexhost::PluginId id, const std::function<void()>& body);
// The same in an entry of a stand-in plug-in registered once for the process.
mexhost::EntryResult runInEntry(const std::function<void()>& body);

// Builds argument arrays that are destroyed with the Args object.
class Args {
public:
    Args() = default;
    ~Args();
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    Args& text(const std::string& s);
    Args& number(double d);
    Args& array(mxArray* a);   // takes ownership
    const std::vector<const mxArray*>& list() const { return view_; }

private:
    std::vector<mxArray*> owned_;
    std::vector<const mxArray*> view_;
};

// ------------------------------------------------------- MATLAB functions --
// Registers the MATLAB functions the plug-in calls by name with defaults
// that fit a normal run:
//  sfprivate("get_machine_and_chart_file_number", id) -> the machineName
//      and chartFileNumber of the Block with that identifier;
//  sf(...) -> no answer; the debugger's "Private","sfdebug","mex",...
//      requests answer nothing;
//  errordlg(message, title, mode) -> records the dialog;
//  lasterr -> MATLAB's last error text;
//  fprintf(fid, text) -> records the text;
//  drawnow -> nothing;
//  double(x) -> x converted to double.
// Each may be replaced with mexhost::registerFunction by a test.
void installDefaultHostFunctions();

struct Dialog {
    std::string message, title, mode;
};
std::vector<Dialog> dialogs();
void clearDialogs();
std::string printedText();
void clearPrintedText();

}  // namespace emuhost
