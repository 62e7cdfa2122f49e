// The debugger runtime: records of registered machines, charts and
// instances, the coverage tallies, the symbol scopes of running steps,
// breakpoints that pause in MATLAB, and, while recording is on, a log of
// every operation a chart calls that MATLAB's debugger and the tests read
// through "sf_debug_api" as one text line each.
//
// The records live behind one heap pointer that exists only between the
// first machine registration and the teardown, so nothing runs when the
// plug-in is loaded or unloaded and a teardown frees everything; besides
// them only the recording switch and the step hooks' books (plain words in
// static storage) remain. With recording off the operations a step calls
// allocate, format and ask MATLAB nothing, unless a breakpoint or coverage
// is on.
#include "platform/sfruntime/sf_debugger.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosting/chart_lookup.h"
#include "hosting/ctrlc.h"
#include "hosting/error_channel.h"
#include "hosting/sfc_sf.h"
#include "platform/mex.h"
#include "platform/sfruntime/event_log.h"
#include "platform/sfruntime/sf_matlab.h"

namespace {

constexpr std::size_t kMachineNameLimit = 64;
constexpr std::size_t kTargetNameLimit = 80;
constexpr int kEmlObjectiveKinds = 7;
constexpr std::size_t kContextBufferSize = 1023;
// A run that nobody reads keeps only its newest events.
constexpr std::size_t kEventLogLimit = std::size_t(1) << 16;

struct DataInfo {
    bool described = false;
    std::int32_t scope = 0, isInput = 0, isOutput = 0, typeCode = 0, numDims = 0;
    std::vector<std::uint32_t> dims;
    std::int32_t isFixedPoint = 0, isSigned = 0, wordLength = 0, exponent = 0, isComplex = 0;
    double bias = 0.0, slope = 1.0;
    std::string name;
    MarshalFunction marshal = nullptr;
};

struct TextMap {
    std::int32_t count = 0;
    std::vector<std::uint32_t> starts, ends;
};

struct Outcomes {
    std::uint32_t falseCount = 0, trueCount = 0;
};

struct Instance {
    std::string name;
    BlockRecord* block = nullptr;
    std::vector<void*> valuePointers;
    // Coverage.
    std::array<std::int32_t, kEmlObjectiveKinds> emlCounts{};
    std::map<std::pair<std::int32_t, std::int32_t>, Outcomes> outcomes;
    std::array<std::int32_t, 4> transitionTextSizes{};
};

struct Chart {
    std::uint32_t fileNumber = 0;
    std::int32_t numStates = 0, numTransitions = 0, numData = 0, numEvents = 0;
    std::int32_t typedIo = 0;
    std::array<std::int32_t, 3> eventThresholds{};
    std::vector<DataInfo> data;
    std::vector<std::pair<std::int32_t, std::int32_t>> states;
    std::int32_t substateCount = 0, decomposition = 0;
    std::map<std::int32_t, std::array<TextMap, 4>> transitionMaps;
    std::vector<Instance> instances;
};

struct Machine {
    std::string name, target;
    std::int32_t recordOnly = 0, numCharts = 0, numData = 0, numEvents = 0, numOther = 0;
    std::array<std::int32_t, 2> eventThresholds{};
    std::int32_t dataThreshold = 0;
    std::vector<Chart> charts;
};

// The name and the value are the caller's, kept by reference while the
// symbol's scope is open. The shape is read only when no marshal function
// shows the value, and only when `shaped` says it is other than a plain
// scalar double, so that adding such a symbol, as a step adds most, writes
// four words.
//
// The fields a marshalled symbol writes are kept apart: side by side, the
// compiler pairs them into vector stores whose packing costs a step more
// than the stores it saves.
struct SymbolShape {
    std::int32_t typeCode, numDims, dim0, dim1, isComplex;
};
constexpr SymbolShape kScalarDouble = {0, 0, 0, 0, 0};

struct Symbol {
    const char* name;
    std::int32_t shaped;
    void* value;
    SymbolShape shape;
    MarshalFunction marshal;

    const SymbolShape& shape_read() const { return shaped ? shape : kScalarDouble; }
};

// An open symbol scope: `count` of its `capacity` slots hold symbols.
struct Scope {
    std::int32_t capacity = 0, transparent = 0, count = 0;
    std::size_t first = 0;  // its first slot
};

// ------------------------------------------------------------ the books --
// What the step hooks read before anything else, in static storage apart
// from the records: a hook that has nothing to do but its checks reads a
// few words of it and writes none, and the next slot of the innermost scope
// is written without a walk through the records. Every word of it starts
// as a constant and holds no resource, so loading and unloading the plug-in
// runs nothing.

// The registered instance a check found last, with copies of the counts
// its hooks check numbers against; kept only while the hooks record
// nothing and tally nothing (recording and coverage off), and forgotten
// before anything that changes the records or those switches. An empty one
// (instance -1, counts 0) lets no check pass.
struct QuietInstance {
    std::int32_t machine, chart, instance;
    std::int32_t numData;
    std::int32_t objectives[kEmlObjectiveKinds];  // declared objectives by kind
};
constexpr QuietInstance kNoQuietInstance = {0, 0, -1, 0, {}};

// The innermost open scope, where symbols are added: its first slot, the
// next free one and its end, and where adding stops being quick: the end
// while nothing records, the next slot itself while recording is on, so
// that each symbol added then goes the long way, which records it. All null
// while no scope is open.
struct InnermostScope {
    Symbol* first;
    Symbol* next;
    Symbol* end;
    Symbol* quickEnd;
    std::int32_t transparent;
};
constexpr InnermostScope kNoScope = {nullptr, nullptr, nullptr, nullptr, 0};

// How many scopes are open, and the slots an outermost scope can take
// without growing them: a step's one scope opens and closes by writing a
// few words. No slots while the runtime is not set up.
struct OpenScopes {
    std::size_t depth;
    Symbol* slots;
    std::size_t slotCount;
};
constexpr OpenScopes kNoOpenScopes = {0, nullptr, 0};

// Whether each hook that can only record or pause has anything to do:
// recording is on, or a breakpoint of its kind is set.
struct HookWork {
    bool execution, line, consistency;
};

struct Books {
    QuietInstance quiet;
    InnermostScope scope;
    OpenScopes open;
    HookWork work;
};
Books g_books = {kNoQuietInstance, kNoScope, kNoOpenScopes, {false, false, false}};

// Off at load; switched by "set_recording", it outlives a teardown.
bool g_recording = false;

void forget_quiet_instance() { g_books.quiet = kNoQuietInstance; }

bool is_quiet_instance(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    const QuietInstance& q = g_books.quiet;
    // One test of three differences: fewer branches than three tests.
    return ((q.instance ^ instance) | (q.chart ^ chart) | (q.machine ^ machine)) == 0;
}

// Whether the quiet instance's chart declares the datum.
bool is_quiet_datum(std::int32_t dataNumber) {
    return static_cast<std::uint32_t>(dataNumber) < static_cast<std::uint32_t>(g_books.quiet.numData);
}

// Whether the quiet instance declares the coverage objective.
bool is_quiet_objective(std::int32_t kind, std::int32_t index) {
    return static_cast<std::uint32_t>(kind) < static_cast<std::uint32_t>(kEmlObjectiveKinds) &&
           static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(g_books.quiet.objectives[kind]);
}

// The open symbol scopes, each with its capacity's worth of slots in one
// array: the innermost and their count in the books, the ones it hides in
// `hidden_`, outermost first. Both arrays keep their storage when scopes
// close, so a step's scope allocates only the first time.
class ScopeStack {
public:
    void push(std::int32_t capacity, std::int32_t transparent) {
        std::size_t& opened = g_books.open.depth;
        Scope hidden{};
        std::size_t first = 0;
        if (opened != 0) {
            hidden = innermost();
            first = hidden.first + static_cast<std::size_t>(hidden.capacity);
        }
        const std::size_t end = first + static_cast<std::size_t>(capacity);
        if (slots_.size() < end || hidden_.size() < opened) make_room(end);
        if (opened != 0) hidden_[opened - 1] = hidden;
        ++opened;
        open({capacity, transparent, 0, first});
    }
    void pop() {
        std::size_t& opened = g_books.open.depth;
        --opened;
        if (opened != 0)
            open(hidden_[opened - 1]);
        else
            g_books.scope = kNoScope;
    }
    std::size_t depth() const { return g_books.open.depth; }
    // Scope k, 0 the outermost, and its symbols.
    Scope at(std::size_t k) const { return k + 1 == depth() ? innermost() : hidden_[k]; }
    const Symbol* symbols(const Scope& scope) const { return slots_.data() + scope.first; }
    // Where the innermost scope's quick adds stop, once recording switched.
    void follow_recording() {
        if (depth() != 0) open(innermost());
    }

private:
    Scope innermost() const {
        const InnermostScope& in = g_books.scope;
        return {static_cast<std::int32_t>(in.end - in.first), in.transparent,
                static_cast<std::int32_t>(in.next - in.first), static_cast<std::size_t>(in.first - slots_.data())};
    }
    void open(const Scope& scope) {
        Symbol* first = slots_.data() + scope.first;
        Symbol* next = first + scope.count;
        Symbol* end = first + scope.capacity;
        g_books.scope = {first, next, end, g_recording ? next : end, scope.transparent};
    }
    // Room for the hidden scopes and for slots up to `end`. A failure leaves
    // the open scopes as they were: the slots move only when they grow, and
    // the innermost one is opened anew after.
    [[gnu::noinline, gnu::cold]] void make_room(std::size_t end) {
        if (hidden_.size() < depth()) hidden_.resize(depth());
        if (slots_.size() < end) slots_.resize(end);
        g_books.open.slots = slots_.data();
        g_books.open.slotCount = slots_.size();
    }

    std::vector<Scope> hidden_;
    std::vector<Symbol> slots_;
};

struct Where {
    std::int32_t machine = 0, chart = 0, instance = -1;
};

// A registered instance with its chart; both null when the numbers name
// nothing registered.
struct Registered {
    Chart* chart = nullptr;
    Instance* instance = nullptr;
};

struct Runtime {
    std::vector<Machine> machines;
    ScopeStack scopes;
    EventLog log{kEventLogLimit};
    std::vector<std::int32_t> lineBreakpoints, executionBreakpoints;
    bool consistencyBreakpoint = false;
    bool coverageOn = false;
    int lastCtrlcAnswer = 0;
    Where paused;
};

Runtime* g_runtime = nullptr;

void update_hook_work() {
    const Runtime* rt = g_runtime;
    g_books.work.execution = g_recording || (rt && !rt->executionBreakpoints.empty());
    g_books.work.line = g_recording || (rt && !rt->lineBreakpoints.empty());
    g_books.work.consistency = g_recording || (rt && rt->consistencyBreakpoint);
}

// -------------------------------------------------------------- events --
// Records one operation with its arguments (answers among them follow
// " -> "), and only while recording is on; `note` marks calls that had no
// effect. The arguments come by value (numbers, addresses and small
// records) and are written on the recording path alone, so that a call
// that records nothing stores none of them.
template <typename... Args>
[[gnu::noinline, gnu::cold]] void record_now(const char* op, const char* note, Args... args) {
    g_runtime->log.add(op, note, args...);
}

template <typename... Args>
void record(const char* op, const char* note, Args... args) {
    if (g_recording && g_runtime) record_now(op, note, args...);
}

constexpr const char* kIgnored = "ignored";
constexpr const char* kBreak = "break";

// ---------------------------------------------------------- assertions --
[[noreturn]] void assertion_failed(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
[[noreturn]] void assertion_failed(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    raise_runtime_error("Debugger runtime assertion failed: %s", text);
}

// -------------------------------------------------------------- lookups --
Machine* find_machine(std::int32_t machine) {
    if (!g_runtime || machine < 1 || static_cast<std::size_t>(machine) > g_runtime->machines.size()) return nullptr;
    return &g_runtime->machines[machine - 1];
}

Chart* find_chart(std::int32_t machine, std::int32_t chart) {
    Machine* m = find_machine(machine);
    if (!m || chart < 1 || static_cast<std::size_t>(chart) > m->charts.size()) return nullptr;
    return &m->charts[chart - 1];
}

Registered find_registered(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    Chart* c = find_chart(machine, chart);
    if (!c || instance < 0 || static_cast<std::size_t>(instance) >= c->instances.size()) return {};
    return {c, &c->instances[instance]};
}

Instance* find_instance(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    return find_registered(machine, chart, instance).instance;
}

// Keeps the instance a check just found for the next checks, while they
// have nothing to record or tally. A negative count is kept as 0: neither
// lets a number pass.
void remember_quiet_instance(std::int32_t machine, std::int32_t chart, std::int32_t instance, const Registered& r) {
    if (g_recording || g_runtime->coverageOn) return;
    QuietInstance q = {machine, chart, instance, r.chart->numData, {}};
    for (int kind = 0; kind < kEmlObjectiveKinds; ++kind)
        q.objectives[kind] = r.instance->emlCounts[kind] > 0 ? r.instance->emlCounts[kind] : 0;
    g_books.quiet = q;
}

void require_data_number(const Chart& chart, std::int32_t dataNumber) {
    if (dataNumber < 0 || dataNumber >= chart.numData)
        assertion_failed("data number %d beyond the chart's %d data", dataNumber, chart.numData);
}

bool contains(const std::vector<std::int32_t>& list, std::int32_t value) {
    for (std::int32_t v : list)
        if (v == value) return true;
    return false;
}

// ------------------------------------------------------- MATLAB calls --
// Input arrays of one MATLAB call, destroyed on every way out.
class CallArgs {
public:
    CallArgs() = default;
    ~CallArgs() {
        for (mxArray* a : arrays_) mxDestroyArray(a);
    }
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    CallArgs& text(const char* s) { return add(mxCreateString(s)); }
    CallArgs& add(mxArray* a) {
        arrays_.push_back(a);
        return *this;
    }
    int count() const { return static_cast<int>(arrays_.size()); }
    mxArray** data() { return arrays_.data(); }

private:
    std::vector<mxArray*> arrays_;
};

// sf("Private", "sfdebug", "mex", request, ...) under the trap. Returns the
// call's status; the answer (when wanted and given) lands in *answer.
int sfdebug_call(CallArgs& args, mxArray** answer) {
    mxArray* out[1] = {nullptr};
    const int status = trapped_matlab_call(answer ? 1 : 0, out, args.count(), args.data(), "sf");
    if (answer)
        *answer = out[0];
    else if (out[0])
        mxDestroyArray(out[0]);
    return status;
}

CallArgs& sfdebug_args(CallArgs& args, const char* request) {
    return args.text("Private").text("sfdebug").text("mex").text(request);
}

mxArray* double_row(const std::vector<double>& values) {
    mxArray* row = mxCreateDoubleMatrix(1, values.size(), mxREAL);
    double* pr = mxGetPr(row);
    for (std::size_t k = 0; k < values.size(); ++k) pr[k] = values[k];
    return row;
}

// Hands one coverage set-up to MATLAB's coverage tool while coverage is on;
// a failure or a nonzero status answered by the tool raises.
void coverage_tool_call(const char* op, const std::vector<double>& values) {
    if (!g_runtime || !g_runtime->coverageOn) return;
    CallArgs args;
    sfdebug_args(args, "coverage").text(op).add(double_row(values));
    mxArray* answer = nullptr;
    if (sfdebug_call(args, &answer) != 0) raise_runtime_error(nullptr);
    const double status = answer ? mxGetScalar(answer) : 0.0;
    if (answer) mxDestroyArray(answer);
    if (status != 0.0) raise_runtime_error("The coverage tool refused %s (status %g).", op, status);
}

// Waits in MATLAB's debugger at `where` ("line 5", "state_consistency");
// nested "sf_debug_api" commands read the paused instance meanwhile. A
// failed call raises with MATLAB's error.
[[gnu::noinline]] void pause_in_matlab(const std::string& where, std::int32_t machine, std::int32_t chart,
                                       std::int32_t instance) {
    struct Restore {
        Where saved;
        ~Restore() {
            if (g_runtime) g_runtime->paused = saved;
        }
    } restore{g_runtime->paused};
    g_runtime->paused = Where{machine, chart, instance};
    CallArgs args;
    sfdebug_args(args, "pause").text(where.c_str());
    if (sfdebug_call(args, nullptr) != 0) raise_runtime_error(nullptr);
}

// A pause at a numbered breakpoint ("execution 3", "line 5").
[[gnu::noinline]] void pause_at(const char* kind, std::int32_t number, std::int32_t machine, std::int32_t chart,
                                std::int32_t instance) {
    pause_in_matlab(kind + (" " + std::to_string(number)), machine, chart, instance);
}

// What a hook that may pause notes on its event: a break being requested
// silences it, an instance nobody registered makes it ignored; null when it
// goes on to its breakpoint.
const char* pausing_hook_note(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    if (break_requested()) return kBreak;
    return find_instance(machine, chart, instance) ? nullptr : kIgnored;
}

void ask_machine_options(const char* machineName) {
    CallArgs args;
    sfdebug_args(args, "get_options").text(machineName);
    mxArray* answer = nullptr;
    if (sfdebug_call(args, &answer) != 0) raise_runtime_error(nullptr);
    if (!answer) return;  // no answer: the defaults
    if (mxIsStruct(answer)) {
        mxArray* coverage = mxGetField(answer, 0, "coverage");
        if (coverage) g_runtime->coverageOn = mxGetScalar(coverage) != 0.0;
    }
    mxDestroyArray(answer);
}

void set_up_runtime() {
    g_runtime = new Runtime();
    set_error_callback(debug_error_context_callback);
    set_ctrlc_callback(debug_ctrlc_callback);
}

// ----------------------------------------------------- value reading --
mxArray* empty_answer() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

mxArray* read_value(void* value, MarshalFunction marshal, BlockRecord* block, const char* name,
                    std::int32_t typeCode, std::int32_t isComplex, std::int32_t numDims, std::int32_t dim0,
                    std::int32_t dim1) {
    if (!value) return empty_answer();
    if (marshal) return marshal(chart_instance_of(block), value);
    return create_numeric_array(value, name, typeCode, isComplex, 0, numDims, dim0, dim1);
}

std::string text_argument(const mxArray* a, std::size_t size) {
    if (!a || !mxIsChar(a)) return std::string();
    std::vector<char> buf(size, '\0');
    mxGetString_730(a, buf.data(), size);
    buf[size - 1] = '\0';
    return std::string(buf.data());
}

// A command's number, truncated toward zero; false for what is no 32-bit
// integer once truncated, which the command refuses.
bool int_argument(const mxArray* a, std::int32_t* value) { return matlab_double_to_int32(mxGetScalar(a), value); }

Where current_instance() {
    if (g_runtime->paused.instance >= 0) return g_runtime->paused;
    for (std::size_t m = 0; m < g_runtime->machines.size(); ++m)
        for (std::size_t c = 0; c < g_runtime->machines[m].charts.size(); ++c)
            if (!g_runtime->machines[m].charts[c].instances.empty())
                return Where{static_cast<std::int32_t>(m + 1), static_cast<std::int32_t>(c + 1), 0};
    return Where{};
}

// ------------------------------------------------------------ commands --
using Command = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

void cmd_set_breakpoint(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    const std::string kind = nrhs >= 1 ? text_argument(prhs[0], 100) : std::string();
    std::int32_t number = 0;
    const bool numbered = nrhs >= 2 && int_argument(prhs[1], &number);
    if (kind == "line" && numbered) {
        g_runtime->lineBreakpoints.push_back(number);
    } else if (kind == "execution" && numbered) {
        g_runtime->executionBreakpoints.push_back(number);
    } else if (kind == "state_consistency") {
        g_runtime->consistencyBreakpoint = true;
    } else {
        assertion_failed("set_breakpoint needs \"line\" n, \"execution\" tag or \"state_consistency\"");
    }
    update_hook_work();
}

void cmd_clear_breakpoints(int, mxArray*[], int, const mxArray*[]) {
    g_runtime->lineBreakpoints.clear();
    g_runtime->executionBreakpoints.clear();
    g_runtime->consistencyBreakpoint = false;
    update_hook_work();
}

// get_data(dataNumber) on the paused (else the first) instance, or
// get_data(chart, instance, dataNumber).
void cmd_get_data(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Where w = current_instance();
    std::int32_t dataNumber = 0;
    bool numbered = false;
    if (nrhs >= 3) {
        numbered = int_argument(prhs[0], &w.chart) && int_argument(prhs[1], &w.instance) &&
                   int_argument(prhs[2], &dataNumber);
    } else if (nrhs >= 1) {
        numbered = int_argument(prhs[0], &dataNumber);
    }
    if (!numbered) assertion_failed("get_data needs a data number");
    const Registered r = find_registered(w.machine, w.chart, w.instance);
    if (!r.instance) assertion_failed("get_data names no registered instance");
    require_data_number(*r.chart, dataNumber);
    const DataInfo& info = r.chart->data[dataNumber];
    std::int32_t dim0 = info.dims.size() > 0 ? static_cast<std::int32_t>(info.dims[0]) : 0;
    std::int32_t dim1 = info.dims.size() > 1 ? static_cast<std::int32_t>(info.dims[1]) : 0;
    plhs[0] = read_value(r.instance->valuePointers[dataNumber], info.marshal, r.instance->block, info.name.c_str(),
                         info.typeCode, info.isComplex, info.numDims, dim0, dim1);
}

void cmd_get_symbol(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || !mxIsChar(prhs[0])) assertion_failed("get_symbol needs a symbol name");
    const std::string name = text_argument(prhs[0], 100);
    for (std::size_t k = g_runtime->scopes.depth(); k-- > 0;) {
        const Scope scope = g_runtime->scopes.at(k);
        const Symbol* symbols = g_runtime->scopes.symbols(scope);
        for (const Symbol* symbol = symbols; symbol != symbols + scope.count; ++symbol) {
            if (name == symbol->name) {
                BlockRecord* block = nullptr;
                if (Instance* inst = find_instance(g_runtime->paused.machine, g_runtime->paused.chart,
                                                   g_runtime->paused.instance))
                    block = inst->block;
                const SymbolShape& shape = symbol->shape_read();
                plhs[0] = read_value(symbol->value, symbol->marshal, block, symbol->name, shape.typeCode,
                                     shape.isComplex, shape.numDims, shape.dim0, shape.dim1);
                return;
            }
        }
        if (!scope.transparent) break;
    }
    plhs[0] = empty_answer();
}

// The log is emptied only once the answer exists: a call that ends while
// building it (out of memory) loses no event.
void cmd_read_events(int, mxArray* plhs[], int, const mxArray*[]) {
    const std::vector<std::string> events = g_runtime->log.lines();
    mxArray* cell = mxCreateCellMatrix(events.size(), 1);
    for (std::size_t k = 0; k < events.size(); ++k) mxSetCell(cell, k, mxCreateString(events[k].c_str()));
    g_runtime->log.clear();
    plhs[0] = cell;
}

// The lines "read_events" answers as one text, each ended by a newline:
// one array for a reader that prints them, such as the runner's --trace.
// The log is emptied only once the answer is made.
void cmd_read_event_text(int, mxArray* plhs[], int, const mxArray*[]) {
    mxArray* text = mxCreateString(g_runtime->log.text().data());
    g_runtime->log.clear();
    plhs[0] = text;
}

void cmd_set_coverage(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1) assertion_failed("set_coverage needs 0 or 1");
    forget_quiet_instance();
    g_runtime->coverageOn = mxGetScalar(prhs[0]) != 0.0;
}

// Recording outlives a teardown: switched on before a run, it records the
// run's registrations too.
void cmd_set_recording(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1) assertion_failed("set_recording needs 0 or 1");
    forget_quiet_instance();
    g_recording = mxGetScalar(prhs[0]) != 0.0;
    update_hook_work();
    if (g_runtime) g_runtime->scopes.follow_recording();
}

// Rows of [chart instance kind index falseCount trueCount].
void cmd_get_coverage(int, mxArray* plhs[], int, const mxArray*[]) {
    std::vector<std::array<double, 6>> rows;
    for (const Machine& m : g_runtime->machines)
        for (std::size_t c = 0; c < m.charts.size(); ++c)
            for (std::size_t i = 0; i < m.charts[c].instances.size(); ++i)
                for (const auto& entry : m.charts[c].instances[i].outcomes)
                    rows.push_back({double(c + 1), double(i), double(entry.first.first), double(entry.first.second),
                                    double(entry.second.falseCount), double(entry.second.trueCount)});
    mxArray* answer = mxCreateDoubleMatrix(rows.size(), 6, mxREAL);
    double* pr = mxGetPr(answer);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t col = 0; col < 6; ++col) pr[col * rows.size() + r] = rows[r][col];
    plhs[0] = answer;
}

// [depth of the open scopes, symbols in them].
void cmd_scope_depth(int, mxArray* plhs[], int, const mxArray*[]) {
    std::size_t symbols = 0;
    for (std::size_t k = 0; k < g_runtime->scopes.depth(); ++k) symbols += g_runtime->scopes.at(k).count;
    plhs[0] = double_row({double(g_runtime->scopes.depth()), double(symbols)});
}

