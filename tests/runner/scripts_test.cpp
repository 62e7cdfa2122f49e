// The scripts as a user meets them: setup.sh installs what the caller needs
// (the Windows packages only when asked), as root or through sudo, and
// otherwise names the packages and the command that installs them; run.sh
// takes paths from the caller's folder and writes the rows alone on
// standard output. The package tools, id, sudo and cmake are stand-ins on
// PATH that log their calls, so nothing is installed or built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/os_support.h"
#include "tests/runner/temp_file.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void writeProgram(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

// A folder of its own, removed with everything in it.
class Scratch {
public:
    Scratch() : root_(testfiles::freshPath("scripts", "")) { fs::create_directories(root_); }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct Outcome {
    int exitCode;
    std::string out, err, log;
};

// A checkout with the real scripts, and stand-ins for what they call:
// dpkg-query reports the packages of $STUB_MISSING ("all" for every one) as
// not installed, id -u answers $STUB_UID, sudo works without a password
// when $STUB_SUDO is 1, cmake ends with $STUB_CMAKE_STATUS; every call is
// logged.
class Scripts : public testing::Test {
protected:
    Scripts() {
        const fs::path source = SFBLOCK_TEST_SOURCE_DIR;
        fs::create_directories(checkout() / "scripts");
        for (const char* script : {"setup.sh", "run.sh"})
            fs::copy_file(source / "scripts" / script, checkout() / "scripts" / script);
        const std::string log = "echo \"$(basename \"$0\") $*\" >> " + logPath().string() + "\n";
        writeProgram(stubs() / "dpkg-query",
                     "for p; do :; done\n"
                     "case \" $STUB_MISSING \" in *\" all \"*|*\" $p \"*) echo 'unknown ok not-installed' ;; "
                     "*) echo 'install ok installed' ;; esac\n");
        writeProgram(stubs() / "dpkg", log);
        writeProgram(stubs() / "apt-get", log);
        writeProgram(stubs() / "cmake", log + "exit ${STUB_CMAKE_STATUS:-0}\n");
        writeProgram(stubs() / "id", "echo \"$STUB_UID\"\n");
        writeProgram(stubs() / "sudo", "[ \"$STUB_SUDO\" = 1 ] || exit 1\n" + log + "shift\nexec \"$@\"\n");
    }

    fs::path checkout() const { return scratch_.root() / "checkout"; }
    fs::path stubs() const { return scratch_.root() / "stubs"; }
    fs::path logPath() const { return scratch_.root() / "calls.log"; }
    fs::path home() const { return scratch_.root() / "home"; }

