// The message queue hooks: the enqueue's drops (no slot, nobody in versus),
// contact hits credited in the threat records, brain message counts, the
// no-handler line with its stack code words and pointers outside guest RAM,
// and the machine posters' per-level records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/message_hooks.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kEnqueue = 0x000C6F60;
constexpr uint32_t kRa = 0x00081234;
constexpr uint32_t kBrainClass = 0x00171948;
constexpr uint32_t kSender = 0x4, kRecipient = 0x8, kNext = 0x10, kOwner = 0x11C;
constexpr uint32_t kLink = 0x5A5A5A5A;  // a next link the translated enqueue clears

class MessageHooks : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        message_hooks_reset_for_tests();
        // Characters' handler slot: the game's character handler.
        wr32(kHeroClass + 0x54, 0x00085340);
        p1 = plant_character(0, 0, 1);
        p2 = plant_character(1, 0, 1);
        p3 = plant_character(2, 0, 1);
        enemy = plant_character(5, 5, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
    }
    void TearDown() override {
        message_hooks_reset_for_tests();
        CoopCombatTest::TearDown();
    }
    void clone_with(int players) {
        set_coop_mode(3);
        set_players(players);
        take_by_hand(0, p2);
        if (players >= 3) take_by_hand(1, p3);
        coop_chars[0] = p1;
        coop_chars[1] = enemy;
        coop_nchars = 2;
    }
    // A message in guest RAM with a next link the body clears.
    uint32_t message(uint32_t type, uint32_t sender, uint32_t recipient) {
        const uint32_t m = guest_ram(0x80);
        wr8(m, static_cast<uint8_t>(type));
        wr32(m + kSender, sender);
        wr32(m + kRecipient, recipient);
        wr32(m + kNext, kLink);
        return m;
    }
    // An object of the weapon class owned by `owner`.
    uint32_t object_of(uint32_t owner) {
        const uint32_t o = guest_ram(0x200);
        wr32(o, kWeaponClass);
        wr32(o + kOwner, owner);
        return o;
    }
    static GuestCallResult enqueue(uint32_t m, uint32_t eax = 0x00C0FFEE) {
        return GuestCall(kEnqueue).ecx(0x0043C628).eax(eax).args({m}).ra(kRa).pops(4).result(Result::Eax).run();
    }
    // The enqueue's own answer when it ran the translated body.
    static void expect_enqueued(uint32_t m, const GuestCallResult& r) {
        EXPECT_EQ(r.eax, m);
        EXPECT_EQ(rd32(m + kNext), 0u);
    }
    const coop_threat& record_of_enemy() const { return coop_thr[1]; }

    uint32_t p1 = 0, p2 = 0, p3 = 0, enemy = 0;
};

// No slot: dropped before the body, eax as the poster left it, 8 lines at
// most; the first real address goes on to the body.
TEST_F(MessageHooks, AMessageWithNoSlotIsDroppedLeavingEaxUntouched) {
    LogLines log;
    for (int i = 0; i < 9; i++) {
        const uint32_t esp = g_esp;
        const GuestCallResult r = enqueue(i % 2 ? 0xFFFFu : 0u, 0x1234u + i);
        EXPECT_EQ(r.eax, 0x1234u + i);
        EXPECT_EQ(g_esp, esp);
    }
    const uint32_t m = 0x00010000;
    wr32(m + kNext, kLink);
    expect_enqueued(m, enqueue(m));
    EXPECT_EQ(count_of(log.text(), "[MSGQ] a message with no slot: dropped\n"), 8u);
}

// In versus a message to nobody is dropped with eax 0, unless kept by switch;
// a recipient at the first real address is delivered.
TEST_F(MessageHooks, InVersusAMessageToNoOneIsDroppedUnlessKept) {
    set_versus_on(1);
    struct Case {
        uint32_t recipient;
        bool keep, dropped;
    };
    const Case cases[] = {{0, false, true}, {0xFFFF, false, true}, {0x10000, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient);
        if (c.keep) set_switch("MK_VS_KEEPNULLMSG", "1");
        const uint32_t m = message(7, p1, c.recipient);
        LogLines log;
        const GuestCallResult r = enqueue(m);
        if (c.dropped) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(rd32(m + kNext), kLink);
            EXPECT_EQ(log.text(), "[VS] message type 7 to no one: dropped\n");
        } else {
            expect_enqueued(m, r);
            EXPECT_EQ(count_of(log.text(), "[VS]"), 0u);
        }
    }
}

