// Two deliverables loaded in one process keep their own machine and their
// own error channel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "hosting_support.h"

using namespace hostingtest;

namespace {

const std::string kDirect = "mdlInitializeSampleTimes in sfc_sf should never be called directly";

TEST(TwoDeliverables, KeepSeparateMachineAndErrorChannelState) {
    emuhost::installDefaultHostFunctions();
    std::vector<std::string> registered;
    mexhost::registerFunction("sf", [&](int, mxArray*[], int nrhs, mxArray* prhs[]) {
        char request[32] = "", machine[64] = "";
        if (nrhs >= 5) {
            mxGetString(prhs[3], request, sizeof request);
            mxGetString(prhs[4], machine, sizeof machine);
        }
        if (std::string(request) == "get_options") registered.push_back(machine);
    });
    auto first = emuhost::Plugin::load("Zolvaring_fault8");
    auto second = emuhost::Plugin::load("QorZolvaring02");
    emuhost::BlockOptions optionsA, optionsB;
    optionsA.machineName = "Zolvaring_fault8";
    optionsB.machineName = "QorZolvaring02";
    emuhost::Block a(optionsA), b(optionsB);

    // Each machine comes up in its own plug-in.
    ASSERT_TRUE(emuhost::callMethod(*first, a, 111).ok());
    ASSERT_TRUE(emuhost::callMethod(*first, a, 117).ok());
    ASSERT_TRUE(emuhost::callMethod(*second, b, 111).ok());
    ASSERT_TRUE(emuhost::callMethod(*second, b, 117).ok());
    EXPECT_EQ(registered, (std::vector<std::string>{"Zolvaring_fault8", "QorZolvaring02"}));

    // Each plug-in knows only its own machine.
    EXPECT_EQ(emuhost::callMethod(*second, a, 111).errorText, notPresent("ControlZone"));

    // Terminating the first resets only its channel and takes only its
    // machine down.
    ASSERT_TRUE(emuhost::callMethod(*first, a, 107).ok());
    EXPECT_EQ(emuhost::callMethod(*first, a, 101).errorStatus, std::string(kPrefix) + kDirect);
    EXPECT_EQ(emuhost::callMethod(*second, b, 101).errorStatus, kDirect);
    ASSERT_TRUE(emuhost::callMethod(*second, b, 117).ok());
    ASSERT_TRUE(emuhost::callMethod(*first, a, 117).ok());
    EXPECT_EQ(registered, (std::vector<std::string>{"Zolvaring_fault8", "QorZolvaring02", "Zolvaring_fault8"}));

    // A pending message of one is not the other's.
    answerSfprivate([] { return mxCreateString("Elsewhere"); }, [] { return mxCreateDoubleScalar(2.0); });
    EXPECT_EQ(emuhost::callMethod(*first, a, 117).errorStatus, std::string(kPrefix) + notPresent("ControlZone"));
    EXPECT_EQ(emuhost::callMethod(*second, b, 101).errorStatus, kDirect);
    EXPECT_EQ(std::string(a.root()->errorStatus), std::string(kPrefix) + notPresent("ControlZone"));

    emuhost::installDefaultHostFunctions();
    emuhost::callMethod(*first, a, 107);
    emuhost::callMethod(*second, b, 107);
}

}  // namespace
