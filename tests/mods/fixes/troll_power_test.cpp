// The troll's melee power over the game's real hit post (its queue slot and
// enqueue faked): the posted damage and hit kind for each gate and victim
// class, the damage bounds, the refusal lines and their budget, and the
// registers the post's body sees.
#include <functional>
#include <memory>
#include <string>

#include "mods/fixes/troll_power.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The return address under which a post gets the troll's power. A post from another one, like
// 0x000DA2B0 in the projectile case, must keep its damage and kind.
constexpr uint32_t kMelee = 0x000BECFF;
// The game's actor table: its first record, and the object whose word +12 counts them.
constexpr uint32_t kActorTable = 0x00424A14, kActorHeader = 0x00424A18;

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// The faked slot hands each post the same message block, the real post body fills it, and
// posted_damage() and posted_kind() read it back. They therefore show the latest post only.
class TrollPower : public TrollBench {
protected:
    void SetUp() override {
        TrollBench::SetUp();
        message = guest_ram(0x100);
        queue = guest_ram(0x40);
        // Three records of 376 bytes each, matching the count of 3 written to the header below.
        actors = guest_ram(376 * 3);
        actor_header = guest_ram(0x10);
        wr32(kActorTable, actors);
        wr32(kActorHeader, actor_header);
        wr32(actor_header + 12, 3);
        // Record 2 is the last of the three, so its class word lies at 376 * 2 + 32 = 784. A
        // search that stopped one record early would miss class 300 and post kind 13 instead of
        // 10.
        wr32(actors + 376 * 2 + 32, 300);  // class 300 is the last entry's
        slot = std::make_unique<FakeFn>(0x000C6F10, 0);
        slot->returns_eax(message);
        enqueue = std::make_unique<FakeFn>(0x000C6F60, 4);
    }
    // A post from `ra` by `attacker` on `target` with `damage` and `kind`.
    void post(uint32_t ra, uint32_t attacker, uint32_t target, uint32_t damage, uint32_t kind) {
        // Fifteen words: the target, weapon and attacker come first, damage is the twelfth and
        // kind the thirteenth. The small numbers only fill the other places. The post removes its
        // own arguments, hence 15 * 4 = 60 bytes popped.
        std::vector<uint32_t> args = {target, weapon, attacker, 1, 2, 3, 4, 5, 6, 7, 8, damage, kind, 9, 10};
        GuestCall(0x000C7610).ra(ra).ecx(queue).args(args).pops(60).result(Result::Eax).run();
    }
    uint32_t posted_damage() const { return rd32(message + 0x14); }
    uint32_t posted_kind() const { return rd32(message + 0x18); }

    uint32_t message = 0, queue = 0, actors = 0, actor_header = 0;
    std::unique_ptr<FakeFn> slot, enqueue;
};

