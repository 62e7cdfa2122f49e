// The rtw_optimization_info query protocol and what is done with each of its
// answers. A raise leaves at once and destroys nothing on its way out: the
// MEX runtime reclaims the temporaries when the call ends.
#include "hosting/codegen_queries.h"

#include "gateway/host_records.h"
#include "gateway/rtw_writers.h"
#include "hosting/chart_lookup.h"
#include "hosting/error_channel.h"
#include "platform/fixedpoint.h"
#include "platform/mex.h"

namespace {

constexpr std::int32_t kGenericSymbolMapping = 83;
constexpr std::int32_t kGenericOutputEventWithMultipleCallers = 97;
// The reuse setting fills the two lowest bits of portOptions, so a writer has to clear both before
// setting a new state; the other bits belong to other options.
constexpr std::int32_t kOutputReuseMask = 0x3;
constexpr std::int32_t kOutputReusable = 0x1;
constexpr std::int32_t kInputExpressionable = 0x40;
// Value type 1 hands the value over as a text, so no further arguments follow it in the variadic
// call.
constexpr std::int32_t kStringPair = 1;

const char kEmptyScalarAnswerMessage[] =
    "Stateflow Internal Error: \nrtw_optimization info did not return a valid chart_inlinable property\n Please "
    "regenerate RTW code to fix this problem.\n";
// The three mismatch formats are interchangeable to checked_values, which passes two ints through
// varargs: the answered count first, the expected count second. A new format must take the same
// two in that order.
const char kOutputDataMismatchFormat[] =
    "Stateflow Internal Error: \nNumber of output data returned by rtw_optimization info = %d\nNumber of output "
    "data expected by Sfunction = %d\n Please regenerate RTW code to fix this problem.\n";
const char kInputDataMismatchFormat[] =
    "Stateflow Internal Error: \nNumber of input data returned by rtw_optimization info = %d\nNumber of input data "
    "expected by Sfunction = %d\n";
const char kOutputEventsMismatchFormat[] =
    "Stateflow Internal Error: \nNumber of output fcn calls returned by rtw_optimization info = %d\nNumber of "
    "output fcn calls expected by Sfunction = %d\n Please regenerate RTW code to fix this problem.\n";

// One query: the arguments are made here and handed back with the answer,
// NULL when MATLAB gave none. A failed call raises.
mxArray* ask(mxArray* arguments[kRtwQueryArgumentCount], const char* machineName1, const char* machineName2,
             std::uint32_t chartFileNumber, const char* property) {
    make_rtw_query_arguments(arguments, machineName1, machineName2, chartFileNumber, property);
    // Stays NULL when the call succeeds without producing a value; callers treat that as no
    // answer, not as a failure.
    mxArray* answer = nullptr;
    if (trapped_matlab_call(1, &answer, kRtwQueryArgumentCount, arguments, "sf") != 0)
        raise_runtime_error("%s", kRtwQueryFailedMessage);
    return answer;
}

// The answer of an array property, checked against the count the caller
// expects; NULL when there is nothing to apply. The protocol answers real
// doubles, so an answer without them is refused rather than read through.
const double* checked_values(const mxArray* answer, std::uint32_t expected, const char* mismatchFormat,
                             const char* property) {
    if (answer == nullptr) return nullptr;
    const mwSize count = mxGetNumberOfElements(answer);
    // An empty answer counts as nothing to apply, even when the caller expects elements. Only a
    // non-empty answer of another size raises: 3 elements for an expected 4 do, 0 for 4 do not.
    if (count == 0) return nullptr;
    if (count != expected)
        raise_runtime_error(mismatchFormat, static_cast<int>(count), static_cast<int>(expected));
    // The pointer leads into the answer's own storage, so callers destroy the answer only after
    // their last read of the values.
    const double* values = mxGetPr(answer);
    if (values == nullptr)
        raise_runtime_error("Stateflow Internal Error: \nrtw_optimization info returned no real doubles for %s\n",
                            property);
    return values;
}

// The callers promise enough port records; a block that has fewer is
// refused before any record is written.
void require_ports(const void* records, std::int32_t available, std::uint32_t needed, const char* kind) {
    // With nothing to write, even a block without port records passes.
    if (needed == 0) return;
    // The sign is tested before the cast: a count of -1 would turn into 4294967295 and pass as
    // enough ports.
    if (records == nullptr || available < 0 || static_cast<std::uint32_t>(available) < needed)
        raise_runtime_error("Stateflow Internal Error: \nThe block has %d %s port(s); rtw_optimization info needs %u.\n",
                            static_cast<int>(available), kind, static_cast<unsigned>(needed));
}

// NULL when the block has no host info or the host set no callback; callers then skip the
// notification and carry on.
GenericFunction generic_function_of(BlockRecord* block) {
    return block->hostInfo != nullptr ? block->hostInfo->genericFunction : nullptr;
}

}  // namespace

