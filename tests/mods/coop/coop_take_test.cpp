// The SetPlayer override with twins and their own cameras, the take-over's
// image and hero record, the kept level experience, the record sum, the
// record source switch, and the twin's own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kCamera = 0x0043B164, kLevelNumber = 0x001BB2A4;
constexpr uint32_t kProgress = 0x004AB598, kRecordBytes = 840;

// The tests share a planted game and read two places: guest memory, which holds player 1's state
// outside a context, and the image in coop_s2, which holds the twin's state between contexts.
class CoopTake : public CoopTest {
protected:
    // Records lie end to end, 840 bytes each, so record 2 starts 1680 (0x690) bytes in, at
    // 0x004ABC28.
    uint32_t record_of(uint32_t hero) const { return kProgress + kRecordBytes * hero; }
    // Hero record `hero` filled with byte (i * step + offset) at i.
    void plant_record(uint32_t hero, uint32_t step, uint32_t offset) {
        // The sum is cut to a byte, so the place of a byte tells its value: with step 3 and offset
        // 1, byte 0x94 is 445 - 256 = 189. The tests use this formula to recognise bytes copied
        // unchanged from the record.
        for (uint32_t i = 0; i < kRecordBytes; i++) wr8(record_of(hero) + i, static_cast<uint8_t>(i * step + offset));
    }
    std::vector<uint8_t> bytes(uint32_t from, uint32_t n) const {
        std::vector<uint8_t> v(n);
        vavodo_copy_out(v.data(), from, n);
        return v;
    }
    // coop_s2 follows the live slot, so this is the record of whichever slot is live; the tests
    // here call it with slot 0 live.
    const unsigned char* image_record() const { return coop_s2 + kCoopRecordAt; }
    float image_float(uint32_t at) const {
        float f;
        // The image is a byte array, so the float is copied out and not read through a cast
        // pointer.
        std::memcpy(&f, image_record() + at, 4);
        return f;
    }
    // Player 1 live with his hero record 2, a twin in slot 0.
    uint32_t plant_game() {
        const uint32_t p1 = plant_character(1, 2, 1);
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + 0x494));
        // Player 1's word and the twin's differ in both halves, so a test can tell which parts
        // came from whom.
        wr32(p1 + 0x49C, 0x00ABC0F4);
        plant_record(2, 3, 1);
        // With the record's address known, the take-over need not ask for the hero; a test that
        // wants that lookup clears it.
        coop_rec_addr = record_of(2);
        const uint32_t twin = plant_character(5, 6, 2);
        wr32(twin + 0x49C, 0x12340006);
        coop_twin = twin;
        return twin;
    }
};

// --- SetPlayer -------------------------------------------------------------------

