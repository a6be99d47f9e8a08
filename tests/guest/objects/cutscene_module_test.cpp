// The cutscene players' pause flags, the module start (registrations, the
// arena, the resets), the player reset, the queries the camera code asks and
// the timed switch update; the three entries against the whole routines; the
// loop entries of the searches that nothing reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// ---------------------------------------------------------------- pause flags

class CutscenePause : public CutsceneTest {};

struct PausePlayer {
    uint32_t state, flags;
};
// after_resume is the state once the resume has run on top of the pause, not on the planted flags.
struct PauseCase {
    const char* name;
    PausePlayer players[4];
    uint32_t after_pause[4], after_resume[4];
};

// Pause sets bit 0x200 only where the state is 3 and bit 0x004 is set; resume clears 0x200
// whatever the state. Player 0 of the first case goes 0x004, 0x204, 0x004, while player 2, playing
// without 0x004, stays at 0.
TEST_F(CutscenePause, FlagsOverFourPlayers) {
    const PauseCase cases[] = {
        {"playing with take-over", {{3, 0x004}, {1, 0x004}, {3, 0x000}, {3, 0x204}},
         {0x204, 0x004, 0x000, 0x204}, {0x004, 0x004, 0x000, 0x004}},
        {"idle paused players resume too", {{1, 0x200}, {1, 0x204}, {3, 0x201}, {2, 0x004}},
         {0x200, 0x204, 0x201, 0x004}, {0x000, 0x004, 0x001, 0x004}},
        {"none", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t k = 0; k < 4; k++) set_player(k, c.players[k].state, c.players[k].flags);
        GuestCallResult r = GuestCall(0x00018080).pops(0).result(Result::Regs).run();
        // The registers the routine leaves behind are checked as well as memory: 3 is the playing
        // state it compares with and 0x200 the bit it sets. Only the low byte of ecx is compared.
        EXPECT_EQ(r.eax, 3u);
        EXPECT_EQ(r.edx, 0x200u);
        EXPECT_EQ(r.ecx & 0xFF, 4u);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(player(k) + kFlags), c.after_pause[k]) << k;
        // The players are not planted again here, so the resume works on what the pause just
        // wrote.
        r = GuestCall(0x000180F0).pops(0).result(Result::Regs).run();
        // 0xFFFFFDFF is the complement of 0x200, the mask that drops the pause bit and keeps the
        // other flags.
        EXPECT_EQ(r.eax, 0xFFFFFDFFu);
        EXPECT_EQ(r.ecx, c.after_resume[0]);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(player(k) + kFlags), c.after_resume[k]) << k;
    }
}

// --------------------------------------------------------------- module start

class CutsceneModule : public CutsceneTest {
protected:
    // The base setup runs first, then the three callees of the module start are replaced. The
    // allocator returns a fixed address so the stored arena base can be predicted, and the tests
    // count calls through the fakes' logs.
    void SetUp() override {
        CutsceneTest::SetUp();
        register_ = std::make_unique<FakeFn>(0x000E51B0, 0);
        register_->args(4);
        alloc_ = std::make_unique<FakeFn>(0x000E6BD0, 0);
        alloc_->args(2).returns_eax(0x02400000);
        // The game's initial orientation, which the aim track's clear copies.
        orientation_ = std::make_unique<FakeFn>(0x000F8380, 0);
        // Four different values go to the address in ecx, so a copy that mixes up or drops a
        // component shows. expect_tracks_cleared looks for the first and the last of them.
        orientation_->body([](const FakeCall& c) {
            wrf(c.ecx, 0.5f);
            wrf(c.ecx + 4, 0.25f);
            wrf(c.ecx + 8, 0.125f);
            wrf(c.ecx + 12, 2.0f);
        });
    }
    // Garbage in the three tracks the reset clears.
    static void dirty_tracks(uint32_t p) {
        for (uint32_t t : {kPositionTrack, kAimTrack, kFovTrack}) wr32(p + t + 0x18, 0xDEAD);
    }
    // The zero at +0x18 shows that dirty_tracks' garbage is gone from each track. The aim value
    // must hold the numbers the orientation fake wrote, so this check relies on that fake being
    // installed.
    static void expect_tracks_cleared(uint32_t p) {
        for (uint32_t t : {kPositionTrack, kAimTrack, kFovTrack}) EXPECT_EQ(rd32(p + t + 0x18), 0u) << t;
        EXPECT_EQ(rdf(p + kAimValue), 0.5f);
        EXPECT_EQ(rdf(p + kAimValue + 12), 2.0f);
    }
    std::unique_ptr<FakeFn> register_, alloc_, orientation_;
};

