// The debugger runtime's own checks, called in-process inside a MEX entry.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "emuhost/emulated_host.h"
#include "hosting/error_channel.h"
#include "platform/mex_host.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;


// A null array, or one that holds no text, gives "". The characters are copied into the string
// before the buffer from mxArrayToString is released.
std::string text_of(const mxArray* a) {
    char* s = a ? mxArrayToString(a) : nullptr;
    std::string t = s ? s : "";
    mxFree(s);
    return t;
}

// A registered machine with one chart of seven data, torn down afterwards.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        emuhost::installDefaultHostFunctions();
        // Notes the name of each request in order, so tests can compare the whole conversation
        // with MATLAB. Except for "get_options" with coverageOption set, plhs stays untouched,
        // which means no answer.
        mexhost::registerFunction("sf", [this](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
            if (nrhs >= 4) requests.push_back(text_of(prhs[3]));
            // The flag is read when the request arrives. A test that wants coverage on must
            // therefore set it before it registers the first machine.
            if (nrhs >= 4 && text_of(prhs[3]) == "get_options" && nlhs >= 1 && coverageOption) {
                const char* field = "coverage";
                plhs[0] = mxCreateStructMatrix(1, 1, 1, &field);
                mxSetField(plhs[0], 0, "coverage", mxCreateDoubleScalar(1.0));
            }
        });
    }
    // The order matters: the teardown may still send a request to the fixture's function, which
    // needs the fixture alive. After that the defaults take over, so no function with a dangling
    // fixture address stays registered.
    void TearDown() override {
        emuhost::runInEntry([] { debug_terminate_machine(); });
        emuhost::installDefaultHostFunctions();
    }
    // Fills machine, chart and instance with the numbers the runtime gives out. Chart file number
    // 2 declares seven data, so data numbers 0 to 6 are valid in the tests that follow.
    void register_chart() {
        ASSERT_TRUE(emuhost::runInEntry([&] {
                        machine = debug_register_machine("Zolvaring_fault8", "sfun", 0, 1, 0, 0, 0);
                        debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &chart, &instance, "b",
                                                      block.record());
                    }).ok);
    }

    emuhost::Block block;
    // The starting values are not the ones a registration gives, 1, 1 and 0, so a number that was
    // never written is noticed.
    std::int32_t machine = 0, chart = 0, instance = -1;
    std::vector<std::string> requests;
    bool coverageOption = false;
};

TEST_F(Runtime, FirstRegistrationAsksForOptionsAndTeardownTellsMatlab) {
    register_chart();
    EXPECT_EQ(machine, 1);
    EXPECT_EQ(chart, 1);
    EXPECT_EQ(instance, 0);
    emuhost::runInEntry([] { debug_terminate_machine(); });
    // Read before the call below, so the list holds one query at registration and one notice at
    // teardown.
    EXPECT_THAT(requests, ElementsAre("get_options", "terminate"));
    // Torn down: a chart registration answers 0 and writes nothing.
    std::int32_t c = 42, i = 42, answer = -1;
    emuhost::runInEntry([&] { answer = debug_register_chart_instance(1, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "b", nullptr); });
    EXPECT_EQ(answer, 0);
    // 42 is neither a number the registration would give nor a zero it might clear to, so its
    // survival shows that the outputs were left alone.
    EXPECT_EQ(c, 42);
    EXPECT_EQ(i, 42);
}

