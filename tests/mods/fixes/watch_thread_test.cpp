// The watch thread's steps, one pass at a time on the test's thread with the
// test clock (the thread itself started and stopped by the layout's
// shutdown in its own case): health search and freeze, the animation
// holders, the weapon words and position, the slot cycle.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "hero_hook_test.h"
#include "mods/heroes/anim_builder.h"
#include "mods/heroes/anim_compose.h"
#include "mods/fixes/watch_thread.h"
#include "runtime/env.h"
#include "runtime/runtime_threads.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kAniz = 0x7A696E61u, kAnim = 0x6D696E61u;

class WatchThread : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        watch_thread_reset();
        mk_clock_overrides o{};
        o.system_time_100ns = [] { return uint64_t{116444736000000000ull + 1234567ull * 10000000ull}; };
        mk_clock_overrides_for_tests(o);
    }
    void TearDown() override {
        watch_thread_reset();
        mk_clock_overrides_for_tests(mk_clock_overrides{});
        s_comp_size = 0;
        s_ncyc = 0;
        s_cyc = nullptr;
        HeroHookTest::TearDown();
    }
    static std::string passes(int n) {
        LogLines log;
        for (int k = 0; k < n; k++) watch_pass_for_tests();
        return log.text();
    }
    // An animation set of `size` bytes, 16-aligned, with three slots whose
    // table (at +0x20) names animation records at +0x100, +0x200, +0x300.
    uint32_t animation_set(uint32_t size) {
        const uint32_t set = guest_ram(size);
        wr32(set, kAniz);
        wr16(set + 6, 3);
        wr32(set + 12, size);
        wr32(set + 0x10, 0x20);
        for (uint32_t k = 0; k < 3; k++) {
            wr32(set + 0x20 + 4 * k, 0x100 * (k + 1));
            wr32(set + 0x100 * (k + 1), kAnim);
        }
        return set;
    }
    static std::string line(const char* format, uint32_t a, uint32_t b = 0, int c = 0, uint32_t d = 0) {
        char text[200];
        std::snprintf(text, sizeof text, format, a, b, c, d);
        return text;
    }
};

TEST_F(WatchThread, PositionsOnlyOfAKnownActor) {
    set_switch("MK_POSLOG", "1");
    EXPECT_EQ(passes(3), "") << "no actor recorded";
    const uint32_t actor = guest_ram(0x100);
    wrf(actor + 144, 1.0f), wrf(actor + 148, -2.5f), wrf(actor + 152, 3.125f);
    s_wobj[2] = actor;
    EXPECT_EQ(passes(1), "[POS] 1.00 -2.50 3.12\n");
    now() += 500;
    EXPECT_EQ(passes(1), "") << "more than 500 ms apart";
    now() += 1;
    EXPECT_EQ(passes(1), "[POS] 1.00 -2.50 3.12\n");
}

// The search after more than 40 s (the float's and the integer's words), the
// comparison once after more than 90 s.
TEST_F(WatchThread, TheHealthSearchWaitsAndComparesOnce) {
    set_switch("MK_HPFIND", "137");
    const uint32_t block = guest_ram(64);
    wrf(block, 137.0f);
    wr32(block + 8, 137);
    wr32(block + 16, 138);
    EXPECT_EQ(passes(1), "");
    now() += 40000;
    EXPECT_EQ(passes(1), "") << "not before 40 s";
    now() += 1;
    std::string t = passes(2);
    EXPECT_EQ(count_of(t, "[HP] "), 1u) << t;
    EXPECT_NE(t.find(" candidates\n"), std::string::npos) << t;
    wrf(block, 120.5f);
    wr32(block + 16, 137);  // no candidate: not listed later
    now() += 49999;
    EXPECT_EQ(passes(1), "") << "not before 90 s";
    now() += 1;
    t = passes(3);
    EXPECT_EQ(t, line("[HP] %08X now 120.50 / 1123090432\n", block)) << t;
}

// At most 4096 candidates.
TEST_F(WatchThread, TheHealthSearchKeeps4096Candidates) {
    set_switch("MK_HPFIND", "0.5");  // the integer 0 would match everywhere: "0.5" is the float and 0
    const uint32_t block = guest_ram(4 * 4097);
    for (uint32_t k = 0; k < 4097; k++) wrf(block + 4 * k, 0.5f);
    passes(1);
    now() += 40001;
    EXPECT_EQ(passes(1), "[HP] 4096 candidates\n");
}

// The first nonzero value is kept; only a lower one is written back.
TEST_F(WatchThread, TheFreezeKeepsTheFirstValue) {
    const uint32_t hp = guest_ram(16) + 4;
    set_switch("MK_HPFREEZE", line("%X", hp).c_str());
    passes(1);
    wrf(hp, 50.0f);
    passes(1);
    wrf(hp, 40.0f);
    passes(1);
    EXPECT_EQ(rdf(hp), 50.0f);
    wrf(hp, 60.0f);
    passes(1);
    EXPECT_EQ(rdf(hp), 60.0f) << "a higher value stands";
    wrf(hp, -1.0f);
    passes(1);
    EXPECT_EQ(rdf(hp), 50.0f);
}