struct Expected {
    uint32_t name, kind, address;
};
// One module-wide entry comes first, then five for each of four players, 21 in all, in the order
// the calls must arrive. For k = 2 and i = 3 the index is 1 + 10 + 3 = 14 and the address
// 0x001D9970 + 0x6200 + 384 = 0x001DFCF0.
std::vector<Expected> expected_registrations() {
    std::vector<Expected> v = {{0x00170438, 2, 0x001D9944}};
    const uint32_t names[4][5] = {{0x17042C, 0x17041C, 0x170410, 0x170404, 0x1703F8},
                                  {0x1703EC, 0x1703DC, 0x1703D0, 0x1703C4, 0x1703B8},
                                  {0x1703AC, 0x17039C, 0x170390, 0x170384, 0x170378},
                                  {0x17036C, 0x17035C, 0x170350, 0x170344, 0x170338}};
    // Kinds and offsets are paired by index and are the same for each player; only the names and
    // the 0x3100 stride differ.
    const uint32_t kinds[5] = {4, 4, 2, 2, 2}, offsets[5] = {40, 44, 376, 384, 36};
    for (uint32_t k = 0; k < 4; k++)
        for (uint32_t i = 0; i < 5; i++) v.push_back({names[k][i], kinds[i], 0x001D9970 + k * 0x3100 + offsets[i]});
    return v;
}

TEST_F(CutsceneModule, StartRegistersOnRequestAndResetsFourPlayers) {
    // The second pass runs over memory the first one left, so the logs are cleared and the fields
    // dirtied again. With the request at 0 there must be no registration, yet the arena and the
    // resets still happen.
    for (uint8_t request : {1, 0}) {
        SCOPED_TRACE(request);
        register_->calls.clear();
        alloc_->calls.clear();
        orientation_->calls.clear();
        ImagePlanter().u8(0x0018D1D0, request);
        for (uint32_t k = 0; k < 4; k++) {
            set_player(k, 3, 0xFF0, 0x1234);
            wrf(player(k) + kElapsed, 2.5f);
            dirty_tracks(player(k));
        }
        // Nonzero leftovers in the arena words and the module flag make sure the values checked
        // below were written by this start.
        wr32(kArenaFree, 5);
        wr32(kArenaUsed, 7);
        wr8(kModuleFlag, 1);
        GuestCall(0x000186B0).args({1}).pops(0).result(Result::None).run();
        // The request is consumed: the byte is zero afterwards whether it was 1 or 0.
        EXPECT_EQ(rd8(0x0018D1D0), 0u);
        if (request) {
            const std::vector<Expected> want = expected_registrations();
            // This has to stop the test on a wrong count, since the loop below indexes the call
            // log by the expected list.
            ASSERT_EQ(register_->calls.size(), 21u);
            for (size_t i = 0; i < want.size(); i++) {
                const FakeCall& c = register_->calls[i];
                EXPECT_EQ(c.arg(0), 4u) << i;
                EXPECT_EQ(c.arg(1), want[i].name) << i;
                EXPECT_EQ(c.arg(2), want[i].kind) << i;
                EXPECT_EQ(c.arg(3), want[i].address) << i;
            }
        } else {
            EXPECT_TRUE(register_->calls.empty());
        }
        ASSERT_EQ(alloc_->calls.size(), 1u);
        EXPECT_EQ(alloc_->calls[0].arg(0), 0xA0000u);
        EXPECT_EQ(alloc_->calls[0].arg(1), 16u);
        EXPECT_EQ(rd32(kArenaBase), 0x02400000u);
        EXPECT_EQ(rd32(kArenaFree), 0xA0000u);
        EXPECT_EQ(rd32(kArenaUsed), 0u);
        EXPECT_EQ(rd8(kModuleFlag), 0u);
        // One orientation call per player, made while its aim track is cleared.
        EXPECT_EQ(orientation_->calls.size(), 4u);
        for (uint32_t k = 0; k < 4; k++) {
            expect_tracks_cleared(player(k));
            // The planted 0xFF0 becomes 0xFF2: the high flags stay, and the argument 1 turns into
            // bit 1, as in the reset tested on its own below.
            EXPECT_EQ(rd32(player(k) + kFlags), 0xFF2u);
            EXPECT_EQ(rd32(player(k) + kState), 1u);
            EXPECT_EQ(rd32(player(k) + kAsset), 0u);
            // The elapsed time is not part of the reset, so the planted 2.5 must survive.
            EXPECT_EQ(rdf(player(k) + kElapsed), 2.5f);
        }
    }
}

