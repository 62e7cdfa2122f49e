// A chart registration that fails half-way, for want of memory, leaves the
// debugger runtime's records and the hooks' books as they were: the hooks
// that come later find the instance registered before, with its counts and
// value pointers, whatever allocation failed.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "emuhost/emulated_host.h"
#include "tests/failing_new.h"
#include "platform/mex_host.h"
#include "platform/sfruntime/sf_debugger.h"

namespace {

using ::testing::HasSubstr;

// A second registration: of another chart, or of the same block again
// under a name long enough that its copy needs memory.
struct Registration {
    const char* name;
    std::uint32_t chartFileNumber;
    bool sameBlock;
};

void PrintTo(const Registration& r, std::ostream* os) { *os << r.name; }

class FailedRegistration : public ::testing::TestWithParam<Registration> {
protected:
    void SetUp() override { emuhost::installDefaultHostFunctions(); }
    void TearDown() override {
        failingnew::stop_failing();
        emuhost::runInEntry([] { debug_terminate_machine(); });
    }

    // Machine 1 with chart 1 (file number 2, seven data), instance 0 of
    // block A, its objectives declared, datum 6 pointing at `value_`, and
    // the hooks run once, so that their books hold the instance.
    void register_first_chart() {
        ASSERT_TRUE(emuhost::runInEntry([&] {
                        machine_ = debug_register_machine("Zolvaring_fault8", "sfun", 0, 1, 0, 0, 0);
                        std::int32_t chart = 0, instance = -1;
                        debug_register_chart_instance(machine_, 2, 1, 1, 7, 0, 0, 0, 0, 0, &chart, &instance, "a",
                                                      blockA_.record());
                        ASSERT_EQ(chart, 1);
                        ASSERT_EQ(instance, 0);
                        debug_cv_init_eml(machine_, 1, 0, 0, 1, 3, 0, 0, 0, 2, 1);
                        debug_set_data_value_ptr(machine_, 1, 0, 6, &value_);
                        debug_check_data_range_unbounded(machine_, 1, 0, 6, value_);
                        debug_cv_eval_eml(machine_, 1, 0, 1, 0, 2, 1);
                    }).ok);
    }

    // The registration with its n-th allocation failing; true when it
    // succeeded.
    bool register_again(const Registration& r, unsigned n) {
        const std::string name = r.sameBlock ? std::string(200, 'a') : "b";
        BlockRecord* block = r.sameBlock ? blockA_.record() : blockB_.record();
        const mexhost::EntryResult result = emuhost::runInEntry([&] {
            struct StopFailing {
                ~StopFailing() { failingnew::stop_failing(); }
            } stopFailing;
            std::int32_t chart = 0, instance = -1;
            failingnew::fail_nth_allocation(n);
            debug_register_chart_instance(machine_, r.chartFileNumber, 0, 0, 0, 0, 0, 0, 0, 0, &chart, &instance,
                                          name.c_str(), block);
        });
        EXPECT_EQ(result.ok, !failingnew::allocation_failed()) << result.error;
        return result.ok;
    }

    // What a hook of instance (1, 1, 0) raises; "" when it returns.
    static std::string raised(const std::function<void()>& hook) {
        const mexhost::EntryResult r = emuhost::runInEntry(hook);
        return r.ok ? std::string() : r.error;
    }
    std::string data_range_check(std::int32_t dataNumber) {
        return raised([&] { debug_check_data_range_unbounded(machine_, 1, 0, dataNumber, 0.0); });
    }
    std::string if_decision(std::int32_t index) {
        return raised([&] { debug_cv_eval_eml(machine_, 1, 0, 1, 0, index, 1); });
    }

    // Datum 6 of instance 0 of chart 1 as MATLAB's debugger reads it; NaN
    // when it has no value.
    double datum_6() {
        double read = std::numeric_limits<double>::quiet_NaN();
        emuhost::runInEntry([&] {
            const mxArray* prhs[] = {mxCreateString("sf_debug_api"), mxCreateString("get_data"),
                                     mxCreateDoubleScalar(1), mxCreateDoubleScalar(0), mxCreateDoubleScalar(6)};
            mxArray* plhs[1] = {nullptr};
            debug_dispatch_api_command(1, plhs, 5, prhs);
            if (plhs[0] && !mxIsEmpty(plhs[0])) read = mxGetScalar(plhs[0]);
        });
        return read;
    }

    emuhost::Block blockA_, blockB_;
    std::int32_t machine_ = 0;
    double value_ = 2.5;
};

TEST_P(FailedRegistration, LeavesTheHooksTheInstanceRegisteredBefore) {
    const Registration& registration = GetParam();
    unsigned failures = 0;
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        register_first_chart();
        const bool succeeded = register_again(registration, n);

        // The chart's data numbers are checked against its seven data.
        EXPECT_EQ(data_range_check(6), "");
        EXPECT_THAT(data_range_check(7), HasSubstr("data number 7 beyond the chart's 7 data"));
        if (succeeded && registration.sameBlock) {
            // Renewed whole: no objective declared, no value pointer.
            EXPECT_THAT(if_decision(0), HasSubstr("coverage objective kind 1 index 0 was not declared"));
            EXPECT_TRUE(std::isnan(datum_6()));
        } else {
            EXPECT_EQ(if_decision(2), "");
            EXPECT_THAT(if_decision(3), HasSubstr("coverage objective kind 1 index 3 was not declared"));
            EXPECT_EQ(datum_6(), 2.5);
        }
        emuhost::runInEntry([] { debug_terminate_machine(); });
        if (succeeded) break;
        ++failures;
        ASSERT_LT(n, 100u) << "the registration never succeeds";
    }
    EXPECT_GT(failures, 0u) << "no allocation of the registration failed";
}

INSTANTIATE_TEST_SUITE_P(Registrations, FailedRegistration,
                         ::testing::Values(Registration{"another_chart", 3, false},
                                           Registration{"the_same_block_again", 2, true}),
                         [](const ::testing::TestParamInfo<Registration>& info) { return info.param.name; });

}  // namespace
