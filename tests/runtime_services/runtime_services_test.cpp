// The services generated chart code calls: dialog and run-time parameters,
// function-call output events and the ctrl-C poll. Called in-process inside
// an entry, or inside a trapped method where a raise or break must end it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "hosting/ctrlc.h"
#include "hosting/error_channel.h"
#include "hosting/runtime_services.h"
#include "hosting/sfc_sf.h"
#include "platform/mex_host.h"
#include "platform/mx_scope.h"
#include "platform/ut.h"
#include "tests/hosting/hosting_support.h"

using namespace hostingtest;

namespace {

// What the MATLAB functions and the host's entries saw, in order.
std::vector<std::string>& events() {
    // A static inside a function, so the functions registered with the host can log without
    // knowing the fixture. It outlives each test, which is why SetUp empties it.
    static std::vector<std::string> log;
    return log;
}

// Gives each test a block with its own chart record and puts the process-wide state (host
// functions, error state, probe, event log) back to a known start, since all tests here share one
// process.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        id_ = mexhost::registerPlugin("runtime-services-test");
        reset_error_state();
        // Has to follow the reset, which brings kPrefix back, as FailedPollRaisesMatlabsText
        // shows.
        set_error_prefix("");
        clearProbe();
        events().clear();
        record_ = probeRecord();
        // The block points at the fixture's own record, so a test can change a field such as
        // initialized for itself alone.
        block_.record()->chartMethods = &record_;
        // reset_error_state() leaves the poll state alone, so it is saved here and put back by
        // hand in TearDown.
        saved_ = ctrlc_poll_state();
    }
    void TearDown() override {
        ctrlc_poll_state() = saved_;
        reset_error_state();
        clearProbe();
        emuhost::installDefaultHostFunctions();
        mexhost::unregisterPlugin(id_);
    }

    BlockRecord* b() { return block_.record(); }

    // Runs body inside an untrapped entry: a raise ends the entry.
    mexhost::EntryResult untrapped(const std::function<void()>& body) { return emuhost::runInEntry(id_, body); }

    // Runs body as the chart's step inside the trapped output method; says
    // whether the body ran to its end.
    bool trapped(const std::function<void()>& body) {
        bool finished = false;
        // A raise or break leaves body() without returning to this function, so finished stays
        // false.
        gatewayAction() = [&] {
            body();
            finished = true;
        };
        // Cleared so that status() afterwards tells of this run only, also when a test calls
        // trapped() several times.
        block_.root()->errorStatus = nullptr;
        block_.rootHostInfo()->statusFlags |= kStatusFlagNoError;
        const mexhost::EntryResult r = emuhost::runInEntry(id_, [&] { trapped_mdlOutputs(b(), 0); });
        // The trapped method absorbs the raise or break, so the entry must come back ok whether or
        // not the body finished.
        EXPECT_TRUE(r.ok) << r.error;
        // The action refers to locals of this call and must not be left for a later step to run.
        gatewayAction() = nullptr;
        return finished;
    }
    // A null status is given a text of its own, so that no status and an empty status can be told
    // apart.
    std::string status() { return block_.root()->errorStatus ? block_.root()->errorStatus : "<none>"; }

    // "sf" answers listen_for_ctrlc with `answer` (none when NaN stands for
    // "no answer") and logs the request.
    static void answerPoll(double answer, bool hasAnswer = true) {
        // Logs the arguments in order, joined by spaces, with "?" for one that is not text.
        // Without an answer plhs[0] is left as the caller set it.
        mexhost::registerFunction("sf", [answer, hasAnswer](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            std::string request = "sf";
            for (int i = 0; i < nrhs; ++i) {
                char* text = mxArrayToString(prhs[i]);
                request += std::string(" ") + (text ? text : "?");
                mxFree(text);
            }
            events().push_back(request);
            if (hasAnswer && nlhs > 0) plhs[0] = mxCreateDoubleScalar(answer);
        });
    }
    static void failPoll(const std::string& text) {
        mexhost::registerFunction("sf", [text](int, mxArray*[], int, mxArray*[]) {
            // Logged before the throw, so the request counts as made. With no space after it,
            // Throttle::polls() would not count this entry.
            events().push_back("sf");
            throw mexplat::MatlabError(text);
        });
    }
    static void logDrawnow() {
        mexhost::registerFunction("drawnow", [](int, mxArray*[], int, mxArray*[]) { events().push_back("drawnow"); });
    }

    mexhost::PluginId id_ = 0;
    emuhost::Block block_;
    ChartMethodRecord record_{};
    CtrlcPollState saved_{};
};