// A null arena does not stop the start: the null base is stored, one line is logged, and the
// players are still reset. Player 3, the last of the four, stands for the others.
TEST_F(CutsceneModule, FailedArenaIsLoggedAndStored) {
    alloc_->returns_eax(0);
    testing::internal::CaptureStderr();
    GuestCall(0x000186B0).args({0}).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[CINE] no cutscene arena (0xA0000 bytes)\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // The second search starts one character after the first hit. If there was no hit, npos + 1
    // wraps to 0 and this search also finds nothing, so only the check above fails.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line: " << log;
    EXPECT_EQ(rd32(kArenaBase), 0u);
    EXPECT_EQ(rd32(player(3) + kState), 1u);
}

// The player reset: the flags' low three bits from b, the rest kept; the
// fields the reset does not own untouched.
TEST_F(CutsceneModule, ResetKeepsHighFlagsAndForeignFields) {
    // Only bit 0 of b counts, and it lands in bit 1 of the flags; bits 0 and 2 are cleared. So
    // 0xFFFFFFFD with b = 1 gives 0xFFFFFFF8 | 2 = 0xFFFFFFFA, and b = 0xFE clears bit 1 because
    // its bit 0 is zero.
    struct Case {
        uint32_t b, flags_before, flags_after;
    } cases[] = {{1, 0xFFFFFFFD, 0xFFFFFFFA}, {0, 0x00000207, 0x00000200}, {0xFE, 0x2, 0x0}, {3, 0, 2}};
    const uint32_t p = player(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        wr32(p + kFlags, c.flags_before);
        // The fields the reset owns start at a nonzero value, so the zeros expected afterwards
        // must come from the reset.
        for (uint32_t off : {kAsset, kBindings, kBindingCount, kArenaCharge, kCurrentEvent, kCastCount, kEffectCount,
                             kPropCount, kRenderCount})
            wr32(p + off, 0x55);
        wrf(p + kElapsed, 1.75f);
        wr32(p + kWaitClock, 0x1234);
        wr32(p + kTimedObject, 0x4321);
        wr32(p + kCastTable, 0x77);
        wr32(p + kPropTable + 8, 0x78);
        dirty_tracks(p);
        GuestCall(0x000174D0).ecx(p).args({c.b}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(p + kFlags), c.flags_after);
        for (uint32_t off : {kAsset, kBindings, kBindingCount, kArenaCharge, kCurrentEvent, kCastCount, kEffectCount,
                             kPropCount, kRenderCount})
            EXPECT_EQ(rd32(p + off), 0u) << off;
        EXPECT_EQ(rd32(p + kState), 1u);
        EXPECT_EQ(rdf(p + kFovValue), 45.0f);
        // The same value is what the target query gives when no player has the camera, so a
        // freshly reset player reads as having no target.
        EXPECT_EQ(rd32(p + kTargetWord), 0xFFFFFFFFu);
        EXPECT_EQ(rdf(p + kElapsed), 1.75f);
        EXPECT_EQ(rd32(p + kWaitClock), 0x1234u);
        EXPECT_EQ(rd32(p + kTimedObject), 0x4321u);
        EXPECT_EQ(rd32(p + kCastTable), 0x77u);
        EXPECT_EQ(rd32(p + kPropTable + 8), 0x78u);
        expect_tracks_cleared(p);
    }
}

