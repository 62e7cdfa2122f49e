// Which function lands in which method slot, in-process: set work widths'
// installer and the sizes query on a handed-over record. A slot holding the
// wrong one of two set methods would pass every check for "set".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "emuhost/emulated_host.h"
#include "gateway/simulink.h"
#include "gateway/sizes_query.h"
#include "hosting/sfc_sf.h"
#include "platform/mex_host.h"

namespace {

using Slot = const void*;
// The slots have differing signatures, so their pointers are cast to one common type; a vector can
// then hold them all and compare them by address alone.
template <typename F>
Slot fn(F f) {
    return reinterpret_cast<Slot>(f);
}

struct Expected {
    // Printed when the comparison fails, since two raw addresses would not tell which slot is
    // wrong.
    const char* slot;
    Slot installed;
    Slot expected;
};

// The thirteen chart-hosting slots of a record.
std::vector<Expected> hostingSlots(const BlockRecord* b) {
    // Three of the slots, mdlEnable, mdlDisable and mdlExtModeExec, live in this second table, so
    // extMethods must point to a valid one before the call. The values are read at once: build the
    // list after the installation, not before.
    const ExtMethodTable* e = b->extMethods;
    return {
        {"mdlInitializeSampleTimes", fn(b->mdlInitializeSampleTimes), fn(&mdlInitializeSampleTimes)},
        {"mdlInitializeConditions", fn(b->mdlInitializeConditions), fn(&trapped_mdlInitializeConditions)},
        {"mdlOutputs", fn(b->mdlOutputs), fn(&trapped_mdlOutputs)},
        {"terminateCall", fn(b->terminateCall), fn(&host_terminate)},
        {"mdlRTW", fn(b->mdlRTW), fn(&host_mdlRTW)},
        {"mdlSetWorkWidths", fn(b->mdlSetWorkWidths), fn(&host_mdlSetWorkWidths)},
        {"mdlStart", fn(b->mdlStart), fn(&trapped_mdlStart)},
        {"mdlEnable", fn(e->mdlEnable), fn(&trapped_mdlEnable)},
        {"mdlDisable", fn(e->mdlDisable), fn(&trapped_mdlDisable)},
        {"mdlExtModeExec", fn(e->mdlExtModeExec), fn(&trapped_mdlExtModeExec)},
        {"mdlProcessParameters", fn(b->mdlProcessParameters), fn(&host_mdlProcessParameters)},
        {"flag108Call", fn(b->flag108Call), fn(&trapped_flag108)},
        {"mdlDerivatives", fn(b->mdlDerivatives), fn(&trapped_mdlDerivatives)},
    };
}

// EXPECT_EQ does not stop at a mismatch, so a single run reports every wrong slot.
void expectSlots(const std::vector<Expected>& slots) {
    for (const Expected& s : slots) EXPECT_EQ(s.installed, s.expected) << s.slot;
}

// Offsets of the slots the installer writes, for checking that it writes
// no other byte.
bool onlyTheseChanged(const unsigned char* before, const unsigned char* after, std::size_t size,
                      std::initializer_list<std::size_t> slotOffsets) {
    for (std::size_t i = 0; i < size; ++i) {
        bool slot = false;
        // Each offset covers one pointer's width, end excluded. With four-byte pointers 0x1bc
        // excuses bytes 0x1bc to 0x1bf, and a change at 0x1c0 makes the result false.
        for (std::size_t offset : slotOffsets) slot = slot || (i >= offset && i < offset + sizeof(void*));
        if (!slot && before[i] != after[i]) return false;
    }
    return true;
}

TEST(InstallChartHostMethods, WritesEachSlotWithItsOwnFunctionAndNothingElse) {
    BlockRecord block;
    ExtMethodTable ext;
    // Nonzero fills that differ between the two tables make a stray zeroing visible. A stray write
    // of the fill value itself would go unnoticed.
    std::memset(&block, 0xa5, sizeof block);
    std::memset(&ext, 0x5a, sizeof ext);
    // Must come after the memset, which would overwrite it, and before the snapshot, or the
    // pointer itself would count as a changed byte.
    block.extMethods = &ext;
    BlockRecord blockBefore;
    ExtMethodTable extBefore;
    std::memcpy(&blockBefore, &block, sizeof block);
    std::memcpy(&extBefore, &ext, sizeof ext);

    installChartHostMethods(&block);

    expectSlots(hostingSlots(&block));
    EXPECT_TRUE(onlyTheseChanged(reinterpret_cast<const unsigned char*>(&blockBefore),
                                 reinterpret_cast<const unsigned char*>(&block), sizeof block,
                                 {0x1bc, 0x1c8, 0x1cc, 0x1d0, 0x1d4, 0x1dc, 0x1e4, 0x1ec, 0x1f0, 0x1f4}));
    EXPECT_TRUE(onlyTheseChanged(reinterpret_cast<const unsigned char*>(&extBefore),
                                 reinterpret_cast<const unsigned char*>(&ext), sizeof ext, {0x2c, 0x40, 0x44}));
}

TEST(SizesQuerySlots, HandedOverRecordGetsItsFifteenSlotsEachWithItsOwnFunction) {
    emuhost::installDefaultHostFunctions();
    emuhost::Block block;
    BlockRecord* b = block.record();
    mxArray* handOver = mxCreateDoubleMatrix(2, 1, mxREAL);
    // The record's address travels as a numeric value. A double holds integers up to 2^53 exactly,
    // so a 32-bit address survives the conversion unchanged.
    mxGetPr(handOver)[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(b));
    mxGetPr(handOver)[1] = 5200229.0;
    mxArray* empty[3] = {mxCreateDoubleMatrix(0, 0, mxREAL), mxCreateDoubleMatrix(0, 0, mxREAL),
                         mxCreateDoubleScalar(0.0)};
    // The hand-over matrix has to be the second argument. Despite the array's name, its last
    // element is a 1x1 zero, not an empty matrix.
    const mxArray* prhs[4] = {empty[0], handOver, empty[1], empty[2]};

    const mexhost::EntryResult r = emuhost::runInEntry([&] {
        mxArray* plhs[1] = {nullptr};
        handleCmdLineSizesCall(1, plhs, 4, prhs);
        EXPECT_NE(plhs[0], nullptr);
        mxDestroyArray(plhs[0]);
    });
    // Stops the test if the call failed, so the slots are compared only after a completed run.
    ASSERT_TRUE(r.ok) << r.error;

    expectSlots(hostingSlots(b));
    // These two slots are outside the thirteen in hostingSlots and bring the total to fifteen.
    EXPECT_EQ(fn(b->mdlInitializeSizes), fn(&mdlInitializeSizes));
    EXPECT_EQ(fn(b->mdlGetTimeOfNextVarHit), fn(&reportNoVarHitMethod));
    for (mxArray* a : empty) mxDestroyArray(a);
    mxDestroyArray(handOver);
}

}  // namespace
