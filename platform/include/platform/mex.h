// MEX runtime: what a plug-in calls while MATLAB runs its mexFunction
// (shared library "mex"). One runtime per process; the trap flag belongs to
// the current entry into a plug-in, the lock count to the loaded plug-in.
#pragma once

#include <exception>
#include <string>

#include "platform/matrix.h"

extern "C" {

// The entry point every plug-in exports.
typedef void (*mexFunctionPtr)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Calls the MATLAB function `name` (a host function registered by name).
// Outputs land in plhs[0..nlhs). Returns 0 on success. On failure MATLAB's
// last error text is set; with the trap flag on it returns 1 and leaves
// plhs untouched, with it off the failure ends the current MEX call.
MX_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
// Sets the trap flag of the current entry (nonzero: failures return).
MX_API void mexSetTrapFlag(int flag);
// Ends the current MEX call with a MATLAB error whose text is msg, taken
// literally (no formatting) and copied at once.
[[noreturn]] MX_API void mexErrMsgTxt(const char* msg);
// Records a MATLAB warning (readable by the host).
MX_API void mexWarnMsgTxt(const char* msg);
// Lock count of the calling plug-in: mexLock adds one, mexUnlock removes one
// (never below zero), mexIsLocked is true while it is above zero.
MX_API void mexLock(void);
MX_API void mexUnlock(void);
MX_API bool mexIsLocked(void);
// Take memory or an array out of the current call, so it outlives it.
MX_API void mexMakeMemoryPersistent(void* ptr);
MX_API void mexMakeArrayPersistent(mxArray* pa);

}  // extern "C"

namespace mexplat {

// MATLAB's error when memory runs out: an allocation of the array library
// that cannot be had ends the current MEX call with it (a MATLAB function
// called from the plug-in fails with it), the way mexErrMsgTxt ends a call.
constexpr const char* kOutOfMemoryMessage = "Out of memory. Type HELP MEMORY for your options.";

// A MATLAB error that ends the current MEX call. It is the only exception
// that crosses a plug-in's mexFunction; host functions throw it to fail.
class __attribute__((visibility("default"))) MatlabError : public std::exception {
public:
    explicit MatlabError(std::string message);
    ~MatlabError() override;
    const char* what() const noexcept override;
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace mexplat