    // Runs `command` in the folder `where` with the stand-ins first on PATH.
    Outcome run(const fs::path& where, const std::string& environment, const std::string& command) {
        fs::create_directories(where);
        const fs::path out = scratch_.root() / "out", err = scratch_.root() / "err";
        fs::remove(logPath());
        const std::string line = "cd '" + where.string() + "' && env PATH='" + stubs().string() + ":" +
                                 std::getenv("PATH") + "' " + environment + " " + command + " >'" + out.string() +
                                 "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(line.c_str());
        return Outcome{testos::exitCode(status), readFile(out), readFile(err), readFile(logPath())};
    }

private:
    Scratch scratch_;
};

const std::string kLinuxPackages = "g++-multilib cmake googletest lib32asan8 lib32ubsan1 python3";
const std::string kWindowsPackages =
    "g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386";

struct SetupCase {
    const char* name;
    std::string arguments;
    std::string environment;
    int exitCode;
    std::vector<std::string> errHas, errLacks, logHas, logLacks;
};

class Setup : public Scripts, public testing::WithParamInterface<SetupCase> {};

TEST_P(Setup, InstallsWhatTheCallerNeedsOrSaysHow) {
    const SetupCase& c = GetParam();
    const Outcome r = run(home(), c.environment, "bash '" + (checkout() / "scripts/setup.sh").string() + "' " + c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "") << "messages go to standard error";
    for (const std::string& part : c.errHas) EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    for (const std::string& part : c.errLacks) EXPECT_EQ(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    for (const std::string& part : c.logHas) EXPECT_NE(r.log.find(part), std::string::npos) << part << "\n" << r.log;
    for (const std::string& part : c.logLacks) EXPECT_EQ(r.log.find(part), std::string::npos) << part << "\n" << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Setup,
    testing::Values(
        SetupCase{"NothingMissing", "--windows", "STUB_MISSING= STUB_UID=1000", 0, {}, {"setup"}, {}, {"apt-get"}},
        SetupCase{"NotRootLinuxOnly",
                  "",
                  "STUB_MISSING=all STUB_UID=1000 STUB_SUDO=0",
                  1,
                  {"setup: missing packages: " + kLinuxPackages + "\n",
                   "\n  apt-get update && apt-get install -y " + kLinuxPackages + "\n"},
                  {"wine", "i386"},
                  {},
                  {"apt-get"}},
        SetupCase{"NotRootWithWindows",
                  "--windows",
                  "STUB_MISSING=all STUB_UID=1000 STUB_SUDO=0",
                  1,
                  {"setup: missing packages: " + kLinuxPackages + " " + kWindowsPackages + "\n",
                   "\n  dpkg --add-architecture i386 && apt-get update && apt-get install -y " + kLinuxPackages +
                       " && apt-get install -y --no-install-recommends " + kWindowsPackages + "\n"},
                  {},
                  {},
                  {"apt-get", "--add-architecture"}},
        // A Linux user who lacks wine alone needs nothing from root.
        SetupCase{"WineMissingButNotAsked", "", "STUB_MISSING=wine32:i386 STUB_UID=1000 STUB_SUDO=0", 0, {},
                  {"setup"}, {}, {"apt-get"}},
        SetupCase{"RootLinuxOnly",
                  "",
                  "STUB_MISSING=all STUB_UID=0",
                  0,
                  {"setup: installing " + kLinuxPackages + "\n"},
                  {},
                  {"apt-get -o DPkg::Lock::Timeout=600 -qq update\n",
                   "apt-get -o DPkg::Lock::Timeout=600 -qq install -y " + kLinuxPackages + "\n"},
                  {"wine", "--add-architecture", "sudo"}},
        SetupCase{"RootWithWindows",
                  "--windows",
                  "STUB_MISSING=all STUB_UID=0",
                  0,
                  {"setup: installing " + kLinuxPackages + " " + kWindowsPackages + "\n"},
                  {},
                  {"dpkg --add-architecture i386\n",
                   "apt-get -o DPkg::Lock::Timeout=600 -qq install -y --no-install-recommends " + kWindowsPackages +
                       "\n"},
                  {}},
        SetupCase{"PasswordlessSudo",
                  "",
                  "STUB_MISSING=python3 STUB_UID=1000 STUB_SUDO=1",
                  0,
                  {"setup: installing python3\n"},
                  {},
                  {"sudo -n env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y "
                   "python3\n"},
                  {}},
        SetupCase{"UnknownArgument", "--mac", "STUB_UID=0", 2, {"setup: unknown argument '--mac'"}, {}, {}, {}}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

struct RunCase {
    const char* name;
    std::string environment;  // for setup's stand-ins
    std::string arguments;    // as the user types them in home()/work
    std::string runnerArguments;  // the same run, with the paths from the source folder
    std::string errHas;
};

class RunScript : public Scripts, public testing::WithParamInterface<RunCase> {
protected:
    // The checkout's build: the real runner and deliverables, a configured
    // build folder (cmake is a stand-in), the shipped traces.
    void SetUp() override {
        writeFile(checkout() / "build/CMakeCache.txt", "");
        fs::create_directories(checkout() / "build/runner");
        fs::create_symlink(SFBLOCK_TEST_RUNNER, checkout() / "build/runner/sfblock_run");
        fs::create_directory_symlink(SFBLOCK_TEST_DELIVERABLE_DIR, checkout() / "build/deliverables");
        fs::create_directories(checkout() / "runner");
        fs::create_directory_symlink(fs::path(SFBLOCK_TEST_SOURCE_DIR) / "runner/traces", checkout() / "runner/traces");
        fs::create_directories(home() / "work/data");
        fs::copy_file(fs::path(SFBLOCK_TEST_SOURCE_DIR) / "runner/traces/hysteresis_sweep.csv",
                      home() / "work/data/mine.csv");
    }
};

TEST_P(RunScript, TakesPathsFromTheCallersFolderAndWritesRowsAlone) {
    const RunCase& c = GetParam();
    const Outcome expected = run(SFBLOCK_TEST_SOURCE_DIR, "SFBLOCK_DELIVERABLE_DIR=" SFBLOCK_TEST_DELIVERABLE_DIR,
                             std::string(SFBLOCK_TEST_RUNNER) + " " + c.runnerArguments);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    const Outcome r = run(home() / "work", c.environment, "bash ../../checkout/scripts/run.sh " + c.arguments);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == expected.out) << r.out.substr(0, 300);
    if (c.errHas.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
    // run.sh asks setup for the Linux build's packages alone.
    EXPECT_EQ(r.log.find("wine"), std::string::npos) << r.log;
}

const std::string kMine = SFBLOCK_TEST_SOURCE_DIR "/runner/traces/hysteresis_sweep.csv";

INSTANTIATE_TEST_SUITE_P(
    Scripts, RunScript,
    testing::Values(
        RunCase{"RelativeTrace", "STUB_MISSING= STUB_UID=1000", "Zolvaring01 data/mine.csv", "Zolvaring01 " + kMine, ""},
        RunCase{"RelativeDeliverableAndOptions", "STUB_MISSING= STUB_UID=1000",
                "--closed-loop ../../checkout/build/deliverables/Zolvaring02_sfun" SFBLOCK_TEST_PLUGIN_SUFFIX
                " ./data/mine.csv",
                "--closed-loop Zolvaring02 " + kMine, ""},
        RunCase{"Defaults", "STUB_MISSING= STUB_UID=1000", "", "Zolvaring_fault8", ""},
        RunCase{"WithoutWineNotRoot", "STUB_MISSING=wine32:i386 STUB_UID=1000 STUB_SUDO=0", "Zolvaring01 data/mine.csv",
                "Zolvaring01 " + kMine, ""},
        // A fresh machine: setup's messages stay off the rows.
        RunCase{"FreshMachineAsRoot", "STUB_MISSING=all STUB_UID=0", "Zolvaring01 data/mine.csv",
                "Zolvaring01 " + kMine, "setup: installing " + kLinuxPackages}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A failed configuration or build ends run.sh with 1, whatever code the
// build tool gave (make answers 2, which would read as a refused command
// line).
TEST_F(Scripts, RunEndsWithOneWhenTheBuildFails) {
    for (const bool configured : {false, true}) {
        if (configured) writeFile(checkout() / "build/CMakeCache.txt", "");
        const Outcome r = run(home(), "STUB_MISSING= STUB_UID=1000 STUB_CMAKE_STATUS=2", "bash ../checkout/scripts/run.sh");
        EXPECT_EQ(r.exitCode, 1) << (configured ? "build" : "configuration") << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.log.find(configured ? "cmake --build" : "cmake -S"), std::string::npos) << r.log;
    }
}

}  // namespace
