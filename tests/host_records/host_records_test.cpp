// The conventions by which the plug-in talks to the host outside the method
// slots: the error status and the block identifier.
#include <gtest/gtest.h>

#include <cstring>

#include "gateway/host_records.h"

namespace {

// A block and its root, each with its own host information record.
struct BlockWithRoot {
    BlockRecord block{};
    HostInfoRecord blockInfo{};
    BlockRecord root{};
    HostInfoRecord rootInfo{};

    // The records point at each other by address, so a copy of this object would still refer to
    // the original's members; tests build it in place and leave it there.
    BlockWithRoot() {
        block.root = &root;
        block.hostInfo = &blockInfo;
        root.root = &root;
        root.hostInfo = &rootInfo;
        // Starts with the low 31 bits all set, so a status call that clears a wrong bit, or more
        // than one, shows in the comparison.
        blockInfo.statusFlags = rootInfo.statusFlags = 0x7fffffff;
    }
};

// A record as the command line builds it: its own root, no generic function.
struct CommandLineRecord {
    BlockRecord block{};
    HostInfoRecord info{};
    CommandLineRecord() {
        block.root = &block;
        block.hostInfo = &info;
        info.simMode = 1;
        // The extra 0x1 is a bystander: it has to survive when the no-error bit is cleared.
        info.statusFlags = kStatusFlagNoError | 0x1;
    }
};

TEST(ErrorStatus, LandsOnTheRootAndClearsOnlyTheRootsNoErrorBit) {
    BlockWithRoot b;
    const char* message = "something failed";
    setBlockErrorStatus(&b.block, message);

    // Compares addresses, not text: the root keeps the caller's pointer, so a message must live as
    // long as the record may be read.
    EXPECT_EQ(b.root.errorStatus, message);
    EXPECT_EQ(b.rootInfo.statusFlags, 0x7fffffff & ~kStatusFlagNoError);
    EXPECT_EQ(b.block.errorStatus, nullptr);
    EXPECT_EQ(b.blockInfo.statusFlags, 0x7fffffff);
}

TEST(ErrorStatus, ARecordThatIsItsOwnRootTakesItItself) {
    CommandLineRecord r;
    setBlockErrorStatus(&r.block, "refused");
    EXPECT_STREQ(r.block.errorStatus, "refused");
    EXPECT_EQ(r.info.statusFlags, 0x1);
}

TEST(BlockIdentifier, IsZeroWithoutAGenericFunction) {
    CommandLineRecord r;
    EXPECT_EQ(getBlockIdentifier(&r.block), 0.0);
}

// Kept outside the tests because writesIdentifier is a plain function and cannot capture their
// locals.
std::int32_t lastCode = 0;
void* lastData = nullptr;

std::int32_t writesIdentifier(BlockRecord*, std::int32_t code, std::int32_t value, void* data) {
    lastCode = code;
    lastData = data;
    EXPECT_EQ(value, 0);
    EXPECT_EQ(*static_cast<double*>(data), 0.0);  // starts at 0.0
    *static_cast<double*>(data) = 17.5;
    return 0;
}

std::int32_t writesNothing(BlockRecord*, std::int32_t, std::int32_t, void*) { return 99; }

TEST(BlockIdentifier, IsWhatTheHostWritesForCode21) {
    CommandLineRecord r;
    r.info.genericFunction = writesIdentifier;
    EXPECT_EQ(getBlockIdentifier(&r.block), 17.5);
    EXPECT_EQ(lastCode, 21);
    EXPECT_NE(lastData, nullptr);
}

TEST(BlockIdentifier, IsZeroWhenTheHostWritesNothing) {
    CommandLineRecord r;
    // The 99 this function returns must not leak into the answer; the identifier is what lands in
    // the double, which stays at 0.0.
    r.info.genericFunction = writesNothing;
    EXPECT_EQ(getBlockIdentifier(&r.block), 0.0);
}

TEST(BlockIdentifier, UsesTheBlocksOwnHostRecordNotTheRoots) {
    BlockWithRoot b;
    b.rootInfo.genericFunction = writesIdentifier;
    // The root has a generic function but the block's own record has none, so the answer is the
    // 0.0 of a missing function.
    EXPECT_EQ(getBlockIdentifier(&b.block), 0.0);
    b.blockInfo.genericFunction = writesIdentifier;
    EXPECT_EQ(getBlockIdentifier(&b.block), 17.5);
}

}  // namespace
