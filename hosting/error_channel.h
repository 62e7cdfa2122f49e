// The error channel: the one road by which a run-time error leaves the
// plug-in. A raise composes the message into the static buffer behind the
// prefix, lets the error callback add to it and jumps to the innermost
// trapped method (a C++ exception caught by that method's trap); with no
// trapped method running it ends the MEX call as a MATLAB error.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/matrix.h"

struct BlockRecord;

using ErrorCallback = void (*)(char* message);

// Jump statuses handed to a trapped method.
constexpr int kJumpError = 1;
constexpr int kJumpBreak = 2;

constexpr int kErrorMessageSize = 4096;
constexpr int kErrorPrefixSize = 256;
constexpr const char* kRuntimeErrorPrefix = "Stateflow Runtime Error (chart): ";

// The jump context of one trapped method activation; its address is the
// jump target while the activation runs.
struct JumpContext {
    int installed = 0;
};

// Thrown by jump_to_error_handler and caught only by the trap whose context
// is `target`.
struct ErrorChannelJump {
    const JumpContext* target;
    int status;
};

// --- state access ---
void set_error_callback(ErrorCallback callback);
void notify_error_callback(char* message);
void set_error_prefix(const char* text);
const char* get_error_prefix();
void reset_error_state();
JumpContext* get_error_jump();
void set_error_jump(JumpContext* context);
void set_break_flag(std::uint8_t value);
std::uint8_t break_requested();
void clear_error_message();
char* get_error_buffer();
char* get_error_message();
int get_error_message_size();

// --- reporting ---
// Formats are checked as C99's (gnu_printf): the text is formatted by
// utVSNprintf, which is C99-conforming on both targets (glibc on Linux,
// mingw-w64's own stdio on Windows, not the Windows C runtime's).
char* compose_error_message(const char* format, va_list args);
char* set_error_status(BlockRecord* block, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
char* report_direct_call(BlockRecord* block, const char* methodName, const char* moduleName);
[[noreturn]] void raise_runtime_error(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
[[noreturn]] void jump_to_error_handler(int status);
[[noreturn]] void break_simulation();

// --- MATLAB ---
int trapped_matlab_call(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
void matlab_printf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void matlab_warning(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void double_char_occurrences(char* text, char character);

// --- formatting (every buffer holds kErrorMessageSize bytes) ---
int vformat_message(char* buffer, const char* format, va_list args);
int format_message(char* buffer, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void vappend_message(char* buffer, const char* format, va_list args);
void append_message(char* buffer, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void copy_message(char* destination, const char* source);
void clear_string(char* text);
std::uint8_t is_empty_string(const char* text);

// Keeps the jump target of an entry into the plug-in out of reach of a
// nested entry: clears it for the nested entry's duration and restores it
// on every way out.
class EntryJumpScope {
public:
    EntryJumpScope();
    ~EntryJumpScope();
    EntryJumpScope(const EntryJumpScope&) = delete;
    EntryJumpScope& operator=(const EntryJumpScope&) = delete;

private:
    JumpContext* saved_;
};