const char* const kRtwQueryFailedMessage =
    "Stateflow Internal Error: \nError calling rtw_optimization info.\nPlease regenerate RTW code to fix this "
    "problem.\n";

// The order is positional, as the called function reads it, with the property last. The caller
// owns the six new arrays. Any 32-bit chart number fits a double exactly.
void make_rtw_query_arguments(mxArray* arguments[kRtwQueryArgumentCount], const char* machineName1,
                              const char* machineName2, std::uint32_t chartFileNumber, const char* property) {
    arguments[0] = mxCreateString("Private");
    arguments[1] = mxCreateString("rtw_optimization_info");
    arguments[2] = mxCreateString(machineName1);
    arguments[3] = mxCreateString(machineName2);
    arguments[4] = mxCreateDoubleScalar(static_cast<double>(chartFileNumber));
    arguments[5] = mxCreateString(property);
}

void destroy_rtw_query_arguments(mxArray* arguments[kRtwQueryArgumentCount]) {
    for (int k = 0; k < kRtwQueryArgumentCount; ++k) {
        mxDestroyArray(arguments[k]);
        // Clears the slot so that the caller's array keeps no pointer to a destroyed argument.
        arguments[k] = nullptr;
    }
}

// Asks for a single number. No answer gives 0, which a caller cannot tell from an answered 0,
// while an empty answer raises, unlike the array properties, where empty means nothing to apply.
std::uint32_t query_rtw_optimization_info(const char* machineName1, const char* machineName2,
                                          std::uint32_t chartFileNumber, const char* property) {
    mxArray* arguments[kRtwQueryArgumentCount];
    mxArray* answer = ask(arguments, machineName1, machineName2, chartFileNumber, property);
    std::uint32_t result = 0;
    if (answer != nullptr) {
        // The one message names chart_inlinable whatever was asked.
        if (mxGetNumberOfElements(answer) == 0) raise_runtime_error("%s", kEmptyScalarAnswerMessage);
        // Only the first element is read. The conversion truncates and wraps: 2.9 gives 2, -1
        // gives 4294967295, and NaN gives 2^31, which is nonzero.
        result = matlab_double_to_uint32(mxGetScalar(answer));
        mxDestroyArray(answer);
    }
    destroy_rtw_query_arguments(arguments);
    return result;
}

// The number comes back as converted, not narrowed to 0 or 1.
std::uint32_t query_chart_inlinable(const char* machineName1, const char* machineName2,
                                    std::uint32_t chartFileNumber) {
    return query_rtw_optimization_info(machineName1, machineName2, chartFileNumber, "chart_inlinable");
}

void apply_reusable_outputs(BlockRecord* block, const char* machineName1, const char* machineName2,
                            std::uint32_t chartFileNumber, std::uint32_t numOutputData) {
    mxArray* arguments[kRtwQueryArgumentCount];
    mxArray* answer = ask(arguments, machineName1, machineName2, chartFileNumber, "reusable_outputs");
    if (const double* values = checked_values(answer, numOutputData, kOutputDataMismatchFormat, "reusable_outputs")) {
        // Output port 0 is not an output datum of the chart: element i
        // belongs to port i + 1. Only a nonzero element writes, so only the
        // last of those needs its port.
        std::uint32_t portsNeeded = 0;
        // For three outputs answered as 0, 1, 0 the last nonzero element is i = 1, so portsNeeded
        // is 3: ports 0 to 2 must exist, and the loop below writes port 2 only.
        for (std::uint32_t i = 0; i < numOutputData; ++i)
            if (matlab_double_to_uint32(values[i]) != 0) portsNeeded = i + 2;
        require_ports(block->outputPorts, block->sizes.numOutputPorts, portsNeeded, "output");
        for (std::uint32_t i = 0; i < numOutputData; ++i) {
            // The test is made on the truncated value, so 0.5 counts as zero. A zero element
            // leaves the port's reuse bits as they were; it does not clear them.
            if (matlab_double_to_uint32(values[i]) == 0) continue;
            std::int32_t& options = block->outputPorts[i + 1].portOptions;
            // Clearing the field first keeps an old state from mixing in: 0x46 becomes 0x45, where
            // a plain OR would give 0x47.
            options = (options & ~kOutputReuseMask) | kOutputReusable;
        }
    }
    destroy_rtw_query_arguments(arguments);
    mxDestroyArray(answer);
}

