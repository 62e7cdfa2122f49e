// The debugger runtime's event log: one compact record per operation a
// chart called, turned into its text line only when the log is read. A log
// that nobody reads keeps only its newest events and counts the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Arguments of a recorded operation besides numbers, texts and pointers,
// each printed the way the log has always printed it.
struct IntList {  // "[1 2 3]", "null" without values
    const std::int32_t* values;
    std::int32_t count;
};
struct UintList {
    const std::uint32_t* values;
    std::int32_t count;
};
struct MarshalMark {  // "marshal" when a marshal function was given, else "null"
    bool present;
};
// Part of what the operation answered, after " -> ": its label (a literal
// such as ", instance ") and its value.
struct Answer {
    const char* label;
    std::int32_t value;
};

class EventLog {
public:
    explicit EventLog(std::size_t limit) : limit_(limit) {}

    // Records one operation: `op` and `note` are literals that live as long
    // as the plug-in (`note` may be null); texts and lists are copied.
    template <typename... Args>
    void add(const char* op, const char* note, const Args&... args) {
        static_assert(kHeaderWords + kMostArgumentWords * sizeof...(Args) <= kRecordRoom,
                      "the fixed part of a record fits the room opened for it");
        std::uint32_t* at = open(op, note);
        ((at = put(at, args)), ...);
        close(at);
    }

    // The kept events as text lines, oldest first, after a line that says
    // how many earlier ones were dropped (when any were).
    std::vector<std::string> lines() const;
    // The same lines as one text, each ended by a newline (and the whole by
    // a NUL); valid until the log is next written or read.
    std::string_view text();
    // Forgets every event, keeping the storage for the next ones.
    void clear();
    // The lines, then empties the log.
    std::vector<std::string> take_lines();

    // Layout of a record, in 32-bit words: its length, the operation's and
    // the note's addresses (two words each), then per argument a kind word
    // and its payload.
    enum Kind : std::uint32_t { kInt, kUnsigned, kDouble, kText, kPointer, kIntList, kUintList, kMarshal, kAnswer };
    static constexpr std::uint32_t kAbsent = 0xffffffffu;  // the length of a null text or list

private:
    static constexpr std::size_t kHeaderWords = 5;
    static constexpr std::size_t kMostArgumentWords = 4;  // an answer: kind, label, value
    static constexpr std::size_t kRecordRoom = 96;

    // Records of one generation, `used` words of `words`.
    struct Generation {
        std::vector<std::uint32_t> words;
        std::size_t used = 0, count = 0;
    };

    template <typename Dropped, typename Each>
    void for_each_kept(Dropped dropped, Each each) const;
    std::size_t kept() const;  // the lines there are to read

    // Starts a record with room for its fixed part; the address after its header.
    std::uint32_t* open(const char* op, const char* note);
    void close(const std::uint32_t* end);
    // Room for `words` more words from `at`, which may move the record.
    std::uint32_t* room(std::uint32_t* at, std::size_t words);

    static std::uint32_t* wide(std::uint32_t* at, std::uint64_t value) {
        at[0] = static_cast<std::uint32_t>(value);
        at[1] = static_cast<std::uint32_t>(value >> 32);
        return at + 2;
    }
    static std::uint32_t* put(std::uint32_t* at, std::int32_t value) {
        at[0] = kInt;
        at[1] = static_cast<std::uint32_t>(value);
        return at + 2;
    }
    static std::uint32_t* put(std::uint32_t* at, std::uint32_t value) {
        at[0] = kUnsigned;
        at[1] = value;
        return at + 2;
    }
    static std::uint32_t* put(std::uint32_t* at, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        at[0] = kDouble;
        return wide(at + 1, bits);
    }
    static std::uint32_t* put(std::uint32_t* at, const void* pointer) {
        at[0] = kPointer;
        return wide(at + 1, reinterpret_cast<std::uintptr_t>(pointer));
    }
    static std::uint32_t* put(std::uint32_t* at, const MarshalMark& mark) {
        at[0] = kMarshal | (mark.present ? 1u << 8 : 0u);
        return at + 1;
    }
    static std::uint32_t* put(std::uint32_t* at, const Answer& answer) {
        at[0] = kAnswer;
        at = wide(at + 1, reinterpret_cast<std::uintptr_t>(answer.label));
        at[0] = static_cast<std::uint32_t>(answer.value);
        return at + 1;
    }
    std::uint32_t* put(std::uint32_t* at, const char* text);
    std::uint32_t* put(std::uint32_t* at, const IntList& list);
    std::uint32_t* put(std::uint32_t* at, const UintList& list);

    // Records live in two generations of at most `limit_` each: when the
    // current one is full it replaces the previous one, whose storage it
    // reuses, so a long unread run stops allocating once both have grown.
    std::size_t limit_;
    Generation current_, previous_;
    std::size_t dropped_ = 0;
    std::string text_;  // where text() writes, kept for the next read
};
