// Writing the variable parts of records, and reading records back as text.
#include "platform/sfruntime/event_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

using Kind = EventLog::Kind;

// Room for a typical line, so that a text of many grows seldom.
constexpr std::size_t kLineRoom = 96;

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

// Text written in place into a string, piece by piece: each piece asks for
// room at the end, so that the string grows only now and then and a line
// costs no allocation of its own. What is written is the string's first
// `size()` characters, followed by a NUL; the string keeps its length, so
// that writing into it again fills nothing first.
class TextWriter {
public:
    explicit TextWriter(std::string& text) : text_(text) {}

    // At least `size` bytes of room at the end.
    char* room(std::size_t size) {
        if (text_.size() - used_ < size) text_.resize(std::max(2 * text_.size(), used_ + size));
        return &text_[used_];
    }
    // The end after what was written into the room.
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
    void put(const char* text, std::size_t size) {
        std::memcpy(room(size), text, size);
        used_ += size;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    // What was written, ended by a NUL.
    std::string_view finish() {
        *room(1) = '\0';
        return std::string_view(text_.data(), used_);
    }
    void clear() { used_ = 0; }

private:
    std::string& text_;
    std::size_t used_ = 0;
};

template <typename T>
void put_number(TextWriter& out, T value) {
    constexpr std::size_t kDigits = 24;
    char* at = out.room(kDigits);
    out.advance(std::to_chars(at, at + kDigits, value).ptr);
}

template <typename T>
void put_list(TextWriter& out, Reader& in) {
    const std::uint32_t count = in.word();
    if (count == EventLog::kAbsent) {
        out.put("null");
        return;
    }
    out.put('[');
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k) out.put(' ');
        put_number(out, static_cast<T>(in.word()));
    }
    out.put(']');
}

// As "%.17g" prints it, without the cost of printf. A whole number well
// within the integers a double holds exactly is its digits alone.
void put_double(TextWriter& out, double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        if (value == 0.0 && std::signbit(value))
            out.put("-0");
        else if (std::fabs(value) < 2147483648.0)
            put_number(out, static_cast<std::int32_t>(value));  // without 64-bit divisions
        else
            put_number(out, static_cast<std::int64_t>(value));
        return;
    }
    constexpr std::size_t kDigits = 32;
    char* at = out.room(kDigits);
    out.advance(std::to_chars(at, at + kDigits, value, std::chars_format::general, 17).ptr);
}

// "0x" and at least eight lower-case hexadecimal digits, as "0x%08" PRIxPTR
// prints it.
void put_address(TextWriter& out, std::uintptr_t address) {
    char digits[2 * sizeof address];
    const char* end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    out.put("0x");
    for (std::size_t k = count; k < 8; ++k) out.put('0');
    out.put(digits, count);
}

void put_argument(TextWriter& out, std::uint32_t kindWord, Reader& in) {
    switch (static_cast<Kind>(kindWord & 0xffu)) {
        case EventLog::kInt: put_number(out, static_cast<std::int32_t>(in.word())); return;
        case EventLog::kUnsigned: put_number(out, in.word()); return;
        case EventLog::kDouble: put_double(out, in.real()); return;
        case EventLog::kText: {
            const std::uint32_t length = in.word();
            if (length == EventLog::kAbsent) {
                out.put("null");
                return;
            }
            out.put('"');
            out.put(in.bytes(length), length);
            out.put('"');
            return;
        }
        case EventLog::kPointer: {
            const auto address = static_cast<std::uintptr_t>(in.wide());
            if (address)
                put_address(out, address);
            else
                out.put("null");
            return;
        }
        case EventLog::kIntList: put_list<std::int32_t>(out, in); return;
        case EventLog::kUintList: put_list<std::uint32_t>(out, in); return;
        case EventLog::kMarshal: out.put((kindWord >> 8) ? "marshal" : "null"); return;
        case EventLog::kAnswer: return;  // printed after the arguments
    }
}

// One record as its text line: "op(arg, arg) -> answer [note]".
void put_record(TextWriter& out, const std::uint32_t* record) {
    const std::uint32_t* end = record + record[0];
    Reader in(record + 1);
    out.put(in.literal());
    const char* note = in.literal();
    out.put('(');
    bool first = true, answered = false;
    while (in.at() < end) {
        const std::uint32_t kindWord = in.word();
        if ((kindWord & 0xffu) == EventLog::kAnswer) {
            if (!answered) out.put(") -> ");
            answered = true;
            out.put(in.literal());
            put_number(out, static_cast<std::int32_t>(in.word()));
            continue;
        }
        if (!first) out.put(", ");
        first = false;
        put_argument(out, kindWord, in);
    }
    if (!answered) out.put(')');
    if (note) {
        out.put(" [");
        out.put(note);
        out.put(']');
    }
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

// Calls `each` with the line that says how many events were dropped, when
// any were, then with every kept record, oldest first. Of the previous
// generation only the newest records that still fit within the limit are
// kept.
template <typename Dropped, typename Each>
void EventLog::for_each_kept(Dropped dropped, Each each) const {
    const std::size_t total = previous_.count + current_.count;
    const std::size_t skipped = total > limit_ ? total - limit_ : 0;
    if (dropped_ + skipped) dropped("[" + std::to_string(dropped_ + skipped) + " earlier events dropped]");
    for (const Generation* g : {&previous_, &current_}) {
        std::size_t index = 0;
        for (std::size_t at = 0; at < g->used; at += g->words[at], ++index)
            if (g != &previous_ || index >= skipped) each(g->words.data() + at);
    }
}

std::size_t EventLog::kept() const {
    const std::size_t total = previous_.count + current_.count;
    return (total > limit_ ? limit_ : total) + (total > limit_ || dropped_ ? 1 : 0);
}

std::vector<std::string> EventLog::lines() const {
    std::vector<std::string> lines;
    lines.reserve(kept());
    std::string buffer;
    TextWriter line(buffer);
    for_each_kept([&](std::string text) { lines.push_back(std::move(text)); },
                  [&](const std::uint32_t* record) {
                      line.clear();
                      put_record(line, record);
                      lines.emplace_back(line.finish());
                  });
    return lines;
}

std::string_view EventLog::text() {
    TextWriter text(text_);
    text.room(kept() * kLineRoom);
    for_each_kept(
        [&](const std::string& line) {
            text.put(line.data(), line.size());
            text.put('\n');
        },
        [&](const std::uint32_t* record) {
            put_record(text, record);
            text.put('\n');
        });
    return text.finish();
}

void EventLog::clear() { previous_.used = previous_.count = current_.used = current_.count = dropped_ = 0; }

std::vector<std::string> EventLog::take_lines() {
    std::vector<std::string> taken = lines();
    clear();
    return taken;
}