// --- dialog and run-time parameters ---

class Params : public Services {
protected:
    // Parameter 0 is a 3-by-1 double holding 1, 2, 3 and parameter 1 a 1-by-2 int8 holding -4, 9,
    // so a test can pick one that needs conversion and one that does not.
    void SetUp() override {
        Services::SetUp();
        mxArray* column = mxCreateDoubleMatrix(3, 1, mxREAL);
        for (int i = 0; i < 3; ++i) mxGetPr(column)[i] = 1.0 + i;
        mxArray* small = mxCreateNumericMatrix(1, 2, mxINT8_CLASS, mxREAL);
        static_cast<signed char*>(mxGetData(small))[0] = -4;
        static_cast<signed char*>(mxGetData(small))[1] = 9;
        params_[0] = column;
        params_[1] = small;
        b()->params = params_;
        // The bound for both kinds of parameter: indexes 0 and 1 are valid, though the run-time
        // table below has three records.
        b()->numParams = 2;
        for (int i = 0; i < 3; ++i) {
            runtime_[i].data = &data_[i];
            runtimePtrs_[i] = &runtime_[i];
        }
        b()->runtimeParams = runtimePtrs_;
    }
    void TearDown() override {
        // The fixture owns these arrays throughout; the services may hand out copies, never the
        // arrays themselves.
        for (mxArray* a : params_) mxDestroyArray(a);
        Services::TearDown();
    }
    mxArray* params_[2] = {};
    RuntimeParamRecord runtime_[3] = {};
    RuntimeParamRecord* runtimePtrs_[3] = {};
    int data_[3] = {};
};