struct CommandEntry {
    const char* name;
    Command run;
    bool needsRuntime;  // ignored while no debugger is set up
};

constexpr CommandEntry kCommands[] = {
    {"set_breakpoint", cmd_set_breakpoint, true}, {"clear_breakpoints", cmd_clear_breakpoints, true},
    {"get_data", cmd_get_data, true},             {"get_symbol", cmd_get_symbol, true},
    {"read_events", cmd_read_events, true},       {"read_event_text", cmd_read_event_text, true},
    {"set_coverage", cmd_set_coverage, true},     {"get_coverage", cmd_get_coverage, true},
    {"scope_depth", cmd_scope_depth, true},       {"set_recording", cmd_set_recording, false},
};

const CommandEntry* find_command(const char* name) {
    for (const CommandEntry& entry : kCommands)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

}  // namespace

// ================================================================ machine ==
std::int32_t debug_register_machine(const char* machineName, const char* targetName, std::int32_t recordOnly,
                                    std::int32_t numCharts, std::int32_t numData, std::int32_t numEvents,
                                    std::int32_t numOther) {
    if (!machineName || std::strlen(machineName) >= kMachineNameLimit)
        assertion_failed("machine name must be shorter than %zu characters", kMachineNameLimit);
    if (!targetName || std::strlen(targetName) >= kTargetNameLimit)
        assertion_failed("target name must be shorter than %zu characters", kTargetNameLimit);
    forget_quiet_instance();  // before the records or the coverage switch change
    if (!g_runtime) {
        set_up_runtime();
        ask_machine_options(machineName);
    }
    Machine m;
    m.name = machineName;
    m.target = targetName;
    m.recordOnly = recordOnly;
    m.numCharts = numCharts;
    m.numData = numData;
    m.numEvents = numEvents;
    m.numOther = numOther;
    g_runtime->machines.push_back(std::move(m));
    const auto number = static_cast<std::int32_t>(g_runtime->machines.size());
    record("debug_register_machine", nullptr, machineName, targetName, recordOnly, numCharts, numData, numEvents,
           numOther, Answer{"", number});
    return number;
}

void debug_set_machine_event_thresholds(std::int32_t machine, std::int32_t first, std::int32_t second) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_machine_event_thresholds", note, machine, first, second);
    };
    Machine* m = find_machine(machine);
    if (!m) return logged(kIgnored);
    m->eventThresholds = {first, second};
    logged();
}

void debug_set_machine_data_threshold(std::int32_t machine, std::int32_t threshold) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_machine_data_threshold", note, machine, threshold);
    };
    Machine* m = find_machine(machine);
    if (!m) return logged(kIgnored);
    m->dataThreshold = threshold;
    logged();
}

