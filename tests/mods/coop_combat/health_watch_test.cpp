// The health watch: the six watched routines run their body unchanged and
// report the maximum-health change of player 1's character and the twin in
// co-op (stack pointer and result as the body left them), nothing for
// anyone else or with co-op off; the weapon stat step's line on a weapon;
// the health setter's note; the budgets; pointers outside guest RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/health_watch.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "support/page_zero.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kRa = 0x00081234;
// The words the caller's stack holds above the call (the report's second
// and third stack words after a body that popped its arguments).
constexpr uint32_t kAbove1 = 0x5A5A0001, kAbove2 = 0x5A5A0002;

// A watched routine: how to call it and what its body sets (maximum, health
// after the body, -1 unchanged).
struct Watched {
    uint32_t address;
    uint32_t pops;
    Result result;
    int32_t maximum_after, health_after;
};
const Watched kWatched[] = {
    {0x0008C850, 4, Result::None, -1, -1},  // the no-kind id: only the id stored
    {0x0008CA60, 4, Result::None, -1, -1},  // the no-weapon id
    {0x0008CF70, 0, Result::Eax, 1, 1},     // the constructor's defaults
    {0x0008E5D0, 0, Result::Eax, 0, -1},           // +0x300 is an effect object's group
    {0x0008E6A0, 0, Result::Al, 0x00F00100, -1},  // the group made (0x80F00100)
    {0x000A9E80, 0, Result::Eax, -1, -1},  // its count check fails
};

// The callees of the bodies, faked: the base constructor, the group's
// allocation and set-up, the script command's count check.
struct BodyFakes {
    FakeFn base{0x000DE660, 0}, alloc{0x000E6B50, 0}, group{0x0003B440, 0}, emitters{0x0003B6D0, 0};
    FakeFn count{0x000B4520, 0};
    BodyFakes() {
        base.body([](const FakeCall& c) { g_eax = c.ecx; });
        alloc.args(1).returns_eax(0x80F00000);
        group.returns_eax(0x80F00100);
        emitters.returns_eax(1);
        count.args(2).returns_eax(0);
    }
};

// The table's maximum after a body: the group word is a guest RAM pointer.
uint32_t maximum_word(int32_t v) { return v >= 0x00F00000 ? 0x80000000u + static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

class HealthWatch : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        fakes_ = std::make_unique<BodyFakes>();
        p1 = character(100, 120);
        p2 = character(80, 90);
        enemy = character(40, 50);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
    }
    void TearDown() override {
        fakes_.reset();
        CoopCombatTest::TearDown();
    }
    uint32_t character(int32_t health, int32_t maximum) {
        character_plan plan;
        plan.health = health;
        plan.maximum = maximum;
        return plant_character(plan);
    }
    // One call of a watched routine on `self` with the no-id argument.
    GuestCallResult call(const Watched& w, uint32_t self) {
        wr32(g_esp, kAbove1);
        wr32(g_esp + 4, kAbove2);
        GuestCall c(w.address);
        c.ecx(self).ra(kRa).pops(w.pops).result(w.result);
        if (w.pops == 4) c.args({0xFFFFFFFFu});
        if (w.address == 0x000A9E80) {
            state_ = heap(0x40);
            c.args({state_});
        }
        return c.run();
    }
    // The report's line: the body's maximum and health after `old_maximum`.
    std::string line(const Watched& w, const char* who, uint32_t self, int32_t old_maximum) const {
        const int32_t maximum = static_cast<int32_t>(rd32(self + kMaximum));
        const int32_t health = static_cast<int32_t>(rd32(self + kHealth));
        char text[160];
        // Above the return address put back: the caller's words, or, after
        // the command (which leaves its argument), the argument first.
        const bool leaves_argument = w.address == 0x000A9E80;
        const uint32_t second = leaves_argument ? state_ : kAbove1;
        const uint32_t third = leaves_argument ? kAbove1 : kAbove2;
        std::snprintf(text, sizeof text, "[COOPMAXHP] %08X on %s: +300 %d -> %d, +2FC %d (stack %08X %08X %08X)\n",
                      w.address, who, old_maximum, maximum, health, kRa, second, third);
        return text;
    }
    std::unique_ptr<BodyFakes> fakes_;
    uint32_t state_ = 0;

public:  // named by the tables' member pointers
    uint32_t p1 = 0, p2 = 0, enemy = 0;
};

