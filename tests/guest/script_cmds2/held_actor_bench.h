// HeldActorBench: a character "a" with a zeroed brain and an object "b"
// without one, for the commands that put a character under a script's
// hold; HoldFakes: the hold's own outside calls (mask bits, the seven flag
// steps, the brain's stop, the stance) faked and recorded.
#pragma once
#include <string>
#include <vector>

#include "../script_commands/command_bench.h"

namespace vavodo_test {

class HeldActorBench : public CommandBench {
protected:
    static constexpr uint32_t kHelpers = 0x0043C5E8;
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("a");
        b_ = object("b");
        brain_ = heap(0x240, 16);
        for (uint32_t k = 0; k < 0x240; k += 4) wr32(brain_ + k, 0);
        wr32(a_ + 0x494, brain_);
    }
    // Each row's handler called twice: eax 0 and its line logged once.
    struct LineRow {
        uint32_t handler;
        std::vector<Arg> args;
        std::string line;
    };
    void expect_one_line_each(const std::vector<LineRow>& rows) {
        for (const LineRow& row : rows) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(call(row.handler, row.args).eax, 0u);
            call(row.handler, row.args);
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(occurrences(log, row.line), 1u) << log;
        }
    }
    uint32_t a_ = 0, b_ = 0, brain_ = 0;
};

struct HoldFakes {
    FakeFn raise{0x000C6150, 8}, lower{0x000C6170, 8}, flag_on{0x000C67A0, 4}, flag_off{0x000C67B0, 4};
    FakeFn f400{0x000DD610, 4}, f800{0x000DD630, 4}, f40{0x000DD520, 4}, f80{0x000DD570, 4}, f100{0x000DD5C0, 4};
    FakeFn stop{0x00053BC0, 0}, stance{0x00086660, 4};
    HoldFakes() {
        for (FakeFn* f : {&raise, &lower, &flag_on, &flag_off, &f400, &f800, &f40, &f80, &f100, &stance}) f->args(2);
    }
    // The five setters that take the on/off word with ecx the actor.
    std::vector<FakeFn*> setters() { return {&f400, &f800, &f40, &f80, &f100}; }
    std::vector<MarkedFake> hold_fakes() const {
        return {&raise, &lower, &flag_on, &flag_off, &f400, &f800, &f40, &f80, &f100, &stop, &stance};
    }
};

}  // namespace vavodo_test
