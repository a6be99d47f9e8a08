// The target debug display: which target it shows (hidden, the brain's
// target, the two interest objects that answer, the locked target), nothing
// with its switch off or for a target that is no character, the distance,
// names and target lines, and the flag page (at most 32 lines, never flag
// 63) from the brain's mask record or the input component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the target debug display with its printing, distance and flag queries faked, and reads the
// result back from the recorded print calls. The target is found from the player's brain, the
// interest objects or a global locked pointer, and has a brain of its own that supplies the target
// line and one of the two flag sources. The fixture starts with the switch on and a valid
// character target, so each test has to change just what it is about.
class TargetDebugDisplay : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        wr8(0x0043B220, 1);
        t_ = heap(character::kBytes);
        tb_ = heap(0x100);
        // Bit 0x200 of +0x124 marks the target as a character; without it the display prints
        // nothing.
        wr32(t_ + 0x124, 0x200);
        wr32(t_ + character::kBrain, tb_);
        wr32(brain_ + 0x98, t_);
        switch_.emplace(0x000E41F0, 0);
        switch_->args(1);
        print_.emplace(0x000E4600, 0);
        print_->args(5);
        distance_.emplace(0x00061FB0, 0);
        // The distance comes back on the floating-point stack, not in eax, so the fake has to push
        // it there.
        distance_->args(2).body([](const FakeCall&) { vavodo_fpush(12.5); });
        first_.emplace(0x00055F60, 0);
        first_->returns_eax(0);
        second_.emplace(0x00053620, 0);
        second_->returns_eax(0);
        mask_.emplace(0x00055CE0, 4);
        // The two flag sources answer by different rules, every third flag here and every even one
        // below, so a page read from the wrong source shows up in the on and off texts.
        mask_->body([](const FakeCall& k) { g_eax = k.arg(0) % 3 == 0 ? 1 : 0; });
        input_.emplace(0x00053130, 4);
        // The upper bytes of eax are filled on purpose: a caller that tested the whole register
        // instead of its low byte would take 0xFFFFFF00 for yes.
        input_->body([](const FakeCall& k) { g_eax = k.arg(0) % 2 == 0 ? 0xFFFFFF01u : 0xFFFFFF00u; });
    }
    void run() { GuestCall(0x0009A640).pops(0).result(Result::None).run(); }
    // Picks out the flag page by its format address, because the same run also prints the
    // distance, names and target lines.
    std::vector<FakeCall> flag_lines() const {
        std::vector<FakeCall> v;
        for (const FakeCall& k : print_->calls)
            if (k.arg(2) == 0x00174F08) v.push_back(k);
        return v;
    }
    uint32_t t_ = 0, tb_ = 0;
    std::optional<FakeFn> switch_, print_, distance_, first_, second_, mask_, input_;
};

TEST_F(TargetDebugDisplay, TheLinesAboutTheTarget) {
    const uint32_t a = heap(0x40), target = heap(0x40);
    wr32(a + 0x18, 0x00201000);
    wr32(target + 0x18, 0x00202000);
    first_->returns_eax(a);
    // A zero here stands for a missing object, so the second name falls back to the default text,
    // while the first is taken from +0x18 of the object returned.
    second_->returns_eax(0);
    wr32(tb_ + 0x98, target);
    run();
    ASSERT_GE(print_->calls.size(), 3u);
    const FakeCall& d = print_->calls[0];
    EXPECT_EQ(d.arg(0), 100u);
    EXPECT_EQ(d.arg(1), 6u);
    EXPECT_EQ(d.arg(2), 0x00174F34u);
    double shown;
    // The distance travels as a double and so fills two argument words, which are joined again
    // before comparing.
    const uint32_t words[2] = {d.arg(3), d.arg(4)};
    std::memcpy(&shown, words, 8);
    EXPECT_EQ(shown, 12.5);
    EXPECT_EQ(distance_->calls.at(0).arg(0), c_ + game_object::kPosition);
    EXPECT_EQ(distance_->calls.at(0).arg(1), t_ + game_object::kPosition);
    const FakeCall& names = print_->calls[1];
    EXPECT_EQ(names.arg(1), 26u);
    EXPECT_EQ(names.arg(2), 0x00174F2Cu);
    EXPECT_EQ(names.arg(3), 0x00201000u);
    EXPECT_EQ(names.arg(4), 0x001718FCu) << "missing: the default text";
    const FakeCall& line = print_->calls[2];
    EXPECT_EQ(line.arg(1), 36u);
    EXPECT_EQ(line.arg(2), 0x00174F1Cu);
    EXPECT_EQ(line.arg(3), 0x00202000u);
    ASSERT_EQ(switch_->calls.size(), 2u);
    EXPECT_EQ(switch_->calls[0].arg(0), 0u);
    EXPECT_EQ(switch_->calls[1].arg(0), 1u);
    // The switch call with 0 has to come before the first print and the one with 1 after the last,
    // flag page included, so the prints lie between the pair.
    EXPECT_LT(switch_->calls[0].seq, print_->calls[0].seq);
    EXPECT_GT(switch_->calls[1].seq, print_->calls.back().seq);
    wr32(tb_ + 0x98, 0);
    print_->calls.clear();
    run();
    EXPECT_EQ(print_->calls.at(2).arg(3), 0x00174F24u) << "no brain target";
}

