// The weather's script commands: their checks and what they pass to the
// setters.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Runs the script command handlers with the argument count, the type check, the argument reader
// and the setter all faked, and compares the words that reach the setter. A test fills the shared
// argument list first, since the fakes answer from it during the run; command then fakes one
// setter, runs one handler and hands back the setter's calls. The script state is just a number
// that the handlers must pass on to the reader unchanged.
constexpr uint32_t kState = 0x02345670;

class WeatherCommands : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        count_ = std::make_unique<FakeFn>(0x000B4520, 0);
        // The answer is in the low byte, with 0xAB above it, so a handler that tested the whole of
        // eax would take a failure for a success.
        count_->args(2).body([this](const FakeCall& c) { g_eax = 0xAB00 | (c.arg(1) == arguments.size() ? 1 : 0); });
        tag_ = std::make_unique<FakeFn>(0x000B4590, 0);
        tag_->args(3).body([this](const FakeCall& c) {
            // Passes only type 2. Positions count from 1, so the default bad_position of 0 fails
            // none of them.
            g_eax = 0xAB00 | (c.arg(2) != bad_position && c.arg(1) == 2 ? 1 : 0);
        });
        read_ = std::make_unique<FakeFn>(0x0009F2A0, 0);
        read_->args(2).body([this](const FakeCall& c) { vavodo_fpush(arguments.at(c.arg(1) - 1)); });
    }

    // Runs a handler with the setter at `setter` faked; the setter's calls.
    std::vector<FakeCall> command(uint32_t handler, uint32_t setter, uint32_t setter_args) {
        // The fake setter lasts for this one run, so its calls are copied out on return.
        FakeFn set(setter, 0);
        set.args(setter_args);
        const GuestCallResult r = GuestCall(handler).args({kState}).pops(0).result(Result::Eax).run();
        // Handlers answer 0 whether their checks pass or fail.
        EXPECT_EQ(r.eax, 0u);
        for (const FakeCall& c : read_->calls) EXPECT_EQ(c.arg(0), kState);
        return set.calls;
    }

    std::vector<float> arguments;
    uint32_t bad_position = 0;
    std::unique_ptr<FakeFn> count_, tag_, read_;
};

TEST_F(WeatherCommands, SingleNumbersAreScaledForTheirSetters) {
    const struct {
        uint32_t handler, setter, args;
        float value;
        // A value of 2.0 against the planted area scale of 3.0 must arrive as 6.0. At or below the
        // planted zero of 0.125 the rate handler passes a literal 0.0, not 0.125.
        std::vector<uint32_t> passed;
    } cases[] = {
        {0x000B4290, 0x0004B810, 1, 2.0f, {vavodo_bits(6.0f)}},                 // x 3.0
        {0x000B4340, 0x0004B880, 1, 2.0f, {vavodo_bits(10.0f)}},                // x 5.0
        {0x000B4390, 0x0004B890, 2, 2.0f, {vavodo_bits(0.75f), vavodo_bits(1.625f)}},  // x 0.375, x 0.8125
        {0x000B42E0, 0x0004B840, 1, kZero, {vavodo_bits(0.0f)}},                // at zero: 0.0
        {0x000B42E0, 0x0004B840, 1, 0.1875f, {vavodo_bits(0.1875f)}},           // above zero: as given
        {0x000B42E0, 0x0004B840, 1, -4.0f, {vavodo_bits(0.0f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.handler << " " << c.value);
        arguments = {c.value};
        const std::vector<FakeCall> calls = command(c.handler, c.setter, c.args);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, c.passed);
    }
}

TEST_F(WeatherCommands, SpawnPointTruncatesItsSelector) {
    const struct {
        float selector;
        // Truncation goes toward zero: -2.9 becomes -2, which is 0xFFFFFFFE, where rounding down
        // would give -3.
        uint32_t on;
    } cases[] = {{2.9f, 2}, {-2.9f, 0xFFFFFFFE}, {0.7f, 0}};
    for (const auto& c : cases) {
        arguments = {c.selector, 1.5f, -2.5f, 3.5f};
        const std::vector<FakeCall> calls = command(0x000B4450, 0x0004C220, 5);
        ASSERT_EQ(calls.size(), 1u);
        // The script gives four numbers; the fifth word is a literal 1.0, not the planted one of
        // 1.25.
        EXPECT_EQ(calls[0].args,
                  (std::vector<uint32_t>{c.on, vavodo_bits(1.5f), vavodo_bits(-2.5f), vavodo_bits(3.5f), vavodo_bits(1.0f)}));
    }
}

TEST_F(WeatherCommands, FailedChecksChangeNothing) {
    arguments = {1.0f, 2.0f};  // one too many
    EXPECT_TRUE(command(0x000B4290, 0x0004B810, 1).empty());
    // The count is checked first, so a wrong count never reaches the type checks.
    EXPECT_EQ(tag_->calls.size(), 0u);
    arguments = {1.0f, 2.0f, 3.0f, 4.0f};
    bad_position = 3;
    EXPECT_TRUE(command(0x000B4450, 0x0004C220, 5).empty());
    EXPECT_EQ(tag_->calls.size(), 3u);  // stops at the first failure
    // Arguments are read only after all checks pass; this zero covers both commands above.
    EXPECT_EQ(read_->calls.size(), 0u);
}

}  // namespace