// ------------------------------------------------------------------- queries

class CutsceneQueries : public CutsceneTest {};

// b24 and b25 are not in the player itself: they are planted at +24 and +25 of the block its asset
// field points to.
struct QPlayer {
    uint32_t state, flags;
    uint8_t b24, b25;
};
struct QueryCase {
    const char* name;
    QPlayer players[4];
    uint8_t any, both_free, cast_free, flagged;
    int camera;  // -1: none
};

// Only players in state 3 count. any asks for one such player, both_free turns 0 when one has both
// bytes set, cast_free turns 0 on byte +25 alone, and flagged needs bits 0x004 and 0x200 together.
// camera is the lowest playing player with byte +24 or flag bit 1 set.
TEST_F(CutsceneQueries, TableOverPlayers) {
    // In the case of two qualifying players, player 1 has flags 0x204, which lacks bit 1, and its
    // byte +24 is clear. It is passed over and player 2 is chosen ahead of player 3.
    const QueryCase cases[] = {
        {"no player playing", {{1, 0x206, 1, 1}, {2, 2, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}}, 0, 1, 1, 0, -1},
        {"byte +24 only", {{1, 0, 0, 0}, {3, 0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 1, 1, 1, 0, 1},
        {"bytes +24 and +25", {{3, 0, 1, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 1, 0, 0, 0, 0},
        {"byte +25 only", {{1, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 1}, {1, 0, 0, 0}}, 1, 1, 0, 0, -1},
        {"flag bit 1 with byte +24 clear", {{1, 0, 0, 0}, {1, 0, 0, 0}, {3, 2, 0, 0}, {1, 0, 0, 0}}, 1, 1, 1, 0, 2},
        {"state other than 3", {{2, 2, 1, 1}, {4, 0x204, 1, 0}, {1, 2, 1, 1}, {0, 0, 0, 0}}, 0, 1, 1, 0, -1},
        {"two qualifying: the lower", {{1, 0, 1, 1}, {3, 0x204, 0, 0}, {3, 2, 1, 0}, {3, 0, 1, 0}}, 1, 1, 1, 1, 2},
        {"take-over and paused", {{3, 0x204, 0, 0}, {1, 0, 0, 0}, {3, 0x004, 0, 0}, {1, 0, 0, 0}}, 1, 1, 1, 1, -1},
        {"either pause bit alone", {{3, 0x004, 0, 0}, {3, 0x200, 0, 0}, {1, 0x204, 0, 0}, {0, 0, 0, 0}}, 1, 1, 1, 0, -1},
        {"last player cameras", {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 1, 1}}, 1, 0, 0, 0, 3},
    };
    // The fallback field of view is read from the image. 61.25 is none of the per-player values,
    // so it shows that no player was used.
    ImagePlanter().f32(0x001702F0, 61.25f);
    const uint32_t out = heap(16);
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t a = heap(32);
            wr8(a + 24, c.players[k].b24);
            wr8(a + 25, c.players[k].b25);
            set_player(k, c.players[k].state, c.players[k].flags, a);
            // Each planted value encodes its player, so a wrong choice is visible in the result.
            // For player 2, word 3 of the position is 0x3003 and of the aim 0x6003.
            wr32(player(k) + kTargetWord, 100 + k);
            wrf(player(k) + kFovValue, 30.0f + static_cast<float>(k));
            for (uint32_t w = 0; w < 4; w++) {
                wr32(player(k) + kPositionValue + 4 * w, 0x1000 * (k + 1) + w);
                wr32(player(k) + kAimValue + 4 * w, 0x2000 * (k + 1) + w);
            }
        }
        EXPECT_EQ(GuestCall(0x00017580).result(Result::Al).run().eax & 0xFF, c.any);
        GuestCallResult r = GuestCall(0x000175B0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.both_free);
        EXPECT_EQ(r.edx, 3u);
        r = GuestCall(0x000175F0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.cast_free);
        EXPECT_EQ(r.ecx, 3u);
        r = GuestCall(0x00018120).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.flagged);
        EXPECT_EQ(r.edx, 3u);

        r = GuestCall(0x00017630).result(Result::Regs).run();
        EXPECT_EQ(r.edx & 0xFF, 2u);
        GuestCallResult f = GuestCall(0x00017680).result(Result::X87).run();
        EXPECT_EQ(f.edx & 0xFF, 2u);
        const uint32_t pos = GuestCall(0x000188F0).args({out}).result(Result::Eax).run().eax;
        EXPECT_EQ(pos, out);
        // Both queries write to the same 16-byte buffer, so the position is copied out before the
        // rotation call overwrites it.
        const std::vector<uint32_t> position = {rd32(out), rd32(out + 4), rd32(out + 8), rd32(out + 12)};
        EXPECT_EQ(GuestCall(0x00018970).args({out}).result(Result::Eax).run().eax, out);
        const std::vector<uint32_t> rotation = {rd32(out), rd32(out + 4), rd32(out + 8), rd32(out + 12)};
        // Without a camera player the queries fall back to target -1, the image's field of view,
        // position (0, 0, 0, 1) and rotation (1, 0, 0, 0); 0x3F800000 is 1.0f. ecx then holds the
        // count 4 of players searched.
        if (c.camera < 0) {
            EXPECT_EQ(r.eax, 0xFFFFFFFFu);
            EXPECT_EQ(r.ecx, 4u);
            EXPECT_EQ(f.st0, static_cast<double>(61.25f));
            EXPECT_EQ(f.ecx, 4u);
            EXPECT_EQ(position, (std::vector<uint32_t>{0, 0, 0, 0x3F800000}));
            EXPECT_EQ(rotation, (std::vector<uint32_t>{0x3F800000, 0, 0, 0}));
        } else {
            const uint32_t k = static_cast<uint32_t>(c.camera);
            EXPECT_EQ(r.eax, 100 + k);
            // With a hit, ecx is left at the player's byte offset rather than its index: 0x6200
            // for player 2.
            EXPECT_EQ(r.ecx, k * 0x3100);
            EXPECT_EQ(f.st0, 30.0 + k);
            EXPECT_EQ(f.ecx, k * 0x3100);
            for (uint32_t w = 0; w < 4; w++) {
                EXPECT_EQ(position[w], 0x1000 * (k + 1) + w);
                EXPECT_EQ(rotation[w], 0x2000 * (k + 1) + w);
            }
        }
    }
}