// Contact hits on an enemy credit the player who dealt them: by his own
// character, an object he owns, player 1's character or weapon; nothing for
// an enemy not in the list, an unowned object or with co-op off.
TEST_F(MessageHooks, AContactHitOnAnEnemyCreditsTheHitter) {
    struct Case {
        const char* name;
        int players;
        int sender;  // 0 p1, 1 p1's sword, 2 p3's arrow, 3 p2, 4 unowned, 5 p2's copy
        bool coop, listed;
        int credited;  // player index, -1 none
    };
    const Case cases[] = {
        {"player 3's arrow", 3, 2, true, true, 2},
        {"player 1's sword", 2, 1, true, true, 0},
        {"player 1", 2, 0, true, true, 0},
        {"player 2", 2, 3, true, true, 1},
        {"player 2's copy", 2, 5, true, true, 1},
        {"an unowned object", 2, 4, true, true, -1},
        {"an enemy not in the list", 2, 3, true, false, -1},
        {"co-op off", 2, 3, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_reset_for_tests();
        reset_combat_for_tests();
        message_hooks_reset_for_tests();
        coop_first_char = p1;
        if (c.coop) clone_with(c.players);
        else set_coop_mode(0);
        if (!c.listed) coop_chars[1] = p3;
        const uint32_t sword = object_of(0), copy = object_of(0);
        coop_nwpn = 1;
        coop_wpn_orig[0] = sword;
        coop_wpn_copy[0] = copy;
        const uint32_t senders[] = {p1, sword, object_of(p3), p2, object_of(0), copy};
        coop_thr[1] = {};
        coop_thr[1].character = c.listed ? 0x80F00000u : 0u;  // a record left by another enemy
        advance_ms(7);
        const uint32_t m = message(3, senders[c.sender], enemy);
        expect_enqueued(m, enqueue(m));
        const coop_threat& r = record_of_enemy();
        if (c.credited < 0) {
            if (c.listed && c.coop) { EXPECT_EQ(r.character, enemy); }  // reset on first contact
            for (float t : r.threat) EXPECT_EQ(t, 0.0f);
            EXPECT_EQ(r.last_hitter, 0);
            continue;
        }
        EXPECT_EQ(r.character, enemy);
        EXPECT_EQ(r.health_prev, 100);
        EXPECT_EQ(r.target, -1);
        EXPECT_EQ(r.last_hitter, c.credited + 1);
        EXPECT_EQ(r.hit_t, coop_now());
        for (int p = 0; p < 4; p++) EXPECT_EQ(r.threat[p], p == c.credited ? 8.0f : 0.0f) << p;
    }
}

// The threat per hit is the switch's number, read once per slot; a second
// hit adds to the record without resetting it; other types add nothing.
TEST_F(MessageHooks, TheThreatPerHitComesFromItsSwitchAndAddsUp) {
    clone_with(2);
    set_switch("MK_COOP_THREATHIT", "2.5");
    enqueue(message(3, p2, enemy));
    set_switch("MK_COOP_THREATHIT", "100");  // cached for the slot
    enqueue(message(3, p2, enemy));
    enqueue(message(4, p2, enemy));
    enqueue(message(10, p2, enemy));
    EXPECT_EQ(record_of_enemy().threat[1], 5.0f);
    EXPECT_EQ(coop_threat_hit(enemy, 0x90000000u), -1);  // no valid hitter
    EXPECT_EQ(coop_threat_hit(p3, p2), -1);              // not in the list
}

// A recipient that cannot take a message gets one line (12 at most) and the
// message is still enqueued; nothing is read through a word outside guest RAM.
TEST_F(MessageHooks, ARecipientWithoutAHandlerIsNotedAndStillEnqueued) {
    set_coop_mode(1);
    const uint32_t vtable = guest_ram(0x100);
    auto object_with = [&](uint32_t vt) {
        const uint32_t o = guest_ram(0x100);
        wr32(o, vt);
        return o;
    };
    struct Case {
        const char* name;
        uint32_t recipient, handler;
        bool line;
    };
    const Case cases[] = {
        {"first code address", object_with(vtable), 0x00012000, false},
        {"last code address", object_with(vtable), 0x0016FFFF, false},
        {"below the code", object_with(vtable), 0x00011FFF, true},
        {"past the code", object_with(vtable), 0x00170000, true},
        {"no recipient", 0, 0, true},
        {"a recipient outside guest RAM", 0x90000000u, 0, true},
        {"a vtable outside guest RAM", object_with(0xFFFFFFF0u), 0, true},
        {"a vtable below the first page", object_with(0xFFFF), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(vtable + 0x54, c.handler);
        const uint32_t m = message(9, p1, c.recipient);
        LogLines log;
        expect_enqueued(m, enqueue(m));
        EXPECT_EQ(count_of(log.text(), "[COOPMSG]"), c.line ? 1u : 0u);
        if (c.recipient == 0x90000000u) {
            EXPECT_TRUE(log.has("[COOPMSG] message type 9 to 90000000 (vt 00000000, +54 00000000)"));
        }
        if (std::string(c.name) == "a vtable outside guest RAM") {
            EXPECT_TRUE(log.has("(vt FFFFFFF0, +54 00000000)"));
        }
    }
    LogLines log;
    for (int i = 0; i < 12; i++) enqueue(message(9, p1, 0));
    EXPECT_EQ(count_of(log.text(), "[COOPMSG]"), 12u - 6u);
}

// The stack code words: code addresses from [esp] upward within 92 bytes,
// the rest 0.
TEST_F(MessageHooks, TheNoHandlerLineListsTheStackCodeWords) {
    set_coop_mode(1);
    // The caller's words above the argument: entry esp + 8 onwards.
    for (uint32_t i = 0; i < 64; i++) wr32(g_esp + 4 * i, 0);
    wr32(g_esp + 0, 0x00011FFF);   // below the code
    wr32(g_esp + 4, 0x00012000);   // first code word
    wr32(g_esp + 8, 0x00170000);   // past the code
    wr32(g_esp + 12, 0x0016FFFF);  // last code word
    wr32(g_esp + 80, 0x00050000);  // the last word scanned (entry esp + 88)
    wr32(g_esp + 84, 0x00060000);  // beyond the scan
    LogLines log;
    enqueue(message(9, p1, 0));
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "[COOPMSG] message type 9 to 00000000 (vt 00000000, +54 00000000), twin 00000000 player %08X; stack "
                  "code: 81234 12000 16FFFF 50000 0 0 0 0\n",
                  p1);
    EXPECT_EQ(log.text(), expected);
}

// Brain messages are counted by context and type in any co-op mode.
TEST_F(MessageHooks, BrainMessagesAreCountedByContextAndType) {
    set_coop_mode(1);
    wr32(kBrainClass + 0x54, 0x00053000);
    const uint32_t brain = guest_ram(0x100);
    wr32(brain, kBrainClass);
    enqueue(message(63, p1, brain));
    coop_depth = 1;
    enqueue(message(5, p1, brain));
    enqueue(message(64, p1, brain));
    coop_depth = 0;
    EXPECT_EQ(coop_bm[0][63], 1u);
    EXPECT_EQ(coop_bm[1][5], 1u);
    uint32_t total = 0;
    for (auto& row : coop_bm)
        for (uint32_t v : row) total += v;
    EXPECT_EQ(total, 2u);
}

// With co-op off only the drops and the body act: no counts, no lines.
TEST_F(MessageHooks, WithCoopOffOnlyTheBodyRuns) {
    const uint32_t brain = guest_ram(0x100);
    wr32(brain, kBrainClass);
    LogLines log;
    const uint32_t m = message(9, p1, 0);
    expect_enqueued(m, enqueue(m));
    enqueue(message(5, p1, brain));
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(coop_bm[0][5], 0u);
}

// The machine posters note the machine each character is given, per level:
// a second post for one character replaces its record; a new level starts
// empty; outside clone mode or for a non-character nothing is noted.
class MachinePosters : public MessageHooks {
protected:
    void SetUp() override {
        MessageHooks::SetUp();
        slot_ = std::make_unique<FakeFn>(0x000C6F10, 0);
        slot_->body([this](const FakeCall&) { g_eax = message(0, 0, 0); });
    }
    void TearDown() override {
        slot_.reset();
        MessageHooks::TearDown();
    }
    static uint32_t post(uint32_t address, uint32_t machine, uint32_t character, uint32_t parameter) {
        return GuestCall(address)
            .ecx(0x0043C628)
            .args({machine, character, parameter})
            .ra(kRa)
            .pops(12)
            .result(Result::Eax)
            .run()
            .eax;
    }
    std::unique_ptr<FakeFn> slot_;
};

TEST_F(MachinePosters, EachCharactersMachineIsNotedOncePerLevel) {
    set_coop_mode(3);
    for (const uint32_t poster : {0x000C71F0u, 0x000C7220u}) {
        SCOPED_TRACE(poster);
        const int k = poster == 0x000C71F0u ? 0 : 1;
        const uint32_t node = post(poster, 0x80A00000, p2, 7);
        EXPECT_EQ(rd8(node), k ? 49u : 48u);
        post(poster, 0x80A00100, p2, 8);
        post(poster, 0x80A00200, p1, 9);
        post(poster, 0x80A00300, object_of(0), 9);  // not a character
        ASSERT_EQ(coop_mevn[k], 2);
        EXPECT_EQ(coop_mev[k][0].character, p2);
        EXPECT_EQ(coop_mev[k][0].machine, 0x80A00100u);
        EXPECT_EQ(coop_mev[k][0].parameter, 8u);
        EXPECT_EQ(coop_mev[k][1].character, p1);
    }
    coop_level_n++;
    post(0x000C7220, 0x80A00400, p3, 1);
    EXPECT_EQ(coop_mevn[0], 0);
    EXPECT_EQ(coop_mevn[1], 1);
    EXPECT_EQ(coop_mev_lv, coop_level_n);
    set_coop_mode(1);
    post(0x000C7220, 0x80A00500, p1, 1);
    EXPECT_EQ(coop_mevn[1], 1);
}

TEST_F(MachinePosters, ATableHoldsSixtyFourCharacters) {
    set_coop_mode(3);
    for (int i = 0; i < 65; i++) post(0x000C71F0, 0x80A00000, plant_character(0, 0, 3), 0);
    EXPECT_EQ(coop_mevn[0], 64);
}

TEST_F(MachinePosters, TheQueueLogCountsBusySlotsAndNamesTheNode) {
    set_switch("MK_QLOG", "1");
    for (uint32_t i : {0u, 1535u}) wr8(0x0043C628 + i * 128 + 9, 1);
    wr32(0x0043C628 + 0x30008, 77);
    LogLines log;
    const uint32_t node = post(0x000C71F0, 0x80A00000, p2, 0);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "[QLOG] anim machine: 2 of 1536 message slots busy, next 77\n[QLOG] queued 30 at node %08X type 30 "
                  "to %08X\n",
                  node, p2);
    EXPECT_EQ(log.text().substr(log.text().find("[QLOG]")), expected);
}

