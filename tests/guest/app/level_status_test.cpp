// The level status block: the reset and the getters past the list, the
// tracked list's add, show and remove (entries moved down, the list-changed
// byte), the death clear, and the refresh over the player, the hero record,
// the tracked characters and the gauge (each gauge character alone).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using app::LevelStatus;

namespace VAVODO_TEST_FILE {

// Runs the guest routines that keep the level status block: values for the player and hero, a list
// of eight tracked characters, and sums for up to three gauge characters. 0x000D2D60 resets the
// block, 0x000D2E80 adds a character, 0x000D30F0 marks it in use or removes it, 0x000D3530
// refreshes the numbers, and getters read them by index. The in-use byte ties these together: an
// add takes an entry where it is clear, and the refresh skips such entries. StatusRefresh adds
// fake characters that answer health calls.
class LevelStatusBlock : public GuestCodeTest {
protected:
    static uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    // The mask drops the upper part of eax, which a byte result leaves undefined.
    static uint32_t al(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    static void call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
    // Every field of the block set to a value of its own.
    static void scribble() {
        // Counts on through the fields, four values per entry, so entry i holds character 0x100 +
        // 4i, name 0x101 + 4i, health 0x102 + 4i and maximum 0x103 + 4i. Entry 2's health is
        // 0x10A, and the getter checks rely on this order.
        uint32_t v = 0x100;
        for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
            // Neither 0 nor 1, so the getter is seen to return the byte itself and not a yes or
            // no.
            wr8(LevelStatus::kInUse[i], 0x81);
            for (uint32_t a : {LevelStatus::kCharacter[i], LevelStatus::kName[i], LevelStatus::kHealth[i],
                               LevelStatus::kMaxHealth[i]})
                wr32(a, v++);
        }
        for (uint32_t a : {LevelStatus::kPlayerHealth, LevelStatus::kPlayerMaxHealth, LevelStatus::kPlayerValueA,
                           LevelStatus::kPlayerValueB, LevelStatus::kHeroWord, LevelStatus::kUpgradePoints,
                           LevelStatus::kExperienceTotal, LevelStatus::kRefreshed, LevelStatus::kGauge[0],
                           LevelStatus::kGauge[1], LevelStatus::kGauge[2], LevelStatus::kGaugeHealth,
                           LevelStatus::kGaugeMaxHealth})
            wr32(a, v++);
        wr8(LevelStatus::kListChanged, 1);
    }
    // The characters in list order with their in-use bytes.
    static std::vector<std::pair<uint32_t, uint8_t>> list() {
        std::vector<std::pair<uint32_t, uint8_t>> l;
        for (uint32_t i = 0; i < LevelStatus::kEntries; i++)
            l.push_back({rd32(LevelStatus::kCharacter[i]), rd8(LevelStatus::kInUse[i])});
        return l;
    }
};

TEST_F(LevelStatusBlock, ResetAndGetters) {
    scribble();
    EXPECT_EQ(eax(0x000D2D60), 0u);
    // The one word the reset sets to all ones; the others checked here become 0.
    EXPECT_EQ(rd32(LevelStatus::kHeroWord), 0xFFFFFFFFu);
    for (uint32_t a : LevelStatus::kGauge) EXPECT_EQ(rd32(a), 0u);
    for (uint32_t a : {LevelStatus::kPlayerHealth, LevelStatus::kPlayerMaxHealth, LevelStatus::kPlayerValueA,
                       LevelStatus::kPlayerValueB, LevelStatus::kUpgradePoints, LevelStatus::kExperienceTotal,
                       LevelStatus::kRefreshed, LevelStatus::kGaugeHealth, LevelStatus::kGaugeMaxHealth})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd8(LevelStatus::kListChanged), 0);
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rd32(LevelStatus::kCharacter[i]), 0u);
        EXPECT_EQ(al(0x000D3440, {i}), 0u);
        EXPECT_EQ(eax(0x000D2FA0, {i}), 0u);
        EXPECT_EQ(eax(0x000D3010, {i}), 0u);
        EXPECT_EQ(eax(0x000D3080, {i}), 0u);
    }
    // Past the list, compared unsigned.
    scribble();
    // 8 is the first index past the list, and the other two would be negative, hence below 8, if
    // compared signed.
    for (uint32_t i : {8u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(al(0x000D3440, {i}), 0u);
        EXPECT_EQ(eax(0x000D2FA0, {i}), 0u);
        // The two health getters answer all ones past the list, where the in-use and name getters
        // answer 0, so a bad index differs from an empty entry's 0 health.
        EXPECT_EQ(eax(0x000D3010, {i}), 0xFFFFFFFFu);
        EXPECT_EQ(eax(0x000D3080, {i}), 0xFFFFFFFFu);
    }
    // Each entry's own addresses.
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(al(0x000D3440, {i}), 0x81u);
        EXPECT_EQ(eax(0x000D2FA0, {i}), 0x101 + 4 * i);
        EXPECT_EQ(eax(0x000D3010, {i}), 0x102 + 4 * i);
        EXPECT_EQ(eax(0x000D3080, {i}), 0x103 + 4 * i);
    }
}

TEST_F(LevelStatusBlock, TrackedList) {
    const uint32_t a = 0xA000, b = 0xB000, c = 0xC000;
    // The reset empties the list first, so the entry numbers below start from 0.
    eax(0x000D2D60);
    call(0x000D2E80, {0x1A, a});
    EXPECT_EQ(rd32(LevelStatus::kCharacter[0]), a);
    EXPECT_EQ(rd8(LevelStatus::kInUse[0]), 0);  // added unmarked
    call(0x000D30F0, {1, a});
    // Were this to take a second entry, b and c would land in entry 2 and the checks on entry 1
    // would fail.
    call(0x000D2E80, {0x1A, a});  // already in use: nothing
    call(0x000D2E80, {0x1B, b});
    call(0x000D2E80, {0x1C, c});  // b's entry is free but unmarked: overwritten
    EXPECT_EQ(rd32(LevelStatus::kCharacter[1]), c);
    EXPECT_EQ(rd32(LevelStatus::kName[1]), 0x1Cu);
    // c was never marked, so b takes entry 1 back from it.
    call(0x000D2E80, {0x1B, b});
    call(0x000D30F0, {0x301, b});  // the low byte alone marks
    EXPECT_EQ(list()[0], (std::pair<uint32_t, uint8_t>{a, 1}));
    EXPECT_EQ(list()[1], (std::pair<uint32_t, uint8_t>{b, 1}));
    // Adding and marking leave the list-changed byte alone; it is raised when a removal moves
    // entries down.
    EXPECT_EQ(al(0x000D34B0), 0u);

    call(0x000D30F0, {0x100, a});  // low byte 0 removes: b moves down
    EXPECT_EQ(list()[0], (std::pair<uint32_t, uint8_t>{b, 1}));
    EXPECT_EQ(list()[1], (std::pair<uint32_t, uint8_t>{0, 0}));
    EXPECT_EQ(rd32(LevelStatus::kName[0]), 0x1Bu);
    EXPECT_EQ(al(0x000D34B0), 1u);
    // Reading the byte also clears it, so one move is reported once.
    EXPECT_EQ(al(0x000D34B0), 0u);

    call(0x000D30F0, {0, b});  // the last in use: nothing moves
    EXPECT_EQ(list()[0], (std::pair<uint32_t, uint8_t>{0, 0}));
    EXPECT_EQ(al(0x000D34B0), 0u);
    // Marking doesn't add: a character has to be put in the list before it can be marked.
    call(0x000D30F0, {1, 0xD000});  // not in the list: nothing
    for (auto [ch, used] : list()) EXPECT_EQ(used, 0);
}

