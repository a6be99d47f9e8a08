// The effect start with the pool's growth: the extra objects built through
// the game's allocator (its arena selector) by recording fakes of the
// object's set-up calls, and the clamp around the game's own start, whose
// free-node take and list append are faked over the planted list counts.
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/health_watch.h"
#include "mods/fixes/effect_pool.h"
#include "mods/fixes/game_lists.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace game_lists;

constexpr uint32_t kTake = 0x000D0990;

class EffectPoolBench : public HeroHookTest {
protected:
    // The fakes of the object's set-up calls and of the game start's take
    // and append, made after the fixture clears the overrides.
    struct Fakes {
        FakeFn construct{0x0008E5D0, 0}, group{0x0008E6A0, 0}, sprintf{0x000FF763, 0}, name{0x00097A80, 4};
        FakeFn node_init{0x000EB600, 0}, append{0x000D09D0, 4}, take{kTake, 0};
    };
    void SetUp() override {
        HeroHookTest::SetUp();
        effect_pool_reset();
        fakes_ = std::make_unique<Fakes>();
        fx().construct.args(0).body([](const FakeCall& c) { g_eax = c.ecx; });
        fx().group.returns_eax(1);
        fx().sprintf.args(3);
        fx().name.args(1);
        fx().node_init.body([](const FakeCall& c) { g_eax = c.ecx; });
        fx().append.args(1).body([](const FakeCall& c) { wr32(c.ecx, rd32(c.ecx) + 1); });
        fx().take.body([this](const FakeCall&) {
            wr32(kEffectsFree, rd32(kEffectsFree) - 1);
            g_eax = heap(28);
        });
        // The selector as the game left it, values that tell a restore apart.
        wr8(kArenaOn, 0);
        wr32(kArenaNext, 0x00123450);
        wr32(kArenaLeftWord, 0x00BEEF00);
    }
    void TearDown() override {
        fakes_.reset();
        effect_pool_reset();
        HeroHookTest::TearDown();
    }
    // The game's pool as its set-up leaves it: key, live and free counts.
    void pool(uint32_t key, uint32_t live, uint32_t free) {
        wr32(kEffectTable, key);
        wr32(kEffectsLive, live);
        wr32(kEffectsFree, free);
    }
    uint32_t start(int32_t id = 7) {
        const uint32_t position = heap(16), angles = heap(16);
        return GuestCall(0x0008E470)
            .args({static_cast<uint32_t>(id), position, angles, vavodo_bits(-1.0f)})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    void expect_selector_kept() {
        EXPECT_EQ(rd8(kArenaOn), 0u);
        EXPECT_EQ(rd32(kArenaNext), 0x00123450u);
        EXPECT_EQ(rd32(kArenaLeftWord), 0x00BEEF00u);
    }

    Fakes& fx() { return *fakes_; }
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(EffectPoolBench, TheTargetComesFromTheSwitch) {
    struct Case {
        const char* value;
        int total;
    } cases[] = {{nullptr, 512}, {"40", 64}, {"64", 64}, {"65", 65}, {"2048", 2048}, {"2049", 2048}, {"5000", 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        effect_pool_reset();
        fx().construct.calls.clear();
        set_switch("VAVODO_FX_MAX", c.value);
        pool(0x80001000, 0, 64);
        start(-1);
        EXPECT_EQ(mk_fx_total, c.total);
        EXPECT_EQ(fx().construct.calls.size(), static_cast<size_t>(c.total - 64));
        EXPECT_EQ(rd32(kEffectsFree), static_cast<uint32_t>(c.total));
        expect_selector_kept();
    }
}

// One object: every guest call from the set-up's site, in the game's order,
// the memory from the arena, named by the game's format.
TEST_F(EffectPoolBench, OneObjectIsBuiltAsTheGameBuildsIt) {
    set_switch("VAVODO_FX_MAX", "65");
    pool(0x80001000, 0, 64);
    uint32_t arena_on_build = 0;
    fx().construct.body([&](const FakeCall& c) {
        arena_on_build = rd8(kArenaOn);
        g_eax = c.ecx;
    });
    start(-1);
    ASSERT_EQ(fx().construct.calls.size(), 1u);
    EXPECT_EQ(arena_on_build, 1u) << "served from the arena";
    const uint32_t object = fx().construct.calls[0].ecx;
    Fakes& f = fx();
    EXPECT_EQ(call_order({&f.construct, &f.group, &f.sprintf, &f.name, &f.node_init, &f.append}),
              (std::vector<uint32_t>{0x0008E5D0, 0x0008E6A0, 0x000FF763, 0x00097A80, 0x0008E6A0, 0x000EB600,
                                     0x000D09D0}));
    for (const FakeFn* fake : {&f.construct, &f.group, &f.sprintf, &f.name, &f.node_init, &f.append})
        for (const FakeCall& c : fake->calls) EXPECT_EQ(c.ra, 0x000D19A2u);
    EXPECT_EQ(fx().group.calls[0].ecx, object);
    EXPECT_EQ(fx().group.calls[1].ecx, object);
    EXPECT_EQ(fx().sprintf.calls[0].args[1], 0x00174754u);
    EXPECT_EQ(fx().sprintf.calls[0].args[2], 64u);
    // The scratch buffer 16 KB below the start's stack, 16-aligned (the
    // call's stack sits the three words and return address below it).
    EXPECT_EQ(fx().sprintf.calls[0].args[0], ((fx().sprintf.calls[0].esp + 16) & ~15u) - 0x4000u);
    EXPECT_EQ(fx().name.calls[0].ecx, object + 0x10);
    EXPECT_EQ(fx().name.calls[0].args[0], fx().sprintf.calls[0].args[0]);
    EXPECT_EQ(rd32(object + 0x114), 9u);
    const uint32_t node = fx().node_init.calls[0].ecx;
    EXPECT_EQ(node, object + 0x310) << "the node from the arena after the object";
    EXPECT_EQ(fx().append.calls[0].ecx, kEffectsFree);
    EXPECT_EQ(fx().append.calls[0].args[0], node);
    EXPECT_EQ(rd32(node + 12), object);
    expect_selector_kept();
}

// The object's set-up reaches the constructors' co-op overrides through the
// dispatch, and their health watch notes each call once: three lines for an
// object named player 1's character (by the base constructor's fake), none
// from the pool itself.
TEST_F(EffectPoolBench, EachConstructorCallIsNotedOnceByItsWatch) {
    set_switch("VAVODO_FX_MAX", "65");
    set_coop_mode(3);
    health_watch_reset_for_tests();
    pool(0x80001000, 0, 64);
    vavodo_test_override_set(0x0008E5D0, sub_0008E5D0);
    vavodo_test_override_set(0x0008E6A0, sub_0008E6A0);
    FakeFn base(0x000DE660, 0), group(0x0003B440, 0), emitters(0x0003B6D0, 0);
    base.body([](const FakeCall& c) {
        coop_first_char = c.ecx;
        g_eax = c.ecx;
    });
    group.body([](const FakeCall& c) { g_eax = c.ecx; });
    emitters.returns_eax(1);
    LogLines log;
    start(-1);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPMAXHP]"), 3u) << text;
    EXPECT_EQ(count_of(text, "[COOPMAXHP] 0008E5D0 on original"), 1u);
    EXPECT_EQ(count_of(text, "[COOPMAXHP] 0008E6A0 on original"), 2u);
    EXPECT_EQ(mk_fx_total, 65);
    coop_first_char = 0;
    health_watch_reset_for_tests();
}

// The game's allocator (faked: the real one turns to spill memory when the
// arena is spent) refuses the tenth object.
TEST_F(EffectPoolBench, AFailingAllocationStopsTheBuild) {
    set_switch("MK_GAMELOG", "1");
    pool(0x80001000, 0, 64);
    FakeFn alloc(0x000E6B50, 0);
    uint32_t served = 0;
    alloc.args(1).body([&](const FakeCall& c) {
        const uint32_t bytes = (c.arg(0) + 15) & ~15u, left_word = rd32(kArenaLeftWord);
        g_eax = 0;
        if (++served == 19 || rd8(kArenaOn) == 0) return;
        g_eax = rd32(kArenaNext);
        wr32(kArenaNext, g_eax + bytes);
        wr32(left_word, rd32(left_word) - bytes);
    });
    LogLines log;
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 9u);
    EXPECT_EQ(fx().append.calls.size(), 9u);
    EXPECT_EQ(mk_fx_total, 73);
    expect_selector_kept();
    const uint32_t need = 512u * 8192u - 0x7F000u;
    EXPECT_TRUE(log.has("  [FX] particle effects: 73 at once (the game's 64; stop 1; " + std::to_string(9 * (784 + 32)) +
                        " bytes of " + std::to_string(need) + ")\n"))
        << log.text();
}

// When the pool grows again: a new key with the game's 64 listed, the same
// key once the lists are back to 64; never with the key 0, after a growth
// that added nothing, or while the extra objects are still listed.
TEST_F(EffectPoolBench, GrowthFollowsThePoolsSetUps) {
    pool(0, 0, 64);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 0u) << "key 0: no pool yet";
    pool(0x80001000, 0, 64);
    start(-1);
    ASSERT_EQ(fx().construct.calls.size(), 448u);
    const uint32_t first = fx().construct.calls[0].ecx;
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 448u) << "the grown objects are still listed";
    pool(0x80001000, 10, 54);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 896u) << "the same key rebuilt to 64";
    EXPECT_EQ(fx().construct.calls[448].ecx, first) << "the same arena from its start";
    pool(0x80002000, 0, 64);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 1344u) << "a new key";
    EXPECT_EQ(fx().construct.calls[896].ecx, first);
    EXPECT_EQ(mk_fx_total, 512);
}

