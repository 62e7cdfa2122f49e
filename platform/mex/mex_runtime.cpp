// The one MEX runtime of the process. Every entry into a plug-in pushes a
// frame that carries its own trap flag and owns a call scope of the array
// library; MATLAB functions are host callbacks looked up by name.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/mex.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

namespace mexplat {

MatlabError::MatlabError(std::string message) : message_(std::move(message)) {}
MatlabError::~MatlabError() = default;
const char* MatlabError::what() const noexcept { return message_.c_str(); }

}  // namespace mexplat

namespace {

struct EntryFrame {
    mexhost::PluginId plugin;
    int trapFlag;
};

struct PluginState {
    std::string name;
    int locks = 0;
};

struct Runtime {
    std::map<std::string, mexhost::HostFunction> functions;
    std::map<mexhost::PluginId, PluginState> plugins;
    mexhost::PluginId nextPluginId = 1;
    std::vector<EntryFrame> entries;
    std::string lastError;
    std::vector<std::string> warnings;
    std::set<const void*> blockRecords;
};

// Never destroyed: plug-ins and static destructors of other libraries may
// still reach the runtime while the process exits.
Runtime& runtime() {
    static Runtime* instance = new Runtime;
    return *instance;
}

EntryFrame* currentEntry() {
    auto& entries = runtime().entries;
    return entries.empty() ? nullptr : &entries.back();
}

PluginState* currentPlugin() {
    EntryFrame* entry = currentEntry();
    if (!entry) return nullptr;
    auto& plugins = runtime().plugins;
    auto it = plugins.find(entry->plugin);
    return it == plugins.end() ? nullptr : &it->second;
}

// Pops the frame pushed for an entry on every way out of callEntry.
class EntryFrameGuard {
public:
    explicit EntryFrameGuard(mexhost::PluginId id) { runtime().entries.push_back({id, 0}); }
    ~EntryFrameGuard() { runtime().entries.pop_back(); }
    EntryFrameGuard(const EntryFrameGuard&) = delete;
    EntryFrameGuard& operator=(const EntryFrameGuard&) = delete;
};

// A failed MATLAB call: becomes the last error; under the trap the caller
// gets 1 back, otherwise the MATLAB error ends the current MEX call.
int failMatlabCall(const std::string& text) {
    mexhost::setLastError(text);
    const EntryFrame* entry = currentEntry();
    if (entry && entry->trapFlag) return 1;
    throw mexplat::MatlabError(text);
}

// Memory the array library cannot have ends what is running with MATLAB's
// out-of-memory error, on the road of every MATLAB error: inside a MEX call
// it ends the call (or fails the MATLAB function it called, which the trap
// then reports); outside one it fails the host's own statement the same way.
[[noreturn]] void failOutOfMemory() { mexErrMsgTxt(mexplat::kOutOfMemoryMessage); }

struct OutOfMemoryExit {
    OutOfMemoryExit() { mxSetAllocationFailureHandler(failOutOfMemory); }
    ~OutOfMemoryExit() { mxSetAllocationFailureHandler(nullptr); }
} g_outOfMemoryExit;

}  // namespace

extern "C" {

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    const std::string functionName = name ? name : "";
    mexhost::HostFunction fn;
    {
        auto& functions = runtime().functions;
        auto it = functions.find(functionName);
        if (it == functions.end()) return failMatlabCall("Undefined function or variable '" + functionName + "'.");
        // A copy: the function may re-register itself (or others) while it runs.
        fn = it->second;
    }
    const int outputs = std::max(nlhs, 0);
    // A caller that wants no answer may pass no slots; a function may still
    // produce one (as MATLAB's ans), which nobody would own, so it goes.
    std::vector<mxArray*> spare;
    mxArray** slots = plhs;
    if (!slots) {
        spare.assign(static_cast<std::size_t>(std::max(outputs, 1)), nullptr);
        slots = spare.data();
    }
    std::string failure;
    bool failed = false;
    try {
        fn(outputs, slots, std::max(nrhs, 0), prhs);
    } catch (const mexplat::MatlabError& e) {
        failed = true;
        failure = e.message();
    }
    for (mxArray* a : spare) mxDestroyArray(a);
    return failed ? failMatlabCall(failure) : 0;
}

void mexSetTrapFlag(int flag) {
    if (EntryFrame* entry = currentEntry()) entry->trapFlag = flag;
}

