// The object appearance commands: one table of (handler, numbers with NaN,
// the planted bounds and the class bits each alone) → the virtual slot's
// or setter's words, the rendered switch at its listed return address, the
// state bit among the others, the render offset matrix (zero angles give
// the identity; the rotation's angles scaled by the planted factor), the
// projected record's words and its stop at a failed check, and the line
// for a name that names no object.
#include <cmath>
#include <cstring>
#include <functional>

#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const float kK2 = -2.5f;   // the bench's planted no-number value
const float kK1 = 0.75f;   // the equal form's float, planted odd

class AppearanceCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x0018AC38, kK1).f32(0x00172554, 10.0f);
        o_ = object("crate");
        place(o_, 4, 5, 6);
        wr32(o_ + 0xFC, bits(0.5f));
        const uint32_t vtable = heap(0x100, 4);
        wr32(o_, vtable);
        wr32(vtable + 0x3C, 0x00052570);  // the actor class's rendered switch
        rendered_ = std::make_unique<FakeFn>(0x00052570, 4);
        rendered_->args(1);
        alpha_ = std::make_unique<FakeFn>(0, 4);
        alpha_->args(1);
        FakeVtable(vtable).slot(0x14, *alpha_);
    }
    uint32_t o_ = 0;
    std::unique_ptr<FakeFn> rendered_, alpha_;
};