TEST_F(CutsceneQueries, ModuleFlagKeepsUpperBits) {
    // 0x81 checks that the byte comes back as stored and is not reduced to 0 or 1.
    for (uint8_t v : {0, 1, 0x81}) {
        wr8(kModuleFlag, v);
        g_eax = 0x12345678;
        EXPECT_EQ(GuestCall(0x000175A0).result(Result::Al).run().eax & 0xFF, v);
    }
    // The upper bits through a direct call (GuestCall poisons eax).
    g_eax = 0x12345600;
    wr8(kModuleFlag, 1);
    // A direct call has no helper to build the frame, so the return address is pushed by hand.
    // Only al may change, which takes 0x12345600 to 0x12345601.
    g_esp -= 4;
    wr32(g_esp, 0x00012345);
    sub_000175A0();
    EXPECT_EQ(g_eax, 0x12345601u);
}

// A switch is updated only for a player that is in state 3 and has a timed object, so just players
// 0 and 3 lead to a call, in that order.
TEST_F(CutsceneQueries, SwitchUpdateScalesElapsedForPlayingOwners) {
    ImagePlanter().f32(0x001702F8, 1.25f);  // odd factor
    FakeFn sw(0x000DB950, 8);
    set_player(0, 3);
    wr32(player(0) + kTimedObject, 0x02100000);
    wrf(player(0) + kElapsed, 0.1f);
    set_player(1, 1);
    wr32(player(1) + kTimedObject, 0x02100100);  // idle: skipped
    set_player(2, 3);                             // no switch: skipped
    set_player(3, 3);
    wr32(player(3) + kTimedObject, 0x02100200);
    wrf(player(3) + kElapsed, 3.3f);
    GuestCall(0x000177C0).result(Result::None).run();
    ASSERT_EQ(sw.calls.size(), 2u);
    // The products are formed as floats and compared by bit pattern, so the guest code has to
    // round to the same float value; being close is not enough.
    const float want0 = 0.1f * 1.25f, want3 = 3.3f * 1.25f;
    EXPECT_EQ(sw.calls[0].ecx, 0x02100000u);
    EXPECT_EQ(sw.calls[0].arg(0), vavodo_bits(want0));
    EXPECT_EQ(sw.calls[0].arg(1), 0u);
    EXPECT_EQ(sw.calls[1].ecx, 0x02100200u);
    EXPECT_EQ(sw.calls[1].arg(0), vavodo_bits(want3));
}

