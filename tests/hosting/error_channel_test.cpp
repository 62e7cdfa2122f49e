// The error channel's operations, bounds and messages, called in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emuhost/emulated_host.h"
#include "hosting/error_channel.h"
#include "hosting_support.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"

using namespace hostingtest;

namespace {

class ErrorChannel : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests register their own lasterr or fprintf, so the defaults are installed
        // before each test.
        emuhost::installDefaultHostFunctions();
        emuhost::clearPrintedText();
        mexhost::clearWarnings();
        id_ = mexhost::registerPlugin("error-channel-test");
        // The state of a fresh load: no prefix, nothing pending.
        reset_error_state();
        // Has to follow the reset, which installs kPrefix; in the other order every test would
        // start with that prefix in force.
        set_error_prefix("");
    }
    void TearDown() override {
        // The error state is global and outlives the fixture, so a callback or message left by one
        // test must not reach the next.
        reset_error_state();
        mexhost::unregisterPlugin(id_);
    }
    mexhost::PluginId id_ = 0;
};

// Returns a copy, so a later write to the shared buffer does not change a text already taken.
std::string message() { return get_error_message(); }

int callCount = 0;
std::string seenByCallback;
void countingCallback(char* text) {
    ++callCount;
    // Taken before the append, so it holds the text exactly as the channel composed it. The append
    // works in place and needs ten free characters in the buffer, which the short messages used
    // here leave.
    seenByCallback = text;
    std::strcat(text, " [context]");
}

TEST_F(ErrorChannel, PrefixKeepsAtMost255Characters) {
    set_error_prefix(std::string(300, 'p').c_str());
    EXPECT_EQ(std::string(get_error_prefix()), std::string(255, 'p'));
}

TEST_F(ErrorChannel, ResetRestoresEveryField) {
    JumpContext context;
    set_error_jump(&context);
    set_error_callback(countingCallback);
    set_break_flag(1);
    copy_message(get_error_buffer(), "pending");
    // Jump target, callback, break flag and message were all given a value above, so a reset that
    // skips one of them is noticed.
    reset_error_state();
    EXPECT_EQ(std::string(get_error_prefix()), kPrefix);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(get_error_jump(), nullptr);
    EXPECT_EQ(break_requested(), 0);
    // The callback is gone: a raise now reaches nobody.
    callCount = 0;
    EXPECT_FALSE(emuhost::runInEntry(id_, [] { raise_runtime_error("x"); }).ok);
    EXPECT_EQ(callCount, 0);
}

TEST_F(ErrorChannel, MessageBufferIsOneBufferOf4096Bytes) {
    EXPECT_EQ(get_error_buffer(), get_error_message());
    // The size counts the terminating null, which is why the longest text kept in the tests below
    // is 4095 characters.
    EXPECT_EQ(get_error_message_size(), 4096);
}

TEST_F(ErrorChannel, RaiseBeforeAnyResetHasNoPrefixAfterOneItHas) {
    mexhost::EntryResult before = emuhost::runInEntry(id_, [] { raise_runtime_error("bad %d", 7); });
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.error, "bad 7");
    reset_error_state();
    // The same raise as before; the reset in between is what brings in the prefix.
    mexhost::EntryResult after = emuhost::runInEntry(id_, [] { raise_runtime_error("bad %d", 7); });
    EXPECT_EQ(after.error, std::string(kPrefix) + "bad 7");
}

TEST_F(ErrorChannel, RaiseWithoutFormatReportsThePendingTextAsItIs) {
    reset_error_state();
    copy_message(get_error_buffer(), "MATLAB said no");
    // The reset has installed kPrefix, yet the expected text is bare: a null format reports what
    // is pending without composing it again. With nothing pending, a fixed sentence takes its
    // place, also unprefixed.
    EXPECT_EQ(emuhost::runInEntry(id_, [] { raise_runtime_error(nullptr); }).error, "MATLAB said no");
    clear_error_message();
    EXPECT_EQ(emuhost::runInEntry(id_, [] { raise_runtime_error(nullptr); }).error, "Unknown MATLAB error encountered.");
}

TEST_F(ErrorChannel, ComposedMessageIsCutAt4095CharactersPrefixIncluded) {
    reset_error_state();
    const std::string longText(5000, 'x');
    BlockRecord root{};
    HostInfoRecord host{};
    // The record is its own root, so the status call finds its target without a second record.
    root.root = &root;
    root.hostInfo = &host;
    set_error_status(&root, "%s", longText.c_str());
    // The prefix takes 33 characters, so 4062 of the 5000 x's remain: 33 + 4062 = 4095.
    EXPECT_EQ(message().size(), 4095u);
    EXPECT_EQ(message().substr(0, 33), kPrefix);
}