void apply_expressionable_inputs(BlockRecord* block, const char* machineName1, const char* machineName2,
                                 std::uint32_t chartFileNumber, std::uint32_t numInputs) {
    mxArray* arguments[kRtwQueryArgumentCount];
    mxArray* answer = ask(arguments, machineName1, machineName2, chartFileNumber, "expressionable_inputs");
    if (const double* values = checked_values(answer, numInputs, kInputDataMismatchFormat, "expressionable_inputs")) {
        // Every element sets or clears a bit, so all numInputs ports must exist, not just those up
        // to the last nonzero element. Inputs have no shift: element i belongs to port i.
        require_ports(block->inputPorts, block->sizes.numInputPorts, numInputs, "input");
        for (std::uint32_t i = 0; i < numInputs; ++i) {
            std::int32_t& options = block->inputPorts[i].portOptions;
            // Both outcomes are written, so a flag left from an earlier pass goes away: 0x41 with
            // a zero element becomes 0x01.
            if (matlab_double_to_uint32(values[i]) != 0)
                options |= kInputExpressionable;
            else
                options &= ~kInputExpressionable;
        }
    }
    destroy_rtw_query_arguments(arguments);
    mxDestroyArray(answer);
}

void apply_output_events_with_multiple_callers(BlockRecord* block, const char* machineName1,
                                               const char* machineName2, std::uint32_t chartFileNumber,
                                               std::uint32_t numOutputEvents) {
    mxArray* arguments[kRtwQueryArgumentCount];
    mxArray* answer = ask(arguments, machineName1, machineName2, chartFileNumber, "outputEventsWithMultipleCallers");
    if (const double* values = checked_values(answer, numOutputEvents, kOutputEventsMismatchFormat,
                                              "outputEventsWithMultipleCallers")) {
        for (std::uint32_t i = 0; i < numOutputEvents; ++i) {
            if (matlab_double_to_uint32(values[i]) == 0) continue;
            // The host learns of each marked event by its zero-based index. No port record is
            // touched here, hence no port check; without a callback the marks have no effect.
            if (GenericFunction generic = generic_function_of(block))
                generic(block, kGenericOutputEventWithMultipleCallers, static_cast<std::int32_t>(i), nullptr);
        }
    }
    destroy_rtw_query_arguments(arguments);
    mxDestroyArray(answer);
}

void write_symbol_mapping(BlockRecord* block, const char* machineName1, const char* machineName2,
                          std::uint32_t chartFileNumber) {
    mxArray* arguments[kRtwQueryArgumentCount];
    mxArray* answer = ask(arguments, machineName1, machineName2, chartFileNumber, "sfSymbols");
    if (answer != nullptr) {
        const mxArray* functions = mxGetField_700(answer, 0, "functions");
        const mxArray* defines = mxGetField_700(answer, 0, "defines");
        const mwSize functionCount = mxGetNumberOfElements(functions);
        const mwSize defineCount = mxGetNumberOfElements(defines);
        // The block is opened only when there is at least one symbol, so an answer with two empty
        // lists writes no record at all.
        if (functionCount != 0 || defineCount != 0) {
            // The host may rename symbols in its copy; each pair maps the
            // answered name to the text the host left in its place.
            mxArray* copy = mxDuplicateArray(answer);
            // Must run before the pairs are written, since their values are read from the copy
            // afterwards. Without a callback the copy stays equal to the answer and each name maps
            // to itself.
            if (GenericFunction generic = generic_function_of(block)) generic(block, kGenericSymbolMapping, 0, copy);
            writeRTWRawString(block, "SymbolMapping {");
            if (functionCount != 0) write_symbol_pairs(block, functions, mxGetField_700(copy, 0, "functions"));
            if (defineCount != 0) write_symbol_pairs(block, defines, mxGetField_700(copy, 0, "defines"));
            writeRTWRawString(block, "}");
            mxDestroyArray(copy);
        }
    }
    destroy_rtw_query_arguments(arguments);
    mxDestroyArray(answer);
}

// Pairs the two cell arrays by index. The loop runs over the names, so values must hold at least
// as many cells.
void write_symbol_pairs(BlockRecord* block, const mxArray* names, const mxArray* values) {
    const mwSize n = mxGetNumberOfElements(names);
    for (mwSize i = 0; i < n; ++i) {
        // A cell that is not text gives NULL, which the pair writer refuses.
        char* name = mxArrayToString(mxGetCell_700(names, i));
        char* value = mxArrayToString(mxGetCell_700(values, i));
        // The result is not looked at: a refused pair leaves its error status on the block, and
        // the remaining pairs are still handed over.
        ssWriteRTWNameValuePair(block, kStringPair, name, value);
        mxFree(name);
        mxFree(value);
    }
}

// The argument order changes on the way: the sign flag goes ahead of the word length and the slope
// ahead of the exponent. A stored integer Q stands for slope * 2^exponent * Q + bias; with slope
// 1, exponent -8 and bias 0, a stored 256 means 1.0.
std::int32_t register_fixpt_type(BlockRecord* block, std::int32_t wordLength, std::uint8_t isSigned,
                                 std::int32_t exponent, double slope, double bias) {
    return ssRegisterDataTypeFxpFSlopeFixExpBias(block, static_cast<std::int32_t>(isSigned), wordLength, slope,
                                                 exponent, bias, 0);
}