// ---------------------------------------------------------------- the entries

class CutsceneEntries : public CutsceneModule {
protected:
    // Used both before the whole run and again before the run from the entry, so the two start
    // from the same players.
    void plant_module() {
        ImagePlanter().u8(0x0018D1D0, 1);
        for (uint32_t k = 0; k < 4; k++) set_player(k, 3, 0x30F, 0x99);
    }
};

// The entry lies between the pushes of one call. Arguments of earlier calls are still on the
// stack: two words of the fifteenth plus four each of the fourteenth and thirteenth make ten,
// which puts the return address at word 10.
TEST_F(CutsceneEntries, ModuleStartInsideTheFifteenthRegistration) {
    plant_module();
    g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
    std::vector<FakeCall> whole;
    const EntryOutcome f2 = expect_entry_matches(
        0x000187DE, 48, [] { enter_from_start(sub_000186B0, {1}); }, sub_000187DE,
        {{0x001D9940, 0x14}, {kObject0, kObjectsEnd - kObject0}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            // The log of the whole run has to be saved here, because it is cleared before the
            // entry run and its tail is what that run is compared with.
            whole = register_->calls;
            // The state the entry's table gives: the fifteenth's kind and
            // address on top, the 13th and 14th's words, then the return
            // address and a.
            EXPECT_EQ(probe.stack(0), 2u);
            EXPECT_EQ(probe.stack(1), 0x001D9970u + 2 * 0x3100 + 384);
            EXPECT_EQ(probe.stack(2), 4u);
            EXPECT_EQ(probe.stack(3), 0x00170390u);
            EXPECT_EQ(probe.stack(10), 0x00012345u);
            EXPECT_EQ(probe.stack(11), 1u);
            EXPECT_EQ(probe.esp() + 4 + 40, kEntryStackTop - 4);

            // Again from the entry over the same memory.
            vavodo_fill(0x001D9940, 0, kObjectsEnd - 0x001D9940);
            plant_module();
            wr8(0x0018D1D0, 0);  // consumed before the entry
            register_->calls.clear();
        },
        EntryEbp::Ignored);
    // The routine leaves its argument for the caller, so esp ends at the word holding a, four
    // bytes below the top; the lookups, which pop theirs, end at the top.
    EXPECT_EQ(f2.gprs.esp, kEntryStackTop - 4);
    // 21 registrations less the 14 already made leave 7, starting with the fifteenth.
    ASSERT_EQ(register_->calls.size(), 7u);
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(register_->calls[i].args, whole[14 + i].args) << i;
}

