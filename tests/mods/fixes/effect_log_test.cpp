// The effect creation log and the weapon table dump, called as the effect
// start and the glow command call it, and the glow command's override.
#include <string>

#include "hero_hook_test.h"
#include "mods/fixes/effect_log.h"
#include "mods/fixes/effect_pool.h"
#include "mods/fixes/rock_flames.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kWeaponFirst = 0x00424A9C, kWeaponHeader = 0x00424AA0;

class EffectLog : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        effect_log_reset();
        rock_flames_reset();
    }
    void TearDown() override {
        effect_log_reset();
        rock_flames_reset();
        HeroHookTest::TearDown();
    }
    // An effect start's log call with the creating code's return address on
    // top of the guest stack.
    void created(uint32_t id, uint32_t position, uint32_t from = 0x00012345) {
        const uint32_t mark = g_esp;
        vavodo_push32(from);
        mk_partlog(0, id, position, 0);
        g_esp = mark;
    }
    uint32_t point(float x, float y, float z) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, y);
        wrf(p + 8, z);
        return p;
    }
    // A weapon table of `count` records of 176 bytes.
    uint32_t weapons(uint32_t count) {
        const uint32_t first = guest_ram(176 * count), header = guest_ram(16);
        wr32(header + 0x0C, count);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t r = first + 176 * k;
            const std::string name = "blade" + std::to_string(k);
            for (size_t c = 0; c < name.size(); c++) wr8(r + static_cast<uint32_t>(c), static_cast<uint8_t>(name[c]));
            wr32(r + 0x20, 100 + k);
            wr32(r + 0x24, 7);
            wrf(r + 0x44, 0.25f);
            wrf(r + 0x48, 1.5f);
            wr32(r + 0x4C, 3);
            for (uint32_t w = 0; w < 16; w++) wr32(r + 0x5C + 4 * w, w);
        }
        wr32(kWeaponFirst, first);
        wr32(kWeaponHeader, header);
        return first;
    }
};

TEST_F(EffectLog, TheFirstThreeCreationsOfAnIdAreLoggedAndAllCounted) {
    set_switch("MK_PARTLOG", "1");
    const uint32_t at = point(1.25f, -2.0f, 3.5f);
    LogLines log;
    for (int k = 0; k < 21; k++) created(7, at, 0x000D19A2);
    created(8, 0x0000FFFF);  // below guest memory: zeros
    created(1024, at);       // beyond the counters: not logged
    now() += 5001;
    created(9, at);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[PART] id 7 from 000D19A2 pos 1.2 -2.0 3.5\n"), 3u) << text;
    EXPECT_EQ(count_of(text, "[PART] id 8 from 00012345 pos 0.0 0.0 0.0\n"), 1u);
    EXPECT_EQ(count_of(text, "id 400"), 0u);
    EXPECT_EQ(count_of(text, "[PARTN] id 7 n 21\n"), 1u);
    EXPECT_EQ(count_of(text, "[PARTN]"), 1u) << "only ids made more than 20 times";
    EXPECT_EQ(count_of(text, "[PART] id 9 "), 1u);
}

// The effect start logs before anything else (here with no pool: nothing starts).
TEST_F(EffectLog, TheEffectStartLogsItsCreation) {
    set_switch("MK_PARTLOG", "1");
    FakeFn take(0x000D0990, 0);
    take.returns_eax(0);  // no free node
    const uint32_t at = point(4.0f, 5.0f, 6.0f);
    LogLines log;
    GuestCall(0x0008E470).args({7, at, heap(16), vavodo_bits(-1.0f)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(count_of(log.text(), "[PART] id 7 from "), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), " pos 4.0 5.0 6.0\n"), 1u);
}

TEST_F(EffectLog, NothingIsLoggedWithoutTheSwitch) {
    LogLines log;
    created(7, point(0, 0, 0));
    mk_partlog(1, 1, 2, 3);
    EXPECT_EQ(log.text(), "");
}