// The lines about the players' messages: their text, their budgets, and
// message words outside guest RAM read as no object.
class MessageLines : public MessageHooks {
protected:
    void SetUp() override {
        MessageHooks::SetUp();
        // A clean caller's stack: only the return address is a code word.
        for (uint32_t i = 0; i < 256; i++) wr32(g_esp + 4 * i, 0);
        clone_with(2);
        sword = object_of(p1);
        copy = object_of(p2);
        coop_nwpn = 1;
        coop_wpn_orig[0] = sword;
        coop_wpn_copy[0] = copy;
    }
    static std::string line(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        char text[300];
        std::snprintf(text, sizeof text, format, a, b, c, d);
        return text;
    }
    uint32_t sword = 0, copy = 0;
};

TEST_F(MessageLines, HeroMessagesAreWrittenThreeOfEachKindAndType) {
    set_switch("MK_COOP_HEROMSG", "1");
    LogLines log;
    for (int i = 0; i < 4; i++) enqueue(message(5, 0xFFFFFFF0u, p1));
    enqueue(message(5, p1, p2));
    enqueue(message(10, p1, p2));
    enqueue(message(64, p1, p2));
    const std::string stack = " | stack 81234 0 0 0 0 0 0 0 0 0\n";
    EXPECT_EQ(log.text(), line("[COOPHMSG] type 5 to P1 from FFFFFFF0 (vt 00000000 role -1) +C 00000000 +10 5A5A5A5A") +
                              stack + line("[COOPHMSG] type 5 to P1 from FFFFFFF0 (vt 00000000 role -1) +C 00000000 +10 5A5A5A5A") +
                              stack + line("[COOPHMSG] type 5 to P1 from FFFFFFF0 (vt 00000000 role -1) +C 00000000 +10 5A5A5A5A") +
                              stack + line("[COOPHMSG] type 5 to twin from %08X (vt 001741C0 role 1) +C 00000000 +10 5A5A5A5A", p1) +
                              stack);
}

