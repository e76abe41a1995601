// A page read of the upload that fails must never lead to a write: each way it can fail, struck
// at the serial-number page of a unit whose type forces its alpha code, through the real driver
// and the simulated bus. The unit's memory as the simulator holds it is compared before and
// after every command.

#include <gtest/gtest.h>

#include "BusRig.h"
#include "CtlRun.h"

namespace {

using orvel::testing::BusRig;
using orvel::testing::Orvelctl;
using orvel::testing::Result;
using orvel::testing::UnitComesThrough;

struct Strike {
    const char* name;
    const char* fault;  // a control command of the simulator
};

class FailedUpload : public ::testing::TestWithParam<Strike> {};

TEST_P(FailedUpload, WritesNothingAndFailsWithOneLine) {
    BusRig bus("MBQ");  // Model 05, ECU type 24: the code "MBQ" is forced
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const std::string archive = bus.Folder() + "/unit.orx";
    const Result saved = Orvelctl(bus, {"save", archive, "--port", "COM1"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::vector<uint16_t> before = bus.Dump();
    ASSERT_EQ(before.size(), 128u);

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"dump", "--port", "COM1"},
          std::vector<std::string>{"open", archive, "--port", "COM1"}}) {
        SCOPED_TRACE(command.front());
        ASSERT_EQ(bus.Control(GetParam().fault), "ok\n");
        const Result run = Orvelctl(bus, command);
        EXPECT_EQ(run.status, 1) << run.out;
        const std::vector<std::string> errors = run.ErrorLines();
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_EQ(errors[0].rfind("orvelctl: the upload failed, nothing was written: ", 0), 0u)
            << errors[0];
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(bus.Dump(), before) << bus.Diagnostics();
        ASSERT_EQ(bus.Control("fault clear"), "ok\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    SerialPage, FailedUpload,
    ::testing::Values(Strike{"ReplyTooLate", "fault onread unit 2 late 700 1"},
                      Strike{"CablePulledForAMoment", "fault onread unit 2 unplug 300"},
                      Strike{"PageReadsWrong", "fault badpage unit 2"}),
    [](const ::testing::TestParamInfo<Strike>& info) { return std::string(info.param.name); });

}  // namespace
