// The runner's trace, opened once and read twice: a first pass checks every
// line before anything runs, a second reads the rows to step. Both passes
// read the one opened input, byte for byte as it is (binary mode), so what
// runs is what was checked even when the file is replaced in between.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "runner/trace_csv.h"

namespace runner {

class InputBuffer;

// A new temporary file, open for reading and writing as bytes, in the
// user's temporary folder; it is removed when it is closed or the process
// ends. NULL with errno set when it cannot be made.
std::FILE* openTemporaryFile();

class TraceInput {
public:
    // Opens the file at `path`, or standard input for "-". Throws TraceError
    // when it cannot be opened.
    TraceInput(const std::string& path, bool lastControlZoneOptional);
    ~TraceInput();
    TraceInput(const TraceInput&) = delete;
    TraceInput& operator=(const TraceInput&) = delete;

    // The first pass: checks every line and answers the first row's time
    // (0 without rows). Input that cannot be rewound (standard input, a
    // pipe, a fifo) is copied as it is checked into a temporary file, which
    // the second pass reads and which goes with this object.
    double check();
    // The second pass, from the start (the first call goes back to it):
    // the next row into `row`; false after the last. When it finds the input other than checked (a line refused,
    // another first time or number of rows), it throws TraceError saying
    // that the trace changed while it was being read.
    bool next(TraceRow& row);

    // How messages name the input: its path, or "standard input".
    const std::string& name() const { return name_; }

private:
    [[noreturn]] void refuseChanged(const std::string& what) const;

    std::string name_;
    bool lastControlZoneOptional_;
    std::unique_ptr<InputBuffer> buffer_;
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<TraceReader> reader_;  // of the pass under way
    // What the first pass found.
    std::size_t checkedRows_ = 0;
    double firstTime_ = 0.0;
};

}  // namespace runner