TEST_F(ErrorChannel, AnArgumentTakenFromTheMessageBufferStillReadsIntact) {
    reset_error_state();
    copy_message(get_error_buffer(), "first failure");
    BlockRecord root{};
    HostInfoRecord host{};
    root.root = &root;
    root.hostInfo = &host;
    // The argument points into the buffer the message is composed into. Writing the prefix there
    // directly would overwrite "first failure" before %s had read it, so the text has to be
    // formatted elsewhere first.
    set_error_status(&root, "again: %s", get_error_message());
    EXPECT_EQ(message(), std::string(kPrefix) + "again: first failure");
}

TEST_F(ErrorChannel, ErrorStatusLandsOnTheRootOnlyAndIsTheBufferItself) {
    BlockRecord root{}, block{};
    HostInfoRecord rootHost{}, blockHost{};
    // Two bits are set so that both effects can be seen on the root: 0x1000 is cleared and 0x0001
    // stays.
    rootHost.statusFlags = 0x1001;
    blockHost.statusFlags = 0x1001;
    root.root = &root;
    root.hostInfo = &rootHost;
    block.root = &root;
    block.hostInfo = &blockHost;
    JumpContext context;
    set_error_jump(&context);
    set_error_callback(countingCallback);
    callCount = 0;

    char* returned = report_direct_call(&block, "mdlInitializeSampleTimes", "sfc_sf");
    // These two checks compare addresses: errorStatus points at the shared buffer itself, so
    // whatever is written there later is also what the host reads through the record.
    EXPECT_EQ(returned, get_error_message());
    EXPECT_EQ(root.errorStatus, get_error_message());
    EXPECT_EQ(message(), "mdlInitializeSampleTimes in sfc_sf should never be called directly");
    EXPECT_EQ(rootHost.statusFlags, 0x0001);
    EXPECT_EQ(block.errorStatus, nullptr);
    EXPECT_EQ(blockHost.statusFlags, 0x1001);
    // Neither the jump target nor the callback is touched.
    EXPECT_EQ(get_error_jump(), &context);
    EXPECT_EQ(callCount, 0);
    // The context is a local variable; its address must not stay in the global state once this
    // test returns.
    set_error_jump(nullptr);
}

TEST_F(ErrorChannel, CallbackSeesTheComposedMessageOnceAndMayAppend) {
    reset_error_state();
    set_error_callback(countingCallback);
    callCount = 0;
    mexhost::EntryResult result = emuhost::runInEntry(id_, [] { raise_runtime_error("broken"); });
    EXPECT_EQ(callCount, 1);
    EXPECT_EQ(seenByCallback, std::string(kPrefix) + "broken");
    // The message is composed with its prefix, the callback runs on it once, and the raise then
    // reports the buffer including what the callback appended.
    EXPECT_EQ(result.error, std::string(kPrefix) + "broken [context]");
}

TEST_F(ErrorChannel, BreakWithoutTrapEndsTheCallWithAnEmptyTextAndStaysRequested) {
    // Gives the channel a pending text, so a break that reported it instead of its own would fail
    // the test.
    copy_message(get_error_buffer(), "old text");
    mexhost::EntryResult result = emuhost::runInEntry(id_, [] { break_simulation(); });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(break_requested(), 1);
    clear_error_message();
    // Clearing the message leaves the break request standing; the full reset below withdraws it.
    EXPECT_EQ(break_requested(), 1);
    reset_error_state();
    EXPECT_EQ(break_requested(), 0);
}

TEST_F(ErrorChannel, BreakRequestIsTheLowByteOfTheFlag) {
    set_break_flag(0);
    EXPECT_EQ(break_requested(), 0);
    set_break_flag(255);
    // The byte is read as unsigned: as a signed byte, 255 would come back as -1.
    EXPECT_EQ(break_requested(), 255);
}

// --- formatting bounds ---

TEST_F(ErrorChannel, AppendKeepsWithinTheBuffer) {
    // append_message is given no size, so a caller has to supply the full 4096 bytes.
    char buffer[4096];
    std::string start(4000, 'a');
    std::strcpy(buffer, start.c_str());
    append_message(buffer, "%s", std::string(200, 'b').c_str());
    EXPECT_EQ(std::strlen(buffer), 4095u);
    // The 20 characters straddle the seam at 4000. Of the 200 b's, 95 fit: 4000 + 95 = 4095.
    EXPECT_EQ(std::string(buffer).substr(3990, 20), std::string(10, 'a') + std::string(10, 'b'));
    // With the buffer full, a further append adds nothing and the terminator stays in place.
    append_message(buffer, "more");
    EXPECT_EQ(std::strlen(buffer), 4095u);
}