TEST_F(AppearanceCommands, SwitchesAndAlphaAsOneTable) {
    FakeFn mode(0x00086660, 4);
    mode.args(1);
    const float nan = std::nanf("");
    struct Row {
        const char* name;
        uint32_t handler;
        float number;
        uint32_t klass;
        FakeFn* callee;
        std::vector<uint32_t> want;  // empty: not called
    };
    const Row rows[] = {
        {"rendered K2", 0x000B1DC0, kK2, 0, rendered_.get(), {0}},
        {"rendered 0", 0x000B1DC0, 0.0f, 0, rendered_.get(), {1}},
        {"rendered NaN", 0x000B1DC0, nan, 0, rendered_.get(), {1}},
        {"clamp above K1", 0x000B1E40, kK1 + 0.5f, 0, alpha_.get(), {bits(1.0f)}},
        {"clamp at K1", 0x000B1E40, kK1, 0, alpha_.get(), {bits(kK1)}},
        {"clamp below K2", 0x000B1E40, kK2 - 0.5f, 0, alpha_.get(), {bits(0.0f)}},
        {"clamp at K2", 0x000B1E40, kK2, 0, alpha_.get(), {bits(kK2)}},
        {"clamp NaN", 0x000B1E40, nan, 0, alpha_.get(), {bits(nan)}},
        {"alpha, a character", 0x000B1EF0, 2.0f, 0x100, alpha_.get(), {bits(2.0f)}},
        {"alpha, a weapon", 0x000B1EF0, -3.0f, 0x20, alpha_.get(), {bits(-3.0f)}},
        {"alpha, neither", 0x000B1EF0, 0.5f, ~0x120u, alpha_.get(), {}},
        {"mode, a character", 0x000B2290, 1.0f, 0x100, &mode, {1}},
        {"mode K2", 0x000B2290, kK2, 0x100, &mode, {0}},
        {"mode, another", 0x000B2290, 1.0f, ~0x100u, &mode, {}},
    };
    for (const Row& row : rows) {
        row.callee->calls.clear();
        wr32(o_ + 0x124, row.klass);
        EXPECT_EQ(call(row.handler, {str("crate"), num(row.number)}).eax, 0u) << row.name;
        if (row.want.empty()) {
            EXPECT_TRUE(row.callee->calls.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(row.callee->calls.size(), 1u) << row.name;
        EXPECT_EQ(row.callee->calls[0].args, row.want) << row.name;
        EXPECT_EQ(row.callee->calls[0].ecx, o_) << row.name;
        if (row.handler == 0x000B1DC0) {
            EXPECT_EQ(row.callee->calls[0].ra, 0x000B1E39u) << row.name;
        }
    }
    // The state bit alone changes.
    wr32(o_ + 0x110, 0xFFFFFFFF);
    call(0x000B2090, {str("crate"), num(kK2)});
    EXPECT_EQ(rd32(o_ + 0x110), ~0x40000u);
    wr32(o_ + 0x110, 0);
    call(0x000B2090, {str("crate"), num(nan)});
    EXPECT_EQ(rd32(o_ + 0x110), 0x40000u);
}

TEST_F(AppearanceCommands, ANameOfNoObjectSkipsEachHandler) {
    wr32(o_ + 0x124, 0x120);
    const uint32_t handlers[] = {0x000B1DC0, 0x000B1E40, 0x000B1EF0, 0x000B2090, 0x000B2290};
    const std::string log = logged([&] {
        for (uint32_t h : handlers) EXPECT_EQ(call(h, {str("nobody"), num(1)}).eax, 0u);
        call(0x000B2320, {str("nobody"), num(1), num(2), num(3), num(0), num(0), num(0)});
        call(0x000B2520, {str("nobody"), num(1), num(2), num(3), num(4)});
    });
    for (uint32_t h : handlers) EXPECT_EQ(occurrences(log, no_object_line(h, "nobody")), 1u) << std::hex << h << log;
    EXPECT_EQ(occurrences(log, no_object_line(0x000B2320, "nobody")), 1u) << log;
    EXPECT_EQ(occurrences(log, no_object_line(0x000B2520, "nobody")), 1u) << log;
    EXPECT_TRUE(rendered_->calls.empty());
    EXPECT_TRUE(alpha_->calls.empty());
}

TEST_F(AppearanceCommands, RenderOffsetMatrix) {
    for (uint32_t k = 0; k < 64; k += 4) wr32(o_ + 0x20 + k, 0xDEAD);
    call(0x000B2320, {str("crate"), num(1), num(2), num(3), num(0), num(0), num(0)});
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(rdf(o_ + 0x20 + 16 * r + 4 * c), r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_EQ(rdf(o_ + 0x50), 1.0f);
    EXPECT_EQ(rdf(o_ + 0x54), 2.0f);
    EXPECT_EQ(rdf(o_ + 0x58), 3.0f);
    EXPECT_EQ(rdf(o_ + 0x5C), 1.0f);
    // The rotation's angles times the scale; what it leaves in the last
    // column stays.
    wrf(0x0043B9A8, 0.5f);
    FakeFn rotate(0x00025800, 12);
    rotate.args(3).body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 16; k++) wrf(c.ecx + 4 * k, 100.0f + k);
    });
    call(0x000B2320, {str("crate"), num(-1), num(-2), num(-3), num(90), num(-7), num(std::nanf(""))});
    ASSERT_EQ(rotate.calls.size(), 1u);
    EXPECT_EQ(rotate.calls[0].arg(0), bits(45.0f));
    EXPECT_EQ(rotate.calls[0].arg(1), bits(-3.5f));
    EXPECT_TRUE(std::isnan(from_bits(rotate.calls[0].arg(2))));
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rdf(o_ + 0x20 + 4 * k), 100.0f + k);
    EXPECT_EQ(rdf(o_ + 0x50), -1.0f);
    EXPECT_EQ(rdf(o_ + 0x58), -3.0f);
    EXPECT_EQ(rdf(o_ + 0x5C), 115.0f);
    report_.clear();
    call(0x000B2320, {str("crate"), num(1), num(2), num(3), num(0), str("x"), num(0)});
    EXPECT_EQ(rotate.calls.size(), 1u);
    EXPECT_EQ(report_.size(), 1u);
}

TEST_F(AppearanceCommands, ProjectedRecordAtThePosition) {
    std::vector<uint32_t> record;
    FakeFn registered(0x0004E0D0, 0);
    registered.args(8).body([&](const FakeCall& c) { record = c.args; });
    EXPECT_EQ(call(0x000B2520, {str("crate"), num(-3.9f), num(2.5f), num(1.55f), num(-2.5f)}).eax, 0u);
    ASSERT_EQ(registered.calls.size(), 1u);
    EXPECT_EQ(record, (std::vector<uint32_t>{bits(2.5f), bits(4), bits(5), bits(6), bits(0.5f), 15, 0xFFFFFFE7, 0xFFFFFFFD}));
    // A failed check at number 4 registers nothing.
    report_.clear();
    call(0x000B2520, {str("crate"), num(1), num(2), str("x"), num(4)});
    call(0x000B2520, {str("crate"), num(1), num(2), num(3)});
    EXPECT_EQ(registered.calls.size(), 1u);
    EXPECT_EQ(report_.size(), 2u);
}

}  // namespace