void debug_terminate_machine() {
    if (!g_runtime) return;
    // The records go on every way out: when even the failed request's text
    // cannot be had from MATLAB, its error ends the call from inside the
    // loop, and the next registration must still start afresh.
    struct FreeRuntime {
        ~FreeRuntime() {
            forget_quiet_instance();
            g_books.scope = kNoScope;
            g_books.open = kNoOpenScopes;
            delete g_runtime;
            g_runtime = nullptr;
            update_hook_work();
        }
    } freeRuntime;
    for (const Machine& m : g_runtime->machines) {
        CallArgs args;
        sfdebug_args(args, "terminate").text(m.name.c_str());
        (void)sfdebug_call(args, nullptr);  // stopping the debugger must not fail the teardown
    }
}

// ====================================================== chart registration ==
std::int32_t debug_register_chart_instance(std::int32_t machine, std::uint32_t chartFileNumber,
                                           std::int32_t numStates, std::int32_t numTransitions,
                                           std::int32_t numData, std::int32_t numEvents, std::int32_t count1,
                                           std::int32_t count2, std::int32_t count3, std::int32_t count4,
                                           std::int32_t* chartNumber, std::int32_t* instanceNumber,
                                           const char* instanceName, BlockRecord* block) {
    const auto logged = [&](const char* note = nullptr, const auto&... answers) {
        record("debug_register_chart_instance", note, machine, chartFileNumber, numStates, numTransitions, numData,
               numEvents, count1, count2, count3, count4, instanceName, answers...);
    };
    // Before anything that can move or change the records: a registration
    // that fails half-way must leave the hooks no copy of what it changed.
    forget_quiet_instance();
    Machine* m = find_machine(machine);
    if (!m) {
        logged(kIgnored);
        return 0;
    }
    if (numData < 0 || numStates < 0 || numTransitions < 0) assertion_failed("negative chart counts");
    // Everything that can fail comes before the records change: a failure
    // leaves them as they were, and a registration adds or renews its
    // chart and instance whole.
    std::size_t chartIndex = 0;
    while (chartIndex < m->charts.size() && m->charts[chartIndex].fileNumber != chartFileNumber) ++chartIndex;
    const std::int32_t registered = chartIndex < m->charts.size() ? 1 : 0;
    Instance fresh;
    fresh.name = instanceName ? instanceName : "";
    fresh.block = block;
    const std::int32_t chartData = registered ? m->charts[chartIndex].numData : numData;
    fresh.valuePointers.assign(static_cast<std::size_t>(chartData), nullptr);
    if (!registered) {
        Chart chart;
        chart.fileNumber = chartFileNumber;
        chart.numStates = numStates;
        chart.numTransitions = numTransitions;
        chart.numData = numData;
        chart.numEvents = numEvents;
        chart.data.resize(static_cast<std::size_t>(numData));
        chart.states.resize(static_cast<std::size_t>(numStates));
        chart.instances.reserve(1);
        m->charts.push_back(std::move(chart));
    }
    Chart& chart = m->charts[chartIndex];
    // The instance of the same block keeps its slot; a new block gets one.
    std::size_t slot = 0;
    while (slot < chart.instances.size() && chart.instances[slot].block != block) ++slot;
    if (slot == chart.instances.size())
        chart.instances.push_back(std::move(fresh));
    else
        chart.instances[slot] = std::move(fresh);
    if (chartNumber) *chartNumber = static_cast<std::int32_t>(chartIndex + 1);
    if (instanceNumber) *instanceNumber = static_cast<std::int32_t>(slot);
    logged(nullptr, Answer{"chart ", static_cast<std::int32_t>(chartIndex + 1)},
           Answer{", instance ", static_cast<std::int32_t>(slot)}, Answer{", registered ", registered});
    return registered;
}

void debug_set_chart_typed_io(std::int32_t machine, std::int32_t chart, std::int32_t typedIo) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_chart_typed_io", note, machine, chart, typedIo);
    };
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    c->typedIo = typedIo;
    logged();
}

void debug_set_chart_event_thresholds(std::int32_t machine, std::int32_t chart, std::int32_t a, std::int32_t b,
                                      std::int32_t c) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_chart_event_thresholds", note, machine, chart, a, b, c);
    };
    Chart* ch = find_chart(machine, chart);
    if (!ch) return logged(kIgnored);
    ch->eventThresholds = {a, b, c};
    logged();
}

void debug_set_chart_data_info(std::int32_t machine, std::int32_t chart, std::int32_t dataNumber,
                               std::int32_t scope, std::int32_t isInput, std::int32_t isOutput,
                               std::int32_t typeCode, std::int32_t numDims, const std::uint32_t* dims,
                               std::int32_t isFixedPoint, std::int32_t isSigned, std::int32_t wordLength,
                               double bias, double slope, std::int32_t exponent, const char* name,
                               std::int32_t isComplex, MarshalFunction marshal) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_chart_data_info", note, machine, chart, dataNumber, scope, isInput, isOutput, typeCode,
               numDims, UintList{dims, numDims}, isFixedPoint, isSigned, wordLength, bias, slope, exponent, name,
               isComplex, MarshalMark{marshal != nullptr});
    };
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    require_data_number(*c, dataNumber);
    DataInfo& info = c->data[dataNumber];
    info.described = true;
    info.scope = scope;
    info.isInput = isInput;
    info.isOutput = isOutput;
    info.typeCode = typeCode;
    info.numDims = numDims;
    info.dims.assign(dims && numDims > 0 ? dims : nullptr, dims && numDims > 0 ? dims + numDims : nullptr);
    info.isFixedPoint = isFixedPoint;
    info.isSigned = isSigned;
    info.wordLength = wordLength;
    info.bias = bias;
    info.slope = slope;
    info.exponent = exponent;
    info.name = name ? name : "";
    info.isComplex = isComplex;
    info.marshal = marshal;
    logged();
}

void debug_set_state_info(std::int32_t machine, std::int32_t chart, std::int32_t state, std::int32_t a,
                          std::int32_t b) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_state_info", note, machine, chart, state, a, b);
    };
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    if (state < 0 || state >= c->numStates)
        assertion_failed("state number %d beyond the chart's %d states", state, c->numStates);
    c->states[state] = {a, b};
    logged();
}

void debug_set_chart_substate_count(std::int32_t machine, std::int32_t chart, std::int32_t count) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_chart_substate_count", note, machine, chart, count);
    };
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    c->substateCount = count;
    logged();
}

void debug_set_chart_decomposition(std::int32_t machine, std::int32_t chart, std::int32_t decomposition) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_chart_decomposition", note, machine, chart, decomposition);
    };
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    c->decomposition = decomposition;
    logged();
}

void debug_set_data_value_ptr(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                              std::int32_t dataNumber, void* value) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_data_value_ptr", note, machine, chart, instance, dataNumber, value);
    };
    const Registered r = find_registered(machine, chart, instance);
    if (!r.instance) return logged(kIgnored);
    require_data_number(*r.chart, dataNumber);
    r.instance->valuePointers[dataNumber] = value;  // the newest pointer wins
    logged();
}