TEST_F(ErrorChannel, FormatAndCopyKeepAtMost4095Characters) {
    char buffer[4096];
    const std::string longText(5000, 'c');
    // Like snprintf, the result is the length the whole text would have had, not the 4095
    // characters stored; a result above 4095 therefore means the text was cut.
    EXPECT_EQ(format_message(buffer, "%s", longText.c_str()), 5000);
    EXPECT_EQ(std::strlen(buffer), 4095u);
    char copy[4096];
    copy_message(copy, longText.c_str());
    EXPECT_EQ(std::strlen(copy), 4095u);
    clear_string(copy);
    EXPECT_EQ(is_empty_string(copy), 1);
    EXPECT_EQ(is_empty_string("x"), 0);
}

// --- doubling ---

struct DoublingCase {
    const char* name;
    std::string text;
    std::string expected;
};

class Doubling : public ::testing::TestWithParam<DoublingCase> {};

TEST_P(Doubling, DoublesWithinTheBound) {
    // The function takes no size either; 8192 bytes hold the longest input, 5000 characters and
    // its null.
    std::vector<char> buffer(8192, '\0');
    std::memcpy(buffer.data(), GetParam().text.c_str(), GetParam().text.size() + 1);
    double_char_occurrences(buffer.data(), '%');
    EXPECT_EQ(std::string(buffer.data()), GetParam().expected);
}

// The bound of 4095 counts the output. With "%" and 4091 a's, 2 + 4091 characters are used and a
// last pair just fits, making 4095. With 4092 a's, 4094 are used and the pair would need 4096, so
// it is dropped whole instead of being split into a single '%'. The longest print, 1023 percent
// signs, doubles to 2046 and stays well inside.
INSTANTIATE_TEST_SUITE_P(
    Texts, Doubling,
    ::testing::Values(DoublingCase{"none", "no percent", "no percent"},
                      DoublingCase{"one", "50% done", "50%% done"},
                      DoublingCase{"every", "%%%", "%%%%%%"},
                      DoublingCase{"empty", "", ""},
                      // Longer than the work buffer and nothing to double: untouched.
                      DoublingCase{"long_without", std::string(5000, 'a'), std::string(5000, 'a')},
                      // The walk is cut at 4095 characters once something was doubled.
                      DoublingCase{"cut_after_doubling", "%" + std::string(5000, 'a'), "%%" + std::string(4093, 'a')},
                      // A pair that would straddle the bound is left out; nothing else was doubled.
                      DoublingCase{"straddling_pair_only", std::string(4094, 'a') + "%", std::string(4094, 'a') + "%"},
                      DoublingCase{"last_pair_fits", "%" + std::string(4091, 'a') + "%",
                                   "%%" + std::string(4091, 'a') + "%%"},
                      DoublingCase{"straddling_pair_after_one", "%" + std::string(4092, 'a') + "%",
                                   "%%" + std::string(4092, 'a')},
                      DoublingCase{"max_print", std::string(1023, '%'), std::string(2046, '%')}),
    [](const ::testing::TestParamInfo<DoublingCase>& info) { return std::string(info.param.name); });

// --- MATLAB calls ---

TEST_F(ErrorChannel, TrappedCallSucceedsUnderTheTrapAndLeavesItCleared) {
    // -1 is neither trap state, so a function that never ran cannot pass for one that did.
    int trapDuringCall = -1;
    mexhost::registerFunction("answer", [&](int, mxArray* plhs[], int, mxArray*[]) {
        trapDuringCall = mexhost::currentTrapFlag();
        plhs[0] = mxCreateDoubleScalar(42.0);
    });
    copy_message(get_error_buffer(), "untouched");
    int status = -1;
    int trapAfter = -1;
    double answer = 0.0;
    EXPECT_TRUE(emuhost::runInEntry(id_, [&] {
                    mxArray* out[1] = {nullptr};
                    status = trapped_matlab_call(1, out, 0, nullptr, "answer");
                    trapAfter = mexhost::currentTrapFlag();
                    // The value is copied out and the array destroyed inside the entry, since the
                    // caller owns a returned array.
                    answer = out[0] ? mxGetScalar(out[0]) : 0.0;
                    if (out[0]) mxDestroyArray(out[0]);
                }).ok);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trapDuringCall, 1);
    EXPECT_EQ(trapAfter, 0);
    EXPECT_EQ(answer, 42.0);
    EXPECT_EQ(message(), "untouched");
}