// The chart is recognised by its file number, and its instances by their block. The answer is 1
// for a known chart whether or not the block is new, so the instance number is what tells the two
// cases apart.
TEST_F(Runtime, SecondRegistrationOfTheChartAnswersAlreadyRegistered) {
    register_chart();
    std::int32_t c = 0, i = 0, answer = -1;
    emuhost::runInEntry([&] {
        answer = debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "b", block.record());
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(c, chart);
    EXPECT_EQ(i, instance);  // the same block keeps its slot
    // Another block of the same chart gets the next free slot, here 1.
    emuhost::Block other;
    emuhost::runInEntry([&] {
        answer = debug_register_chart_instance(machine, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "o", other.record());
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(i, instance + 1);
}

// The limits count the terminating zero: 63 characters fit a machine name and 64 do not; 79 fit a
// target name and 80 do not. Both sides of each limit are tried.
TEST_F(Runtime, OverlongNamesFailTheAssertion) {
    mexhost::EntryResult r = emuhost::runInEntry([] { debug_register_machine(std::string(64, 'm').c_str(), "sfun", 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("machine name must be shorter than 64 characters"));
    r = emuhost::runInEntry([] { debug_register_machine("m", std::string(80, 't').c_str(), 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("target name must be shorter than 80 characters"));
    EXPECT_TRUE(emuhost::runInEntry([] { debug_register_machine(std::string(63, 'm').c_str(), std::string(79, 't').c_str(), 0,
                                                     1, 0, 0, 0); })
                    .ok);
}

TEST_F(Runtime, FailedOptionsQueryRaisesWithMatlabsError) {
    // Replaces the fixture's function before a machine is registered, as the options query is sent
    // by the first registration. The failure has to reach the caller with MATLAB's own text.
    mexhost::registerFunction("sf", [](int, mxArray*[], int, mxArray*[]) {
        throw mexplat::MatlabError("sfdebug is not available");
    });
    mexhost::EntryResult r = emuhost::runInEntry([] { debug_register_machine("m", "sfun", 0, 1, 0, 0, 0); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("sfdebug is not available"));
}

TEST_F(Runtime, DataNumberBeyondTheDeclaredCountFailsTheAssertion) {
    register_chart();
    double value = 1.0;
    // Numbers count from 0, so 7 is the first one beyond seven data. The same call with 6 must
    // pass, which fixes the limit from both sides.
    mexhost::EntryResult r = emuhost::runInEntry([&] { debug_set_data_value_ptr(machine, chart, instance, 7, &value); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("data number 7 beyond the chart's 7 data"));
    EXPECT_TRUE(emuhost::runInEntry([&] { debug_set_data_value_ptr(machine, chart, instance, 6, &value); }).ok);
}

TEST_F(Runtime, FullSymbolScopeFailsTheAssertion) {
    register_chart();
    double value = 0.0;
    mexhost::EntryResult r = emuhost::runInEntry([&] {
        // Room for one symbol: "a" takes it and "b" raises. The raise leaves the lambda before a
        // pop, so the scope is still open when the entry ends.
        debug_push_symbol_scope(1, 0);
        debug_add_marshalled_symbol("a", &value, nullptr);
        debug_add_marshalled_symbol("b", &value, nullptr);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("symbol scope of 1 symbols is full at \"b\""));
    // Closes what the failed entry left open, down to depth 0; the pop after it then has nothing
    // to close and must raise.
    emuhost::runInEntry([] { debug_unwind_symbol_scopes(0); });
    EXPECT_EQ(debug_symbol_scope_depth(), 0);
    r = emuhost::runInEntry([] { debug_pop_symbol_scope(); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("popped with none open"));
}

// The hook stands inside the chart's conditions, so it must hand back its last argument in each
// state: not set up, coverage on, and instance not registered. The values alternate between 1 and
// 0, so a constant answer would be noticed.
TEST_F(Runtime, CoverageEvaluationReturnsItsValueWhateverTheState) {
    std::vector<std::int32_t> answers;
    emuhost::runInEntry([&] {  // not set up
        answers.push_back(debug_cv_eval_eml(1, 1, 0, 1, 0, 0, 1));
        answers.push_back(debug_cv_eval_eml(1, 1, 0, 1, 0, 0, 0));
    });
    coverageOption = true;  // the machine's options switch coverage on
    register_chart();
    emuhost::runInEntry([&] {
        debug_cv_init_eml(machine, chart, instance, 0, 1, 3, 0, 0, 0, 2, 1);
        answers.push_back(debug_cv_eval_eml(machine, chart, instance, 1, 0, 2, 1));
        answers.push_back(debug_cv_eval_eml(machine, chart, instance, 4, 0, 1, 0));
        // Instance 5 does not exist. The hook skips its checks and still returns the value, where
        // an undeclared objective of a registered instance raises.
        answers.push_back(debug_cv_eval_eml(machine, chart, instance + 5, 4, 0, 1, 1));  // unregistered instance
    });
    EXPECT_THAT(answers, ElementsAre(1, 0, 1, 0, 1));
    // With coverage on, the set-up went to the coverage tool as well.
    EXPECT_THAT(requests, ElementsAre("get_options", "coverage"));
    // Three objectives of kind 1 were declared, with indices 0 to 2, so 3 is the first one
    // refused.
    mexhost::EntryResult r = emuhost::runInEntry([&] { debug_cv_eval_eml(machine, chart, instance, 1, 0, 3, 1); });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("coverage objective kind 1 index 3 was not declared"));
}

TEST_F(Runtime, ErrorContextFromMatlabIsAppendedToARaise) {
    register_chart();
    mexhost::registerFunction("sf", [](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        // 2000 characters are well over the bound, so the text has to be cut and the length that
        // is left shows where.
        if (nrhs >= 4 && text_of(prhs[3]) == "error_context" && nlhs >= 1)
            plhs[0] = mxCreateString(std::string(2000, 'c').c_str());
    });
    mexhost::EntryResult r = emuhost::runInEntry([] { raise_runtime_error("boom"); });
    EXPECT_FALSE(r.ok);
    // The context is copied with a bound of 1023 bytes: 1022 characters.
    const std::size_t at = r.error.find("boom\n");
    // Without this stop, npos + 5 would wrap around to a small offset and the comparison would
    // look at the wrong text.
    ASSERT_NE(at, std::string::npos);
    // "boom" and its line break are 5 characters. The comparison runs to the end of the message,
    // so it also shows that nothing follows the context.
    EXPECT_EQ(r.error.substr(at + 5), std::string(1022, 'c'));
}

// The hooks' books hold the instance a check found last: a hook whose
// numbers differ from it in any one of the three is checked against the
// instance those numbers name, which has fewer data or objectives.
TEST_F(Runtime, HookOfOtherNumbersIsCheckedAgainstTheInstanceTheyName) {
    register_chart();
    emuhost::Block block2, block3, block4;
    ASSERT_TRUE(emuhost::runInEntry([&] {
                    // Three objectives of kind 1, declared for instance (1, 1, 0) alone. Index 2
                    // is therefore valid there and undeclared for the instance registered below as
                    // (1, 1, 1).
                    debug_cv_init_eml(machine, chart, instance, 0, 1, 3, 0, 0, 0, 2, 1);
                    std::int32_t c = 0, i = -1;
                    debug_register_chart_instance(1, 3, 1, 1, 2, 0, 0, 0, 0, 0, &c, &i, "c", block2.record());
                    ASSERT_TRUE(c == 2 && i == 0);  // chart 2: two data
                    debug_register_chart_instance(1, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "d", block3.record());
                    ASSERT_TRUE(c == 1 && i == 1);  // instance 1: no objectives
                    // The second machine repeats the chart and instance numbers of the first, 1
                    // and 0, so the machine number alone tells them apart.
                    ASSERT_EQ(debug_register_machine("other", "sfun", 0, 1, 0, 0, 0), 2);
                    debug_register_chart_instance(2, 2, 1, 1, 1, 0, 0, 0, 0, 0, &c, &i, "e", block4.record());
                    ASSERT_TRUE(c == 1 && i == 0);  // machine 2's chart: one datum
                }).ok);
    struct Case {
        std::int32_t machine, chart, instance;
        std::function<void(std::int32_t, std::int32_t, std::int32_t)> hook;
        const char* error;
    };
    // Datum 5 exists among the seven of chart 1 and is beyond the two and the one of the other
    // charts. If the hook wrongly used the instance it checked last, it would pass without an
    // error.
    const auto datum5 = [](std::int32_t m, std::int32_t c, std::int32_t i) {
        debug_check_data_range_unbounded(m, c, i, 5, 0.0);
    };
    const auto ifDecision2 = [](std::int32_t m, std::int32_t c, std::int32_t i) { debug_cv_eval_eml(m, c, i, 1, 0, 2, 1); };
    // Each row differs from (1, 1, 0) in a single number, so a comparison that left out one of the
    // three would fail exactly one row.
    const Case cases[] = {
        {2, 1, 0, datum5, "data number 5 beyond the chart's 1 data"},
        {1, 2, 0, datum5, "data number 5 beyond the chart's 2 data"},
        {1, 1, 1, ifDecision2, "coverage objective kind 1 index 2 was not declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "numbers " << c.machine << ", " << c.chart << ", " << c.instance);
        // The two passing checks and the hook under test share an entry and run in this order.
        // That sets the books anew for each case, as the case before has left them with another
        // instance or a raised error.
        const mexhost::EntryResult r = emuhost::runInEntry([&] {
            // Both pass for instance (1, 1, 0), which the books then hold.
            debug_check_data_range_unbounded(machine, chart, instance, 6, 0.0);
            EXPECT_EQ(debug_cv_eval_eml(machine, chart, instance, 1, 0, 2, 1), 1);
            c.hook(c.machine, c.chart, c.instance);
        });
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, HasSubstr(c.error));
    }
}

// One "sf_debug_api" command in-process, inside the caller's entry: its
// texts after "sf_debug_api", then its numbers; the answer.
mxArray* api(const std::vector<std::string>& texts, const std::vector<double>& numbers = {}) {
    // The command itself is argument 0; texts come next and numbers last. With {"get_symbol", "a"}
    // the dispatcher sees three arguments.
    std::vector<const mxArray*> prhs{mxCreateString("sf_debug_api")};
    for (const std::string& t : texts) prhs.push_back(mxCreateString(t.c_str()));
    for (double d : numbers) prhs.push_back(mxCreateDoubleScalar(d));
    // Starts as null because a command without an answer leaves it so; callers have to allow for a
    // null result.
    mxArray* plhs[1] = {nullptr};
    debug_dispatch_api_command(1, plhs, static_cast<int>(prhs.size()), prhs.data());
    return plhs[0];
}

// Flattens the array in MATLAB's column order. Null and non-double answers become an empty vector,
// so "no value" can be compared with ElementsAre().
std::vector<double> numbers_of(const mxArray* a) {
    if (!a || !mxIsDouble(a)) return {};
    return std::vector<double>(mxGetPr(a), mxGetPr(a) + mxGetNumberOfElements(a));
}

// A symbol's value as a pause reads it; empty when no open scope has it.
std::vector<double> symbol(const std::string& name) { return numbers_of(api({"get_symbol", name})); }

TEST_F(Runtime, NestedScopesKeepTheirSymbolsWhileTheSlotsGrow) {
    register_chart();
    double a = 1.0, b = 2.0, c = 3.0;
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        // Takes two slots, which "a" and "b" fill. The test then checks that both are still found
        // after a larger scope has forced the slots into new memory.
        debug_push_symbol_scope(2, 0);
        debug_add_marshalled_symbol("a", &a, nullptr);
        debug_add_symbol("b", 0, 0, 0, 0, 0, 1.0, 0, 0.0, 0, 0, 0, 0, nullptr, &b);
        // Room for many more symbols than there are slots: the slots move.
        debug_push_symbol_scope(1000, 1);
        debug_add_marshalled_symbol("c", &c, nullptr);
        EXPECT_THAT(symbol("c"), ElementsAre(3.0));
        EXPECT_THAT(symbol("a"), ElementsAre(1.0));  // through the transparent scope
        EXPECT_THAT(symbol("b"), ElementsAre(2.0));
        // Two scopes are open and hold three symbols: a and b in the outer one, c in the inner
        // one. The capacity of 1000 does not count.
        EXPECT_THAT(numbers_of(api({"scope_depth"})), ElementsAre(2.0, 3.0));
        // Drops the inner scope's symbol and makes the outer scope current again, with its own
        // limit of two.
        debug_pop_symbol_scope();
        EXPECT_THAT(symbol("c"), ElementsAre());
        EXPECT_THAT(symbol("b"), ElementsAre(2.0));
        EXPECT_THAT(numbers_of(api({"scope_depth"})), ElementsAre(1.0, 2.0));
        // The slots could hold many more by now, but the limit is the capacity given at the push:
        // 2 of 2 are in use, so "d" is refused.
        debug_add_marshalled_symbol("d", &c, nullptr);  // the outer scope is full
    });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("symbol scope of 2 symbols is full at \"d\""));
    // The refused symbol raised with the outer scope still open, so the scope has to be closed
    // here.
    emuhost::runInEntry([] { debug_unwind_symbol_scopes(0); });
}

// The outermost scope opens within the slots earlier scopes made; one left
// open by a teardown is gone, and a negative capacity is refused.
TEST_F(Runtime, OutermostScopeReusesItsSlotsAndDoesNotOutliveATeardown) {
    register_chart();
    double a = 1.0, b = 2.0;
    mexhost::EntryResult r = emuhost::runInEntry([&] {
        // Leaves three slots behind after its pop, the first of which held "a". The next scope
        // gets the same slot, and the old name must not be found in it.
        debug_push_symbol_scope(3, 0);
        debug_add_marshalled_symbol("a", &a, nullptr);
        debug_pop_symbol_scope();
        debug_push_symbol_scope(2, 0);  // fits the three slots there are
        EXPECT_EQ(debug_symbol_scope_depth(), 1);
        EXPECT_THAT(symbol("a"), ElementsAre());  // a new scope holds no symbol yet
        debug_add_marshalled_symbol("b", &b, nullptr);
        EXPECT_THAT(symbol("b"), ElementsAre(2.0));
        EXPECT_THAT(numbers_of(api({"scope_depth"})), ElementsAre(1.0, 1.0));
    });
    EXPECT_TRUE(r.ok) << r.error;
    // The scope holding "b" was left open on purpose, and the teardown has to close it.
    emuhost::runInEntry([] { debug_terminate_machine(); });
    EXPECT_EQ(debug_symbol_scope_depth(), 0);
    // Without a machine a push must open nothing. Capacity 0 is tried as well because such a scope
    // needs no slots, so the depth is the one thing that could give it away.
    for (const std::int32_t capacity : {2, 0}) {  // not set up: does nothing, an empty scope either
        r = emuhost::runInEntry([&] { debug_push_symbol_scope(capacity, 0); });
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(debug_symbol_scope_depth(), 0) << capacity;
    }

    // Registering again shows that scopes work after a teardown and that the slots can be used
    // from the start.
    register_chart();
    r = emuhost::runInEntry([&] {
        debug_push_symbol_scope(1, 0);
        debug_add_marshalled_symbol("a", &a, nullptr);
        EXPECT_THAT(symbol("a"), ElementsAre(1.0));
        debug_pop_symbol_scope();
        EXPECT_EQ(debug_symbol_scope_depth(), 0);
        // The refusal has to come before the scope is opened; the depth of 0 checked at the end
        // shows that no half-open scope remains.
        debug_push_symbol_scope(-1, 0);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("negative symbol scope capacity -1"));
    EXPECT_EQ(debug_symbol_scope_depth(), 0);
}

// A plain symbol shows its own shape; the next symbol in its slot, a
// scalar, shows one value.
TEST_F(Runtime, PlainSymbolShowsItsShapeAndTheNextInItsSlotItsOwn) {
    register_chart();
    double row[3] = {1.0, 2.0, 3.0};
    double scalar = 4.0;
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        debug_push_symbol_scope(1, 0);
        // Two dimensions, 1 by 3, so the read returns three values from the address.
        debug_add_symbol("row", 0, 2, 1, 3, 0, 1.0, 0, 0.0, 0, 0, 0, 0, nullptr, row);
        EXPECT_THAT(symbol("row"), ElementsAre(1.0, 2.0, 3.0));
        debug_pop_symbol_scope();
        debug_push_symbol_scope(1, 0);
        // Uses the slot that held "row" and points at the same three doubles. Had the old 1 by 3
        // shape stayed in the slot, the read would give 1, 2, 3 and not the single 1.0.
        debug_add_symbol("scalar", 0, 0, 0, 0, 0, 1.0, 0, 0.0, 0, 0, 0, 0, nullptr, row);
        EXPECT_THAT(symbol("scalar"), ElementsAre(1.0));
        debug_pop_symbol_scope();
        debug_push_symbol_scope(1, 0);
        // With a null marshalling function the address is read as one double. This symbol follows
        // a plain one in the same slot and must not take over its fields.
        debug_add_marshalled_symbol("unmarshalled", &scalar, nullptr);
        EXPECT_THAT(symbol("unmarshalled"), ElementsAre(4.0));
        debug_pop_symbol_scope();
    });
    EXPECT_TRUE(r.ok) << r.error;
}

// Recording switched while a scope is open takes effect at the next symbol.
TEST_F(Runtime, RecordingSwitchedInAnOpenScopeRecordsTheSymbolsAddedSince) {
    register_chart();
    double a = 1.0, b = 2.0, c = 3.0;
    std::vector<std::string> events;
    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        debug_push_symbol_scope(3, 0);
        debug_add_marshalled_symbol("a", &a, nullptr);
        // From here on symbols are recorded, though the scope was opened with recording off. "a"
        // came before the switch and "c" comes after it is turned back, so "b" is the one event
        // expected.
        api({"set_recording"}, {1.0});
        debug_add_marshalled_symbol("b", &b, nullptr);
        api({"set_recording"}, {0.0});
        debug_add_marshalled_symbol("c", &c, nullptr);
        mxArray* cell = api({"read_events"});
        // Copies the texts out while the entry is running, as the checks on them come after it has
        // ended.
        for (std::size_t k = 0; cell && k < mxGetNumberOfElements(cell); ++k)
            events.push_back(text_of(mxGetCell(cell, k)));
        // Recording decides what is logged and not what is stored: the two symbols without an
        // event are still found.
        EXPECT_THAT(symbol("a"), ElementsAre(1.0));
        EXPECT_THAT(symbol("c"), ElementsAre(3.0));
        debug_pop_symbol_scope();
    });
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0], ::testing::StartsWith("debug_add_marshalled_symbol(\"b\", "));
}

// The hooks keep copies of the instance they checked last, to answer the
// next checks at once. Each change to what the copies hold is seen by the
// hooks that come next: an objective count, a registration, the coverage
// and recording switches.
struct BooksChange {
    const char* name;
    // Runs in an entry of its own after the books have been filled, and gets the block that was
    // registered so that it can register it again.
    std::function<void(std::int32_t machine, BlockRecord* block)> change;
    std::function<void(std::int32_t machine)> next;  // the hooks that come next
    // Must not be null: the test looks at the first character to choose between success and error.
    const char* raises;                              // what they raise; "" nothing
    // Runs in a third entry; null when the outcome of the hooks says enough.
    std::function<void()> check;                     // what they left, when anything
};

// GoogleTest finds this by argument lookup and uses it to name the parameter in its messages.
void PrintTo(const BooksChange& c, std::ostream* os) { *os << c.name; }

class BooksFollow : public Runtime, public ::testing::WithParamInterface<BooksChange> {
protected:
    void TearDown() override {
        // Commands build MATLAB arrays and so need an entry. This comes before the fixture's
        // teardown because the switch would otherwise stay on for a later test in the same
        // process.
        emuhost::runInEntry([] { api({"set_recording"}, {0.0}); });  // it outlives a teardown
        Runtime::TearDown();
    }
};

// The third if-decision's coverage, with value 1.
void evaluate_third_if(std::int32_t machine) { debug_cv_eval_eml(machine, 1, 0, 1, 0, 2, 1); }

const char* const kThirdIfUndeclared = "coverage objective kind 1 index 2 was not declared";

TEST_P(BooksFollow, EveryChangeTheyCopy) {
    const BooksChange& c = GetParam();
    register_chart();
    // The hooks' first checks fill the books.
    ASSERT_TRUE(emuhost::runInEntry([&] {
                    // Three objectives of kind 1 make the third decision, index 2, valid at first.
                    // A later refusal of it is then the work of the change.
                    debug_cv_init_eml(machine, chart, instance, 0, 1, 3, 0, 0, 0, 2, 1);
                    // The same calls that come after the change run here first, so the hooks have
                    // copies that could be out of date. If this failed, the rest would prove
                    // nothing.
                    debug_check_data_range_unbounded(machine, chart, instance, 6, 2.5);
                    evaluate_third_if(machine);
                }).ok);
    ASSERT_TRUE(emuhost::runInEntry([&] { c.change(machine, block.record()); }).ok);
    const mexhost::EntryResult r = emuhost::runInEntry([&] { c.next(machine); });
    if (*c.raises) {
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, HasSubstr(c.raises));
    } else {
        EXPECT_TRUE(r.ok) << r.error;
    }
    // A std::function made from nullptr is empty and tests false, so cases without a check skip
    // this.
    if (c.check) {
        EXPECT_TRUE(emuhost::runInEntry(c.check).ok);
    }
}

// The first change declares two objectives where there were three, which makes index 2 undeclared.
// In the coverage case the row 1, 0, 1, 2, 0, 1 has a true count of 1 and not 2, because the
// evaluation that filled the books ran before coverage was on.
INSTANTIATE_TEST_SUITE_P(
    Changes, BooksFollow,
    ::testing::Values(
        BooksChange{"objectives_declared_anew",
                    [](std::int32_t m, BlockRecord*) { debug_cv_init_eml(m, 1, 0, 0, 1, 2, 0, 0, 0, 2, 1); },
                    evaluate_third_if, kThirdIfUndeclared, nullptr},
        BooksChange{"block_registered_anew",  // which declares no objective
                    [](std::int32_t m, BlockRecord* block) {
                        std::int32_t c = 0, i = 0;
                        // The same block keeps slot 0, so machine, chart and instance numbers stay
                        // as they were. Hooks that compared the numbers alone would go on
                        // accepting the three old objectives.
                        debug_register_chart_instance(m, 2, 1, 1, 7, 0, 0, 0, 0, 0, &c, &i, "b", block);
                    },
                    evaluate_third_if, kThirdIfUndeclared, nullptr},
        BooksChange{"coverage_switched_on", [](std::int32_t, BlockRecord*) { api({"set_coverage"}, {1.0}); },
                    evaluate_third_if, "",
                    [] {
                        // [chart instance kind index falseCount trueCount]
                        EXPECT_THAT(numbers_of(api({"get_coverage"})), ElementsAre(1, 0, 1, 2, 0, 1));
                    }},
        BooksChange{"recording_switched_on", [](std::int32_t, BlockRecord*) { api({"set_recording"}, {1.0}); },
                    [](std::int32_t m) {
                        // Both calls repeat arguments that have already passed, the case in which
                        // the copies could answer at once and leave the events out.
                        debug_check_data_range_unbounded(m, 1, 0, 6, 2.5);
                        evaluate_third_if(m);
                    },
                    "",
                    [] {
                        mxArray* events = api({"read_events"});
                        ASSERT_TRUE(events && mxIsCell(events));
                        // Two and not four: the hooks that filled the books ran with recording
                        // off.
                        ASSERT_EQ(mxGetNumberOfElements(events), 2u);
                        EXPECT_EQ(text_of(mxGetCell(events, 0)), "debug_check_data_range_unbounded(1, 1, 0, 6, 2.5)");
                        EXPECT_EQ(text_of(mxGetCell(events, 1)), "debug_cv_eval_eml(1, 1, 0, 1, 0, 2, 1)");
                    }}),
    [](const ::testing::TestParamInfo<BooksChange>& info) { return std::string(info.param.name); });

// "sf_debug_api" commands with numbers, called as MATLAB's debugger calls
// them; nan marks the argument that gets the value under test.
struct NumberedCommand {
    const char* name;
    std::vector<const char*> texts;  // after "sf_debug_api"
    std::vector<double> numbers;
    // The text the refusal must end with; left empty by callers that expect the command to
    // succeed.
    const char* assertion;
};

void PrintTo(const NumberedCommand& c, std::ostream* os) { *os << c.name; }

// A marker in NumberedCommand::numbers, replaced by the value under test. Since NaN is unequal to
// itself, it has to be looked for with isnan and not with ==.
constexpr double kUnderTest = std::numeric_limits<double>::quiet_NaN();
const char* const kSetBreakpointAssertion =
    "set_breakpoint needs \"line\" n, \"execution\" tag or \"state_consistency\"";
const char* const kGetDataAssertion = "get_data needs a data number";

mexhost::EntryResult run_command(const NumberedCommand& command, double value) {
    return emuhost::runInEntry([&] {
        std::vector<const mxArray*> prhs{mxCreateString("sf_debug_api")};
        for (const char* t : command.texts) prhs.push_back(mxCreateString(t));
        // Other numbers pass through unchanged: for {1, NaN, 0} and 1e300 the command gets 1,
        // 1e300, 0. When the value under test is itself NaN, the replacement leaves NaN, as
        // intended.
        for (double d : command.numbers) prhs.push_back(mxCreateDoubleScalar(std::isnan(d) ? value : d));
        mxArray* plhs[1] = {nullptr};
        debug_dispatch_api_command(1, plhs, static_cast<int>(prhs.size()), prhs.data());
    });
}

class CommandNumber : public Runtime,
                      public ::testing::WithParamInterface<std::tuple<NumberedCommand, double>> {};

// NaN, the infinities and values whose truncation leaves the 32-bit range
// are no number of a command: each is refused with the command's assertion.
TEST_P(CommandNumber, ThatIsNoInt32IsRefusedWithTheCommandsAssertion) {
    register_chart();
    const auto& [command, value] = GetParam();
    const mexhost::EntryResult r = run_command(command, value);
    EXPECT_FALSE(r.ok);
    // The message must end with the assertion, which also holds because the fixture's "sf" answers
    // nothing when asked for an error context.
    EXPECT_THAT(r.error, EndsWith(std::string("Debugger runtime assertion failed: ") + command.assertion));
}

// Six commands times six values give 36 tests. 2147483648 is one above the largest 32-bit integer
// and -2147483649 one below the smallest; converting such a double to int32 is undefined in C++,
// so the range must be tested before the cast.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandNumber,
    ::testing::Combine(
        ::testing::Values(NumberedCommand{"line_breakpoint", {"set_breakpoint", "line"}, {kUnderTest},
                                          kSetBreakpointAssertion},
                          NumberedCommand{"execution_breakpoint", {"set_breakpoint", "execution"}, {kUnderTest},
                                          kSetBreakpointAssertion},
                          NumberedCommand{"data_number", {"get_data"}, {kUnderTest}, kGetDataAssertion},
                          NumberedCommand{"chart_of_data", {"get_data"}, {kUnderTest, 0, 0}, kGetDataAssertion},
                          NumberedCommand{"instance_of_data", {"get_data"}, {1, kUnderTest, 0}, kGetDataAssertion},
                          NumberedCommand{"number_of_data", {"get_data"}, {1, 0, kUnderTest}, kGetDataAssertion}),
        ::testing::Values(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0, 1e300)),
    [](const ::testing::TestParamInfo<std::tuple<NumberedCommand, double>>& info) {
        const double v = std::get<1>(info.param);
        // Test names may hold letters, digits and underscores, so the values are spelled out. The
        // order counts: NaN fails the later comparisons, and 1e300 must be caught before v > 0, or
        // two tests would share the name of 2147483648.
        const std::string value = std::isnan(v)    ? "nan"
                                  : std::isinf(v)  ? (v > 0 ? "inf" : "minus_inf")
                                  : v == 1e300     ? "huge"
                                  : v > 0          ? "two_to_31"
                                                   : "below_minus_two_to_31";
        return std::string(std::get<0>(info.param).name) + "_" + value;
    });

// The ends of the range are numbers, truncated toward zero.
TEST_F(Runtime, CommandNumbersAtTheEndsOfTheRangeAreTaken) {
    register_chart();
    // The fraction is dropped before the range matters: 2147483647.9 becomes 2147483647 and
    // -2147483648.9 becomes -2147483648, both still in range. A check that compared the
    // untruncated value with the limits would refuse them.
    for (double edge : {2147483647.9, -2147483648.9})
        EXPECT_TRUE(run_command({"line", {"set_breakpoint", "line"}, {kUnderTest}, ""}, edge).ok) << edge;
    // 6.9 becomes 6, the last of the seven data, where rounding would give 7. No value pointer has
    // been set for it, and the command still succeeds.
    const mexhost::EntryResult r = run_command({"data", {"get_data"}, {1, 0, kUnderTest}, ""}, 6.9);
    EXPECT_TRUE(r.ok) << r.error;
}

}  // namespace