// Fills all eight entries, then removes from the middle and from the end, and last runs the clear
// that follows the player's death.
TEST_F(LevelStatusBlock, FullListAndRemovalsInTheMiddle) {
    eax(0x000D2D60);
    for (uint32_t k = 0; k < 8; k++) {
        call(0x000D2E80, {0x10 + k, 0x1000 * (k + 1)});
        // Each character is marked before the next add, which would otherwise overwrite its entry.
        call(0x000D30F0, {1, 0x1000 * (k + 1)});
    }
    call(0x000D2E80, {0x99, 0x9000});  // a ninth: ignored
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd32(LevelStatus::kCharacter[k]), 0x1000 * (k + 1)) << k;
    const std::vector<uint32_t> health = [] {
        std::vector<uint32_t> h;
        for (uint32_t k = 0; k < 8; k++) h.push_back(rd32(LevelStatus::kHealth[k]));
        return h;
    }();
    call(0x000D30F0, {0, 0x3000});  // entry 2: entries 3 to 7 move down
    for (uint32_t k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        // The entry's index before the removal: entries 0 and 1 stay, while entry 2 now holds what
        // was entry 3, character 0x4000 with name 0x13.
        const uint32_t was = k < 2 ? k : k + 1;
        EXPECT_EQ(rd32(LevelStatus::kCharacter[k]), 0x1000 * (was + 1));
        EXPECT_EQ(rd32(LevelStatus::kName[k]), 0x10 + was);
        EXPECT_EQ(rd8(LevelStatus::kInUse[k]), 1);
        EXPECT_EQ(rd32(LevelStatus::kHealth[k]), health[k]);  // not moved
    }
    EXPECT_EQ(list()[7], (std::pair<uint32_t, uint8_t>{0, 0}));
    EXPECT_EQ(al(0x000D34B0), 1u);
    // This character began as entry 7 and moved to 6; with nothing in use behind it, the byte
    // stays clear.
    call(0x000D30F0, {0, 0x8000});  // now entry 6, the last: nothing moves
    EXPECT_EQ(al(0x000D34B0), 0u);

    EXPECT_EQ(eax(0x000D34D0), 0u);  // the player's death
    for (uint32_t k = 0; k < 8; k++) {
        // The death clear zeroes the characters and in-use bytes but leaves the names, as the
        // check below shows.
        EXPECT_EQ(list()[k], (std::pair<uint32_t, uint8_t>{0, 0})) << k;
        // Six characters were left after the two removals, so only their names are known here.
        if (k < 6) {
            EXPECT_EQ(rd32(LevelStatus::kName[k]), 0x10 + (k < 2 ? k : k + 1)) << k;
        }
    }
}

// Characters whose slots 38 and 41 answer their own health and maximum.
class StatusRefresh : public LevelStatusBlock {
protected:
    void SetUp() override {
        LevelStatusBlock::SetUp();
        vtable_ = heap(0xB0, 4);
        // Made after the fixture's set-up, which clears the overrides.
        current_ = std::make_unique<FakeFn>(0, 0);
        maximum_ = std::make_unique<FakeFn>(0, 0);
        hero_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        // ecx holds the character the method is called on. at() throws for an address that
        // character() didn't make, so a call on a wrong object can't pass unnoticed.
        current_->body([this](const FakeCall& c) { g_eax = current_of_.at(c.ecx); });
        maximum_->body([this](const FakeCall& c) { g_eax = maximum_of_.at(c.ecx); });
        FakeVtable(vtable_).slot(LevelStatus::kHealthSlot, *current_).slot(LevelStatus::kMaxHealthSlot, *maximum_);
        record_ = heap(0x100, 4);
        hero_->returns_eax(record_);
        player_ = character(90, 120);
        wr32(LevelStatus::kPlayer, player_);
        // These two halfwords are widened with their sign: 0xFFFE becomes 0xFFFFFFFE, while 0x7FFF
        // stays as it is.
        wr16(player_ + 0x304, 0xFFFE);
        wr16(player_ + 0x306, 0x7FFF);
        wr32(record_ + 0x080, 0x5150);
        // The fraction is dropped before the float is used, and it counts twice: 12 + 5 = 17
        // upgrade points and 12 + 0x40 = 76 total experience.
        wrf(record_ + 0x090, 12.9f);
        wr32(record_ + 0x064, 5);
        wr32(record_ + 0x06C, 0x40);
        eax(0x000D2D60);
    }
    // Makes a guest object whose first word is the shared vtable; its health and maximum live in
    // the host's maps under its address, so they can differ per character. The size covers the
    // player's halfwords at 0x304 and 0x306.
    uint32_t character(uint32_t current, uint32_t maximum) {
        const uint32_t c = heap(0x400, 4);
        wr32(c, vtable_);
        current_of_[c] = current;
        maximum_of_[c] = maximum;
        return c;
    }
    uint32_t vtable_ = 0, record_ = 0, player_ = 0;
    std::map<uint32_t, uint32_t> current_of_, maximum_of_;
    std::unique_ptr<FakeFn> current_, maximum_, hero_;
};