TEST_F(EffectLog, TheGlowCommandLogsFiftyLines) {
    set_switch("MK_PARTLOG", "1");
    LogLines log;
    for (uint32_t k = 0; k < 51; k++) mk_partlog(1, k, 0x80001000, 0xFFFFFFFF);
    EXPECT_EQ(count_of(log.text(), "[GLOW] args "), 50u);
    EXPECT_EQ(count_of(log.text(), "[GLOW] args 00000031 80001000 FFFFFFFF\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[GLOW] args 00000032"), 0u);
}

TEST_F(EffectLog, TheWeaponTableIsDumpedOnceItExists) {
    set_switch("MK_WDBDUMP", "1");
    {
        LogLines none;
        created(7, 0);
        EXPECT_EQ(count_of(none.text(), "[WDB]"), 0u) << "no table yet";
    }
    weapons(199);
    LogLines log;
    created(7, 0);
    created(7, 0);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[WDB]"), 199u);
    EXPECT_EQ(count_of(text, "[WDB]  0 blade0                   id 100 dmg 7 ext 0.25..1.50 samp 3 trail 0 1 2 3 4 5 6 "
                             "7 8 9 10 11 12 13 14 15\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[WDB] 198 blade198 "), 1u);
}

TEST_F(EffectLog, AWeaponCountOutside1To199IsNoTable) {
    set_switch("MK_WDBDUMP", "1");
    struct Case {
        uint32_t count;
        size_t lines;
    } cases[] = {{0, 0}, {200, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        effect_log_reset();
        weapons(c.count == 0 ? 1 : c.count);
        wr32(rd32(kWeaponHeader) + 0x0C, c.count);
        LogLines log;
        created(7, 0);
        EXPECT_EQ(count_of(log.text(), "[WDB]"), c.lines);
    }
    // A header outside mapped memory: no table, nothing read.
    effect_log_reset();
    wr32(kWeaponFirst, 0x80001000);
    wr32(kWeaponHeader, 0x0000F000);
    LogLines log;
    created(7, 0);
    EXPECT_EQ(count_of(log.text(), "[WDB]"), 0u);
}

// A fire pot's burst by the game (effect 115 from its burst routine) marks
// the nearest flying slot within 10 units; made by the rock section itself,
// from elsewhere, another effect or far away, it marks nothing.
TEST_F(EffectLog, TheGamesFirePotBurstMarksTheNearestSlot) {
    const uint32_t near_rock = heap(0x500), nearer_rock = heap(0x500), far_rock = heap(0x500);
    const auto place = [](uint32_t rock, float x) {
        wrf(rock + 0x408, x);
        wrf(rock + 0x40C, 0.0f);
        wrf(rock + 0x410, 0.0f);
    };
    place(near_rock, 9.0f);
    place(nearer_rock, 2.0f);
    place(far_rock, 10.0f);
    struct Case {
        uint32_t id, from;
        uint8_t self;
        float at;
        int marked;  // slot marked, -1 none
        uint32_t bursts;
    } cases[] = {
        {115, 0x000D76AD, 0, 0.0f, 1, 1},  {115, 0x000D76AD, 0, 10.0f, 2, 1}, {115, 0x000D76AD, 0, 20.5f, -1, 1},
        {115, 0x000D76AE, 0, 0.0f, -1, 0}, {116, 0x000D76AD, 0, 0.0f, -1, 0}, {115, 0x000D76AD, 1, 0.0f, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.at));
        rock_flames_reset();
        s_rock_obj[0] = near_rock;
        s_rock_obj[1] = nearer_rock;
        s_rock_obj[2] = far_rock;
        for (int k = 0; k < 8; k++) s_rock_burst[k] = 0;
        s_self_burst = c.self;
        created(c.id, point(c.at, 0.0f, 0.0f), c.from);
        for (int k = 0; k < 3; k++) EXPECT_EQ(s_rock_burst[k], k == c.marked ? 1 : 0) << k;
        EXPECT_EQ(s_burst_n, c.bursts);
    }
    // A slot already burst is passed over for the next nearest.
    rock_flames_reset();
    for (int k = 0; k < 8; k++) s_rock_burst[k] = 0;
    s_rock_burst[1] = 1;
    created(115, point(0.0f, 0.0f, 0.0f), 0x000D76AD);
    EXPECT_EQ(s_rock_burst[0], 1);
}

}  // namespace