// A post that passes the gate has its damage doubled, and its kind 5 then depends on the victim:
// class 71 keeps it, a class in the actor table gives 10, any other gives 13. A refused post keeps
// both numbers.
TEST_F(TrollPower, BlowsPostedAsTheGateAndClassSay) {
    struct Case {
        const char* name;
        std::function<void()> set;
        uint32_t ra, damage, victim_class;
        uint32_t damage_posted, kind_posted;
    };
    // The damage bounds follow from doubling in a signed 32-bit range: 0x3FFFFFFF becomes
    // 0x7FFFFFFE and still fits, while 0x40000000 would become 0x80000000, so it is posted as it
    // came. Damage 0 and 0x40000000 also leave the kind at 5 for class 301, so the refusal covers
    // the whole change.
    const Case cases[] = {
        {"class 71", [] {}, kMelee, 40, 71, 80, 5},
        {"a listed class", [] {}, kMelee, 40, 300, 80, 10},
        {"another class", [] {}, kMelee, 40, 301, 80, 13},
        {"kind kept by switch", [this] { set_switch("MK_TROLLKIND0", "1"); }, kMelee, 40, 301, 80, 5},
        {"another skin", [] { s_guest = 14; }, kMelee, 40, 301, 40, 5},
        {"no extra hero", [] { s_guest = -1; }, kMelee, 40, 301, 40, 5},
        {"hero 3", [] { wr8(fixes::kHeroByte, 3); }, kMelee, 40, 301, 40, 5},
        {"debug byte", [] { wr8(fixes::kTrollDebugByte, 1); }, kMelee, 40, 301, 40, 5},
        {"a projectile hit", [] {}, 0x000DA2B0, 40, 301, 40, 5},
        {"damage 1", [] {}, kMelee, 1, 301, 2, 13},
        {"damage 0", [] {}, kMelee, 0, 301, 0, 5},
        {"damage 0x3FFFFFFF", [] {}, kMelee, 0x3FFFFFFF, 301, 0x7FFFFFFE, 13},
        {"damage 0x40000000", [] {}, kMelee, 0x40000000, 301, 0x40000000, 5},
        {"weapon kind 2", [this] { wr32(weapon + fixes::weapon::kKind, 2); }, kMelee, 40, 301, 40, 5},
        {"not the player's blow", [this] { wr32(fixes::kPlayer, victim); }, kMelee, 40, 301, 40, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the skin, hero, debug byte and player that an earlier case may have changed.
        // The case's own change has to come after this and after the class word, or it would be
        // overwritten.
        plant();
        wr32(weapon + fixes::weapon::kKind, 1);
        wr32(victim + fixes::character::kClass, c.victim_class);
        c.set();
        post(c.ra, troll, victim, c.damage, 5);
        EXPECT_EQ(posted_damage(), c.damage_posted);
        EXPECT_EQ(posted_kind(), c.kind_posted);
        // plant() does not touch switches, so this one is cleared here to keep it from reaching
        // the next case.
        set_switch("MK_TROLLKIND0", nullptr);
    }
}

// The victim has class 71 from plant(), which is why the line shows 5 -> 5 beside the doubled
// damage.
TEST_F(TrollPower, TheAppliedLine) {
    LogLines log;
    post(kMelee, troll, victim, 40, 5);
    char line[160];
    std::snprintf(line, sizeof line, "[TROLL-POWER] melee %08X -> %08X: 40 -> 80 (antes de defensa), tipo 5 -> 5\n",
                  troll, victim);
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(TrollPower, RefusedBlowsLogTwelveLines) {
    LogLines log;
    post(kMelee, victim, troll, 40, 5);  // the troll is struck
    // With the post above this makes 13 refusals for 12 lines. Here the troll is both attacker and
    // target, which is refused although he is the player.
    for (int k = 0; k < 12; k++) post(kMelee, troll, troll, 40, 5);
    EXPECT_EQ(posted_damage(), 40u);
    EXPECT_EQ(count_of(log.text(), "[TROLL-POWER] sin aplicar: "), 12u);
    char line[200];
    // This is the line of the first post, where the victim strikes the troll.
    std::snprintf(line, sizeof line,
                  "[TROLL-POWER] sin aplicar: arma %08X id 1, atacante %08X, jugador %08X, victima %08X\n", weapon,
                  victim, troll, troll);
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(TrollPower, AWeaponOutsideTheHeapIsNamedWithKindZero) {
    LogLines log;
    wr32(weapon + fixes::weapon::kKind, 1);
    // Built by hand because post() passes the bench's weapon. The attacker is the player and the
    // victim is valid, so only the weapon's address can cause the refusal.
    std::vector<uint32_t> args = {victim, 0x00012000, troll, 1, 2, 3, 4, 5, 6, 7, 8, 40, 5, 9, 10};
    GuestCall(0x000C7610).ra(kMelee).ecx(queue).args(args).pops(60).result(Result::Eax).run();
    EXPECT_EQ(posted_damage(), 40u);
    EXPECT_TRUE(log.has("[TROLL-POWER] sin aplicar: arma 00012000 id 0, ")) << log.text();
}

// Neither a damage too large to double nor a post from another return address writes a refusal
// line, even when, as in the second post, the attacker is not the player.
TEST_F(TrollPower, DamageAndOtherCallersLogNothing) {
    LogLines log;
    post(kMelee, troll, victim, 0x40000000, 5);
    post(0x000DA2B0, victim, troll, 40, 5);
    EXPECT_EQ(log.text().find("[TROLL-POWER]"), std::string::npos) << log.text();
}

// The first pointer is one below 0x10000, the second 64 bytes below 0x84000000, and the third so
// high that adding 16 to it wraps around to 0.
TEST_F(TrollPower, StackPointersOutsideTheRangeAreNotRead) {
    EXPECT_EQ(mk_troll_hit(0x0000FFFF), 0);
    EXPECT_EQ(mk_troll_hit(0x83FFFFC0), 0);
    EXPECT_EQ(mk_troll_hit(0xFFFFFFF0), 0);
}

// The power hook runs before the post's body, so a register it changed would reach the game's code
// wrong. The checks sit in the slot's fake because the real body calls it after the hook is done.
TEST_F(TrollPower, TheBodySeesTheRegistersOfTheEntry) {
    set_switch("MK_TROLLKIND0", nullptr);
    g_ebx = 0x11111111, g_esi = 0x22222222, g_edi = 0x33333333;
    vavodo_fpush(2.5);
    vavodo_fpush(-7.25);
    // Taken after both pushes, so the body must find the same stack depth, with -7.25 on top and
    // 2.5 under it.
    const uint32_t top = g_fp_top;
    g_fp_control_word = 0x0C7F;
    g_xmm0.u32[0] = 0xA0A0A0A0;
    g_xmm7.u32[3] = 0xA7A7A7A7;
    g_mm3.u64 = 0x3333333333333333u;
    slot->body([&](const FakeCall& c) {
        EXPECT_EQ(c.ebx, 0x11111111u);
        EXPECT_EQ(c.esi, 0x22222222u);
        EXPECT_EQ(c.edi, 0x33333333u);
        EXPECT_EQ(c.ecx, queue);
        EXPECT_EQ(g_fp_top, top);
        EXPECT_EQ(vavodo_st(0), -7.25);
        EXPECT_EQ(vavodo_st(1), 2.5);
        EXPECT_EQ(g_fp_control_word, 0x0C7Fu);
        EXPECT_EQ(g_xmm0.u32[0], 0xA0A0A0A0u);
        EXPECT_EQ(g_xmm7.u32[3], 0xA7A7A7A7u);
        EXPECT_EQ(g_mm3.u64, 0x3333333333333333u);
        // The post writes its message where the slot's result points, so this body has to return
        // the block itself.
        g_eax = message;
    });
    post(kMelee, troll, victim, 40, 5);
    // Without this count the test could pass with the checks in the fake never run.
    EXPECT_EQ(slot->count(), 1u);
    EXPECT_EQ(posted_damage(), 80u);
    vavodo_fpop();
    vavodo_fpop();
}

}  // namespace