TEST_F(HealthWatch, WithCoopOffTheBodiesRunAloneAndNothingIsWritten) {
    for (const Watched& w : kWatched) {
        SCOPED_TRACE(testing::Message() << std::hex << w.address);
        LogLines log;
        const uint32_t esp = g_esp;
        const GuestCallResult r = call(w, p1);
        EXPECT_EQ(g_esp, esp);
        if (w.result == Result::Eax && w.address != 0x000A9E80) { EXPECT_EQ(r.eax, p1); }
        EXPECT_EQ(log.text(), "");
    }
}

// The twin and player 1's character are reported after every watched body,
// with the caller's return address as the first stack word; an enemy never.
TEST_F(HealthWatch, TheTwinAndPlayerOnesCharacterAreReportedAfterTheBody) {
    set_coop_mode(3);
    set_players(2);
    struct Who {
        const char* name;
        uint32_t HealthWatch::*self;
        const char* label;  // null: no line
    } whos[] = {{"twin", &HealthWatch::p2, "twin"},
                {"player 1", &HealthWatch::p1, "original"},
                {"enemy", &HealthWatch::enemy, nullptr}};
    for (const Who& who : whos) {
        for (const Watched& w : kWatched) {
            SCOPED_TRACE(testing::Message() << who.name << " " << std::hex << w.address);
            const uint32_t self = this->*who.self;
            wr32(self + kMaximum, 120);
            wr32(self + kHealth, 70);
            const uint32_t esp = g_esp;
            LogLines log;
            const GuestCallResult r = call(w, self);
            EXPECT_EQ(g_esp, esp) << "the stack pointer as the body left it";
            if (w.result == Result::Eax && w.address != 0x000A9E80) { EXPECT_EQ(r.eax, self) << "the body's result"; }
            if (w.result == Result::Al) { EXPECT_EQ(r.eax & 0xFF, 1u); }
            if (w.address == 0x000A9E80) { EXPECT_EQ(r.eax, 0u); }
            EXPECT_EQ(rd32(self + kMaximum), w.maximum_after < 0 ? 120u : maximum_word(w.maximum_after));
            EXPECT_EQ(log.text(), who.label ? line(w, who.label, self, 120) : std::string());
        }
    }
}

// The note is made in every co-op mode, not only in clone mode.
TEST_F(HealthWatch, EveryCoopModeIsWatched) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        set_coop_mode(mode);
        LogLines log;
        call(kWatched[0], p1);
        EXPECT_EQ(count_of(log.text(), "[COOPMAXHP] 0008C850 on original: +300 120 -> 120, +2FC 100"), 1u);
    }
}