// Only a 4-aligned word of guest RAM (0x10000..0x3FFFFFC, 0x80000000 up to
// 0x87FFFFFC, and there to be written); anything else is said once and
// leaves the step off.
TEST_F(WatchThread, TheFreezeAddressMustBeAWordOfGuestRam) {
    const uint32_t ram = guest_ram(16);
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {line("%X", ram), true}, {"10000", true}, {"3FFFFFC", true}, {"FFFC", false}, {"4000000", false},
        {"7FFFFFFC", false}, {"88000000", false}, {line("%X", ram + 2), false}, {"zz", false}, {"", false},
        {"100000000", false}, {line("%Xg", ram), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        watch_thread_reset();
        vavodo_log_once_reset_for_tests();
        set_switch("MK_HPFREEZE", c.text.c_str());
        const std::string t = passes(2);
        EXPECT_EQ(count_of(t, "no freeze"), c.taken ? 0u : 1u) << t;
    }
}

// "0" starts the thread's steps but watches nothing; otherwise each changed
// word of either weapon after the first pass.
TEST_F(WatchThread, WeaponWordsAreWatchedUnlessTheSwitchIsZero) {
    const uint32_t w0 = guest_ram(2048), w1 = guest_ram(2048);
    s_wobj[0] = w0;
    s_wobj[1] = w1;
    set_switch("MK_WOBJWATCH", "0");
    passes(1);
    wr32(w0 + 0x10, 7);
    EXPECT_EQ(passes(2), "");
    set_switch("MK_WOBJWATCH", "1");
    EXPECT_EQ(passes(1), "") << "the first pass takes the snapshots";
    wr32(w0 + 0x10, 8);
    wr32(w1 + 0x7FC, 0xDEADBEEF);
    const std::string t = passes(2);
    EXPECT_EQ(t, line("[WOBJ] t5000 w0 %08X+10: 00000007 -> 00000008\n", w0) +
                     line("[WOBJ] t5000 w1 %08X+7FC: 00000000 -> DEADBEEF\n", w1));
}

// The mask's bits leave weapon 0's word +0x110, every pass.
TEST_F(WatchThread, TheShowMaskClearsWeaponZerosBits) {
    const uint32_t w0 = guest_ram(2048);
    set_switch("MK_WOBJSHOW", "11");
    wr32(w0 + 0x110, 0xFF);
    passes(1);
    EXPECT_EQ(rd32(w0 + 0x110), 0xFFu) << "no weapon known yet";
    s_wobj[0] = w0;
    passes(1);
    EXPECT_EQ(rd32(w0 + 0x110), 0xEEu);
    wr32(w0 + 0x110, 0x10);
    passes(1);
    EXPECT_EQ(rd32(w0 + 0x110), 0u);
}

// The set by its size (or the composed set's with "1"), its holders after 200
// passes, their word +64's changes below 260 or into the set.
TEST_F(WatchThread, TheAnimationHoldersAreWatched) {
    const uint32_t set = animation_set(0x400);
    const uint32_t objects = guest_ram(0x400);
    const uint32_t h = objects + 0x100;
    wr32(h, set + 0x200);
    wr32(h + 64, 12);
    s_comp_size = 0x400;
    set_switch("MK_ANIMWATCH", "1");
    std::string t = passes(199);
    EXPECT_EQ(t, line("[AW] set at %08X, 3 slots\n", set)) << t;
    t = passes(1);
    EXPECT_EQ(t, line("[AW] %08X holds %08X (slot %d; +64 %u)\n", h, set + 0x200, 1, 12)) << t;
    struct Step {
        uint32_t value;
        int slot;  // -2: no line
    } steps[] = {{5, -1}, {259, -1}, {260, -2}, {set + 0x300, 2}, {set + 0x400, -2}, {set + 1, -1}, {set, -2}};
    uint32_t old = 12;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        wr32(h + 64, s.value);
        t = passes(1);
        char want[120] = "";
        if (s.slot != -2) std::snprintf(want, sizeof want, "[AW] t500 %08X+64: %u -> %u (slot %d)\n", h, old, s.value, s.slot);
        EXPECT_EQ(t, want);
        old = s.value;
    }
}

// At most 64 holders.
TEST_F(WatchThread, SixtyFourHoldersAtMost) {
    const uint32_t set = animation_set(0x400);
    set_switch("MK_ANIMWATCH", "400");
    const uint32_t objects = guest_ram(0x400);
    for (uint32_t k = 0; k < 65; k++) wr32(objects + 8 * k, set);
    const std::string t = passes(200);
    EXPECT_EQ(count_of(t, " holds "), 64u) << t;
    EXPECT_EQ(t.find(line("[AW] %08X holds", objects + 8 * 64)), std::string::npos) << "the 65th";
}