TEST_F(TargetDebugDisplay, TheFlagPage) {
    // All 64 names are planted in both tables, flag 63 too, so its absence from the page comes
    // from the display's limit and not from a missing name.
    for (uint32_t n = 0; n < 64; n++) {
        wr32(0x0019C900 + 4 * n, 0x00210000 + n);
        wr32(0x0019C6F8 + 4 * n, 0x00220000 + n);
    }
    // The line count is 63 - first, held between 0 and 32. Starting at 31 still fills the page
    // with flags 31 to 62, starting at 32 leaves 31 lines, 40 leaves 23, and 63 or 70 leaves none.
    struct Case {
        int32_t first;
        uint8_t brain_flags;
        int32_t lines;
    } cases[] = {{0, 0, 32}, {0, 1, 32}, {31, 1, 32}, {32, 0, 31}, {40, 1, 23}, {62, 0, 1}, {63, 0, 0}, {70, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first);
        print_->calls.clear();
        mask_->calls.clear();
        input_->calls.clear();
        wr32(0x0043B3D4, static_cast<uint32_t>(k.first));
        wr8(0x0043B221, k.brain_flags);
        run();
        const auto lines = flag_lines();
        ASSERT_EQ(static_cast<int32_t>(lines.size()), k.lines);
        for (int32_t i = 0; i < k.lines; i++) {
            const uint32_t n = static_cast<uint32_t>(k.first + i);
            EXPECT_EQ(lines[i].arg(0), 400u);
            // Lines are 12 apart from 6 on, so the last line of a full page is at 6 + 12 * 31 =
            // 378.
            EXPECT_EQ(lines[i].arg(1), static_cast<uint32_t>(6 + 12 * i));
            EXPECT_EQ(lines[i].arg(3), (k.brain_flags ? 0x00210000u : 0x00220000u) + n);
            const bool on = k.brain_flags ? n % 3 == 0 : n % 2 == 0;
            EXPECT_EQ(lines[i].arg(4), on ? 0x00174F14u : 0x00174F10u);
        }
        if (k.brain_flags) {
            EXPECT_EQ(input_->calls.size(), 0u);
            if (k.lines) {
                // Checked just when lines are expected, since at(0) on an empty call list would
                // throw.
                EXPECT_EQ(mask_->calls.at(0).ecx, tb_ + 0x20);
            }
        } else {
            EXPECT_EQ(mask_->calls.size(), 0u);
            if (k.lines) {
                EXPECT_EQ(input_->calls.at(0).ecx, t_ + character::kInput);
            }
        }
    }
}

TEST_F(TargetDebugDisplay, WhichTargetIsShown) {
    const uint32_t interest = heap(character::kBytes), second = heap(character::kBytes), locked = heap(character::kBytes);
    // All three candidates pass the character test and share the target's brain, so the choice
    // among them rests on the pointers, the hidden byte and the answers alone.
    for (const uint32_t o : {interest, second, locked}) {
        wr32(o + 0x124, 0x200);
        wr32(o + character::kBrain, tb_);
    }
    const uint32_t table = heap(0x100);
    FakeFn answers(0x0016F000, 0);
    FakeVtable vt(table);
    vt.slot(0xA0, answers);
    wr32(interest, table);
    wr32(second, table);
    std::vector<uint32_t> yes;
    // The list is captured by reference, so assigning it in the loop below changes the answers for
    // the next run.
    answers.body([&](const FakeCall& k) {
        g_eax = std::find(yes.begin(), yes.end(), k.ecx) != yes.end() ? 0xFFFFFF01u : 0xFFFFFF00u;
    });
    struct Case {
        const char* name;
        uint8_t hidden;
        bool target, locked;
        std::vector<uint32_t> answering;
        uint32_t shown;
        uint8_t hidden_after;
    } cases[] = {
        {"the brain's target", 0, true, false, {}, t_, 0},
        {"the first interest", 0, false, false, {interest, second}, interest, 0},
        {"the second interest", 0, false, false, {second}, second, 0},
        {"neither answers", 0, false, false, {}, 0, 0},
        {"hidden", 1, true, false, {}, 0, 0},
        {"hidden, a locked target", 1, true, true, {}, locked, 1},
        {"the locked target first", 0, true, true, {}, locked, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        print_->calls.clear();
        distance_->calls.clear();
        wr8(0x0043B222, k.hidden);
        wr32(brain_ + 0x98, k.target ? t_ : 0);
        wr32(brain_ + 0x9C, interest);
        wr32(brain_ + 0xA0, second);
        wr32(0x0043B210, k.locked ? locked : 0);
        yes = k.answering;
        run();
        EXPECT_EQ(rd8(0x0043B222), k.hidden_after);
        if (k.shown == 0) {
            EXPECT_EQ(print_->calls.size(), 0u);
        } else {
            ASSERT_EQ(distance_->calls.size(), 1u);
            // The second argument of the distance call tells which target was chosen, as it points
            // into that object.
            EXPECT_EQ(distance_->calls[0].arg(1), k.shown + game_object::kPosition);
        }
    }
}

TEST_F(TargetDebugDisplay, NothingWithTheSwitchOffOrForAnotherKind) {
    wr8(0x0043B220, 0);
    run();
    wr8(0x0043B220, 1);
    // Every bit except 0x200 is set, so the rejection can come from that one bit only.
    wr32(t_ + 0x124, ~0x200u);
    run();
    EXPECT_EQ(print_->calls.size() + switch_->calls.size(), 0u);
}

}  // namespace
