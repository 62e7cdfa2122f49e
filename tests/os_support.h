// The little the tests need from the operating system beyond standard C++,
// on both targets: changing their own environment (which the programs they
// start inherit) and the exit code of a command run by std::system.
#pragma once

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace testos {

inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

// std::system's status as the command's exit code; -1 when it did not exit.
inline int exitCode(int status) {
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace testos