void mexErrMsgTxt(const char* msg) {
    // Copied before anything else runs: the text often lives in a buffer
    // that the unwinding will reuse or release.
    std::string text = msg ? msg : "";
    throw mexplat::MatlabError(std::move(text));
}

void mexWarnMsgTxt(const char* msg) { runtime().warnings.emplace_back(msg ? msg : ""); }

void mexLock(void) {
    if (PluginState* plugin = currentPlugin()) ++plugin->locks;
}

void mexUnlock(void) {
    PluginState* plugin = currentPlugin();
    if (plugin && plugin->locks > 0) --plugin->locks;
}

bool mexIsLocked(void) {
    PluginState* plugin = currentPlugin();
    return plugin && plugin->locks > 0;
}

void mexMakeMemoryPersistent(void* ptr) {
    if (ptr) mxScopeMakeMemoryPersistent(ptr);
}

void mexMakeArrayPersistent(mxArray* pa) {
    if (pa) mxScopeMakeArrayPersistent(pa);
}

}  // extern "C"

namespace mexhost {

void registerFunction(const std::string& name, HostFunction fn) {
    if (!fn) {
        unregisterFunction(name);
        return;
    }
    runtime().functions[name] = std::move(fn);
}

void unregisterFunction(const std::string& name) { runtime().functions.erase(name); }

bool hasFunction(const std::string& name) { return runtime().functions.count(name) != 0; }

PluginId registerPlugin(const std::string& name) {
    Runtime& rt = runtime();
    const PluginId id = rt.nextPluginId++;
    rt.plugins[id].name = name;
    return id;
}

void unregisterPlugin(PluginId id) { runtime().plugins.erase(id); }

int lockCount(PluginId id) {
    auto& plugins = runtime().plugins;
    auto it = plugins.find(id);
    return it == plugins.end() ? 0 : it->second.locks;
}

EntryResult callEntry(PluginId id, mexFunctionPtr entry, int nlhs, mxArray* plhs[], int nrhs,
                      const mxArray* prhs[]) {
    EntryResult result;
    // With nlhs >= 0 the slots are results: at least one, cleared for the
    // plug-in. With nlhs < 0 the caller's slots carry the host's records and
    // are passed through untouched.
    const int resultSlots = nlhs >= 0 ? std::max(nlhs, 1) : 0;
    std::vector<mxArray*> local;
    mxArray** slots = plhs;
    if (!slots) {
        local.assign(static_cast<std::size_t>(nlhs >= 0 ? resultSlots : 2), nullptr);
        slots = local.data();
    }
    for (int i = 0; i < resultSlots; ++i) slots[i] = nullptr;

    const unsigned depth = mxScopeOpen();
    {
        EntryFrameGuard frame(id);
        try {
            if (!entry) throw std::logic_error("no entry point");
            entry(nlhs, slots, nrhs, prhs);
        } catch (const mexplat::MatlabError& e) {
            result.ok = false;
            result.error = e.message();
            setLastError(result.error);
        } catch (const std::exception& e) {
            result.ok = false;
            result.error = std::string("internal error: ") + e.what();
        } catch (...) {
            result.ok = false;
            result.error = "internal error: unknown exception";
        }
    }
    // Results go to the caller only when it gave slots to receive them.
    const bool handOver = result.ok && resultSlots > 0 && plhs != nullptr;
    mxScopeClose(depth, handOver ? slots : nullptr, handOver ? resultSlots : 0);
    if (!handOver)
        for (int i = 0; i < resultSlots; ++i) slots[i] = nullptr;
    return result;
}

std::string lastError() { return runtime().lastError; }
void setLastError(const std::string& text) { runtime().lastError = text; }

std::vector<std::string> warnings() { return runtime().warnings; }
void clearWarnings() { runtime().warnings.clear(); }

void registerBlockRecord(const void* record) {
    if (record) runtime().blockRecords.insert(record);
}

void unregisterBlockRecord(const void* record) { runtime().blockRecords.erase(record); }

bool isRegisteredBlockRecord(const void* record) {
    return record != nullptr && runtime().blockRecords.count(record) != 0;
}

int entryDepth() { return static_cast<int>(runtime().entries.size()); }

int currentTrapFlag() {
    const EntryFrame* entry = currentEntry();
    return entry ? entry->trapFlag : 0;
}

}  // namespace mexhost
