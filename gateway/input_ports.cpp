// Guarded input-port access and per-port settings. Each message is composed
// into a heap buffer sized for realistic texts and always formatted with
// that size as the bound, so an unusual port number, name or path cuts the
// text instead of overrunning the buffer.
#include "gateway/input_ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mex.h"

namespace {

constexpr const char* kPortRangeFormat =
    "S-function '%s' in block '%s' is attempting to access the signal from input port '%d' in one its methods. "
    "However, the S-function's mdlInitializeSizes routine has configured the block to have only %d input "
    "port(s). The incorrect access will cause a segmentation violation. Please verify that all calls to "
    "ssGetInputPort[Real]Signal[Ptrs]() are using port indices in the range [0..%d].\n";

constexpr const char* kMissingSignalFormat =
    "S-function '%s' in block '%s' is attempting to access the signal from input port '%d' in one its methods. "
    "However, the S-function's mdlInitializeSizes routine did not register the ssSetInputPortDirectFeedThrough "
    "macro or the direct feedthrough flag has been set to zero. This will cause a segmentation violation. %s";

constexpr const char* kMissingSignalAdvice =
    "Please verify that the ssSetInputPortDirectFeedThrough is declared in mdlInitializeSizes and the direct "
    "feedthrough flag is set to one when accessing the input port signals in the mdlOutputs and/or "
    "mdlGetTimeOfNextVarHit method(s).";

constexpr const char* kFeedThroughFormat =
    "S-function '%s' in block '%s' is setting or clearing the direct feedthrough flag for port %d. However, the "
    "S-function's mdlInitializeSizes routine has configured the block to have only %d input port(s). Setting of "
    "clearing the direct feedthrough flag for an invalid port index will cause a segmentation violation. ";

constexpr const char* kFeedThroughAdvice =
    "Please verify that all calls to ssSetInputPortDirectFeedThrough are using port indices in the range "
    "[0..%d].\n";

constexpr const char* kSFunctionDescription = "MEX level2 S-function \"sf_sfun\"";

std::size_t text_length(const char* text) { return text ? std::strlen(text) : 0; }
const char* text_or_empty(const char* text) { return text ? text : ""; }

// Heap buffer for one message, released on every way out.
class MessageBuffer {
public:
    explicit MessageBuffer(std::size_t size) : size_(size), data_(static_cast<char*>(std::malloc(size))) {}
    ~MessageBuffer() { std::free(data_); }
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;
    explicit operator bool() const { return data_ != nullptr; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    char* data_;
};

// Signed n - 1 and n + 1 without overflow at the ends of the int range.
int minus_one(std::int32_t n) { return n == INT32_MIN ? INT32_MAX : n - 1; }
int plus_one(std::int32_t n) { return n == INT32_MAX ? INT32_MIN : n + 1; }

// The refusal of an access that has no signal to give: its dialog, and no
// signal. Apart from the access itself, so that a step's good accesses stay
// a few instructions each.
[[gnu::noinline]] void* refuse_signal_access(BlockRecord* block, std::int32_t port) {
    const std::int32_t n = block->sizes.numInputPorts;
    const char* name = text_or_empty(block->sfunctionName);
    const char* path = text_or_empty(block->path);
    if (port < 0 || port >= n) {
        MessageBuffer message(text_length(name) + text_length(path) + 399);
        if (!message) return nullptr;
        std::snprintf(message.data(), message.size(), kPortRangeFormat, name, path, plus_one(port), n,
                      minus_one(n));
        block->hostInfo->portAccessError = 1;
        showFatalErrorDialog(block, message.data());
        return nullptr;
    }
    MessageBuffer message(text_length(name) + text_length(path) + 553);
    if (!message) return nullptr;
    std::snprintf(message.data(), message.size(), kMissingSignalFormat, name, path, plus_one(port),
                  kMissingSignalAdvice);
    block->hostInfo->portAccessError = 1;
    showFatalErrorDialog(block, message.data());
    return nullptr;
}

void* checked_signal(BlockRecord* block, std::int32_t port) {
    // Ports counted without a port array have no signal either.
    if (port >= 0 && port < block->sizes.numInputPorts && block->inputPorts != nullptr)
        if (void* signal = block->inputPorts[port].signal) return signal;
    return refuse_signal_access(block, port);
}

}  // namespace

void* getInputPortSignalChecked(BlockRecord* block, std::int32_t port) { return checked_signal(block, port); }

void** getInputPortSignalPtrsChecked(BlockRecord* block, std::int32_t port) {
    return static_cast<void**>(checked_signal(block, port));
}

void setInputPortDirectFeedThroughChecked(BlockRecord* block, std::int32_t port, std::int32_t value) {
    const std::int32_t n = block->sizes.numInputPorts;
    if (port >= 0 && port < n) {
        // Ports counted without a port array have no flag to set.
        if (block->inputPorts != nullptr) block->inputPorts[port].directFeedThrough = value;
        return;
    }
    const char* name = text_or_empty(block->sfunctionName);
    const char* path = text_or_empty(block->path);
    MessageBuffer message(text_length(name) + text_length(path) + 438);
    MessageBuffer advice(115);
    if (!message || !advice) return;
    std::snprintf(message.data(), message.size(), kFeedThroughFormat, name, path, plus_one(port), n);
    std::snprintf(advice.data(), advice.size(), kFeedThroughAdvice, minus_one(n));
    const std::size_t used = std::strlen(message.data());
    std::snprintf(message.data() + used, message.size() - used, "%s", advice.data());
    block->hostInfo->portAccessError = 1;
    showFatalErrorDialog(block, message.data());
}

namespace {

// The option word of a port the block has, or null for an index outside
// its ports (or ports counted without a port array).
template <typename Port>
std::int32_t* port_options(Port* ports, std::int32_t count, std::int32_t port) {
    if (ports == nullptr || port < 0 || port >= count) return nullptr;
    return &ports[port].portOptions;
}

// Both reuse setters are superseded: each warns on every call, then sets the
// two-bit option (01 reusable, 00 not) under `mask`, keeping the other bits,
// of a port the block has.
void set_obsolete_reuse_option(BlockRecord* block, const char* warningFormat, std::int32_t* options,
                               std::int32_t mask, std::int32_t reusable, std::int32_t flag) {
    char text[1024];
    std::snprintf(text, sizeof text, warningFormat, kSFunctionDescription);
    issueBlockWarning(block, text);
    if (options != nullptr) *options = (*options & ~mask) | (flag ? reusable : 0x0);
}

}  // namespace

void setInputPortReusable(BlockRecord* block, std::int32_t port, std::int32_t flag) {
    set_obsolete_reuse_option(block,
                              "The macro ssSetInputPortReusable is obsolete, please update the %s to use the macro "
                              "ssSetInputPortOptimOpts",
                              port_options(block->inputPorts, block->sizes.numInputPorts, port), 0x6, 0x2, flag);
}

void setOutputPortReusable(BlockRecord* block, std::int32_t port, std::int32_t flag) {
    set_obsolete_reuse_option(block,
                              "The macro ssSetOutputPortReusable is obsolete, please update the %s to use the macro "
                              "ssSetOutputPortOptimOpts",
                              port_options(block->outputPorts, block->sizes.numOutputPorts, port), 0x3, 0x1, flag);
}

void issueBlockWarning(BlockRecord* block, const char* message) {
    if (block->path) {
        MessageBuffer text(std::strlen(message) + std::strlen(block->path) + 16);
        if (text) {
            std::snprintf(text.data(), text.size(), "block '%s': %s", block->path, message);
            mexWarnMsgTxt(text.data());
            return;
        }
    }
    mexWarnMsgTxt(message);
}

int showFatalErrorDialog(BlockRecord*, const char* message) {
    mxArray* title = mxCreateString("Fatal Error");
    mxArray* mode = mxCreateString("modal");
    mxArray* text = mxCreateString(message);
    mxArray* args[3] = {text, title, mode};
    // Temporaries of the current call: the MEX runtime reclaims them.
    return mexCallMATLAB(0, nullptr, 3, args, "errordlg");
}
