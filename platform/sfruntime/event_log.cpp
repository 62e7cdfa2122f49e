// Writing the variable parts of records, and reading records back as text.
#include "platform/sfruntime/event_log.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace {

using Kind = EventLog::Kind;

// Walks the words of one record.
class Reader {
public:
    explicit Reader(const std::uint32_t* at) : at_(at) {}
    const std::uint32_t* at() const { return at_; }
    std::uint32_t word() { return *at_++; }
    std::uint64_t wide() {
        const std::uint64_t low = word();
        return low | (static_cast<std::uint64_t>(word()) << 32);
    }
    const char* literal() { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(wide())); }
    double real() {
        const std::uint64_t bits = wide();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const char* bytes(std::uint32_t length) {
        const char* text = reinterpret_cast<const char*>(at_);
        at_ += (length + 3) / 4;
        return text;
    }

private:
    const std::uint32_t* at_;
};

template <typename T>
void append_number(std::string& text, T value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

template <typename T>
void append_list(std::string& text, Reader& in) {
    const std::uint32_t count = in.word();
    if (count == EventLog::kAbsent) {
        text += "null";
        return;
    }
    text += '[';
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k) text += ' ';
        append_number(text, static_cast<T>(in.word()));
    }
    text += ']';
}

void append_argument(std::string& text, std::uint32_t kindWord, Reader& in) {
    switch (static_cast<Kind>(kindWord & 0xffu)) {
        case EventLog::kInt: append_number(text, static_cast<std::int32_t>(in.word())); return;
        case EventLog::kUnsigned: append_number(text, in.word()); return;
        case EventLog::kDouble: {
            char digits[40];
            std::snprintf(digits, sizeof digits, "%.17g", in.real());
            text += digits;
            return;
        }
        case EventLog::kText: {
            const std::uint32_t length = in.word();
            if (length == EventLog::kAbsent) {
                text += "null";
                return;
            }
            text += '"';
            text.append(in.bytes(length), length);
            text += '"';
            return;
        }
        case EventLog::kPointer: {
            const auto address = static_cast<std::uintptr_t>(in.wide());
            if (!address) {
                text += "null";
                return;
            }
            char digits[24];
            std::snprintf(digits, sizeof digits, "0x%08" PRIxPTR, address);
            text += digits;
            return;
        }
        case EventLog::kIntList: append_list<std::int32_t>(text, in); return;
        case EventLog::kUintList: append_list<std::uint32_t>(text, in); return;
        case EventLog::kMarshal: text += (kindWord >> 8) ? "marshal" : "null"; return;
        case EventLog::kAnswer: return;  // printed after the arguments
    }
}

// One record as its text line: "op(arg, arg) -> answer [note]".
std::string format_record(const std::uint32_t* record) {
    const std::uint32_t* end = record + record[0];
    Reader in(record + 1);
    std::string text = in.literal();
    const char* note = in.literal();
    text += '(';
    bool first = true, answered = false;
    while (in.at() < end) {
        const std::uint32_t kindWord = in.word();
        if ((kindWord & 0xffu) == EventLog::kAnswer) {
            if (!answered) text += ") -> ";
            answered = true;
            text += in.literal();
            append_number(text, static_cast<std::int32_t>(in.word()));
            continue;
        }
        if (!first) text += ", ";
        first = false;
        append_argument(text, kindWord, in);
    }
    if (!answered) text += ')';
    if (note) {
        text += " [";
        text += note;
        text += ']';
    }
    return text;
}

}  // namespace

std::uint32_t* EventLog::open(const char* op, const char* note) {
    if (current_.count == limit_) {
        dropped_ += previous_.count;
        std::swap(previous_, current_);
        current_.used = current_.count = 0;
    }
    std::uint32_t* at = room(current_.words.data() + current_.used, kRecordRoom);
    at = wide(at + 1, reinterpret_cast<std::uintptr_t>(op));  // the length comes when the record is closed
    return wide(at, reinterpret_cast<std::uintptr_t>(note));
}

void EventLog::close(const std::uint32_t* end) {
    const std::size_t length = static_cast<std::size_t>(end - current_.words.data()) - current_.used;
    current_.words[current_.used] = static_cast<std::uint32_t>(length);
    current_.used += length;
    ++current_.count;
}

std::uint32_t* EventLog::room(std::uint32_t* at, std::size_t words) {
    const std::size_t offset = static_cast<std::size_t>(at - current_.words.data());
    if (offset + words > current_.words.size())
        current_.words.resize(std::max(2 * current_.words.size(), offset + words));
    return current_.words.data() + offset;
}

std::uint32_t* EventLog::put(std::uint32_t* at, const char* text) {
    if (!text) {
        at[0] = kText;
        at[1] = kAbsent;
        return at + 2;
    }
    const std::size_t length = std::strlen(text);
    const std::size_t words = (length + 3) / 4;
    at = room(at, 2 + words + kRecordRoom);  // the record's later arguments keep their room
    at[0] = kText;
    at[1] = static_cast<std::uint32_t>(length);
    at[1 + words] = 0;  // the last word's unused bytes
    std::memcpy(at + 2, text, length);
    return at + 2 + words;
}

namespace {
template <typename T>
std::uint32_t* put_list(std::uint32_t* at, EventLog::Kind kind, const T* values, std::int32_t count) {
    at[0] = kind;
    if (!values) {
        at[1] = EventLog::kAbsent;
        return at + 2;
    }
    at[1] = static_cast<std::uint32_t>(count);
    for (std::int32_t k = 0; k < count; ++k) at[2 + k] = static_cast<std::uint32_t>(values[k]);
    return at + 2 + count;
}

std::int32_t list_count(const void* values, std::int32_t count) { return values && count > 0 ? count : 0; }
}  // namespace

std::uint32_t* EventLog::put(std::uint32_t* at, const IntList& list) {
    const std::int32_t count = list_count(list.values, list.count);
    return put_list(room(at, 2 + static_cast<std::size_t>(count) + kRecordRoom), kIntList, list.values, count);
}

std::uint32_t* EventLog::put(std::uint32_t* at, const UintList& list) {
    const std::int32_t count = list_count(list.values, list.count);
    return put_list(room(at, 2 + static_cast<std::size_t>(count) + kRecordRoom), kUintList, list.values, count);
}

std::vector<std::string> EventLog::take_lines() {
    // Of the previous generation only the newest records that still fit
    // within the limit are kept.
    const std::size_t total = previous_.count + current_.count;
    const std::size_t skipped = total > limit_ ? total - limit_ : 0;
    std::vector<std::string> lines;
    lines.reserve(total - skipped + 1);
    if (dropped_ + skipped) lines.push_back("[" + std::to_string(dropped_ + skipped) + " earlier events dropped]");
    for (const Generation* g : {&previous_, &current_}) {
        std::size_t index = 0;
        for (std::size_t at = 0; at < g->used; at += g->words[at], ++index)
            if (g != &previous_ || index >= skipped) lines.push_back(format_record(g->words.data() + at));
    }
    previous_.used = previous_.count = current_.used = current_.count = dropped_ = 0;
    return lines;
}
