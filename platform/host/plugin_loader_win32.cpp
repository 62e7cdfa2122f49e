// Plug-in loading on Windows: LoadLibraryEx and GetProcAddress. A DLL's
// imports are always resolved at load time and its symbols are its own.
#include <windows.h>

#include <stdexcept>

#include "plugin_loader.h"

namespace emuhost::loader {

namespace {

std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

// The absolute form of path, which searching the plug-in's folder needs.
std::string fullPath(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : path;
}

}  // namespace

LoadedModule load(const std::string& path) {
    // What the plug-in imports and the process has not loaded yet is looked
    // for in the plug-in's own folder (the runtime DLLs shipped beside it),
    // then in the host program's folder (the platform DLLs) and the system's.
    HMODULE module = LoadLibraryExA(fullPath(path).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) throw std::runtime_error("cannot load " + path + ": " + systemMessage(GetLastError()));
    FARPROC symbol = GetProcAddress(module, "mexFunction");
    if (!symbol) {
        const std::string message = path + ": no mexFunction: " + systemMessage(GetLastError());
        FreeLibrary(module);
        throw std::runtime_error(message);
    }
    // Through void (*)(): FARPROC names no signature of its own.
    return {module, reinterpret_cast<mexFunctionPtr>(reinterpret_cast<void (*)()>(symbol))};
}

void unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace emuhost::loader
