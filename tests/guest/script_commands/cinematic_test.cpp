// CinematicPlay: the record it builds from its nine arguments, the player
// character's check, and the record's constructor.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Checks what the script command at 0x000A40A0 hands to the play function, when it plays nothing,
// and what the constructor at 0x000A4080 writes. The fixture puts fakes in place of the play
// function and of slot 0xA0 in the player's vtable, so a test calls the command and then reads the
// recorded calls. The first two switches are off at the planted 0.5 and the third at -2.5; an
// eighth argument of -2.5 leaves the player unasked.
class CinematicCommand : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f64(0x001705F0, 0.5).cstr(0x0017A970, "refused");
        self_ = object("film");
        set_self(self_);
        play_ = std::make_unique<FakeFn>(0x00089330, 24);
        play_->args(6);
        player_ = heap(16, 4);
        const uint32_t vtable = heap(0x100, 4);
        wr32(player_, vtable);
        FakeVtable(vtable).slot(0xA0, check_);
        // The low byte of the answer decides: 0x101 lets the cinematic play, while 0x100, which is
        // also nonzero, refuses it.
        check_.args(0).returns_eax(0x101);
        wr32(0x0043B15C, player_);
    }
    std::vector<Arg> args(float b0, float b1, float b2, float check, const Arg& nine) {
        return {num(b0), num(b1), str("intro"), num(1.25f), str("outro"), num(2.5f), num(b2), num(check), nine};
    }
    uint32_t self_ = 0, player_ = 0;
    FakeFn check_{0, 0};
    std::unique_ptr<FakeFn> play_;
};

TEST_F(CinematicCommand, RecordFromTheArguments) {
    const uint32_t hero = object("hero2");
    struct Row {
        const char* name;
        std::vector<Arg> args;
        // One bit per switch. In the second row 1, 0 and 1 give 1 + 2 + 4 = 7, as 0 is not an off
        // value; in the third only the middle switch is on, giving 2.
        uint32_t flags, object;
    } rows[] = {
        {"switches off, no object", args(0.5f, 0.5f, -2.5f, -2.5f, nil()), 0, 0},
        {"switches on, a named object", args(1, 0, 1, -2.5f, str("hero2")), 7, hero},
        {"one switch", args(0.5f, 7, -2.5f, -2.5f, nil()), 2, 0},
    };
    for (const Row& row : rows) {
        play_->calls.clear();
        // The search log is not cleared between rows, so searches are counted as a difference; a
        // nil ninth argument must add none.
        const size_t searches = search_->calls.size();
        EXPECT_EQ(call(0x000A40A0, row.args).eax, 0u) << row.name;
        ASSERT_EQ(play_->calls.size(), 1u) << row.name;
        const FakeCall& p = play_->calls[0];
        EXPECT_EQ(p.ecx, self_) << row.name;
        EXPECT_EQ(p.arg(0), row.flags) << row.name;
        EXPECT_EQ(p.arg(1), row.object) << row.name;
        EXPECT_EQ(guest_text(p.arg(2)), "intro") << row.name;
        EXPECT_EQ(guest_text(p.arg(3)), "outro") << row.name;
        EXPECT_EQ(p.arg(4), bits(1.25f)) << row.name;
        EXPECT_EQ(p.arg(5), bits(2.5f)) << row.name;
        EXPECT_EQ(search_->calls.size(), searches + (row.object ? 1 : 0)) << row.name;
    }
    EXPECT_TRUE(check_.calls.empty());
}

TEST_F(CinematicCommand, PlayerCheckChecksAndSelf) {
    // Asked and willing, asked and refusing, no player character.
    call(0x000A40A0, args(0, 0, 0, 1, nil()));
    EXPECT_EQ(check_.calls.size(), 1u);
    EXPECT_EQ(check_.calls[0].ecx, player_);
    EXPECT_EQ(play_->calls.size(), 1u);
    check_.returns_eax(0x100);
    report_.clear();
    call(0x000A40A0, args(0, 0, 0, 1, nil()));
    EXPECT_EQ(play_->calls.size(), 1u);
    EXPECT_EQ(report_, std::vector<std::string>{"refused"});
    wr32(0x0043B15C, 0);
    call(0x000A40A0, args(0, 0, 0, 1, nil()));
    EXPECT_EQ(play_->calls.size(), 1u);
    // Eight arguments, a number for the object, self 0: nothing played.
    std::vector<Arg> eight = args(0, 0, 0, -2.5f, nil());
    // The eighth argument is -2.5 from here on, so no refusal by the player can be what stops
    // these calls.
    eight.pop_back();
    call(0x000A40A0, eight);
    call(0x000A40A0, args(0, 0, 0, -2.5f, num(3)));
    set_self(0);
    call(0x000A40A0, args(0, 0, 0, -2.5f, nil()));
    EXPECT_EQ(play_->calls.size(), 1u);
}

TEST_F(CinematicCommand, RecordConstructor) {
    const uint32_t r = heap(24, 4);
    // Filled with ones so that bits the constructor leaves alone differ from those it clears.
    for (uint32_t k = 0; k < 24; k += 4) wr32(r + k, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000A4080).ecx(r).pops(0).result(Result::Eax).run().eax, r);
    // Ending in A, binary 1010, means bits 0 and 2 were cleared and bit 1 kept.
    EXPECT_EQ(rd32(r), 0xFFFFFFFAu);
    EXPECT_EQ(rd32(r + 4), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(r + 8), 0x001745D8u);
    EXPECT_EQ(rd32(r + 12), 0x001745D8u);
    EXPECT_EQ(rd32(r + 16), 0u);
    EXPECT_EQ(rd32(r + 20), 0u);
}

}  // namespace