TEST_F(Params, IndexEqualToTheCountIsRefused) {
    const mexhost::EntryResult r = untrapped([&] { get_dialog_param(b(), 2, 1); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Internal Error: paramsIndex = 2 >= paramsCount = 2\n");
}

// One message serves both ends of the range, so a negative index is also reported with ">=".
// Inside a trapped method the text becomes the block's status instead of the entry's error.
TEST_F(Params, NegativeIndexIsRefusedInsideAMethodAsItsStatus) {
    EXPECT_FALSE(trapped([&] { get_dialog_param(b(), -1, 0); }));
    EXPECT_EQ(status(), "Internal Error: paramsIndex = -1 >= paramsCount = 2\n");
}

TEST_F(Params, RawCopyIsTheCallersOwn) {
    ASSERT_TRUE(untrapped([&] {
        const std::size_t arrays = mxLiveArrayCount();
        // The last argument chooses the form: 1 gives a copy in the parameter's own class, 0 gives
        // what MATLAB's double makes of it.
        mxArray* copy = get_dialog_param(b(), 0, 1);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, params_[0]);
        EXPECT_EQ(mxGetM(copy), 3u);
        // Writing to the copy and then reading the original shows that the two share no data.
        mxGetPr(copy)[0] = 99.0;
        EXPECT_EQ(mxGetPr(params_[0])[0], 1.0);
        mxDestroyArray(copy);
        EXPECT_EQ(mxLiveArrayCount(), arrays);
    }).ok);
    // The block's parameter must also survive the end of the entry.
    EXPECT_TRUE(mxIsLiveArray(params_[0]));
}

TEST_F(Params, ConvertedCopyComesFromMatlabDouble) {
    const mxArray* seen = nullptr;
    // Stands in for MATLAB's double and reads its input as signed chars, so it suits only the int8
    // parameter.
    mexhost::registerFunction("double", [&seen](int, mxArray* plhs[], int, mxArray* prhs[]) {
        seen = prhs[0];
        mxArray* out = mxCreateDoubleMatrix(1, 2, mxREAL);
        mxGetPr(out)[0] = static_cast<const signed char*>(mxGetData(prhs[0]))[0];
        mxGetPr(out)[1] = static_cast<const signed char*>(mxGetData(prhs[0]))[1];
        plhs[0] = out;
    });
    ASSERT_TRUE(untrapped([&] {
        const std::size_t arrays = mxLiveArrayCount();
        mxArray* converted = get_dialog_param(b(), 1, 0);
        ASSERT_NE(converted, nullptr);
        EXPECT_TRUE(mxIsDouble(converted));
        EXPECT_EQ(mxGetPr(converted)[0], -4.0);
        EXPECT_EQ(mxGetPr(converted)[1], 9.0);
        // MATLAB got a copy, which is gone again; only the answer is left.
        EXPECT_NE(seen, params_[1]);
        EXPECT_EQ(mxLiveArrayCount(), arrays + 1);
        mxDestroyArray(converted);
    }).ok);
    // The conversion must not have touched the block's own array, which is still int8.
    EXPECT_EQ(mxGetClassID(params_[1]), mxINT8_CLASS);
}

TEST_F(Params, FailedConversionAnswersNullAndRaisesNothing) {
    mexhost::registerFunction("double",
                              [](int, mxArray*[], int, mxArray*[]) { throw mexplat::MatlabError("cannot convert"); });
    // A non-null value that is never followed, so a null afterwards can only have come from the
    // service.
    mxArray* converted = reinterpret_cast<mxArray*>(1);
    EXPECT_TRUE(trapped([&] { converted = get_dialog_param(b(), 0, 0); }));
    EXPECT_EQ(converted, nullptr);
    EXPECT_EQ(status(), "<none>");
    // The failure raises nothing, but MATLAB's text stays in the error buffer; a caller learns of
    // it only by the null and this text.
    EXPECT_STREQ(get_error_message(), "cannot convert");
}

TEST_F(Params, RuntimeParameterDataIsBoundedByTheDialogParameters) {
    void* data = nullptr;
    EXPECT_TRUE(trapped([&] { data = get_runtime_param_data(b(), 1); }));
    // The address is that of the data itself, not of a copy, so what the chart reads is the live
    // value.
    EXPECT_EQ(data, &data_[1]);
    // A third run-time record exists, but only two dialog parameters.
    EXPECT_FALSE(trapped([&] { get_runtime_param_data(b(), 2); }));
    EXPECT_EQ(status(), "Internal Error: paramsIndex = 2 >= paramsCount = 2\n");
    EXPECT_FALSE(trapped([&] { get_runtime_param_data(b(), -3); }));
    EXPECT_EQ(status(), "Internal Error: paramsIndex = -3 >= paramsCount = 2\n");
}

// --- function-call output events ---

class Events : public Services {
protected:
    static constexpr int kWidth = 3;
    void SetUp() override {
        Services::SetUp();
        b()->outputPorts[0].width = kWidth;
        for (int i = 0; i < kWidth; ++i) {
            // Each event gets its own address for either argument: tokens 0 to 2 for the first, 3
            // to 5 for the second. The ints are never read; only where they lie tells the events
            // apart.
            args1_[i] = &tokens_[i];
            args2_[i] = &tokens_[kWidth + i];
        }
        // The table holds three runs of kWidth entries: broadcast at the event's index, enable at
        // kWidth plus it, disable at twice kWidth plus it.
        for (int i = 0; i < 3 * kWidth; ++i) fns_[i] = logEntry;
        b()->fcnCallArgs1 = args1_;
        b()->fcnCallArgs2 = args2_;
        b()->fcnCallFns = fns_;
        // The entries are plain function pointers with no context, so logEntry finds the running
        // fixture through this static.
        self() = this;
        // Lets checked calls through; tests of the refusal set it back to 0.
        record_.initialized = 1;
    }
    void TearDown() override {
        b()->outputPorts[0].width = 1;
        b()->fcnCallFns = nullptr;
        // The action is static and would otherwise run in the next test's entries.
        onEntry() = nullptr;
        Services::TearDown();
    }

    static Events*& self() {
        static Events* current = nullptr;
        return current;
    }
    static std::function<void()>& onEntry() {
        static std::function<void()> action;
        return action;
    }
    // Logs "entry <e> args <i>,<j> third <k>" in terms of the tokens.
    static void logEntry(void* a1, void* a2, std::int32_t third) {
        Events* t = self();
        // Turns the addresses back into indexes: for event 1 the arguments are tokens 1 and 4,
        // giving i = 1 and j = 4 - 3 = 1. A mix-up of arguments would show as two different
        // numbers.
        const int i = static_cast<int>(static_cast<int*>(a1) - t->tokens_);
        const int j = static_cast<int>(static_cast<int*>(a2) - t->tokens_) - kWidth;
        // Every entry shares this function: tests that care which entry ran
        // leave only that one set.
        events().push_back("event " + std::to_string(i) + "," + std::to_string(j) + " third " +
                           std::to_string(third));
        // Runs after the logging, so the event is on record even when the action asks for a break.
        if (onEntry()) onEntry()();
    }
    // Leaves only entry `keep` set.
    void onlyEntry(int keep) {
        // An index outside the table, such as -1, empties every entry.
        for (int i = 0; i < 3 * kWidth; ++i) fns_[i] = i == keep ? logEntry : nullptr;
    }

    int tokens_[2 * kWidth] = {};
    void* args1_[kWidth] = {};
    void* args2_[kWidth] = {};
    FcnCallFn fns_[3 * kWidth] = {};
};

// Compared in full, with the event name 'fire' that the tests pass in. Enable and disable share
// the second text.
const std::string kBroadcastRefused =
    "Cannot broadcast function call output event 'fire' during initialization. You have set 'Execute At "
    "Initialization' flag on the chart properties that caused the chart to be executed at startup time. During "
    "startup, function call output event broadcast is disallowed.";
const std::string kSwitchRefused =
    "Cannot enable/disable function call output event 'fire' during initialization. You have set 'Execute At "
    "Initialization' flag on the chart properties that caused the chart to be executed at startup time. During "
    "startup, function call output event enable/disable is disallowed.";

TEST_F(Events, BroadcastCallsTheEventsEntryWithItsArguments) {
    onlyEntry(2);
    EXPECT_TRUE(trapped([&] { broadcast_output_event(b(), 2, "fire", 1); }));
    EXPECT_EQ(events(), std::vector<std::string>({"event 2,2 third 0"}));
}

TEST_F(Events, CheckedBroadcastBeforeInitializationIsRefusedBeforeAnyEntry) {
    record_.initialized = 0;
    // All nine entries are set here, so an empty log shows that the refusal came before any call.
    EXPECT_FALSE(trapped([&] { broadcast_output_event(b(), 0, "fire", 1); }));
    EXPECT_EQ(status(), kBroadcastRefused);
    EXPECT_TRUE(events().empty());
}

TEST_F(Events, UncheckedBroadcastBeforeInitializationRuns) {
    record_.initialized = 0;
    onlyEntry(1);
    // The last argument is what asks for the initialization check; with 0 the event runs although
    // the record says not initialized.
    EXPECT_TRUE(trapped([&] { broadcast_output_event(b(), 1, "fire", 0); }));
    EXPECT_EQ(events(), std::vector<std::string>({"event 1,1 third 0"}));
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Events, CheckedEventOnABlockWithoutAChartRecordIsRefused) {
    // A block with no record is treated as one not yet initialized, so the checked call is refused
    // with the same text.
    b()->chartMethods = nullptr;
    const mexhost::EntryResult r = untrapped([&] { enable_output_event(b(), 0, "fire", 1); });
    EXPECT_EQ(r.error, kSwitchRefused);
    EXPECT_TRUE(events().empty());
}

TEST_F(Events, EmptyEntryIsSkippedButTheBreakTestStillRuns) {
    onlyEntry(-1);
    EXPECT_TRUE(trapped([&] { broadcast_output_event(b(), 0, "fire", 1); }));
    // The flag is the only change from the call above, so it alone ends the method, though there
    // was no entry to call.
    set_break_flag(1);
    EXPECT_FALSE(trapped([&] { broadcast_output_event(b(), 0, "fire", 1); }));
    EXPECT_EQ(status(), "<none>");
    EXPECT_TRUE(events().empty());
}

TEST_F(Events, BreakDuringTheSubsystemEndsTheMethodWithoutStatus) {
    onlyEntry(0);
    onEntry() = [] { set_break_flag(1); };
    EXPECT_FALSE(trapped([&] { broadcast_output_event(b(), 0, "fire", 1); }));
    // The entry ran to its end; the break takes effect after it returns, not in the middle of it.
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Events, BreakWithNoMethodRunningEndsTheCallWithAnEmptyError) {
    onlyEntry(0);
    onEntry() = [] { set_break_flag(1); };
    // There is no trapped method to end, so the break ends the whole entry, and only the empty
    // text sets it apart from a raise.
    const mexhost::EntryResult r = untrapped([&] { broadcast_output_event(b(), 0, "fire", 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "");
}

// entry is the index into the function table that the call is expected to use.
struct SwitchCase {
    const char* name;
    std::function<void(BlockRecord*)> call;
    int entry;
};

class SwitchEntries : public Events, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchEntries, CallOnlyTheirEntryWithTheEventsArguments) {
    onlyEntry(GetParam().entry);
    EXPECT_TRUE(trapped([&] { GetParam().call(b()); }));
    EXPECT_EQ(events(), std::vector<std::string>({"event 1,1 third 0"}));
}

TEST_P(SwitchEntries, BreakWithNoMethodRunningEndsTheCallEmptyWhateverFailedBefore) {
    onlyEntry(GetParam().entry);
    // A break earlier in the run leaves the flag up; a failed MATLAB call
    // since leaves its text pending.
    set_break_flag(1);
    untrapped([] { trapped_matlab_call(0, nullptr, 0, nullptr, "no_such_function"); });
    // Makes sure there really is leftover text, or the check for an empty error below would prove
    // nothing.
    ASSERT_STRNE(get_error_message(), "");
    const mexhost::EntryResult r = untrapped([&] { GetParam().call(b()); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "");
    // A flag already up does not stop the event: its entry still runs once, and the break is acted
    // on afterwards.
    EXPECT_EQ(events().size(), 1u);
}

// With width 3 and event 1 the entries are 1 for broadcast, 3 + 1 = 4 for enable and 6 + 1 = 7 for
// disable. The last argument of switch_output_event picks between the latter two: zero disables,
// and any other value, even -5, enables.
INSTANTIATE_TEST_SUITE_P(
    WidthThree, SwitchEntries,
    ::testing::Values(SwitchCase{"enable", [](BlockRecord* b) { enable_output_event(b, 1, "fire", 1); }, 4},
                      SwitchCase{"disable", [](BlockRecord* b) { disable_output_event(b, 1, "fire", 1); }, 7},
                      SwitchCase{"switch_any_nonzero_enables",
                                 [](BlockRecord* b) { switch_output_event(b, 1, "fire", 1, -5); }, 4},
                      SwitchCase{"switch_zero_disables",
                                 [](BlockRecord* b) { switch_output_event(b, 1, "fire", 1, 0); }, 7},
                      SwitchCase{"broadcast", [](BlockRecord* b) { broadcast_output_event(b, 1, "fire", 1); }, 1}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(Events, EnableOrDisableIsNotCalledThroughAnotherEntry) {
    // With entry 4 empty the enable of event 1 calls nothing, though the
    // broadcast and disable entries are set.
    fns_[4] = nullptr;
    EXPECT_TRUE(trapped([&] { enable_output_event(b(), 1, "fire", 1); }));
    EXPECT_TRUE(events().empty());
}

TEST_F(Events, CheckedSwitchBeforeInitializationIsRefused) {
    record_.initialized = 0;
    EXPECT_FALSE(trapped([&] { disable_output_event(b(), 1, "fire", 1); }));
    EXPECT_EQ(status(), kSwitchRefused);
    EXPECT_TRUE(events().empty());
    // The record still says not initialized; dropping the check is enough to let the same call
    // through.
    EXPECT_TRUE(trapped([&] { disable_output_event(b(), 1, "fire", 0); }));
    EXPECT_EQ(events().size(), 1u);
}

// --- the ctrl-C poll ---

TEST_F(Services, PollAsksSfWithTheModelsName) {
    answerPoll(0.0);
    // Starts at a value the poll does not give, so the 0 below must have been written by it.
    std::uint32_t answer = 99;
    EXPECT_TRUE(trapped([&] {
        const std::size_t arrays = mxLiveArrayCount();
        answer = poll_ctrlc(b());
        EXPECT_EQ(mxLiveArrayCount(), arrays);  // inputs and answer destroyed
    }));
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(events(), std::vector<std::string>({"sf Private sfdebug mex listen_for_ctrlc model"}));
}

TEST_F(Services, PollAnswerOtherThanABreakIsReturned) {
    std::uint32_t answer = 0;
    answerPoll(2.0);
    EXPECT_TRUE(trapped([&] { answer = poll_ctrlc(b()); }));
    EXPECT_EQ(answer, 2u);
    // The double is turned into an unsigned 32-bit value: -1 wraps to 4294967295.
    answerPoll(-1.0);
    EXPECT_TRUE(trapped([&] { answer = poll_ctrlc(b()); }));
    EXPECT_EQ(answer, 4294967295u);
    // The fraction is cut off, and the value lies above the signed 32-bit maximum of 2147483647,
    // so a conversion through int would lose it.
    answerPoll(3000000000.7);
    EXPECT_TRUE(trapped([&] { answer = poll_ctrlc(b()); }));
    EXPECT_EQ(answer, 3000000000u);
}

TEST_F(Services, PollBreakEndsTheMethodWithoutStatus) {
    answerPoll(1.0);
    EXPECT_FALSE(trapped([&] {
        // Text left from earlier must not pass for the reason of the break, so the poll has to
        // empty the buffer.
        copy_message(get_error_buffer(), "stale text");
        poll_ctrlc(b());
    }));
    EXPECT_EQ(status(), "<none>");
    // The flag stays up after the method has ended, so later code can still see that a break was
    // asked for.
    EXPECT_EQ(break_requested(), 1);
    EXPECT_STREQ(get_error_message(), "");
}

TEST_F(Services, PollWithoutAnAnswerIsNothingToDo) {
    answerPoll(0.0, false);
    std::uint32_t answer = 99;
    EXPECT_TRUE(trapped([&] { answer = poll_ctrlc(b()); }));
    EXPECT_EQ(answer, 0u);
}

TEST_F(Services, FailedPollRaisesMatlabsText) {
    failPoll("sf is broken");
    EXPECT_FALSE(trapped([&] { poll_ctrlc(b()); }));
    EXPECT_EQ(status(), "sf is broken");
    // Only the prefix changes between the two runs: the reset puts kPrefix in front of MATLAB's
    // text.
    reset_error_state();
    EXPECT_FALSE(trapped([&] { poll_ctrlc(b()); }));
    EXPECT_EQ(status(), std::string(kPrefix) + "sf is broken");
}

TEST_F(Services, AnswerCountsEvenWhenTheCallFailed) {
    mexhost::registerFunction("sf", [](int, mxArray* plhs[], int, mxArray*[]) {
        // The answer is set before the throw. A poll that has an answer uses it and drops the
        // error; failing without one raises, as in the test before.
        plhs[0] = mxCreateDoubleScalar(2.0);
        throw mexplat::MatlabError("late failure");
    });
    std::uint32_t answer = 0;
    EXPECT_TRUE(trapped([&] { answer = poll_ctrlc(b()); }));
    EXPECT_EQ(answer, 2u);
    EXPECT_EQ(status(), "<none>");
}

TEST_F(Services, DrawnowFailureRaises) {
    mexhost::registerFunction("drawnow", [](int, mxArray*[], int, mxArray*[]) { throw mexplat::MatlabError(""); });
    EXPECT_FALSE(trapped([] { run_drawnow(); }));
    EXPECT_EQ(status(), "Error calling MATLAB function 'drawnow'.");
    // Registering the name again replaces the failing function, and the earlier failure must not
    // spoil the next call.
    logDrawnow();
    EXPECT_TRUE(trapped([] { run_drawnow(); }));
    EXPECT_EQ(events(), std::vector<std::string>({"drawnow"}));
}

// --- the throttle ---

class Throttle : public Services {
protected:
    void SetUp() override {
        Services::SetUp();
        logDrawnow();
        // An answer of 2 is not a break, so the poll returns and the callback gets to see it.
        answerPoll(2.0);
        // Far enough back that a first poll at 0.3 is due, being 1.3 s later.
        ctrlc_poll_state().lastPollTime = -1.0;
        set_ctrlc_callback(recordAnswer);
        answers().clear();
    }
    static std::vector<int>& answers() {
        static std::vector<int> seen;
        return seen;
    }
    static void recordAnswer(int answer) { answers().push_back(answer); }
    // One throttled poll at CPU time `now`, as the chart's step would make it.
    void pollAt(double now) {
        // The result is checked inside the body, as trapped() reports only whether the body
        // finished.
        EXPECT_TRUE(trapped([&] { EXPECT_EQ(throttled_ctrlc_poll_at(b(), now), 0); }));
    }
    int polls() const {
        int n = 0;
        // rfind from position 0 matches only at the start, so this counts requests to sf and
        // passes over "drawnow".
        for (const std::string& e : events()) n += e.rfind("sf ", 0) == 0;
        return n;
    }
};

TEST_F(Throttle, RedrawsPollsAndHandsTheAnswerOn) {
    pollAt(0.3);
    // The redraw comes first, then the request to sf.
    EXPECT_EQ(events(), std::vector<std::string>({"drawnow", "sf Private sfdebug mex listen_for_ctrlc model"}));
    EXPECT_EQ(answers(), std::vector<int>({2}));
    EXPECT_EQ(ctrlc_poll_state().lastPollTime, 0.3);
}

TEST_F(Throttle, PollsOnlyMoreThanThreeTenthsApart) {
    pollAt(0.3);
    pollAt(0.5);  // 0.2 s later
    EXPECT_EQ(polls(), 1);
    // As a double 0.6 is exactly twice 0.3, so the gap is exactly 0.3 with no rounding, and shows
    // that the comparison is strict.
    pollAt(0.6);  // exactly 0.3 s after the first
    EXPECT_EQ(polls(), 1);
    // A poll that is held off does not move the time. If it did, the next one would be measured
    // from 0.6 and held off as well.
    EXPECT_EQ(ctrlc_poll_state().lastPollTime, 0.3);
    pollAt(0.6000001);
    EXPECT_EQ(polls(), 2);
    EXPECT_EQ(answers(), std::vector<int>({2, 2}));
}

TEST_F(Throttle, ClockThatIsNotANumberNeverPolls) {
    // Comparisons with NaN are false, so the gap never counts as long enough, whether the NaN is
    // in the present time or, as below, in the last one.
    pollAt(std::nan(""));
    ctrlc_poll_state().lastPollTime = std::nan("");
    pollAt(100.0);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(answers().empty());
}

TEST_F(Throttle, BreakEndsTheMethodWithoutCallbackAndStillCounts) {
    answerPoll(1.0);
    EXPECT_FALSE(trapped([&] { throttled_ctrlc_poll_at(b(), 5.0); }));
    EXPECT_EQ(status(), "<none>");
    EXPECT_TRUE(answers().empty());
    // The time is stored even though the break cut the poll short before the callback.
    EXPECT_EQ(ctrlc_poll_state().lastPollTime, 5.0);
}

TEST_F(Throttle, FailedRedrawStillCountsAndDoesNotPoll) {
    mexhost::registerFunction("drawnow", [](int, mxArray*[], int, mxArray*[]) { throw mexplat::MatlabError("gone"); });
    EXPECT_FALSE(trapped([&] { throttled_ctrlc_poll_at(b(), 5.0); }));
    EXPECT_EQ(status(), "gone");
    EXPECT_EQ(polls(), 0);
    // The time is stored before the redraw can fail, so a broken redraw is not tried again at
    // every step: 5.2 is only 0.2 s later and is held off.
    EXPECT_EQ(ctrlc_poll_state().lastPollTime, 5.0);
    logDrawnow();
    pollAt(5.2);
    EXPECT_TRUE(events().empty());
}

TEST_F(Throttle, NoAnswerHandsZeroToTheCallback) {
    // A poll without an answer counts as 0, and the callback is still called with it.
    answerPoll(0.0, false);
    pollAt(2.0);
    EXPECT_EQ(answers(), std::vector<int>({0}));
}

TEST_F(Throttle, WithoutCallbackThePollStillRuns) {
    set_ctrlc_callback(nullptr);
    pollAt(2.0);
    EXPECT_EQ(polls(), 1);
}

TEST_F(Throttle, RealClockPollsOnceThenHoldsOff) {
    // The throttle measures the process's CPU time: one poll when the last
    // is a second back, none right after it.
    ctrlc_poll_state().lastPollTime = utCPUtime() - 1.0;
    EXPECT_TRUE(trapped([&] { EXPECT_EQ(throttled_ctrlc_poll(b()), 0); }));
    EXPECT_EQ(polls(), 1);
    EXPECT_TRUE(trapped([&] { EXPECT_EQ(throttled_ctrlc_poll(b()), 0); }));
    EXPECT_EQ(polls(), 1);
    // The stored time is a reading of the same CPU clock, so it cannot lie after one taken now.
    EXPECT_LE(ctrlc_poll_state().lastPollTime, utCPUtime());
}

TEST_F(Services, CtrlcCallbackOutlivesTheErrorChannelsReset) {
    auto callback = [](int) {};
    set_ctrlc_callback(callback);
    ctrlc_poll_state().lastPollTime = 7.0;
    reset_error_state();
    // The lambda captures nothing and so converts to a plain function pointer, which the cast
    // makes explicit for the comparison.
    EXPECT_EQ(get_ctrlc_callback(), static_cast<CtrlcCallback>(callback));
    EXPECT_EQ(ctrlc_poll_state().lastPollTime, 7.0);
}

}  // namespace
