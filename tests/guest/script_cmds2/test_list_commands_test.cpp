// The blade test list, the camera effect block, the player's name and the
// multiplier: the slot table (twice, six actors, a freed slot reused, two
// slots holding one actor, a plain object), every word of the block with
// truncated ints and the count check, the name and its missing player.
#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const uint32_t kSlots = 0x0043B0E8;

class TestListCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        for (uint32_t k = 0; k < 6; k++) {
            actors_[k] = object("actor" + std::to_string(k));
            wr32(actors_[k] + 0x124, 0x4);
        }
        clear_slots();
    }
    void clear_slots() {
        for (uint32_t k = 0; k < 5; k++) wr32(kSlots + 4 * k, 0);
    }
    std::vector<uint32_t> slots() const {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < 5; k++) v.push_back(rd32(kSlots + 4 * k));
        return v;
    }
    void on(uint32_t k) { EXPECT_EQ(call(0x000AFE10, {str("actor" + std::to_string(k))}).eax, 0u); }
    void off(uint32_t k) { EXPECT_EQ(call(0x000AFEA0, {str("actor" + std::to_string(k))}).eax, 0u); }
    uint32_t actors_[6] = {};
};

TEST_F(TestListCommands, SlotTable) {
    const uint32_t* a = actors_;
    on(0);
    on(0);
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], 0, 0, 0, 0}));
    for (uint32_t k = 1; k < 6; k++) on(k);
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4]}));  // the sixth is not stored
    off(1);
    off(5);  // in no slot
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], 0, a[2], a[3], a[4]}));
    on(5);
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], a[5], a[2], a[3], a[4]}));
    // One actor in two slots (planted) leaves both.
    wr32(kSlots + 4 * 4, a[2]);
    off(2);
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], a[5], 0, a[3], 0}));
    // A plain object, a missing name and a number change nothing.
    const uint32_t plain = object("plain");
    wr32(plain + 0x124, ~0x4u);
    for (const Arg& name : {str("plain"), str("nobody"), num(1)}) {
        call(0x000AFE10, {name});
        call(0x000AFEA0, {name});
    }
    wr32(kSlots + 4 * 2, plain);
    call(0x000AFEA0, {str("plain")});
    EXPECT_EQ(slots(), (std::vector<uint32_t>{a[0], a[5], plain, a[3], 0}));
}

TEST_F(TestListCommands, CameraEffectBlock) {
    const std::vector<Arg> args = {num(1.5f), num(2), num(3), num(4), num(2.9f), num(-2.9f), num(7.5f),
                                   num(8), num(9), num(10), num(11.25f)};
    struct Word {
        uint32_t at, want;
    } words[] = {
        {0x00420618, bits(1.5f)}, {0x00420668, bits(2.0f)}, {0x0042066C, bits(3.0f)}, {0x00420670, bits(4.0f)},
        {0x00420624, 2},          {0x004205F8, static_cast<uint32_t>(-2)},          {0x00420608, 7},
        {0x00420638, bits(8.0f)}, {0x0042063C, bits(9.0f)}, {0x00420640, bits(10.0f)}, {0x00420604, bits(11.25f)},
    };
    for (const Word& w : words) wr32(w.at, 0xDEAD);
    wr32(0x00420644, 0xBEEF);
    wr32(0x00420674, 0xBEEF);
    EXPECT_EQ(call(0x000AF8D0, args).eax, 0u);
    for (const Word& w : words) EXPECT_EQ(rd32(w.at), w.want) << std::hex << w.at;
    EXPECT_EQ(rd32(0x00420644), 0xBEEFu);
    EXPECT_EQ(rd32(0x00420674), 0xBEEFu);
    for (const Word& w : words) wr32(w.at, 0xDEAD);
    report_.clear();
    call(0x000AF8D0, std::vector<Arg>(args.begin(), args.end() - 1));
    std::vector<Arg> wrong = args;
    wrong[10] = str("11");
    call(0x000AF8D0, wrong);
    EXPECT_EQ(report_.size(), 2u);
    for (const Word& w : words) EXPECT_EQ(rd32(w.at), 0xDEADu);
}

TEST_F(TestListCommands, PlayerNameAndTheMultiplier) {
    const uint32_t player = object("someone");
    wr32(player + 0x18, text("Ranger"));
    interned_ = {"Ranger"};  // the state holds the name, so the push finds it
    wr32(0x0043B15C, player);
    Call c = call(0x000AF610, {});
    ASSERT_EQ(c.eax, 1u);
    ASSERT_EQ(c.pushed.size(), 1u);
    EXPECT_EQ(c.pushed[0].tag, kTagString);
    EXPECT_EQ(guest_text(c.pushed[0].payload + ScriptString::kChars), "Ranger");
    report_.clear();
    c = call(0x000AF610, {num(1)});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_EQ(report_.size(), 1u);
    wr32(0x0043B15C, 0);
    testing::internal::CaptureStderr();
    c = call(0x000AF610, {});
    call(0x000AF610, {});
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "[SCRIPT] sub_000AF610: no player character"), 1u);
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    // The multiplier checks its number and answers nothing.
    report_.clear();
    c = call(0x000B03D0, {num(2)});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_TRUE(report_.empty());
    call(0x000B03D0, {str("2")});
    EXPECT_EQ(report_.size(), 1u);
}

}  // namespace