void debug_reset_instance_activity(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_reset_instance_activity", note, machine, chart, instance);
    };
    // The runtime animates nothing, so an instance has no activity to clear.
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
}

// ========================================================= coverage set-up ==
void debug_cv_init_chart(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t a,
                         std::int32_t b, std::int32_t c, std::int32_t d) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_chart", note, machine, chart, instance, a, b, c, d);
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    coverage_tool_call("init_chart", {double(a), double(b), double(c), double(d)});
}

void debug_cv_init_state(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                         std::int32_t v1, std::int32_t v2, std::int32_t v3, std::int32_t v4, std::int32_t v5,
                         std::int32_t v6, std::int32_t v7) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_state", note, machine, chart, instance, state, v1, v2, v3, v4, v5, v6, v7);
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    coverage_tool_call("init_state", {double(state), double(v1), double(v2), double(v3), double(v4), double(v5),
                                      double(v6), double(v7)});
}

void debug_cv_init_transition(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                              std::int32_t transition, std::int32_t v1, std::int32_t v2, std::int32_t v3,
                              std::int32_t v4, std::int32_t v5) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_transition", note, machine, chart, instance, transition, v1, v2, v3, v4, v5);
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    coverage_tool_call("init_transition",
                       {double(transition), double(v1), double(v2), double(v3), double(v4), double(v5)});
}

void debug_cv_init_eml(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                       std::int32_t numFunctions, std::int32_t numIfs, std::int32_t kind1, std::int32_t kind2,
                       std::int32_t kind3, std::int32_t numConditions, std::int32_t numMcdc) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_eml", note, machine, chart, instance, state, numFunctions, numIfs, kind1, kind2, kind3,
               numConditions, numMcdc);
    };
    Instance* inst = find_instance(machine, chart, instance);
    if (!inst) return logged(kIgnored);
    forget_quiet_instance();
    // Objective counts by the kind numbers that debug_cv_eval_eml reports:
    // 0 functions, 1 if-decisions, 2 and 3 two further kinds, 4 conditions,
    // 5 multi-condition decisions, 6 the third further kind.
    inst->emlCounts = {numFunctions, numIfs, kind1, kind2, numConditions, numMcdc, kind3};
    inst->outcomes.clear();  // a new set-up starts a new tally
    logged();
    coverage_tool_call("init_eml", {double(state), double(numFunctions), double(numIfs), double(kind1),
                                    double(kind2), double(kind3), double(numConditions), double(numMcdc)});
}

void debug_cv_init_eml_function(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                std::int32_t state, std::int32_t functionIndex, const char* name,
                                std::int32_t start, std::int32_t middle, std::int32_t end) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_eml_function", note, machine, chart, instance, state, functionIndex, name, start, middle,
               end);
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    coverage_tool_call("init_eml_function",
                       {double(state), double(functionIndex), double(start), double(middle), double(end)});
}

void debug_cv_init_eml_if(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                          std::int32_t ifIndex, std::int32_t ifStart, std::int32_t conditionEnd,
                          std::int32_t elseStart, std::int32_t ifEnd) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_eml_if", note, machine, chart, instance, state, ifIndex, ifStart, conditionEnd, elseStart,
               ifEnd);
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    coverage_tool_call("init_eml_if", {double(state), double(ifIndex), double(ifStart), double(conditionEnd),
                                       double(elseStart), double(ifEnd)});
}

void debug_cv_init_eml_mcdc(std::int32_t machine, std::int32_t chart, std::int32_t instance, std::int32_t state,
                            std::int32_t decisionIndex, std::int32_t start, std::int32_t end,
                            std::int32_t numConditions, std::int32_t extra, const std::int32_t* conditionStarts,
                            const std::int32_t* conditionEnds, std::int32_t postfixLength,
                            const std::int32_t* postfix) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_cv_init_eml_mcdc", note, machine, chart, instance, state, decisionIndex, start, end,
               numConditions, extra, IntList{conditionStarts, numConditions}, IntList{conditionEnds, numConditions},
               postfixLength, IntList{postfix, postfixLength});
    };
    if (!find_instance(machine, chart, instance)) return logged(kIgnored);
    logged();
    std::vector<double> values = {double(state), double(decisionIndex), double(start), double(end),
                                  double(numConditions), double(extra), double(postfixLength)};
    for (std::int32_t k = 0; conditionStarts && k < numConditions; ++k) values.push_back(conditionStarts[k]);
    for (std::int32_t k = 0; conditionEnds && k < numConditions; ++k) values.push_back(conditionEnds[k]);
    for (std::int32_t k = 0; postfix && k < postfixLength; ++k) values.push_back(postfix[k]);
    coverage_tool_call("init_eml_mcdc", values);
}

void debug_set_transition_text_sizes(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                     std::int32_t transition, std::int32_t trigger, std::int32_t guard,
                                     std::int32_t conditionAction, std::int32_t transitionAction) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_transition_text_sizes", note, machine, chart, instance, transition, trigger, guard,
               conditionAction, transitionAction);
    };
    const Registered r = find_registered(machine, chart, instance);
    if (!r.instance) return logged(kIgnored);
    if (transition < 0 || transition >= r.chart->numTransitions)
        assertion_failed("transition %d beyond the chart's %d transitions", transition, r.chart->numTransitions);
    r.instance->transitionTextSizes = {trigger, guard, conditionAction, transitionAction};
    logged();
}

void debug_set_transition_text_maps(std::int32_t machine, std::int32_t chart, std::int32_t transition,
                                    std::int32_t triggerCount, const std::uint32_t* triggerStarts,
                                    const std::uint32_t* triggerEnds, std::int32_t guardCount,
                                    const std::uint32_t* guardStarts, const std::uint32_t* guardEnds,
                                    std::int32_t conditionActionCount, const std::uint32_t* conditionActionStarts,
                                    const std::uint32_t* conditionActionEnds, std::int32_t transitionActionCount,
                                    const std::uint32_t* transitionActionStarts,
                                    const std::uint32_t* transitionActionEnds) {
    const auto logged = [&](const char* note = nullptr) {
        record("debug_set_transition_text_maps", note, machine, chart, transition, triggerCount,
               UintList{triggerStarts, triggerCount}, UintList{triggerEnds, triggerCount}, guardCount,
               UintList{guardStarts, guardCount}, UintList{guardEnds, guardCount}, conditionActionCount,
               UintList{conditionActionStarts, conditionActionCount},
               UintList{conditionActionEnds, conditionActionCount}, transitionActionCount,
               UintList{transitionActionStarts, transitionActionCount},
               UintList{transitionActionEnds, transitionActionCount});
    };
    const std::int32_t counts[4] = {triggerCount, guardCount, conditionActionCount, transitionActionCount};
    const std::uint32_t* starts[4] = {triggerStarts, guardStarts, conditionActionStarts, transitionActionStarts};
    const std::uint32_t* ends[4] = {triggerEnds, guardEnds, conditionActionEnds, transitionActionEnds};
    Chart* c = find_chart(machine, chart);
    if (!c) return logged(kIgnored);
    std::array<TextMap, 4>& maps = c->transitionMaps[transition];
    for (int k = 0; k < 4; ++k) {
        maps[k].count = counts[k];
        // An absent array has no text positions.
        maps[k].starts.clear();
        maps[k].ends.clear();
        for (std::int32_t n = 0; n < counts[k]; ++n) {
            if (starts[k]) maps[k].starts.push_back(starts[k][n]);
            if (ends[k]) maps[k].ends.push_back(ends[k][n]);
        }
    }
    logged();
}

