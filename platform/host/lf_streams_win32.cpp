// Linked into every Windows program of the build: standard output and error
// are written with LF line ends, byte for byte what the Linux build writes
// (the runner's CSV, the test listings CTest reads).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool kBinaryStandardStreams = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace
