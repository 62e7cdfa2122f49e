// Plug-in loading on Linux: dlopen with RTLD_NOW | RTLD_LOCAL.
#include <dlfcn.h>

#include <stdexcept>

#include "plugin_loader.h"

namespace emuhost::loader {

LoadedModule load(const std::string& path) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error(why ? why : "cannot load " + path);
    }
    void* symbol = dlsym(handle, "mexFunction");
    if (!symbol) {
        const char* why = dlerror();
        std::string message = why ? why : path + ": no mexFunction";
        dlclose(handle);
        throw std::runtime_error(message);
    }
    return {handle, reinterpret_cast<mexFunctionPtr>(symbol)};
}

void unload(void* handle) { dlclose(handle); }

}  // namespace emuhost::loader