TEST_F(MessageLines, ContactsNameTheAttackerAndTheWeaponsClass) {
    LogLines log;
    uint32_t m = message(25, 0, p2);
    wr32(m + 0x14, copy);
    wr32(m + 0x18, 0x18);
    enqueue(m);
    m = message(25, 0, p1);
    wr32(m + 0x14, 0xFFFFFFF0u);
    enqueue(m);
    const std::string stack = " | stack 81234 0 0 0 0 0 0 0 0 0\n";
    EXPECT_EQ(log.text(), line("[COOPC25] contact: attacker %08X (twin) weapon %08X (P2's copy) +18 00000018 +1C 00000000", p2, copy) +
                              stack + line("[COOPC25] contact: attacker %08X (P1) weapon FFFFFFF0 +18 00000000 +1C 00000000", p1) + stack);
}

// After sixteen contacts only the twin's or a copy's are counted and written.
TEST_F(MessageLines, ContactsAfterTheSixteenthAreTheTwinsOrACopysOnly) {
    LogLines log;
    for (int i = 0; i < 17; i++) enqueue(message(25, 0, p1));
    uint32_t m = message(25, 0, p1);
    wr32(m + 0x14, copy);
    enqueue(m);
    for (int i = 0; i < 30; i++) enqueue(message(25, 0, p2));
    EXPECT_EQ(count_of(log.text(), "[COOPC25]"), 40u);
    EXPECT_EQ(count_of(log.text(), " (P1) weapon 00000000 "), 16u);
    EXPECT_EQ(count_of(log.text(), "(P2's copy)"), 1u);
}

