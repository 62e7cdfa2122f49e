// Loading a plug-in module: the one part of the emulated host that differs
// between the two targets (dlopen on Linux, LoadLibrary on Windows).
#pragma once

#include <string>

#include "platform/mex.h"

namespace emuhost::loader {

struct LoadedModule {
    void* handle;
    mexFunctionPtr entry;
};

// Loads the module at `path` with all its imports resolved at once and its
// symbols kept to itself, and finds its mexFunction. Throws
// std::runtime_error with the loader's reason, naming the path, when the
// module cannot be loaded or exports no mexFunction (it is unloaded again).
LoadedModule load(const std::string& path);
void unload(void* handle);

}  // namespace emuhost::loader