TEST_F(CutsceneEntries, ResetAfterItsTracks) {
    const uint32_t p = player(1);
    auto plant = [&] {
        wr32(p + kFlags, 0x205);
        for (uint32_t off : {kCurrentEvent, kCastCount, kPropCount}) wr32(p + off, 9);
    };
    plant();
    g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
    const auto from_start = [p] {
        g_ecx = p;
        enter_from_start(sub_000174D0, {1});
    };
    // The compared ranges leave out the tracks: they are cleared ahead of this entry, so a run
    // from here does not write them again.
    expect_entry_matches(
        0x00017520, 16, from_start, sub_00017520, {{p, kPositionTrack}, {p + kFovValue, 4}, {p + kTargetWord, 0x14}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.esi, p);
            EXPECT_EQ(probe.snapshot().gprs.edi, 0u);
            EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05151515u);  // saved esi
            EXPECT_EQ(probe.stack(2), 0x00012345u);
            EXPECT_EQ(probe.esp() + 4 + 12, kEntryStackTop);
            // The player is wiped and planted again, then given the flags and state that the
            // skipped part would have set. Flags 0x205 with b = 1 become 0x200 | 2 = 0x202.
            vavodo_fill(p, 0, 0x200);
            plant();
            // What the reset did before its tracks.
            wr32(p + kFlags, 0x202);
            wr32(p + kState, 1);
        },
        EntryEbp::Ignored);
}

// The search walks eax over the players' asset fields and compares the state with the 3 in edx.
// Player 2 is playing with both bytes set, so a run from the start answers 0.
TEST_F(CutsceneEntries, SearchLoopOfTheBothFlagsQuery) {
    const uint32_t both = heap(32);
    wr8(both + 24, 1);
    wr8(both + 25, 1);
    set_player(2, 3, 0, both);
    g_ebx = 0x0B0B0B0B;
    expect_entry_matches(
        0x000175C0, 8, [] { enter_from_start(sub_000175B0, {}); }, sub_000175C0, {},
        [&](const EntryProbe& probe, const EntryOutcome& f1) {
            EXPECT_EQ(f1.gprs.eax & 0xFF, 0u);
            EXPECT_EQ(probe.snapshot().gprs.eax, player(0) + kAsset);
            EXPECT_EQ(probe.snapshot().gprs.edx, 3u);
            EXPECT_EQ(probe.stack(0), 0x0B0B0B0Bu);  // saved ebx
            EXPECT_EQ(probe.esp() + 4 + 4, kEntryStackTop);
        },
        EntryEbp::Ignored);
    // Entered at a later player, the search starts there.
    g_esp = kEntryStackTop - 8;
    wr32(g_esp, 0x0B0B0B0B);
    wr32(g_esp + 4, 0x00012345);
    g_eax = player(3) + kAsset;
    g_edx = 3;
    sub_000175C0();
    EXPECT_EQ(g_eax & 0xFF, 1u);
    EXPECT_EQ(g_esp, kEntryStackTop);
}

// The loop heads of the camera-path search, the light-entry search and the
// screen-effect loop, and the inner entries that would go back to them.
class CutsceneLoopEntriesDeathTest : public CutsceneTest {};

// Googletest runs suites whose names end in DeathTest ahead of the others.
TEST_F(CutsceneLoopEntriesDeathTest, LoopEntriesAreUnreached) {
    expect_unreached({0x00017640, 0x00017654, 0x00017F90, 0x00018B80});
}

}  // namespace