TEST_F(MessageLines, AContactRecordOnAnEnemyIsReadOnlyThroughAValidPointer) {
    const uint32_t record = guest_ram(0x40);
    wr32(record + 0x8, p1);
    wr32(record + 0x14, sword);
    wr32(record + 0x1C, 0x1C);
    LogLines log;
    g_esi = enemy;
    for (const uint32_t ebx : {record, 0xFFFFFFF0u, 0x88000000u, 0xFFFFu}) {
        g_ebx = ebx;
        enqueue(message(40, p2, enemy));
    }
    EXPECT_EQ(count_of(log.text(), "[COOPCONTACT]"), 1u);
    EXPECT_TRUE(log.has(line("[COOPCONTACT] contact record %08X: +4 00000000 +8 %08X (P1) +C 00000000 +10 00000000 +14 ", record, p1) +
                        line("%08X (P1's weapon) +18 00000000 +1C 0000001C | victim %08X\n", sword, enemy)));
    EXPECT_EQ(count_of(log.text(), "[COOPEMSG] type 40"), 3u);
}

TEST_F(MessageLines, MessagesToTheWeaponsAreWrittenSixOfEachKind) {
    LogLines log;
    for (int i = 0; i < 7; i++) enqueue(message(5, p2, sword));
    for (int i = 0; i < 7; i++) enqueue(message(5, 0xFFFFFFF0u, copy));
    EXPECT_EQ(count_of(log.text(), line("[COOPWMSG] type 5 to P1's weapon (source %08X twin) | stack 81234 0 0 0 0 0 0 0 0 0 0 0\n", p2)), 6u);
    EXPECT_EQ(count_of(log.text(), "[COOPWMSG] type 5 to the copy (source FFFFFFF0) | stack 81234"), 6u);
}