// ============================================================ step hooks ==
// A step calls these some thirty times. Each first asks the books whether
// it has more to do than its checks, and does the rest out of line, so that
// an idle one inlined into the step is a few instructions that store
// nothing. They hand `record` their note rather than wrapping it in a
// `logged` lambda: a lambda holding their arguments would make every idle
// call store them all.
namespace {

[[gnu::noinline, gnu::cold]] void run_execution_hook(std::int32_t machine, std::int32_t chart,
                                                     std::int32_t instance, std::int32_t objectType,
                                                     std::int32_t parentType, std::int32_t tagType,
                                                     std::int32_t objectNumber, std::int32_t event, std::int32_t a,
                                                     std::int32_t b, double time, std::int32_t passThrough) {
    const char* note = pausing_hook_note(machine, chart, instance);
    record("debug_execution_hook", note, machine, chart, instance, objectType, parentType, tagType, objectNumber,
           event, a, b, time, passThrough);
    if (!note && contains(g_runtime->executionBreakpoints, tagType))
        pause_at("execution", tagType, machine, chart, instance);
}

[[gnu::noinline, gnu::cold]] void check_data_range(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                                   std::int32_t dataNumber, double value) {
    const Registered r = find_registered(machine, chart, instance);
    if (r.instance) {
        require_data_number(*r.chart, dataNumber);  // an unbounded datum has no range to violate
        remember_quiet_instance(machine, chart, instance, r);
    }
    record("debug_check_data_range_unbounded", r.instance ? nullptr : kIgnored, machine, chart, instance,
           dataNumber, value);
}

[[gnu::noinline]] void tally_outcome(Instance& instance, std::int32_t kind, std::int32_t index, std::int32_t value) {
    Outcomes& o = instance.outcomes[{kind, index}];
    if (value)
        ++o.trueCount;
    else
        ++o.falseCount;
}

[[gnu::noinline, gnu::cold]] void evaluate_coverage(std::int32_t machine, std::int32_t chart,
                                                    std::int32_t instance, std::int32_t kind,
                                                    std::int32_t functionState, std::int32_t index,
                                                    std::int32_t value) {
    const Registered r = find_registered(machine, chart, instance);
    if (r.instance) {
        if (kind < 0 || kind >= kEmlObjectiveKinds || index < 0 || index >= r.instance->emlCounts[kind])
            assertion_failed("coverage objective kind %d index %d was not declared", kind, index);
        if (g_runtime->coverageOn)
            tally_outcome(*r.instance, kind, index, value);
        else
            remember_quiet_instance(machine, chart, instance, r);
    }
    record("debug_cv_eval_eml", r.instance ? nullptr : kIgnored, machine, chart, instance, kind, functionState,
           index, value);
}

// Symbols, the quick way and the long way: the long way is taken while
// recording is on, and where the quick way has no room. It has no slot
// while the runtime is not set up, and fails the assertion for a missing or
// full scope.
void put_plain_symbol(Symbol& symbol, const char* name, std::int32_t typeCode, std::int32_t numDims,
                      std::int32_t dim0, std::int32_t dim1, std::int32_t isComplex, void* value) {
    symbol.name = name ? name : "";
    symbol.value = value;
    symbol.marshal = nullptr;
    const SymbolShape shape = {typeCode, numDims, dim0, dim1, isComplex};
    symbol.shaped = (typeCode | numDims | dim0 | dim1 | isComplex) != 0;
    if (symbol.shaped) symbol.shape = shape;
}

void put_marshalled_symbol(Symbol& symbol, const char* name, void* value, MarshalFunction marshal) {
    symbol.name = name ? name : "";
    symbol.value = value;
    symbol.marshal = marshal;
    // A marshal function shows the value, whatever the shape; without one
    // it is a plain scalar double.
    if (!marshal) symbol.shaped = 0;
}

Symbol* next_slot_the_long_way(const char* name) {
    if (!g_runtime) return nullptr;
    InnermostScope& scope = g_books.scope;
    if (g_runtime->scopes.depth() == 0) assertion_failed("symbol \"%s\" added with no open scope", name);
    if (scope.next == scope.end)
        assertion_failed("symbol scope of %d symbols is full at \"%s\"", static_cast<int>(scope.end - scope.first),
                         name);
    Symbol* slot = scope.next++;
    scope.quickEnd = g_recording ? scope.next : scope.end;
    return slot;
}

[[gnu::noinline, gnu::cold]] void add_plain_symbol_the_long_way(
    const char* name, std::int32_t typeCode, std::int32_t numDims, std::int32_t dim0, std::int32_t dim1,
    std::int32_t isFixedPoint, double slope, std::int32_t exponent, double bias, std::int32_t isSigned,
    std::int32_t wordLength, std::int32_t isComplex, std::int32_t layout, const void* fimath, void* value) {
    Symbol* slot = next_slot_the_long_way(name ? name : "");
    if (!slot) return;
    put_plain_symbol(*slot, name, typeCode, numDims, dim0, dim1, isComplex, value);
    record("debug_add_symbol", nullptr, name, typeCode, numDims, dim0, dim1, isFixedPoint, slope, exponent, bias,
           isSigned, wordLength, isComplex, layout, fimath, value);
}

[[gnu::noinline, gnu::cold]] void add_marshalled_symbol_the_long_way(const char* name, void* value,
                                                                     MarshalFunction marshal) {
    Symbol* slot = next_slot_the_long_way(name ? name : "");
    if (!slot) return;
    put_marshalled_symbol(*slot, name, value, marshal);
    record("debug_add_marshalled_symbol", nullptr, name, value, MarshalMark{marshal != nullptr});
}

[[gnu::noinline, gnu::cold]] void push_symbol_scope_the_long_way(std::int32_t capacity, std::int32_t transparent) {
    if (!g_runtime) return;
    if (capacity < 0) assertion_failed("negative symbol scope capacity %d", capacity);
    g_runtime->scopes.push(capacity, transparent);
    record("debug_push_symbol_scope", nullptr, capacity, transparent);
}

[[gnu::noinline, gnu::cold]] void pop_symbol_scope_the_long_way() {
    if (!g_runtime) return;
    if (g_runtime->scopes.depth() == 0) assertion_failed("symbol scope popped with none open");
    g_runtime->scopes.pop();
    record("debug_pop_symbol_scope", nullptr);
}

[[gnu::noinline, gnu::cold]] void run_line_hook(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                                std::int32_t functionState, std::int32_t event, std::int32_t line,
                                                double time, std::int32_t passThrough) {
    const char* note = pausing_hook_note(machine, chart, instance);
    record("debug_eml_line_hook", note, machine, chart, instance, functionState, event, line, time, passThrough);
    if (!note && contains(g_runtime->lineBreakpoints, line)) pause_at("line", line, machine, chart, instance);
}

[[gnu::noinline, gnu::cold]] void run_state_consistency_check(std::int32_t machine, std::int32_t chart,
                                                              std::int32_t instance) {
    const bool registered = find_instance(machine, chart, instance) != nullptr;
    record("debug_check_state_consistency", registered ? nullptr : kIgnored, machine, chart, instance);
    // A chart whose only state is its Embedded MATLAB function cannot be
    // inconsistent; the check is where a consistency breakpoint pauses.
    if (registered && g_runtime->consistencyBreakpoint)
        pause_in_matlab("state_consistency", machine, chart, instance);
}

}  // namespace

