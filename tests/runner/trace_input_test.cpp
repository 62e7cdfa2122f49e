// The runner's trace input: opened once, checked, then read again from its
// start; a trace that changes in between is run as checked or refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "runner/trace_input.h"
#include "tests/os_support.h"
#include "tests/runner/temp_file.h"

namespace {

const std::string kHeader = "t,P_g,P_r,Omega_g,LastControlZone,Omega_nom,Omega_delta\n";

std::string rowAt(double t, double omega) {
    char text[64];
    std::snprintf(text, sizeof text, "%g,1,2,%g,0,5,6\n", t, omega);
    return text;
}

// A trace of `rows` rows at times 1, 2, ... with Omega_g = 10 * time.
std::string traceOf(int rows) {
    std::string text = kHeader;
    for (int k = 1; k <= rows; ++k) text += rowAt(k, 10 * k);
    return text;
}

void overwrite(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<runner::TraceRow> secondPass(runner::TraceInput& input) {
    std::vector<runner::TraceRow> rows;
    runner::TraceRow row{};
    while (input.next(row)) rows.push_back(row);
    return rows;
}

TEST(TraceInput, ChecksThenReadsTheSameFileAgainFromItsStart) {
    const testfiles::TempFile file("input_again", traceOf(3));
    runner::TraceInput input(file.path(), false);
    EXPECT_EQ(input.check(), 1.0);
    const auto rows = secondPass(input);
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].t, k + 1.0);
        EXPECT_EQ(rows[k].inputs[2], 10.0 * (k + 1));
    }
}

TEST(TraceInput, NamesTheFileItCannotOpen) {
    try {
        runner::TraceInput input(testing::TempDir() + "no_such_trace.csv", false);
        FAIL() << "opened";
    } catch (const runner::TraceError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open '" + testing::TempDir() + "no_such_trace.csv'"),
                  std::string::npos)
            << e.what();
    }
}

TEST(TraceInput, FirstPassRefusalNamesTheFile) {
    const testfiles::TempFile file("input_refused", kHeader + "1,2,3\n");
    runner::TraceInput input(file.path(), false);
    try {
        input.check();
        FAIL() << "accepted";
    } catch (const runner::TraceError& e) {
        EXPECT_EQ(std::string(e.what()), file.path() + ": line 2: expected 7 fields, found 3");
    }
}

struct Change {
    const char* name;
    std::string changed;  // the file's text after the first pass; it held traceOf(3)
    const char* message;
};

class TraceChangedInPlace : public testing::TestWithParam<Change> {};

// The file is rewritten in place (the same file, as an editor that saves in
// place or a program still writing would) between the passes.
TEST_P(TraceChangedInPlace, IsRefusedWithOneMessage) {
    const testfiles::TempFile file("input_changed", traceOf(3));
    runner::TraceInput input(file.path(), false);
    input.check();
    overwrite(file.path(), GetParam().changed);
    try {
        secondPass(input);
        FAIL() << "the changed trace was read";
    } catch (const runner::TraceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  file.path() + ": the trace changed while it was being read: " + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TraceChangedInPlace,
    testing::Values(
        Change{"LineRefused", kHeader + rowAt(1, 10) + "2,1,x,20,0,5,6\n" + rowAt(3, 30),
               "line 3: field 3 is not a number: 'x'"},
        Change{"HeaderRefused", "P_g\n", "line 1: missing column 'P_r'"},
        Change{"FewerRows", traceOf(2), "it ends after 2 of the 3 rows checked"},
        Change{"MoreRows", traceOf(4), "it has more than the 3 rows checked"},
        Change{"Emptied", "", "line 1: the file has no header"},
        Change{"OtherFirstTime", kHeader + rowAt(0.5, 10) + rowAt(2, 20) + rowAt(3, 30),
               "its first time is 0.5, checked as 1"}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// The copy of an input that cannot be read twice keeps every byte as
// written; on Windows it lies in the user's temporary folder (TMP) while it
// is open, and is gone once closed.
TEST(TraceInput, TemporaryCopyKeepsItsBytesInTheUsersFolderUntilClosed) {
#ifdef _WIN32
    namespace fs = std::filesystem;
    const fs::path folder = testfiles::freshPath("temporary_folder", "");
    fs::create_directories(folder);
    const char* saved = std::getenv("TMP");
    const std::string previous = saved ? saved : "";
    testos::setEnvironment("TMP", (folder.string() + "\\").c_str());
    const auto filesInFolder = [&] {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
#endif
    std::FILE* file = runner::openTemporaryFile();
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    const std::string bytes = "a\r\n\x1a" "b\n";
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    char back[16] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, file), bytes.size());
    EXPECT_EQ(std::string(back, bytes.size()), bytes);
#ifdef _WIN32
    EXPECT_EQ(filesInFolder(), 1);
#endif
    std::fclose(file);
#ifdef _WIN32
    EXPECT_EQ(filesInFolder(), 0);
    if (saved) testos::setEnvironment("TMP", previous.c_str());
    else testos::unsetEnvironment("TMP");
    fs::remove_all(folder);
#endif
}

#ifndef _WIN32
// A file put in the trace's place between the passes (renamed over it) is
// not read: the second pass reads the file that was opened and checked.
TEST(TraceInput, RunsWhatWasCheckedWhenTheFileIsReplaced) {
    const testfiles::TempFile file("input_replaced", traceOf(2));
    const testfiles::TempFile other("input_replacement", kHeader + "garbage\n");
    runner::TraceInput input(file.path(), false);
    input.check();
    ASSERT_EQ(std::rename(other.path().c_str(), file.path().c_str()), 0);
    const auto rows = secondPass(input);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].inputs[2], 20.0);
}

// A fifo gives its bytes once: the first pass keeps a copy for the second.
TEST(TraceInput, ReadsAFifoOnceAndTheSecondPassFromItsCopy) {
    const std::string path = testing::TempDir() + "input_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const testfiles::RemoveOnExit removeFifo(path);
    // Big enough that the copy spans many of the input's blocks.
    const std::string text = traceOf(20000);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << text; });
    std::vector<runner::TraceRow> rows;
    {
        runner::TraceInput input(path, false);
        EXPECT_EQ(input.check(), 1.0);
        rows = secondPass(input);
    }
    writer.join();
    ASSERT_EQ(rows.size(), 20000u);
    EXPECT_EQ(rows.back().t, 20000.0);
    EXPECT_EQ(rows.back().inputs[2], 200000.0);
}
#endif

}  // namespace