TEST_F(HealthWatch, TheStatStepOnAWeaponIsWrittenWhoeverOwnsIt) {
    set_coop_mode(3);
    const uint32_t weapon = guest_ram(0x400), name = guest_ram(0x20);
    wr32(weapon, kWeaponClass);
    for (uint32_t i = 0; i < 7; i++) wr8(name + i, static_cast<uint8_t>("shield"[i]));
    const uint32_t other = guest_ram(0x400);
    wr32(other, kWeaponClass + 4);  // another class: no line
    struct Case {
        const char* label;
        uint32_t self, name_word;
        const char* shown;  // null: no line
    } cases[] = {
        {"named weapon", weapon, name, "shield"},
        {"name below 0x10000", weapon, 0x0000FFFF, "?"},
        {"name at 0x88000000", weapon, 0x88000000, "?"},
        {"not a weapon", other, name, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        wr32(c.self + 0x18, c.name_word);
        LogLines log;
        wr32(g_esp, kAbove1);
        GuestCall(0x0008C850).ecx(c.self).args({0x00000007}).ra(kRa).pops(4).run();
        char text[128];
        std::snprintf(text, sizeof text, "[COOPWSTATS] 0x8C850 on weapon %08X %s arg 00000007 caller %08X\n", c.self,
                      c.shown ? c.shown : "", kRa);
        EXPECT_EQ(count_of(log.text(), "[COOPWSTATS]"), c.shown ? 1u : 0u);
        if (c.shown) { EXPECT_EQ(count_of(log.text(), text), 1u) << log.text(); }
    }
}

TEST_F(HealthWatch, TheStatStepLineHasThirtyInAll) {
    set_coop_mode(3);
    const uint32_t weapon = guest_ram(0x400);
    wr32(weapon, kWeaponClass);
    LogLines log;
    for (int i = 0; i < 31; i++) GuestCall(0x0008C850).ecx(weapon).args({0xFFFFFFFFu}).pops(4).run();
    EXPECT_EQ(count_of(log.text(), "[COOPWSTATS]"), 30u);
}

// 60 report lines per slot: the 61st of slot 0 is dropped, slot 1 has its own.
TEST_F(HealthWatch, TheReportHasSixtyLinesPerSlot) {
    set_coop_mode(3);
    set_players(3);
    const uint32_t p3 = character(60, 70);
    take_by_hand(1, p3);
    {
        LogLines log;
        for (int i = 0; i < 61; i++) call(kWatched[0], p2);
        EXPECT_EQ(count_of(log.text(), "[COOPMAXHP]"), 60u);
    }
    coop_slot_set(1);
    {
        LogLines log;
        call(kWatched[0], p3);
        call(kWatched[0], p2);  // slot 0's twin is not slot 1's
        EXPECT_EQ(count_of(log.text(), "[COOPMAXHP] 0008C850 on twin"), 1u);
    }
    coop_slot_set(0);
}

// The health setter's note through the landed setter override: the watched
// characters' lines before the body, 40 in all; an enemy's change none.
TEST_F(HealthWatch, TheHealthSetterIsNotedForTheWatchedCharacters) {
    set_coop_mode(3);
    set_players(2);
    LogLines log;
    GuestCall(0x00061250).ecx(p2).args({55}).ra(kRa).pops(4).result(Result::Eax).run();
    GuestCall(0x00061250).ecx(p1).args({0xFFFFFFF6}).ra(kRa).pops(4).result(Result::Eax).run();
    GuestCall(0x00061250).ecx(enemy).args({3}).ra(kRa).pops(4).result(Result::Eax).run();
    char text[256];
    std::snprintf(text, sizeof text,
                  "[COOPHP] twin %08X: health set to 55 (from %08X), player %08X\n"
                  "[COOPHP] original %08X: health set to -10 (from %08X), player %08X\n",
                  p2, kRa, p1, p1, kRa, p1);
    EXPECT_EQ(log.text(), text);
    EXPECT_EQ(rd32(p2 + kHealth), 55u);
    EXPECT_EQ(rd32(enemy + kHealth), 3u);
}

TEST_F(HealthWatch, TheHealthSetterNoteHasFortyInAll) {
    set_coop_mode(3);
    LogLines log;
    for (int i = 0; i < 41; i++) mk_coop_hp_set(p1, i, kRa);
    EXPECT_EQ(count_of(log.text(), "[COOPHP]"), 40u);
    EXPECT_EQ(count_of(log.text(), "health set to 39 "), 1u);
}

// this outside guest RAM (named as player 1's character and the twin, so
// only the pointer test keeps the watch off it): every body runs as called
// and the watch writes nothing. The game's own methods write through their
// this, so they are run on the values whose writes land in guest memory (page
// 0 opened for them); the command, which never reads its ecx, and the two
// notes take every value: the test window maps nothing from 0x88000000 nor
// at its top, so a read there by the watch would fault.
TEST_F(HealthWatch, PointersOutsideGuestRamRunTheBodyAlone) {
    PageZeroMapped page_zero;
    for (int mode : {0, 3}) {
        set_coop_mode(mode);
        for (uint32_t self : {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
            coop_first_char = self;
            coop_twin = self;
            LogLines log;
            for (const Watched& w : kWatched) {
                if (self >= 0x88000000u && w.address != 0x000A9E80) continue;
                SCOPED_TRACE(testing::Message() << std::hex << w.address << " on " << self << " mode " << mode);
                const uint32_t esp = g_esp;
                call(w, self);
                EXPECT_EQ(g_esp, esp);
            }
            coop_mh(0x0008CF70, self, 7);
            mk_coop_hp_set(self, 7, kRa);
            EXPECT_EQ(log.text(), "") << std::hex << self;
        }
    }
    // The last word of a span below 0x88000000, and the first beyond it.
    set_coop_mode(3);
    for (uint32_t self : {0x87FFFCFCu, 0x87FFFCFDu}) {
        coop_twin = self;
        LogLines log;
        mk_coop_hp_set(self, 7, kRa);
        EXPECT_EQ(count_of(log.text(), "[COOPHP]"), self == 0x87FFFCFCu ? 1u : 0u) << std::hex << self;
    }
    coop_first_char = p1;
    coop_twin = p2;
}

}  // namespace VAVODO_TEST_FILE