TEST_F(MessageLines, BrainMessagesOfTypeTenAreSummedEveryThousand) {
    wr32(kBrainClass + 0x54, 0x00053000);
    const uint32_t brain = guest_ram(0x100);
    wr32(brain, kBrainClass);
    LogLines log;
    const uint32_t m = message(10, p1, brain);
    for (int i = 0; i < 998; i++) enqueue(m);
    EXPECT_EQ(count_of(log.text(), "so far"), 0u);
    LogLines more;
    enqueue(message(10, p2, brain));
    enqueue(message(11, 0, brain));
    EXPECT_EQ(more.text(),
              line("[COOPBM] type 10 so far: from P1 998, twin 1, other 0; other types: P1 0 twin 0 other 0\n") +
                  line("[COOPBM] type 11 to %08X source 00000000 (other) +C 00000000 +10 5A5A5A5A +14 00000000 +18 00000000\n", brain));
    EXPECT_EQ(count_of(log.text(), "[COOPBM] type 10 to"), 6u);
}

// Words that are no object (null, the last word below guest RAM's objects,
// the first above the contiguous window, one that wraps, one whose words run
// past the top) as sender, recipient, weapon word, contact record, vtable or
// poster argument, under every log switch, in clone mode and in versus: the
// message is enqueued and nothing is read outside guest memory (a read there
// faults).
TEST_F(MessageLines, WordsThatPointAtNothingAreNotFollowed) {
    set_switch("MK_COOP_HEROMSG", "1");
    set_switch("MK_QLOG", "1");
    set_switch("MK_VS_KEEPNULLMSG", "1");
    auto slot = std::make_unique<FakeFn>(0x000C6F10, 0);
    slot->body([this](const FakeCall&) { g_eax = message(0, 0, 0); });
    for (const int versus : {0, 1}) {
        for (const uint32_t w : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u, 0x87FFFFF0u}) {
            SCOPED_TRACE(hex_word(w) + (versus ? " in versus" : " in clone mode"));
            set_versus_on(versus);
            const uint32_t odd = guest_ram(0x100);
            wr32(odd, w);  // an object whose vtable word is w
            for (const uint32_t type : {3u, 5u, 25u, 40u}) {
                for (const uint32_t to : {w, odd, enemy, sword, p1, p2}) {
                    const uint32_t m = message(type, w, to);
                    wr32(m + 0x14, w);
                    g_ebx = w;
                    expect_enqueued(m, enqueue(m));
                }
            }
            const uint32_t node = GuestCall(0x000C71F0).ecx(0x0043C628).args({w, w, w}).pops(12).result(Result::Eax).run().eax;
            EXPECT_EQ(rd32(node + kRecipient), w);
            EXPECT_EQ(coop_mevn[0], 0);
            EXPECT_EQ(coop_threat_hit(enemy, w), -1);
        }
    }
    for (float t : record_of_enemy().threat) EXPECT_EQ(t, 0.0f);
}

}  // namespace VAVODO_TEST_FILE