TEST_F(CoopTake, SetPlayerSetsEachTwinUpWithHisOwnCameraAndPlayerOneLast) {
    set_coop_mode(3);
    set_players(3);
    set_switch("MK_COOP_PERCAM", "1");
    const uint32_t p1 = plant_character(1, 1, 1);
    const uint32_t t1 = plant_character(2, 2, 2), t2 = plant_character(3, 3, 2);
    take_by_hand(0, t1);
    take_by_hand(1, t2);
    coop_p2 = 0;
    const uint32_t p1_camera = guest_ram(0x400);
    wr32(kCamera, p1_camera);
    // Three guest functions are replaced: one hands out a camera block, one returns the object it
    // was given, and one records each camera setup. Only the order and the state at each setup are
    // under test.
    FakeFn pool(0x000E6B50, 0), ctor(0x00068700, 0), setup(0x00068750, 0);
    std::vector<uint32_t> blocks;
    pool.args(1).body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 800u);
        blocks.push_back(guest_ram(0x400));
        g_eax = blocks.back();
    });
    ctor.body([](const FakeCall& c) { g_eax = c.ecx; });
    struct Bound {
        uint32_t player, view, set_player_ra;
    };
    std::vector<Bound> bound;
    // The player word and the camera are noted at the moment of the call, since the globals are
    // player 1's again by the end.
    setup.body([&](const FakeCall& c) { bound.push_back({rd32(kPlayer), c.ecx, rd32(c.esp + 4)}); });

    EXPECT_EQ(GuestCall(0x00099000).args({p1}).pops(4).result(Result::Eax).run().eax, p1);
    ASSERT_EQ(blocks.size(), 2u);
    // Player 1, then per slot: the twin, his own camera set up while it is
    // the player camera, player 1 again.
    ASSERT_EQ(bound.size(), 7u);
    // Entry 0 is player 1, entries 1 to 3 are slot 0 and entries 4 to 6 are slot 1. Each group
    // ends with player 1, so he is the player again before the next twin's turn.
    const uint32_t players[7] = {p1, t1, t1, p1, t2, t2, p1};
    // Only entries 2 and 5 use a new block; the twins' first setups still go through player 1's
    // camera.
    const uint32_t views[7] = {p1_camera, p1_camera, blocks[0], p1_camera, p1_camera, blocks[1], p1_camera};
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(bound[i].player, players[i]) << i;
        EXPECT_EQ(bound[i].view, views[i]) << i;
    }
    // These setups carry SetPlayer's address at esp + 4. Entries 2 and 5, the twins' own cameras,
    // are not among them.
    for (size_t i : {1u, 3u, 4u, 6u}) EXPECT_EQ(bound[i].set_player_ra, 0x00099000u) << i;
    EXPECT_EQ(rd32(kCamera), p1_camera);
    EXPECT_EQ(rd32(kPlayer), p1);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_cam, blocks[0]);
    uint32_t cam1 = 0;
    // Slot 0 is live, so the second camera has to be read from slot 1's block.
    coop_slot_peek(1, &coop_cam, &cam1, 4);
    EXPECT_EQ(cam1, blocks[1]);

    // Once per slot and level.
    GuestCall(0x00099000).args({p1}).pops(4).result(Result::Eax).run();
    // A second SetPlayer finds both cameras in place, so no further block is asked for.
    EXPECT_EQ(blocks.size(), 2u);
}