TEST_F(EffectPoolBench, NothingIsGrownAfterAGrowthThatAddedNothing) {
    set_switch("VAVODO_FX_MAX", "64");
    pool(0x80001000, 0, 64);
    start(-1);
    pool(0x80001000, 0, 10);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 0u);
    EXPECT_EQ(mk_fx_total, 64);
}

// A rebuild under a new key that left more than 64 objects listed: those
// live in the arena, so nothing is built over them.
TEST_F(EffectPoolBench, ANewKeyWithTheExtraObjectsListedIsNotGrown) {
    pool(0x80001000, 0, 64);
    start(-1);
    ASSERT_EQ(mk_fx_total, 512);
    pool(0x80002000, 100, 200);
    LogLines log;
    start(-1);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 448u);
    EXPECT_EQ(mk_fx_total, 512);
    EXPECT_EQ(count_of(log.text(), "  [FX] pool rebuilt with 300 objects still listed: not grown\n"), 1u);
    pool(0x80002000, 0, 65);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 448u) << "65 listed";
    pool(0x80002000, 0, 64);
    start(-1);
    EXPECT_EQ(fx().construct.calls.size(), 896u) << "64 listed";
}

// The clamp: a free object makes a start of the 64th and later effects a
// plain start; the live count counts them all afterwards.
TEST_F(EffectPoolBench, StartsBeyond64TakeAFreeObject) {
    struct Case {
        int32_t id;
        uint32_t live, free, live_after, taken;
    } cases[] = {
        {7, 100, 5, 101, 1}, {7, 62, 5, 63, 1}, {7, 63, 1, 64, 1}, {7, 64, 1, 65, 1},
        {7, 100, 0, 100, 0},  // nothing free: the game's recycling (nothing runs to recycle here)
        {-1, 100, 5, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + " live, " + std::to_string(c.free) + " free, id " +
                     std::to_string(c.id));
        fx().take.calls.clear();
        pool(0, c.live, c.free);
        EXPECT_EQ(start(c.id), 0u) << "the taken node holds no object";
        EXPECT_EQ(rd32(kEffectsLive), c.live_after);
        EXPECT_EQ(fx().take.calls.size(), c.taken);
    }
}

TEST_F(EffectPoolBench, TheClampAndPeakLines) {
    set_switch("MK_FXDBG", "1");
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    pool(0, 31, 5);
    start();
    pool(0, 59, 5);
    start();
    pool(0, 100, 5);
    start();
    for (int k = 0; k < 40; k++) {
        pool(0, 60, 5);
        start();
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "  [FXD] c 59"), 0u);
    EXPECT_EQ(count_of(text, "  [FXD] c 100 free 4 d 37 -> now 64 ret 00000000\n"), 1u);
    EXPECT_EQ(count_of(text, "  [FXD] c 60 free 4 d 0 -> now 61 ret 00000000\n"), 39u) << "40 lines in all";
    EXPECT_EQ(count_of(text, "  [FX] 32 playing\n"), 1u);
    EXPECT_EQ(count_of(text, "  [FX] 101 playing\n"), 1u);
    EXPECT_EQ(count_of(text, "playing"), 2u);
}

}  // namespace
