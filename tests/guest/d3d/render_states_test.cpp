// The generic render-state setter: one row per class of state.
#include "d3d_fixture.h"
#include "support/expected_report.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }

// Drives the one entry point that takes a state number and a value. The number picks the path: 0
// to 91 append a command and store the slot, 92 to 135 store the slot and mark a dirty bit, 136 to
// 165 go to a setter of their own through a table, and anything else does nothing.
class RenderStates : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_state_tables();
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
    }
    void TearDown() override {
        kick_.reset();
        D3DTest::TearDown();
    }
    // Takes two arguments, so the callee pops 8 bytes, where the special setters pop 4.
    static void set_state(uint32_t n, uint32_t v) { GuestCall(0x00114B20).args({n, v}).pops(8).run(); }
    std::unique_ptr<FakeFn> kick_;
};

TEST_F(RenderStates, SimpleAndDeferredStates) {
    const struct {
        const char* name;
        uint32_t n;
        bool appends;
    } cases[] = {
        {"pixel-shader word 0", 0, true},
        {"last pixel-shader word", 56, true},
        {"simple 57", 57, true},
        {"last simple", 91, true},
        {"first deferred", 92, false},
        {"last deferred", 135, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bit set beforehand shows that the deferred path adds its mask to the word instead of
        // replacing it, and that the appending path leaves the word alone.
        wr32(kDirtyWord, 0x80000000);
        wr32(slot(c.n), 0x11);
        // Adding the number makes each row's value distinct: state 92 gets 0x3F40005C.
        const uint32_t at = put(), v = 0x3F400000 + c.n;
        set_state(c.n, v);
        EXPECT_EQ(rd32(slot(c.n)), v);
        if (c.appends) {
            // The mask 0x1FFC keeps the method, bits 2 to 12, and drops the count bits of the
            // table's header, as decoding does.
            EXPECT_EQ(decode_pushbuffer(at, put()), (std::vector<PbCommand>{{simple_method(c.n) & 0x1FFC, v}}));
            EXPECT_EQ(rd32(at), simple_method(c.n)) << "the header as the table holds it";
            EXPECT_EQ(rd32(kDirtyWord), 0x80000000u);
        } else {
            EXPECT_EQ(put(), at) << "nothing appended";
            EXPECT_EQ(rd32(kDirtyWord), 0x80000000u | deferred_mask(c.n));
        }
    }
    // The same value twice appends twice.
    const uint32_t at = put();
    set_state(60, 7);
    set_state(60, 7);
    // A setter that compared the new value with the slot and skipped equal ones would append only
    // once here.
    EXPECT_EQ(decode_pushbuffer(at, put()).size(), 2u);
}

// The order shows only while the setter is halfway through, so the make-space replacement samples
// the slot at that moment. Storing first would make it see 0x66.
TEST_F(RenderStates, SimpleStateAppendsBeforeItStoresTheSlot) {
    set_field(kLimit, put() + 8);  // the pair does not fit: make-space runs
    wr32(slot(91), 0x55);
    FakeFn make_space(0x0011AA20, 8);
    uint32_t seen = 0;
    make_space.body([&](const FakeCall&) {
        seen = rd32(slot(91));
        // Put stays where it is and only the limit grows, so the pair still goes to the position
        // returned in eax.
        set_field(kLimit, put() + 0x1000);
        g_eax = put();
    });
    set_state(91, 0x66);
    ASSERT_EQ(make_space.calls.size(), 1u);
    EXPECT_EQ(seen, 0x55u) << "the old slot while the method is appended";
    EXPECT_EQ(rd32(slot(91)), 0x66u);
}

TEST_F(RenderStates, SpecialStatesCallTheirSetter) {
    const struct {
        const char* name;
        uint32_t n, setter;
    } cases[] = {
        {"136", 136, 0x00114AC0},
        {"cull mode", 147, 0x00114F20},
        {"last", 165, 0x00116240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so its list of calls starts empty.
        FakeFn setter(c.setter, 4);
        wr32(slot(c.n), 0x11);
        const uint32_t at = put();
        set_state(c.n, 0xCAFE0000 + c.n);
        ASSERT_EQ(setter.calls.size(), 1u);
        EXPECT_EQ(setter.calls[0].args, (std::vector<uint32_t>{0xCAFE0000 + c.n}));
        // The value arrives in edx as well as on the stack.
        EXPECT_EQ(setter.calls[0].edx, 0xCAFE0000 + c.n);
        EXPECT_EQ(setter.calls[0].ra, 0x00114B22u);
        EXPECT_EQ(rd32(slot(c.n)), 0x11u) << "the setter stores its own slot";
        // With the setter replaced, any movement of put would come from the generic routine
        // itself.
        EXPECT_EQ(put(), at);
    }
}

TEST_F(RenderStates, TheSetterTableIsReadAtEveryCall) {
    FakeFn elsewhere(0x00115360, 4);
    // This is the table's entry for state 136, the first special one. An address remembered from
    // earlier, or built into the routine, would not reach the replacement.
    wr32(0x00122DE8, 0x00115360);  // state 136 now names another setter
    set_state(136, 9);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

TEST_F(RenderStates, AnUnresolvedSetterLeavesTheSlot) {
    wr32(0x00122DE8, 0x00011800);  // no routine there
    wr32(slot(136), 0x11);
    // Has to exist before the call, as it stands for the message the failed lookup is expected to
    // print.
    ExpectedReport skipped("[ICALL] Failed to resolve VA 0x00011800");
    set_state(136, 9);
    EXPECT_EQ(rd32(slot(136)), 0x11u);
}

TEST_F(RenderStates, NumbersOutsideTheStatesAreIgnored) {
    // 166 is the first number past the last state. 0xFFFFFFFF and 0x80000000 are negative when
    // read as signed, so a signed upper check alone would let them through; scaled by 4 in 32
    // bits, 0x80000000 even wraps round to slot 0.
    for (uint32_t n : {0xFFFFFFFFu, 166u, 0x80000000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(n);
        const uint32_t at = put();
        wr32(kDirtyWord, 0);
        // What the call prints is thrown away, so the test makes no claim about it.
        testing::internal::CaptureStderr();
        set_state(n, 5);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(put(), at);
        EXPECT_EQ(rd32(kDirtyWord), 0u);
    }
}

}  // namespace
}  // namespace vavodo_test