TEST_F(CoopTake, SetPlayerOutsideCloneModeSetsOnlyPlayerOne) {
    // In mode 1 a twin held in a slot gets no setup of his own, so the one call counted is player
    // 1's.
    set_coop_mode(1);
    const uint32_t p1 = plant_character(1, 1, 1), t1 = plant_character(2, 2, 2);
    take_by_hand(0, t1);
    FakeFn setup(0x00068750, 0);
    wr32(kCamera, guest_ram(0x400));
    GuestCall(0x00099000).args({p1}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(setup.calls.size(), 1u);
}

// --- the take-over ------------------------------------------------------------------

TEST_F(CoopTake, TheImageHoldsTheTwinAndGuestMemoryIsPlayerOnesAgain) {
    const uint32_t twin = plant_game(), p1 = rd32(kPlayer);
    // With no address known, the take-over has to find the record through the hero number, which
    // the fake gives as 2.
    coop_rec_addr = 0;
    FakeFn hero_id(0x000D2310, 0);
    hero_id.returns_eax(2);
    // Player 1's globals at odd values.
    for (uint32_t a = 0x0043B100; a < 0x0043B400; a += 4)
        if (a != kPlayer && a != kComponent && a != kCamera) wr32(a, 0xA5000000u + a);
    // Each word depends on its own address, so a restore that is shifted or leaves out a word
    // makes the comparison fail.
    for (uint32_t a = 0x001B0C00; a < 0x001B1100; a += 4) wr32(a, 0x5A000000u + a);
    wr32(kPort, 0);
    // These copies are taken after the planting and just before the take-over, which has to hand
    // the player globals and the hero record back byte for byte.
    const std::vector<uint8_t> globals = bytes(0x0043B000, 0x1000), low = bytes(0x001B0000, 0x20000),
                               record = bytes(record_of(2), kRecordBytes);
    const uint32_t body = rd32(twin + 0x494);
    // 0x11 becomes 0x8011: one bit is added and the bits already set stay. The 7 at +0x114 goes to
    // 0.
    wr32(body, 0x11);
    wr32(body + 0x114, 7);
    // The clock is moved on, so the time noted in coop_p2_t0 is compared with a tick other than
    // the fixture's start.
    now() += 1234;

    coop_take(twin);

    ASSERT_EQ(hero_id.calls.size(), 1u);
    EXPECT_EQ(hero_id.calls[0].ra, 0x000D2310u);
    EXPECT_EQ(coop_rec_addr, record_of(2));
    EXPECT_EQ(bytes(0x0043B000, 0x1000), globals);
    EXPECT_EQ(bytes(0x001B0000, 0x20000), low);
    EXPECT_EQ(bytes(record_of(2), kRecordBytes), record);
    EXPECT_EQ(rd32(body), 0x8011u);
    EXPECT_EQ(rd32(body + 0x114), 0u);
    EXPECT_EQ(rd32(twin + 0x49C), 0x00ABC0F4u) << "player 1's word";
    uint32_t w;
    std::memcpy(&w, coop_s2 + kImagePlayer, 4);
    EXPECT_EQ(w, twin);
    std::memcpy(&w, coop_s2 + kImageComponent, 4);
    EXPECT_EQ(w, body);
    std::memcpy(&w, coop_s2 + kImagePort, 4);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(coop_p2, twin);
    EXPECT_EQ(coop_p2_t0, coop_now());
    // Entering his context puts the twin's state in place.
    ASSERT_EQ(coop_enter_ctx_in(), 1);
    EXPECT_EQ(rd32(kPlayer), twin);
    EXPECT_EQ(rdf(0x001B0C40), 1000.0f);
    EXPECT_EQ(rd32(0x001B0C5C), 0xFFFFFFFFu);
    EXPECT_EQ(rdf(0x001B1080), 5.0f);
    coop_leave_in();
    // Leaving the context has to bring player 1 back, or the rest of the frame would run on the
    // twin.
    EXPECT_EQ(rd32(kPlayer), p1);
}

TEST_F(CoopTake, KeptFlagsLowBitsWithKeep49C) {
    const uint32_t twin = plant_game();
    set_switch("MK_COOP_KEEP49C", "1");
    coop_take(twin);
    // The twin keeps his own upper half, 0x1234, and his low bits go from 6 to 1. Without the
    // switch the whole word is player 1's.
    EXPECT_EQ(rd32(twin + 0x49C), 0x12340001u);
}

// The kept value stands at 120.3. At 120.0 player 1 is 0.3 away, so the kept 55 is used although
// the history has a pair. At 121.0 he is 0.7 away, so the history decides: 121.2 and 120.8 both
// match and the later one gives 71. A pair at 121.6 is 0.6 away and gives 0. At 120.5 both the
// kept value and the checkpoint match, and the checkpoint's 33 wins.
TEST_F(CoopTake, KeptLevelExperience) {
    struct Case {
        const char* what;
        float p1_now;
        bool checkpoint;
        std::vector<coop_xph_pair> history;
        float expected;
        bool stats;
        const char* text;
    } cases[] = {
        {"within 0.5 of the kept", 120.0f, false, {{120.8f, 9.0f}}, 55.0f, true, "kept, as player 1's"},
        {"the last pair within 0.5", 121.0f, false, {{121.2f, 70.0f}, {130.0f, 80.0f}, {120.8f, 71.0f}, {125.0f, 72.0f}},
         71.0f, false, "kept, as player 1's"},
        {"no pair", 121.0f, false, {{121.6f, 70.0f}}, 0.0f, false, "from 0"},
        {"the checkpoint", 120.5f, true, {}, 33.0f, true, "kept, as player 1's"},
    };
    for (const Case& c : cases) {
        // The take-over uses up the kept values and fills the image, so every row starts from a
        // reset and a newly planted game.
        coop_reset_for_tests();
        const uint32_t twin = plant_game();
        wrf(coop_rec_addr + 0x90, c.p1_now);
        wr32(kLevelNumber, 6);
        coop_kept = 1;
        coop_kept_level = 6;
        coop_kept_p1_90 = 120.3f;
        coop_kept_p2_90 = 55.0f;
        // The two 32-byte blocks hold different fill bytes, so the image shows which source its
        // stats came from.
        std::memset(coop_kept_p2blk, 0x4B, 32);
        coop_ck_valid = c.checkpoint;
        coop_ck_level = 6;
        coop_ck_p1 = 120.7f;
        coop_ck_p2 = 33.0f;
        std::memset(coop_ck_p2blk, 0xC3, 32);
        coop_xph_n = static_cast<int>(c.history.size());
        for (size_t i = 0; i < c.history.size(); i++) coop_xph[i] = c.history[i];
        LogLines log;
        coop_take(twin);
        EXPECT_EQ(image_float(0x90), c.expected) << c.what;
        const uint8_t stat = image_record()[0x94];
        EXPECT_EQ(stat, c.stats ? (c.checkpoint ? 0xC3 : 0x4B) : static_cast<uint8_t>(0x94 * 3 + 1)) << c.what;
        // The block covers +0x94 to +0xB3, 32 bytes, so 0xB3 is its last byte and 0xB4 already
        // comes from the record. A history pair brings only the experience, and the stats then
        // stay player 1's.
        EXPECT_EQ(image_record()[0xB3], c.stats ? stat : static_cast<uint8_t>(0xB3 * 3 + 1)) << c.what;
        EXPECT_EQ(image_record()[0xB4], static_cast<uint8_t>(0xB4 * 3 + 1)) << c.what;
        EXPECT_TRUE(log.has(std::string("): player 2's ") + c.text)) << c.what;
        // The kept values serve one take-over only and are dropped even when nothing matched.
        EXPECT_EQ(coop_kept, 0) << c.what;
    }
}

TEST_F(CoopTake, ALevelOtherThanTheKeptOneStartsFromZero) {
    const uint32_t twin = plant_game();
    wrf(coop_rec_addr + 0x90, 120.0f);
    wr32(kLevelNumber, 7);
    coop_kept = 1;
    coop_kept_level = 6;
    // The experience matches exactly, so only the level, 7 against the kept 6, can be the reason
    // for the 0.
    coop_kept_p1_90 = 120.0f;
    coop_kept_p2_90 = 55.0f;
    coop_take(twin);
    EXPECT_EQ(image_float(0x90), 0.0f);
}

TEST_F(CoopTake, TheRecordSumSkipsTheWordsThatChangeInPlay) {
    const uint32_t twin = plant_game();
    // The expected sum belongs to this pattern and not to the one from plant_game. The range ends
    // at +0x347, the record's last byte, so a change to the pattern, the range or the words left
    // out needs a new constant.
    plant_record(2, 7, 3);
    LogLines log;
    coop_take(twin);
    // FNV-1a of bytes (7i + 3) over +0x64..+0x347 less +0x68, +0x90, +0x204.
    EXPECT_TRUE(log.has("[COOPREC] player 2's record sum A03529DD (loaded, ?)\n")) << log.text();
}

// Indexes 0 to 15 name a record. Anything else falls back to player 1's record 2 and is logged.
TEST_F(CoopTake, TheRecordSourceSwitchNamesOneOfTheSixteenRecords) {
    struct Case {
        const char* value;
        uint32_t hero;
        bool said;
    } cases[] = {{"3", 3, false}, {"15", 15, false}, {"16", 2, true}, {"100000", 2, true}, {"-1", 2, true}};
    for (const Case& c : cases) {
        coop_reset_for_tests();
        const uint32_t twin = plant_game();
        // The place after the last record is filled too, so a take-over that accepted 16 would
        // copy a recognisable pattern and fail the comparison.
        for (uint32_t hero : {3u, 15u, 16u}) plant_record(hero, 5, hero);
        set_switch("MK_COOP_P2HERO", c.value);
        LogLines log;
        coop_take(twin);
        const std::vector<uint8_t> source = bytes(record_of(c.hero), kRecordBytes);
        // Only the bytes below +0x90 are compared, because the level experience there is set by
        // the take-over itself.
        EXPECT_EQ(std::memcmp(image_record(), source.data(), 0x90), 0) << c.value;
        EXPECT_EQ(log.has(std::string("[COOPEXP] MK_COOP_P2HERO ") + c.value + ": no hero record, player 1's used\n"),
                  c.said)
            << c.value;
    }
}

// The first 0x64 bytes stay player 1's. From +0x64 to the last byte, +0x347, the image is zero and
// nothing of his progress is carried over.
TEST_F(CoopTake, APickWithoutASavedRecordStartsFromZerosPastTheHeader) {
    const uint32_t twin = plant_game();
    mk_coop_p2_char_now = "mervald";  // an extra hero who never played
    coop_take(twin);
    EXPECT_EQ(image_record()[0x63], static_cast<uint8_t>(0x63 * 3 + 1));
    for (uint32_t at : {0x64u, 0x200u, 0x347u}) EXPECT_EQ(image_record()[at], 0) << at;
}

TEST_F(CoopTake, HisOwnCameraStandsInHisImageWhilePlayerOnesStaysLive) {
    set_switch("MK_COOP_PERCAM", "1");
    const uint32_t twin = plant_game();
    const uint32_t p1_camera = guest_ram(0x400), own = guest_ram(0x400);
    // Exactly 800 bytes are filled, the size asked of the pool for a camera. The word at +796 is
    // the last to be copied, and the one at +800 must stay 0.
    for (uint32_t i = 0; i < 800; i += 4) wr32(p1_camera + i, 0xCA000000u + i);
    wr32(kCamera, p1_camera);
    coop_cam = own;
    coop_take(twin);
    // The take-over leaves the live camera word alone; his own camera takes its place only while
    // his context is entered.
    EXPECT_EQ(rd32(kCamera), p1_camera);
    EXPECT_EQ(rd32(own + 796), 0xCA000000u + 796) << "player 1's camera copied over his";
    EXPECT_EQ(rd32(own + 800), 0u);
    ASSERT_EQ(coop_enter_ctx_in(), 1);
    EXPECT_EQ(rd32(kCamera), own);
    coop_leave_in();
    EXPECT_EQ(rd32(kCamera), p1_camera);
}

// --- the own type ------------------------------------------------------------------------

TEST_F(CoopTake, IthvaneGetsTypeSevenAndFullHealthWithHisUpgrades) {
    character_plan plan;
    // Health is planted below the maximum, so the full 550 (150 plus the upgrade's 400) cannot be
    // a value left from before.
    plan.health = 20;
    plan.maximum = 150;
    const uint32_t twin = plant_character(plan);
    coop_twin = twin;
    mk_coop_p2_char_now = "ithvane";
    // His own hero (2) owns health upgrade 22: 400 more.
    wr8(0x004AC5B0 + 2 * 80 + 22, 1);
    FakeFn type(0x0008C850, 4);
    // The fake stores the type as the twin's type word, so the checks after the call see its
    // effect.
    type.body([](const FakeCall& c) { wr32(c.ecx + 0x2F0, c.arg(0)); });
    coop_p2_own_type("test");
    ASSERT_EQ(type.calls.size(), 1u);
    EXPECT_EQ(type.calls[0].ecx, twin);
    EXPECT_EQ(type.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(rd32(twin + 0x2F0), 7u);
    EXPECT_EQ(rd32(twin + 0x2FC), 550u);
}

// The type is set only when it differs from the one he was built as: 7 to 0 and 0 to 8 each take
// one call, while 7 to 7 and 0 to 0 take none.
TEST_F(CoopTake, OwnTypeByName) {
    struct Case {
        const char* name;
        uint32_t built_as, type;
        size_t calls;
    } cases[] = {{"caldrin", 7, 0, 1}, {"borrik", 0, 8, 1}, {"ithvane", 7, 7, 0}, {"halvard", 0, 0, 0}};
    for (const Case& c : cases) {
        const uint32_t twin = plant_character(1, 1, 2);
        wr32(twin + 0x2F0, c.built_as);
        coop_twin = twin;
        mk_coop_p2_char_now = c.name;
        // The fake is made anew for each row, so its calls count from zero.
        FakeFn type(0x0008C850, 4);
        type.body([](const FakeCall& f) { wr32(f.ecx + 0x2F0, f.arg(0)); });
        coop_p2_own_type("test");
        EXPECT_EQ(type.calls.size(), c.calls) << c.name;
        EXPECT_EQ(rd32(twin + 0x2F0), c.type) << c.name;
    }
    // The pick is a global pointer, so it is cleared here and does not outlast the test.
    mk_coop_p2_char_now = nullptr;
}

}  // namespace
