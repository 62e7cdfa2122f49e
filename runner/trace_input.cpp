#include "runner/trace_input.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <streambuf>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace runner {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string reason() { return std::strerror(errno); }

// An input that cannot be read: its message names it already.
class ReadError : public TraceError {
public:
    using TraceError::TraceError;
};

// Standard input, read as bytes: the Windows runtime would otherwise end it
// at a 0x1A byte and drop carriage returns.
std::FILE* standardInputAsBytes() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
}

// Only a regular file is read again by seeking back: a pipe, a fifo or a
// terminal gives its bytes once.
bool isRegularFile(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

#ifdef _WIN32
// errno for the Windows error of a failed call, so that the message says why.
void setErrnoFromLastError() {
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: errno = ENOENT; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}
#endif

}  // namespace

std::FILE* openTemporaryFile() {
#ifdef _WIN32
    // The Windows runtime's tmpfile() makes its file in the root of the
    // drive, where a user without administrator rights may not write.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    wchar_t path[MAX_PATH];
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"sfb", 0, path) == 0) {
        setErrnoFromLastError();
        return nullptr;
    }
    // "D": removed when closed, also when the process ends without closing.
    std::FILE* file = _wfopen(path, L"w+bD");
    if (!file) DeleteFileW(path);
    return file;
#else
    return std::tmpfile();
#endif
}

// The bytes of the input, in blocks: read from the opened file and, while
// `copy_` is set, written on into that temporary copy as well. restart()
// goes back to the first byte: of the copy when there is one, else of the
// file. A failed read or copy throws from underflow, which the stream hands
// on (its exception mask holds badbit).
class InputBuffer : public std::streambuf {
public:
    InputBuffer(std::FILE* in, bool ownsInput, std::string name) : in_(in), name_(std::move(name)) {
        if (ownsInput) owned_.reset(in);
    }

    // Copies what is read from now on into a temporary file.
    void copyWhileReading() {
        copy_.reset(openTemporaryFile());
        if (!copy_) throw std::runtime_error("cannot make a temporary copy of " + name_ + ": " + reason());
    }

    void restart() {
        if (copy_) {
            if (std::fflush(copy_.get()) != 0)
                throw std::runtime_error("cannot copy " + name_ + " into a temporary file: " + reason());
            owned_ = std::move(copy_);
            in_ = owned_.get();
        }
        if (std::fseek(in_, 0, SEEK_SET) != 0) throw ReadError("cannot read " + name_ + " again: " + reason());
        std::clearerr(in_);
        setg(nullptr, nullptr, nullptr);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::size_t count = std::fread(block_.data(), 1, block_.size(), in_);
        if (count == 0) {
            if (std::ferror(in_)) throw ReadError("cannot read " + name_ + ": " + reason());
            return traits_type::eof();
        }
        if (copy_ && std::fwrite(block_.data(), 1, count, copy_.get()) != count)
            throw std::runtime_error("cannot copy " + name_ + " into a temporary file: " + reason());
        setg(block_.data(), block_.data(), block_.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::FILE* in_;
    File owned_;  // the file in_ reads when it is ours to close
    File copy_;
    std::string name_;
    std::array<char, 1 << 16> block_;
};

TraceInput::TraceInput(const std::string& path, bool lastControlZoneOptional)
    : name_(path == "-" ? "standard input" : path), lastControlZoneOptional_(lastControlZoneOptional) {
    if (path == "-") {
        buffer_ = std::make_unique<InputBuffer>(standardInputAsBytes(), false, name_);
        buffer_->copyWhileReading();
    } else {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) throw TraceError("cannot open '" + path + "': " + reason());
        buffer_ = std::make_unique<InputBuffer>(file, true, "'" + path + "'");
        if (!isRegularFile(file)) buffer_->copyWhileReading();
    }
    stream_ = std::make_unique<std::istream>(buffer_.get());
    stream_->exceptions(std::ios::badbit);
}

TraceInput::~TraceInput() = default;

double TraceInput::check() {
    try {
        reader_ = std::make_unique<TraceReader>(*stream_, lastControlZoneOptional_);
        TraceRow first{};
        if (reader_->next(first)) firstTime_ = first.t;
        while (reader_->check()) {
        }
    } catch (const ReadError&) {
        throw;
    } catch (const TraceError& e) {
        throw TraceError(name_ + ": " + e.what());
    }
    checkedRows_ = reader_->rowCount();
    reader_.reset();
    return firstTime_;
}

void TraceInput::refuseChanged(const std::string& what) const {
    throw TraceError(name_ + ": the trace changed while it was being read: " + what);
}

bool TraceInput::next(TraceRow& row) {
    bool more = false;
    try {
        if (!reader_) {
            // The second pass starts at the first row asked for, with the
            // header.
            buffer_->restart();
            stream_->clear();
            reader_ = std::make_unique<TraceReader>(*stream_, lastControlZoneOptional_);
        }
        more = reader_->next(row);
    } catch (const ReadError&) {
        throw;
    } catch (const TraceError& e) {
        refuseChanged(e.what());
    }
    const std::size_t rows = reader_->rowCount();
    if (more && rows > checkedRows_)
        refuseChanged("it has more than the " + std::to_string(checkedRows_) + " rows checked");
    if (!more && rows < checkedRows_)
        refuseChanged("it ends after " + std::to_string(rows) + " of the " + std::to_string(checkedRows_) +
                      " rows checked");
    if (more && rows == 1 && !(row.t == firstTime_)) {
        char now[kNumberTextSize], then[kNumberTextSize];
        refuseChanged("its first time is " + std::string(now, writeNumber(now, row.t)) + ", checked as " +
                      std::string(then, writeNumber(then, firstTime_)));
    }
    return more;
}

}  // namespace runner
