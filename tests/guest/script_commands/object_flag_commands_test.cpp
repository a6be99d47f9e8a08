// The object flag, slot, record and HUD commands: the flag pairs through
// the real setters, the flag word, the slots, the table records, the
// projectile parameters and the HUD mode by the image's texts.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture with two named objects whose guest addresses the tests keep. Handlers are called by
// address and find the objects by name, so the tests can write fields at offsets from a_ and b_
// before a call and read them back after it.
class ObjectFlagCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
    }
    uint32_t a_ = 0, b_ = 0;
};

// Each pair starts once from zero words and once from words of all ones. The first start shows
// that the set command adds just its bit, the second that the clear command removes just that bit:
// for 0x40 the word goes from 0xFFFFFFFF to 0xFFFFFFBF.
TEST_F(ObjectFlagCommands, FlagPairsSetThenClear) {
    // A mirror_bit of 0 means the pair must leave the word at +0x2A4 alone: it stays 0 after the
    // set and 0xFFFFFFFF after the clear.
    struct Row {
        uint32_t set, clear, flags_bit, mirror_bit;
    } rows[] = {{0x000A5D80, 0x000A5E20, 0x40, 0x1}, {0x000A5DD0, 0x000A5E70, 0x100, 0x2}, {0x000A6050, 0x000A60A0, 0x80, 0x4},
                {0x000A5F10, 0x000A5F60, 0x400, 0}, {0x000A5FB0, 0x000A6000, 0x800, 0}};
    for (const Row& row : rows) {
        wr32(a_ + 0x110, 0);
        wr32(a_ + 0x2A4, 0);
        call(row.set, {str("alpha")});
        EXPECT_EQ(rd32(a_ + 0x110), row.flags_bit) << std::hex << row.set;
        EXPECT_EQ(rd32(a_ + 0x2A4), row.mirror_bit) << std::hex << row.set;
        wr32(a_ + 0x110, 0xFFFFFFFFu);
        wr32(a_ + 0x2A4, 0xFFFFFFFFu);
        call(row.set, {str("alpha")});
        call(row.clear, {str("alpha")});
        EXPECT_EQ(rd32(a_ + 0x110), ~row.flags_bit) << std::hex << row.clear;
        EXPECT_EQ(rd32(a_ + 0x2A4), ~row.mirror_bit) << std::hex << row.clear;
        // An unknown name and a number in place of the name have no expectation of their own; the
        // handlers just have to return. The next row rewrites both words anyway.
        call(row.set, {str("nobody")});
        call(row.clear, {num(1)});
    }
    wr32(a_ + 0x2A0, 0);
    call(0x000A5EC0, {str("alpha")});
    EXPECT_EQ(rd32(a_ + 0x2A0), 3u);
    call(0x000A5EC0, {str("nobody")});
}

TEST_F(ObjectFlagCommands, FlagPairReturnSites) {
    // The lookup is replaced by one that answers b_, so the recorded return addresses show which
    // place in each handler called it. Both lie 0x33 bytes after the handler's start.
    auto lookup = std::make_unique<FakeFn>(0x000B4690, 0);
    lookup->args(1).returns_eax(b_);
    call(0x000A5D80, {str("beta")});
    call(0x000A5E20, {str("beta")});
    ASSERT_EQ(lookup->calls.size(), 2u);
    EXPECT_EQ(lookup->calls[0].ra, 0x000A5DB3u);
    EXPECT_EQ(lookup->calls[1].ra, 0x000A5E53u);
    // With 0 from the lookup the set command must not write. The clear above left the flag word of
    // b_ at 0, so a stray write would show as 0x40.
    lookup->returns_eax(0);
    call(0x000A5D80, {str("beta")});
    EXPECT_EQ(rd32(b_ + 0x110), 0u);
}