TEST_F(StatusRefresh, PlayerHeroAndTrackedCharacters) {
    const uint32_t a = character(7, 70), b = character(8, 80), c = character(9, 90);
    call(0x000D2E80, {1, a});
    call(0x000D30F0, {1, a});
    call(0x000D2E80, {2, b});
    call(0x000D30F0, {1, b});
    call(0x000D2E80, {3, c});  // added but not marked: not refreshed
    // A marker in the unmarked entry; finding it again after the refresh shows that the entry was
    // passed over.
    wr32(LevelStatus::kHealth[2], 0x33);
    call(0x000D3530);
    EXPECT_EQ(hero_->calls.size(), 1u);
    EXPECT_EQ(rd32(LevelStatus::kHeroWord), 0x5150u);
    EXPECT_EQ(rd32(LevelStatus::kPlayerHealth), 90u);
    EXPECT_EQ(rd32(LevelStatus::kPlayerMaxHealth), 120u);
    EXPECT_EQ(rd32(LevelStatus::kPlayerValueA), 0xFFFFFFFEu);
    EXPECT_EQ(rd32(LevelStatus::kPlayerValueB), 0x7FFFu);
    EXPECT_EQ(rd32(LevelStatus::kUpgradePoints), 17u);
    EXPECT_EQ(rd32(LevelStatus::kExperienceTotal), 12u + 0x40);
    EXPECT_EQ(rd32(LevelStatus::kRefreshed), 100000u);
    EXPECT_EQ(eax(0x000D3010, {0}), 7u);
    EXPECT_EQ(eax(0x000D3080, {0}), 70u);
    EXPECT_EQ(eax(0x000D3010, {1}), 8u);
    EXPECT_EQ(eax(0x000D3080, {1}), 80u);
    // The health getter goes by index alone and doesn't ask whether the entry is in use.
    EXPECT_EQ(eax(0x000D3010, {2}), 0x33u);
    for (const FakeCall& call : current_->calls) EXPECT_NE(call.ecx, c);
    EXPECT_EQ(rd32(LevelStatus::kGaugeHealth), 0u);  // no gauge

    // -3.9 becomes -3, giving 5 - 3 = 2 and 0x40 - 3 = 61; rounding down would give 1 and 60.
    wrf(record_ + 0x090, -3.9f);  // truncated toward zero
    call(0x000D3530);
    EXPECT_EQ(rd32(LevelStatus::kUpgradePoints), 2u);
    EXPECT_EQ(rd32(LevelStatus::kExperienceTotal), 0x40u - 3);
}

// Each gauge character fills its own decimal digit, so the sum tells which were counted: 103 is
// the first and third without the second. The second and third each join on their own, but only if
// there is a first.
TEST_F(StatusRefresh, GaugeSums) {
    const uint32_t g1 = character(100, 1000), g2 = character(20, 200), g3 = character(3, 30);
    struct Case {
        uint32_t first, second, third, sum, max;
    } cases[] = {
        {g1, 0, 0, 100, 1000},   {g1, g2, 0, 120, 1200}, {g1, 0, g3, 103, 1030},
        {g1, g2, g3, 123, 1230}, {0, g2, g3, 0x5555, 0x6666},  // no first: the sums stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        wr32(LevelStatus::kGauge[0], c.first);
        wr32(LevelStatus::kGauge[1], c.second);
        wr32(LevelStatus::kGauge[2], c.third);
        // Both sums start from markers, so the last case can show that they weren't written, and
        // the others that the refresh replaces the old sum instead of adding to it.
        wr32(LevelStatus::kGaugeHealth, 0x5555);
        wr32(LevelStatus::kGaugeMaxHealth, 0x6666);
        call(0x000D3530);
        EXPECT_EQ(rd32(LevelStatus::kGaugeHealth), c.sum);
        EXPECT_EQ(rd32(LevelStatus::kGaugeMaxHealth), c.max);
    }
}

}  // namespace