TEST_F(ErrorChannel, TrappedCallFailureComposesPrefixAndMatlabsLastError) {
    reset_error_state();
    mexhost::registerFunction("failing", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("Index exceeds matrix dimensions.");
    });
    int status = 0;
    mxArray* slot = nullptr;
    int trapAfter = -1;
    EXPECT_TRUE(emuhost::runInEntry(id_, [&] {
                    // The trap is set beforehand to show that the call does not restore the
                    // earlier setting: the flag is 0 afterwards.
                    mexSetTrapFlag(1);
                    mxArray* out[1] = {nullptr};
                    status = trapped_matlab_call(1, out, 0, nullptr, "failing");
                    slot = out[0];
                    trapAfter = mexhost::currentTrapFlag();
                }).ok);
    EXPECT_NE(status, 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(trapAfter, 0);
    EXPECT_EQ(message(), std::string(kPrefix) + "Index exceeds matrix dimensions.");
    // A raise with no format then reports exactly that.
    EXPECT_EQ(emuhost::runInEntry(id_, [] { raise_runtime_error(nullptr); }).error,
              std::string(kPrefix) + "Index exceeds matrix dimensions.");
}

TEST_F(ErrorChannel, FailureWithEmptyLastErrorNamesTheFunctionOnlyWithoutPrefix) {
    mexhost::registerFunction("drawnow", [](int, mxArray*[], int, mxArray*[]) { throw mexplat::MatlabError(""); });
    auto callDrawnow = [&] {
        EXPECT_TRUE(emuhost::runInEntry(id_, [] { EXPECT_NE(trapped_matlab_call(0, nullptr, 0, nullptr, "drawnow"), 0); }).ok);
    };
    callDrawnow();
    EXPECT_EQ(message(), "Error calling MATLAB function 'drawnow'.");
    reset_error_state();
    callDrawnow();
    // With a prefix in force the composed message is the prefix alone. That is not empty, so the
    // sentence naming the function, used in the first call, is not chosen.
    EXPECT_EQ(message(), kPrefix);
}

TEST_F(ErrorChannel, LastErrorThatIsNoTextCountsAsEmpty) {
    mexhost::registerFunction("lasterr", [](int, mxArray* plhs[], int, mxArray*[]) {
        // A number instead of text: the channel cannot read it as a string, so "real text" is lost
        // and the function's name is reported.
        plhs[0] = mxCreateDoubleScalar(3.0);
    });
    mexhost::registerFunction("failing", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("real text");
    });
    EXPECT_TRUE(emuhost::runInEntry(id_, [] { trapped_matlab_call(0, nullptr, 0, nullptr, "failing"); }).ok);
    EXPECT_EQ(message(), "Error calling MATLAB function 'failing'.");
}

TEST_F(ErrorChannel, FailingLasterrEndsTheCallWithMatlabsError) {
    mexhost::registerFunction("lasterr", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("lasterr is broken");
    });
    mexhost::registerFunction("failing", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("first");
    });
    int trapAfter = -1;
    mexhost::EntryResult result = emuhost::runInEntry(id_, [&] {
        // The error leaves the lambda from inside the trapped call, so no statement after it would
        // run. The destructor does run during unwinding and reads the trap flag while still inside
        // the entry.
        struct Probe {
            int& out;
            ~Probe() { out = mexhost::currentTrapFlag(); }
        } probe{trapAfter};
        trapped_matlab_call(0, nullptr, 0, nullptr, "failing");
    });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "lasterr is broken");
    EXPECT_EQ(trapAfter, 0);
}

// The print's two inputs, and lasterr's answer with its text after a
// failure, are gone when the operation returns, not only when the MEX call
// ends.
TEST_F(ErrorChannel, PrintAndAFailedCallLeaveNoArrayOrTextBehind) {
    mexhost::registerFunction("failing", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("no luck");
    });
    EXPECT_TRUE(emuhost::runInEntry(id_, [] {
                    // The baselines are taken inside the entry, and the counts compared there too,
                    // so a cleanup at the end of the MEX call cannot hide a leftover.
                    const std::size_t arrays = mxLiveArrayCount();
                    const std::size_t memory = mxLiveMemoryCount();
                    matlab_printf("%s\n", "shown");
                    EXPECT_EQ(mxLiveArrayCount(), arrays);
                    EXPECT_NE(trapped_matlab_call(0, nullptr, 0, nullptr, "failing"), 0);
                    EXPECT_EQ(mxLiveArrayCount(), arrays);
                    EXPECT_EQ(mxLiveMemoryCount(), memory);
                }).ok);
    EXPECT_EQ(message(), "no luck");
}

