// Files the runner's tests make in the temporary folder, each removed when
// its owner goes, so that a test run leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace testfiles {

// Removes the path when it goes.
class RemoveOnExit {
public:
    explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
    ~RemoveOnExit() { std::remove(path_.c_str()); }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A fresh path in the temporary folder: test processes run in parallel, so
// the pid keeps their files apart, and a count those of one process.
inline std::string freshPath(const std::string& stem, const std::string& extension) {
    static int count = 0;
    return testing::TempDir() + stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++count) + extension;
}

// A file holding `text` byte for byte.
class TempFile : public RemoveOnExit {
public:
    TempFile(const std::string& stem, const std::string& text, const std::string& extension = ".csv")
        : RemoveOnExit(freshPath(stem, extension)) {
        std::ofstream(path(), std::ios::binary) << text;
    }
};

}  // namespace testfiles
