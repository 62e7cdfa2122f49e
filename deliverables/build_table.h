// The table of the eleven builds. Check sums follow one scheme: word k of a
// set is the 32-bit FNV-1a hash of "<set>/<owner>/<k>", where <owner> is the
// machine name for the sets that differ per build ("default", "machine") and
// "shared" for the sets every build has in common ("makefile", "target",
// "chart", "autoinheritance", "sfunction"). Distinct texts give distinct
// sets; the table's static_asserts check that no two sets collide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "deliverables/build_constants.h"

namespace build_table {

constexpr std::uint32_t fnv1a(const char* text, std::uint32_t hash = 2166136261u) {
    return *text == '\0' ? hash : fnv1a(text + 1, (hash ^ static_cast<unsigned char>(*text)) * 16777619u);
}

constexpr std::uint32_t fnv1a_join(const char* set, const char* owner, int word) {
    std::uint32_t hash = 2166136261u;
    for (const char* p = set; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    hash = (hash ^ '/') * 16777619u;
    for (const char* p = owner; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    hash = (hash ^ '/') * 16777619u;
    hash = (hash ^ static_cast<unsigned char>('0' + word)) * 16777619u;
    return hash;
}

constexpr CheckSum checksum(const char* set, const char* owner) {
    return CheckSum{{fnv1a_join(set, owner, 0), fnv1a_join(set, owner, 1), fnv1a_join(set, owner, 2),
                     fnv1a_join(set, owner, 3)}};
}

using RF = ResolvedFunction;
constexpr int OUT = kFetchOutputPort1;

struct Row {
    const char* machineName;
    ResolvedFunction resolvedOrder[4];
    int stepFetchOrder[6];
    int registrationFetchOrder[7];
};

constexpr Row kRows[] = {
    {"Zolvaring_fault8", {RF::minus, RF::ge, RF::eq, RF::lt}, {3, 1, 5, 0, 2, 4}, {3, OUT, 1, 5, 0, 2, 4}},
    {"QorZolvaring_fault3", {RF::minus, RF::ge, RF::eq, RF::lt}, {3, 4, 0, 1, 5, 2}, {3, 4, 0, 1, OUT, 5, 2}},
    {"QorZolvaring_fault8", {RF::ge, RF::lt, RF::eq, RF::minus}, {5, 2, 1, 4, 0, 3}, {5, 2, OUT, 1, 4, 0, 3}},
    {"QorZolvaring_fault1", {RF::eq, RF::lt, RF::ge, RF::minus}, {1, 5, 0, 4, 3, 2}, {OUT, 1, 5, 0, 4, 3, 2}},
    {"Zolvaring_fault4", {RF::minus, RF::eq, RF::ge, RF::lt}, {1, 3, 2, 4, 0, 5}, {OUT, 1, 3, 2, 4, 0, 5}},
    {"Zolvaring_fault_1_3", {RF::lt, RF::ge, RF::minus, RF::eq}, {5, 3, 4, 1, 2, 0}, {5, 3, 4, 1, OUT, 2, 0}},
    {"QorZolvaring_fault4", {RF::eq, RF::minus, RF::ge, RF::lt}, {2, 3, 0, 5, 1, 4}, {OUT, 2, 3, 0, 5, 1, 4}},
    {"QorZolvaring02", {RF::eq, RF::ge, RF::lt, RF::minus}, {2, 0, 1, 3, 5, 4}, {2, OUT, 0, 1, 3, 5, 4}},
    {"QorZolvaring01", {RF::minus, RF::ge, RF::eq, RF::lt}, {2, 0, 1, 5, 3, 4}, {OUT, 2, 0, 1, 5, 3, 4}},
    {"Zolvaring01", {RF::ge, RF::lt, RF::eq, RF::minus}, {4, 2, 0, 5, 1, 3}, {4, 2, 0, 5, 1, OUT, 3}},
    {"Zolvaring02", {RF::eq, RF::lt, RF::ge, RF::minus}, {0, 5, 3, 1, 2, 4}, {0, 5, OUT, 3, 1, 2, 4}},
};
constexpr std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kRowCount == 11, "eleven deliverables");

constexpr bool same(const CheckSum& a, const CheckSum& b) {
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] &&
           a.words[3] == b.words[3];
}

// Every per-build set differs from every other set, shared ones included.
constexpr bool checksums_distinct() {
    const char* sharedSets[] = {"makefile", "target", "chart", "autoinheritance", "sfunction"};
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const CheckSum mine[] = {checksum("default", kRows[i].machineName), checksum("machine", kRows[i].machineName)};
        if (same(mine[0], mine[1])) return false;
        for (const CheckSum& c : mine) {
            for (const char* s : sharedSets)
                if (same(c, checksum(s, "shared"))) return false;
            for (std::size_t j = i + 1; j < kRowCount; ++j)
                if (same(c, checksum("default", kRows[j].machineName)) ||
                    same(c, checksum("machine", kRows[j].machineName)))
                    return false;
        }
    }
    for (std::size_t a = 0; a < 5; ++a)
        for (std::size_t b = a + 1; b < 5; ++b)
            if (same(checksum(sharedSets[a], "shared"), checksum(sharedSets[b], "shared"))) return false;
    return true;
}
static_assert(checksums_distinct(), "check-sum sets must not collide");

}  // namespace build_table
