// The error channel: one static message buffer with its prefix, the jump
// target of the innermost trapped method, the error callback and the break
// flag. A jump is a C++ exception aimed at one trap's context; with no trap
// the message ends the MEX call as a MATLAB error.
#include "hosting/error_channel.h"

#include <cstring>

#include "gateway/host_records.h"
#include "platform/mex.h"
#include "platform/ut.h"

namespace {

struct ErrorChannelState {
    std::uint32_t breakFlag;
    char errorMessage[kErrorMessageSize];
    char errorPrefix[kErrorPrefixSize];
    JumpContext* jumpTarget;
    ErrorCallback errorCallback;
};

// Zero at load: nothing runs when the plug-in is loaded.
ErrorChannelState g_channel;

constexpr const char* kUnknownMatlabError = "Unknown MATLAB error encountered.";

// Copies at most capacity - 1 characters and always terminates.
void bounded_copy(char* destination, const char* source, std::size_t capacity) {
    const char* text = source ? source : "";
    std::size_t length = 0;
    while (length + 1 < capacity && text[length] != '\0') ++length;
    std::memmove(destination, text, length);
    destination[length] = '\0';
}

// Puts the trap flag back to "cleared" on every way out of a MATLAB call.
class TrapFlagGuard {
public:
    TrapFlagGuard() { mexSetTrapFlag(1); }
    ~TrapFlagGuard() { mexSetTrapFlag(0); }
    TrapFlagGuard(const TrapFlagGuard&) = delete;
    TrapFlagGuard& operator=(const TrapFlagGuard&) = delete;
};

}  // namespace

// --- state access -------------------------------------------------------------

void set_error_callback(ErrorCallback callback) { g_channel.errorCallback = callback; }

void notify_error_callback(char* message) {
    if (g_channel.errorCallback != nullptr) g_channel.errorCallback(message);
}

void set_error_prefix(const char* text) { bounded_copy(g_channel.errorPrefix, text, kErrorPrefixSize); }

const char* get_error_prefix() { return g_channel.errorPrefix; }

void reset_error_state() {
    g_channel.breakFlag = 0;
    clear_string(g_channel.errorMessage);
    set_error_prefix(kRuntimeErrorPrefix);
    g_channel.jumpTarget = nullptr;
    g_channel.errorCallback = nullptr;
}

JumpContext* get_error_jump() { return g_channel.jumpTarget; }

void set_error_jump(JumpContext* context) { g_channel.jumpTarget = context; }

void set_break_flag(std::uint8_t value) { g_channel.breakFlag = value; }

std::uint8_t break_requested() { return static_cast<std::uint8_t>(g_channel.breakFlag & 0xffu); }

void clear_error_message() { clear_string(g_channel.errorMessage); }

char* get_error_buffer() { return g_channel.errorMessage; }

char* get_error_message() { return g_channel.errorMessage; }

int get_error_message_size() { return kErrorMessageSize; }

// --- reporting ----------------------------------------------------------------

char* compose_error_message(const char* format, va_list args) {
    char* message = g_channel.errorMessage;
    if (format != nullptr) {
        // Composed aside and then copied, so that a format or an argument
        // that happens to point into the message buffer still reads intact.
        char composed[kErrorMessageSize];
        copy_message(composed, g_channel.errorPrefix);
        vappend_message(composed, format, args);
        copy_message(message, composed);
    } else if (is_empty_string(message)) {
        copy_message(message, kUnknownMatlabError);
    }
    return message;
}

char* set_error_status(BlockRecord* block, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* message = compose_error_message(format, args);
    va_end(args);
    setBlockErrorStatus(block, message);
    return message;
}

char* report_direct_call(BlockRecord* block, const char* methodName, const char* moduleName) {
    return set_error_status(block, "%s in %s should never be called directly", methodName, moduleName);
}

void raise_runtime_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    compose_error_message(format, args);
    va_end(args);
    notify_error_callback(g_channel.errorMessage);
    jump_to_error_handler(kJumpError);
}

