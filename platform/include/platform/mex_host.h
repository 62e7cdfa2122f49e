// The host's side of the MEX runtime: registering MATLAB functions by name,
// entering a plug-in the way MATLAB does, and what tests inspect afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mex.h"

namespace mexhost {

// A MATLAB function callable by name through mexCallMATLAB. It fills
// plhs[0..nlhs) and fails by throwing mexplat::MatlabError.
using HostFunction = std::function<void(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])>;

// Registers (or replaces) the function called `name`; an empty function
// removes it. Calling an unregistered name fails with
// "Undefined function or variable '<name>'.".
MX_API void registerFunction(const std::string& name, HostFunction fn);
MX_API void unregisterFunction(const std::string& name);
MX_API bool hasFunction(const std::string& name);

// A loaded plug-in as the runtime knows it (its lock count lives here).
using PluginId = int;
MX_API PluginId registerPlugin(const std::string& name);
MX_API void unregisterPlugin(PluginId id);
MX_API int lockCount(PluginId id);

// The outcome of one entry into a plug-in.
struct EntryResult {
    bool ok = true;
    std::string error;  // MATLAB error text when !ok
};

// Enters plug-in `id` through `entry`, as MATLAB does: opens a call scope
// with the trap flag off, gives plhs at least one slot (plhs may be NULL
// when nlhs <= 0 and no result is wanted), runs the entry and catches the
// MATLAB error that may end it (which also becomes the last error). On
// success the outputs plhs[0..max(nlhs,1)) (only when nlhs >= 0) are kept
// and handed to the caller; everything else made during the call and not
// made persistent is reclaimed, on success and on error alike. On error the
// outputs are reclaimed too and plhs[0..) are set to NULL.
MX_API EntryResult callEntry(PluginId id, mexFunctionPtr entry, int nlhs, mxArray* plhs[], int nrhs,
                             const mxArray* prhs[]);

// MATLAB's last error text (what "lasterr" answers); set by every failed
// MATLAB call and every MATLAB error that ends an entry.
MX_API std::string lastError();
MX_API void setLastError(const std::string& text);

// Warnings issued through mexWarnMsgTxt, oldest first.
MX_API std::vector<std::string> warnings();
MX_API void clearWarnings();

// Block records the host has built and may hand to a plug-in by address.
// A plug-in that is given an address as a number (the command-line sizes
// query) asks here before it touches the memory: only a registered, still
// live record is one the host really handed over. The host registers each
// record when it builds it and unregisters it before it goes away.
MX_API void registerBlockRecord(const void* record);
MX_API void unregisterBlockRecord(const void* record);
MX_API bool isRegisteredBlockRecord(const void* record);

// Depth of nested entries currently running (0 outside any plug-in) and
// the trap flag of the innermost one.
MX_API int entryDepth();
MX_API int currentTrapFlag();

}  // namespace mexhost
