// The debugger records its events only when asked; everything else it does
// for a step works the same without recording.
#include <gmock/gmock.h>

#include "chart_session.h"

namespace {

using charttest::Recording;
using charttest::Session;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const charttest::Inputs kPowerAboveReference{3.0, 2.0, 0.0, 0.0, 1.0, 0.25};

// The plug-in is loaded by this test alone (each test runs in a process of
// its own) and never hears "set_recording": what it records is what it does
// from load.
TEST(Recording, IsOffUnlessAsked) {
    Session s("Zolvaring_fault8", {}, Recording::asLoaded);
    s.start();
    EXPECT_EQ(s.step(kPowerAboveReference), 1.0);
    EXPECT_THAT(s.events(), IsEmpty());
}

TEST(Recording, SwitchedDuringARunRecordsFromThenOn) {
    Session s("Zolvaring_fault8", {}, Recording::off);
    s.start();
    s.step(kPowerAboveReference);
    s.setRecording(true);
    s.step(kPowerAboveReference);
    const std::vector<std::string> step = s.events();
    ASSERT_FALSE(step.empty());
    EXPECT_THAT(step.front(), StartsWith("debug_execution_hook(1, 1, 0, 1, 1, 0,"));
    EXPECT_EQ(step.back(), "debug_check_state_consistency(1, 1, 0)");

    s.setRecording(false);
    s.step(kPowerAboveReference);
    EXPECT_THAT(s.events(), IsEmpty());
}

// What "read_events" reads, as one text: the runner's --trace reads it so.
TEST(Recording, EventTextReadsTheLinesAsOneTextAndEmptiesTheLog) {
    Session s;
    s.start();
    s.events();
    s.step(kPowerAboveReference);
    emuhost::CommandResult r = s.api("read_event_text");
    ASSERT_TRUE(r.ok) << r.error;
    const std::string text = charttest::text_of(r.answer());
    EXPECT_THAT(text, StartsWith("debug_execution_hook(1, 1, 0, 1, 1, 0,"));
    EXPECT_THAT(text, ::testing::EndsWith(")\ndebug_check_state_consistency(1, 1, 0)\n"));
    EXPECT_THAT(s.events(), IsEmpty());
}

TEST(Recording, SwitchNeedsAValue) {
    Session s;
    emuhost::CommandResult r = s.api("set_recording");
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("set_recording needs 0 or 1"));
}

// The coverage table and the open scopes after two steps with coverage on.
struct AfterTwoSteps {
    std::vector<double> coverage;
    std::vector<double> scopes;
};

std::vector<double> values_of(const emuhost::CommandResult& r) {
    EXPECT_TRUE(r.ok) << r.error;
    const mxArray* a = r.answer();
    if (!a || !mxIsDouble(a)) return {};
    return std::vector<double>(mxGetPr(a), mxGetPr(a) + mxGetNumberOfElements(a));
}

AfterTwoSteps two_steps_with_coverage(Recording recording) {
    Session s("Zolvaring_fault8", {}, recording);
    s.start();
    EXPECT_TRUE(s.api("set_coverage", {1}).ok);
    s.step(kPowerAboveReference);
    s.step({0.0, 0.0, 0.5, 1.0, 1.0, 0.25});
    return {values_of(s.api("get_coverage")), values_of(s.api("scope_depth"))};
}

TEST(Recording, OffTalliesCoverageAndClosesScopesAsOn) {
    const AfterTwoSteps off = two_steps_with_coverage(Recording::off);
    const AfterTwoSteps on = two_steps_with_coverage(Recording::on);
    EXPECT_FALSE(off.coverage.empty());
    EXPECT_EQ(off.coverage, on.coverage);
    EXPECT_EQ(off.scopes, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(off.scopes, on.scopes);
}

}  // namespace