std::int32_t debug_execution_hook(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                  std::int32_t objectType, std::int32_t parentType, std::int32_t tagType,
                                  std::int32_t objectNumber, std::int32_t event, std::int32_t a, std::int32_t b,
                                  double time, std::int32_t passThrough) {
    if (g_books.work.execution)
        run_execution_hook(machine, chart, instance, objectType, parentType, tagType, objectNumber, event, a, b, time,
                           passThrough);
    return passThrough;
}

double debug_check_data_range_unbounded(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                        std::int32_t dataNumber, double value) {
    if (!is_quiet_instance(machine, chart, instance) || !is_quiet_datum(dataNumber))
        check_data_range(machine, chart, instance, dataNumber, value);
    return value;
}

void debug_push_symbol_scope(std::int32_t capacity, std::int32_t transparent) {
    // The outermost scope, where it fits the slots there are, the quick way.
    // There are slots only while the runtime is set up: until then even an
    // empty scope takes the long way, which opens nothing.
    OpenScopes& open = g_books.open;
    const std::size_t size = static_cast<std::uint32_t>(capacity);  // a negative one does not fit
    if (open.depth == 0 && size <= open.slotCount && open.slots && !g_recording) {
        Symbol* first = open.slots;
        g_books.scope = {first, first, first + size, first + size, transparent};
        open.depth = 1;
        return;
    }
    push_symbol_scope_the_long_way(capacity, transparent);
}

void debug_add_symbol(const char* name, std::int32_t typeCode, std::int32_t numDims, std::int32_t dim0,
                      std::int32_t dim1, std::int32_t isFixedPoint, double slope, std::int32_t exponent,
                      double bias, std::int32_t isSigned, std::int32_t wordLength, std::int32_t isComplex,
                      std::int32_t layout, const void* fimath, void* value) {
    InnermostScope& scope = g_books.scope;
    if (scope.next != scope.quickEnd)
        return put_plain_symbol(*scope.next++, name, typeCode, numDims, dim0, dim1, isComplex, value);
    add_plain_symbol_the_long_way(name, typeCode, numDims, dim0, dim1, isFixedPoint, slope, exponent, bias, isSigned,
                                  wordLength, isComplex, layout, fimath, value);
}

void debug_add_marshalled_symbol(const char* name, void* value, MarshalFunction marshal) {
    InnermostScope& scope = g_books.scope;
    if (scope.next != scope.quickEnd) return put_marshalled_symbol(*scope.next++, name, value, marshal);
    add_marshalled_symbol_the_long_way(name, value, marshal);
}

void debug_pop_symbol_scope() {
    // The outermost scope, while nothing records, the quick way.
    if (g_books.open.depth == 1 && !g_recording) {
        g_books.scope = kNoScope;
        g_books.open.depth = 0;
        return;
    }
    pop_symbol_scope_the_long_way();
}

std::int32_t debug_cv_eval_eml(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                               std::int32_t kind, std::int32_t functionState, std::int32_t index,
                               std::int32_t value) {
    if (!is_quiet_instance(machine, chart, instance) || !is_quiet_objective(kind, index))
        evaluate_coverage(machine, chart, instance, kind, functionState, index, value);
    return value;
}

std::int32_t debug_eml_line_hook(std::int32_t machine, std::int32_t chart, std::int32_t instance,
                                 std::int32_t functionState, std::int32_t event, std::int32_t line, double time,
                                 std::int32_t passThrough) {
    if (g_books.work.line) run_line_hook(machine, chart, instance, functionState, event, line, time, passThrough);
    return passThrough;
}

void debug_check_state_consistency(std::int32_t machine, std::int32_t chart, std::int32_t instance) {
    if (g_books.work.consistency) run_state_consistency_check(machine, chart, instance);
}

// ====================================================== MATLAB's commands ==
std::int32_t debug_dispatch_api_command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2 || !mxIsChar(prhs[0])) return 0;
    char first[20];
    mxGetString_730(prhs[0], first, sizeof first);
    first[sizeof first - 1] = '\0';
    if (std::strcmp(first, "sf_debug_api") != 0) return 0;
    if (!mxIsChar(prhs[1])) return 1;
    char name[100];
    mxGetString_730(prhs[1], name, sizeof name);
    name[sizeof name - 1] = '\0';
    const CommandEntry* entry = find_command(name);
    if (!g_runtime && (!entry || entry->needsRuntime)) return 1;  // no debugger set up: nothing to command
    if (!entry) assertion_failed("unknown debugger command \"%s\"", name);
    entry->run(nlhs, plhs, nrhs - 2, prhs + 2);
    return 1;
}

void debug_error_context_callback(char* message) {
    if (!g_runtime || !message) return;
    CallArgs args;
    sfdebug_args(args, "error_context");
    mxArray* answer = nullptr;
    // A failed request composes its own text into the one message buffer,
    // over the message being raised; that message is the one to report.
    char raised[kErrorMessageSize];
    copy_message(raised, message);
    if (sfdebug_call(args, &answer) != 0) {
        copy_message(message, raised);
        return;
    }
    if (!answer) return;
    char context[kContextBufferSize];
    context[0] = '\0';
    if (mxIsChar(answer)) mxGetString_730(answer, context, sizeof context);
    context[sizeof context - 1] = '\0';
    mxDestroyArray(answer);
    if (context[0] == '\0') return;
    const std::size_t used = std::strlen(message);
    if (used + 1 < static_cast<std::size_t>(kErrorMessageSize))
        std::snprintf(message + used, kErrorMessageSize - used, "\n%s", context);
}

void debug_ctrlc_callback(int pollAnswer) {
    if (g_runtime) g_runtime->lastCtrlcAnswer = pollAnswer;
}

// =========================================================== unwinding ==
std::int32_t debug_symbol_scope_depth() { return static_cast<std::int32_t>(g_books.open.depth); }

void debug_unwind_symbol_scopes(std::int32_t depth) noexcept {
    if (!g_runtime) return;
    while (static_cast<std::int32_t>(g_runtime->scopes.depth()) > depth && g_runtime->scopes.depth() > 0) {
        g_runtime->scopes.pop();
        try {
            record("debug_unwind_symbol_scope", nullptr);
        } catch (...) {
            // Out of memory for a log line: the scope is gone all the same.
        }
    }
}