void jump_to_error_handler(int status) {
    // A user break reports nothing: not to a trap, and not as the MATLAB
    // error that ends the call when no trap runs, whatever was pending.
    if (status == kJumpBreak) clear_string(g_channel.errorMessage);
    if (g_channel.jumpTarget != nullptr) throw ErrorChannelJump{g_channel.jumpTarget, status};
    mexErrMsgTxt(g_channel.errorMessage);
}

void break_simulation() {
    set_break_flag(1);
    jump_to_error_handler(kJumpBreak);
}

// --- MATLAB -------------------------------------------------------------------

int trapped_matlab_call(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    int status;
    {
        TrapFlagGuard trap;
        status = mexCallMATLAB(nlhs, plhs, nrhs, prhs, name);
    }
    if (status == 0) return 0;

    // MATLAB's own text of the failure; asked without the trap.
    mxArray* answer = nullptr;
    mexCallMATLAB(1, &answer, 0, nullptr, "lasterr");

    char* message = g_channel.errorMessage;
    copy_message(message, g_channel.errorPrefix);
    char* text = answer != nullptr ? mxArrayToString(answer) : nullptr;
    append_message(message, "%s", text != nullptr ? text : "");
    if (text != nullptr) mxFree(text);
    if (answer != nullptr) mxDestroyArray(answer);

    if (is_empty_string(message)) format_message(message, "Error calling MATLAB function '%s'.", name ? name : "");
    return status;
}

void matlab_printf(const char* format, ...) {
    char formatted[1024];
    va_list args;
    va_start(args, format);
    utVSNprintf(formatted, sizeof formatted, format, args);
    va_end(args);

    // Room for every one of the 1023 characters doubled.
    char text[kErrorMessageSize];
    static_assert(sizeof text >= 2 * (sizeof formatted - 1) + 1, "room for the doubled text");
    bounded_copy(text, formatted, sizeof text);
    double_char_occurrences(text, '%');

    mxArray* output = nullptr;
    mxArray* inputs[2] = {mxCreateDoubleScalar(1.0), mxCreateString(text)};
    const int status = trapped_matlab_call(0, &output, 2, inputs, "fprintf");
    mxDestroyArray(inputs[0]);
    mxDestroyArray(inputs[1]);
    if (output != nullptr) mxDestroyArray(output);
    if (status != 0) raise_runtime_error(nullptr);
}

void matlab_warning(const char* format, ...) {
    char text[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    utVSNprintf(text, sizeof text, format, args);
    va_end(args);
    mexWarnMsgTxt(text);
}

void double_char_occurrences(char* text, char character) {
    char work[kErrorMessageSize];
    constexpr std::size_t kLimit = kErrorMessageSize - 1;
    std::size_t written = 0;
    bool doubled = false;
    for (const char* p = text; *p != '\0' && written < kLimit; ++p) {
        if (*p == character) {
            // A pair that would straddle the bound is left out whole.
            if (written + 2 > kLimit) break;
            work[written++] = character;
            work[written++] = character;
            doubled = true;
        } else {
            work[written++] = *p;
        }
    }
    work[written] = '\0';
    if (doubled) std::memcpy(text, work, written + 1);
}

// --- formatting ---------------------------------------------------------------

int vformat_message(char* buffer, const char* format, va_list args) {
    return utVSNprintf(buffer, kErrorMessageSize, format, args);
}

int format_message(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vformat_message(buffer, format, args);
    va_end(args);
    return result;
}

void vappend_message(char* buffer, const char* format, va_list args) {
    const std::size_t length = strnlen(buffer, kErrorMessageSize);
    if (length >= static_cast<std::size_t>(kErrorMessageSize)) return;  // not terminated: nothing fits
    utVSNprintf(buffer + length, kErrorMessageSize - length, format, args);
}

void append_message(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vappend_message(buffer, format, args);
    va_end(args);
}

void copy_message(char* destination, const char* source) { bounded_copy(destination, source, kErrorMessageSize); }

void clear_string(char* text) { text[0] = '\0'; }

std::uint8_t is_empty_string(const char* text) { return text[0] == '\0' ? 1 : 0; }

// --- entries ------------------------------------------------------------------

EntryJumpScope::EntryJumpScope() : saved_(get_error_jump()) { set_error_jump(nullptr); }

EntryJumpScope::~EntryJumpScope() { set_error_jump(saved_); }