TEST_F(ObjectFlagCommands, FlagWordSlotsAndRecords) {
    // The flag word through the real rebuild: f2 false with f3, f4, f6, and
    // f2 alone.
    call(0x000A7050, {str("alpha"), num(-2.5f), num(1), num(1), num(-2.5f), num(1)});
    // Three of the five flags are given as 1 and three bits result: 0x2, 0x4 and 0x8. The value
    // -2.5 counts as a flag not given. The next call must replace the word, since adding to it
    // would leave 0x80000E.
    EXPECT_EQ(rd32(a_ + 0x3A4), 0xEu);
    call(0x000A7050, {str("alpha"), num(1), num(-2.5f), num(-2.5f), num(-2.5f), num(-2.5f)});
    EXPECT_EQ(rd32(a_ + 0x3A4), 0x800000u);
    call(0x000A7050, {str("nobody"), num(1), num(1), num(1), num(1), num(1)});
    FakeFn put(0x0008D750, 4), take(0x0008D780, 4), records(0x00088C20, 0), shots(0x000D3FA0, 0);
    put.args(1);
    take.args(1);
    records.args(3);
    shots.args(8);
    // Both names are looked up: the first object is the receiver in ecx and the second is the
    // stack argument, and they may be the same object. If the second name is missing, the put is
    // not called.
    call(0x000A6CF0, {str("alpha"), str("alpha")});
    call(0x000A6D60, {str("alpha"), str("beta")});
    call(0x000A6CF0, {str("alpha"), str("nobody")});
    ASSERT_EQ(put.calls.size(), 1u);
    EXPECT_EQ(put.calls[0].ecx, a_);
    EXPECT_EQ(put.calls[0].args, std::vector<uint32_t>{a_});
    ASSERT_EQ(take.calls.size(), 1u);
    EXPECT_EQ(take.calls[0].args, std::vector<uint32_t>{b_});
    // A missing name hands nothing to the record walk.
    call(0x000A6A40, {str("nobody"), num(1), num(2)});
    EXPECT_TRUE(records.calls.empty());
    call(0x000A6A40, {str("beta"), num(1), num(2.5f)});
    ASSERT_EQ(records.calls.size(), 1u);
    EXPECT_EQ(records.calls[0].args, (std::vector<uint32_t>{b_, bits(1.0f), bits(2.5f)}));
    call(0x000A6BB0, {num(1), num(2), num(3), num(4), num(2.9f), num(-1), num(300)});
    ASSERT_EQ(shots.calls.size(), 1u);
    // The leading 1 does not come from the script. The first four numbers pass as float bits,
    // while the last three become integers: 2.9 is cut to 2 and -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(shots.calls[0].args,
              (std::vector<uint32_t>{1, bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), 2, 0xFFFFFFFFu, 300}));
}

TEST_F(ObjectFlagCommands, HudModeByTheImagesTexts) {
    // The planted texts and the names passed below differ in case, so the match has to ignore
    // case. The mode number goes with the text that matched and not with the order of the
    // addresses.
    ImagePlanter().cstr(0x0017A9EC, "Fade").cstr(0x0017A9E0, "Show").cstr(0x0017A9D4, "Pulse").cstr(0x0017A9C8, "Hide");
    FakeFn mode(0x000CF3B0, 0);
    mode.args(2);
    const char* names[] = {"fade", "SHOW", "pulse", "hIDE"};
    const uint32_t want[] = {1, 2, 3, 0};
    for (uint32_t i = 0; i < 4; i++) {
        mode.calls.clear();
        call(0x000A6E40, {num(0.5f), str(names[i])});
        ASSERT_EQ(mode.calls.size(), 1u) << names[i];
        EXPECT_EQ(mode.calls[0].args, (std::vector<uint32_t>{bits(0.5f), want[i]}));
    }
    mode.calls.clear();
    // Neither an unknown text nor a string in place of the leading number may fall back to a mode,
    // not even to mode 0, which is a real one here.
    call(0x000A6E40, {num(0.5f), str("blink")});
    call(0x000A6E40, {str("fade"), str("fade")});
    EXPECT_TRUE(mode.calls.empty());
}

}  // namespace