TEST_F(ErrorChannel, PrintShowsAPercentSignAsFormatted) {
    EXPECT_TRUE(emuhost::runInEntry(id_, [] { matlab_printf("%d%% done\n", 50); }).ok);
    // The text changes twice on its way: formatting gives "50% done", doubling makes it "50%%
    // done", and fprintf, which reads it as a format, prints "50% done" again.
    EXPECT_EQ(emuhost::printedText(), "50% done\n");
}

// What fprintf itself receives: no output wanted, the command window's
// file identifier as a real double 1.0, then the text with '%' doubled.
TEST_F(ErrorChannel, PrintHandsFprintfTheCommandWindowAndTheDoubledText) {
    int outputs = -1;
    int inputs = -1;
    bool fileIdIsRealScalar = false;
    double fileId = 0.0;
    std::string text;
    mexhost::registerFunction("fprintf", [&](int nlhs, mxArray*[], int nrhs, mxArray* prhs[]) {
        outputs = nlhs;
        inputs = nrhs;
        // With a wrong count the arguments are not read; the checks after the call report it.
        if (nrhs != 2) return;
        fileIdIsRealScalar = mxIsDouble(prhs[0]) && !mxIsComplex(prhs[0]) && mxGetNumberOfElements(prhs[0]) == 1;
        fileId = mxGetScalar(prhs[0]);
        char* chars = mxArrayToString(prhs[1]);
        text = chars != nullptr ? chars : "<not text>";
        // mxArrayToString allocates the text, and its caller has to free it.
        mxFree(chars);
    });
    EXPECT_TRUE(emuhost::runInEntry(id_, [] { matlab_printf("%d%% of %s\n", 50, "100%"); }).ok);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(inputs, 2);
    EXPECT_TRUE(fileIdIsRealScalar);
    EXPECT_EQ(fileId, 1.0);
    // Doubling comes after formatting, so the percent sign that arrived through the %s argument is
    // doubled as well.
    EXPECT_EQ(text, "50%% of 100%%\n");
}

TEST_F(ErrorChannel, PrintOf1023PercentSignsIsWhole) {
    const std::string percents(1023, '%');
    EXPECT_TRUE(emuhost::runInEntry(id_, [&] { matlab_printf("%s", percents.c_str()); }).ok);
    EXPECT_EQ(emuhost::printedText(), percents);
}

TEST_F(ErrorChannel, PrintIsCutAt1023Characters) {
    const std::string longText(1500, 'q');
    EXPECT_TRUE(emuhost::runInEntry(id_, [&] { matlab_printf("%s", longText.c_str()); }).ok);
    // A print keeps 1023 characters, far fewer than the 4095 of a message or warning.
    EXPECT_EQ(emuhost::printedText(), std::string(1023, 'q'));
}

TEST_F(ErrorChannel, FailedPrintRaisesWithThePendingMessage) {
    reset_error_state();
    mexhost::registerFunction("fprintf", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("Invalid file identifier.");
    });
    mexhost::EntryResult result = emuhost::runInEntry(id_, [] { matlab_printf("hello"); });
    EXPECT_FALSE(result.ok);
    // The failed call has already composed the prefix and MATLAB's text into the message; the
    // print raises that, not "hello".
    EXPECT_EQ(result.error, std::string(kPrefix) + "Invalid file identifier.");
}

TEST_F(ErrorChannel, WarningIsFormattedNotDoubledAndLeavesTheMessage) {
    reset_error_state();
    copy_message(get_error_buffer(), "pending");
    EXPECT_TRUE(emuhost::runInEntry(id_, [] {
                    matlab_warning("lost %d%%", 5);
                    matlab_warning("%s", std::string(5000, 'w').c_str());
                }).ok);
    const std::vector<std::string> warnings = mexhost::warnings();
    ASSERT_EQ(warnings.size(), 2u);
    // A warning's text is not read as a format again, so doubling its percent sign would show as
    // "lost 5%%".
    EXPECT_EQ(warnings[0], "lost 5%");
    EXPECT_EQ(warnings[1], std::string(4095, 'w'));
    // The pending message survives both warnings, even the one cut at the full length, so they
    // cannot be formatted in the message buffer.
    EXPECT_EQ(message(), "pending");
}

}  // namespace