// With MK_AWRESCAN every 150th pass after the first search adds new holders.
TEST_F(WatchThread, TheRescanAddsNewHolders) {
    const uint32_t set = animation_set(0x400);
    set_switch("MK_ANIMWATCH", "400");
    set_switch("MK_AWRESCAN", "1");
    const uint32_t objects = guest_ram(0x400);
    wr32(objects + 0x100, set);
    std::string t = passes(200);
    EXPECT_NE(t.find(line("[AW] %08X holds %08X (slot %d; +64 %u)\n", objects + 0x100, set, -1, 0)), std::string::npos) << t;
    wr32(objects + 0x200, set + 0x100);
    EXPECT_EQ(passes(149), "");
    t = passes(1);
    EXPECT_EQ(t, line("[AW] new %08X holds %08X (slot %d; +64 %u)\n", objects + 0x200, set + 0x100, 0, 0)) << t;
}

// Every MK_CYCMS ms the next cycle entry's word into the set's slot table.
TEST_F(WatchThread, TheSlotCycleShowsEachEntryInTurn) {
    const uint32_t set = animation_set(0x800);
    s_comp_size = 0x800;
    static const hero_anim_cycle cycle[2] = {{7, 0, 0xAAAA}, {9, 0, 0xBBBB}};
    s_cyc = cycle;
    s_ncyc = 2;
    std::string t = passes(1);
    EXPECT_EQ(t, line("[CYC] set at %08X\n", set) + "[CYC] unix 1234567 showing his slot 7\n");
    for (uint32_t offset : {0x00u, 0x04u, 0x0Cu, 0x10u, 0x14u, 0x84u, 0x88u, 0x94u, 0x98u, 0x9Cu})
        EXPECT_EQ(rd32(set + 0x20 + offset), 0xAAAAu) << offset;
    EXPECT_EQ(rd32(set + 0x20 + 0x08), 0x300u) << "other words kept";
    now() += 4999;
    EXPECT_EQ(passes(1), "");
    now() += 1;
    EXPECT_EQ(passes(1), "[CYC] unix 1234567 showing his slot 9\n");
    EXPECT_EQ(rd32(set + 0x20 + 0x9C), 0xBBBBu);
    set_switch("MK_CYCMS", "100");
    now() += 100;
    EXPECT_EQ(passes(1), "[CYC] unix 1234567 showing his slot 7\n");
}

// The composer's cycle list (MK_ANIMCYCLE: his clips 0 and 2 put into the
// hero's empty slots 1 and 2) shown by the slot cycle in the composed set.
TEST_F(WatchThread, TheSlotCycleShowsTheComposersCycleList) {
    std::vector<Bytes> hero_clips(41), his_clips(3);
    hero_clips[0] = timed_clip_bytes(still_clip(3, 500));
    his_clips[0] = timed_clip_bytes(still_clip(3, 300));
    his_clips[2] = timed_clip_bytes(still_clip(3, 200));
    const Bytes hero = game_bank(3, hero_clips), his = game_bank(3, his_clips);
    set_switch("MK_ANIMCYCLE", "1");
    mk_env_reset_for_tests();
    Bytes bank(1 << 16);
    const uint32_t made = compose_anims(hero.data(), static_cast<uint32_t>(hero.size()), his.data(),
                                        static_cast<uint32_t>(his.size()), 1, bank.data(), bank.size());
    ASSERT_GT(made, 0u);
    ASSERT_EQ(s_ncyc.load(), 2u);
    const uint32_t set = guest_ram(made);
    for (uint32_t i = 0; i < made; i++) wr8(set + i, bank[i]);
    const uint32_t table = set + anim_get32(bank, 16);
    std::string t = passes(1);
    EXPECT_EQ(t, line("[CYC] set at %08X\n", set) + "[CYC] unix 1234567 showing his slot 0\n");
    EXPECT_EQ(rd32(table + 0x9C), anim_get32(bank, anim_get32(bank, 16) + 4)) << "slot 1's clip shown";
    now() += 5000;
    EXPECT_EQ(passes(1), "[CYC] unix 1234567 showing his slot 2\n");
    EXPECT_EQ(rd32(table + 0x9C), anim_get32(bank, anim_get32(bank, 16) + 8)) << "slot 2's clip shown";
    anim_compose_reset_for_tests();
}

// The thread starts once and ends with the runtime's orderly shutdown.
TEST_F(WatchThread, TheThreadStopsWithTheShutdown) {
    const int before = runtime_threads_running();
    mk_watch_start();
    mk_watch_start();
    EXPECT_EQ(runtime_threads_running(), before + 1);
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    EXPECT_EQ(runtime_threads_running(), 0);
    mk_watch_start();
    EXPECT_EQ(runtime_threads_running(), 0) << "once a process";
}

// On its own thread the steps run: the mask's bits leave weapon 0's word
// (waited for up to 60 s), then the shutdown ends the thread.
TEST_F(WatchThread, TheThreadRunsItsSteps) {
    const uint32_t w0 = guest_ram(2048);
    wr32(w0 + 0x110, 0x0F);
    s_wobj[0] = w0;
    set_switch("MK_WOBJSHOW", "4");
    mk_watch_start();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (atomic_load32(w0 + 0x110) != 0x0B && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    EXPECT_EQ(rd32(w0 + 0x110), 0x0Bu);
}

}  // namespace
