// A block, its root and their host records, zero-initialised as the host
// would hand them over, with recording fakes for the host's writers and
// port-dimension callbacks. The root is a separate record so that tests see
// an error status land on the root and nowhere else.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/host_records.h"
#include "gateway/port_dims.h"
#include "gateway/rtw_writers.h"

// What one host writer call received, with the pointed-to value read at the
// moment of the call (the writers hand over addresses of their locals).
struct WriterCall {
    enum Kind { Raw, Pair, Parameter } kind = Raw;
    void* context = nullptr;
    std::int32_t valueType = 0;
    std::string name;  // the raw line's text for Raw
    const void* extra = nullptr;
    const void* value = nullptr;
    std::int32_t dataType = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t intValue = 0;     // value type 6
    double doubleValue = 0.0;      // value type 3
    std::string textValue;         // value types 0 and 1
    RTWSplitValue split{nullptr, nullptr};  // value types 9 and 10 of the pair writer
};

// One line per call, for comparing whole record sequences.
inline std::string describe(const WriterCall& c) {
    switch (c.kind) {
        case WriterCall::Raw: return "raw " + c.name;
        case WriterCall::Pair:
            if (c.valueType == 1 || c.valueType == 0)
                return "pair " + std::to_string(c.valueType) + " " + c.name + " = " + c.textValue;
            if (c.valueType == 6)
                return "pair 6 " + c.name + " = " + std::to_string(c.intValue) + " type " +
                       std::to_string(c.dataType);
            return "pair " + std::to_string(c.valueType) + " " + c.name;
        case WriterCall::Parameter: return "parameter " + std::to_string(c.valueType) + " " + c.name;
    }
    return "?";
}

struct FakeHost {
    BlockRecord root{};
    HostInfoRecord rootInfo{};
    BlockRecord block{};
    HostInfoRecord info{};

    std::vector<WriterCall> calls;
    std::vector<std::int32_t> results;  // result of the i-th writer call; 1 beyond the list
    std::int32_t sentinel = 0;          // the writer context points here

    FakeHost() {
        root.root = &root;
        root.hostInfo = &rootInfo;
        rootInfo.statusFlags = kStatusFlagNoError | 0x3;
        block.root = &root;
        block.hostInfo = &info;
        info.statusFlags = kStatusFlagNoError | 0x3;
        info.rtwWriterContext = this;
        info.rtwWriteRaw = &FakeHost::writeRaw;
        info.rtwWriteNameValue = &FakeHost::writeNameValue;
        info.rtwWriteParameter = &FakeHost::writeParameter;
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::vector<std::string> described() const {
        std::vector<std::string> lines;
        for (const WriterCall& c : calls) lines.push_back(describe(c));
        return lines;
    }

    bool errorStatusSet() const {
        return root.errorStatus != nullptr && (rootInfo.statusFlags & kStatusFlagNoError) == 0;
    }
    std::string errorStatus() const { return root.errorStatus != nullptr ? root.errorStatus : ""; }

private:
    std::int32_t record(WriterCall call) {
        calls.push_back(std::move(call));
        const std::size_t index = calls.size() - 1;
        return index < results.size() ? results[index] : 1;
    }

    static void readValue(WriterCall& call, bool splitValue) {
        if (call.value == nullptr || call.rows == 0) return;
        switch (call.valueType) {
            case 0:
            case 1: call.textValue = static_cast<const char*>(call.value); break;
            case 3: std::memcpy(&call.doubleValue, call.value, sizeof(double)); break;
            case 6: std::memcpy(&call.intValue, call.value, sizeof(std::int32_t)); break;
            case 9:
            case 10:
                if (splitValue) call.split = *static_cast<const RTWSplitValue*>(call.value);
                break;
            default: break;
        }
    }

    static std::int32_t writeRaw(void* context, const char* text) {
        WriterCall call;
        call.kind = WriterCall::Raw;
        call.context = context;
        call.name = text != nullptr ? text : "(null)";
        return static_cast<FakeHost*>(context)->record(call);
    }

    static std::int32_t writeNameValue(void* context, std::int32_t valueType, const char* name,
                                       const void* value, std::int32_t dataType, std::int32_t rows,
                                       std::int32_t columns) {
        WriterCall call;
        call.kind = WriterCall::Pair;
        call.context = context;
        call.valueType = valueType;
        call.name = name;
        call.value = value;
        call.dataType = dataType;
        call.rows = rows;
        call.columns = columns;
        readValue(call, true);
        return static_cast<FakeHost*>(context)->record(call);
    }

    static std::int32_t writeParameter(void* context, std::int32_t valueType, const char* name,
                                       const void* extra, const void* value, std::int32_t dataType,
                                       std::int32_t rows, std::int32_t columns) {
        WriterCall call;
        call.kind = WriterCall::Parameter;
        call.context = context;
        call.valueType = valueType;
        call.name = name;
        call.extra = extra;
        call.value = value;
        call.dataType = dataType;
        call.rows = rows;
        call.columns = columns;
        if (valueType == 9 || valueType == 10) call.split = *static_cast<const RTWSplitValue*>(value);
        return static_cast<FakeHost*>(context)->record(call);
    }
};
