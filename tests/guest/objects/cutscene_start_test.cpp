// The cutscene start over one table of its edge cases (calls in order, the
// chosen player's state and flags), the suspension walk and the bucket-14
// notification over a planted database with the real walk, the player
// character and arena faults, and the asset scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

const uint32_t kWaitType = 0x103;

// The start at 0x1B740 and the asset scan run for real here, while the routines they call out to
// are mostly fakes that append their name to order_. One list of strings then proves which steps
// ran and in what order. A test plants players, an asset and a parameter block, calls start() and
// reads the player's fields back from guest memory. The frame step and the end routine are fakes
// as well, so "end" showing up in order_ would mean that the first tick ran past its wait.
class CutsceneStart : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        wr32(kArenaBase, 0x02F00000);
        // Marker values for the arena's books. A start that resets them leaves 0xA0000 and 0
        // instead, so the tests can tell a reset from no write at all.
        wr32(kArenaFree, 0x1234);
        wr32(kArenaUsed, 0x5678);
        // The tick's case table, indexed by event type minus 0x100: the wait 0x103 takes entry 3
        // (0x1B5BC) and the cue 0x107 takes entry 7 (0x1B627).
        ImagePlanter().words(0x0001B710, {0x0001B6A6, 0x0001B66F, 0x0001B66F, 0x0001B5BC, 0x0001B66F, 0x0001B657,
                                          0x0001B66F, 0x0001B627, 0x0001B66F});
        db_ = heap(0x2100);
        wr32(0x008D2484, db_);
        pc_ = heap(0x200);
        pc_vt_ = heap(0x100);
        wr32(pc_, pc_vt_);
        // Four distinct words, so that the copy into the player's saved position can be checked by
        // its last one, 0x603 at +12.
        for (uint32_t i = 0; i < 4; i++) wr32(pc_ + 0xF0 + 4 * i, 0x600 + i);
        wr32(0x0043B15C, pc_);
        camera_obj_ = heap(16);
        subject_ = heap(0x200);
        // These two fields are what the start hands to the camera as its first two arguments when
        // the asset's byte +0x18 is set and there is a subject.
        wr32(subject_ + 0x18C, 0x4321);
        wrf(subject_ + 0x194, 2.75f);
        timed_ = heap(0x40);
        // These two fakes take their calls without logging them, so neither shows up in the
        // expected orders.
        orientation_ = std::make_unique<FakeFn>(0x000F8380, 0);
        sound_ = std::make_unique<FakeFn>(0x000C3B60, 0);
        // Makes a fake that logs its name. fakes_ owns it, so the returned pointer stays good for
        // the whole test.
        auto rec = [this](uint32_t address, uint32_t pops, const char* name) {
            auto f = std::make_unique<FakeFn>(address, pops);
            f->body([this, name](const FakeCall&) { order_.push_back(name); });
            fakes_.push_back(std::move(f));
            return fakes_.back().get();
        };
        ready_ = rec(0x000E9100, 0, "ready");
        // This body replaces the one rec() installed, so it has to log the name itself. It reads
        // ready_value_ at call time, which lets a table case change the answer without a new fake.
        ready_->body([this](const FakeCall&) {
            order_.push_back("ready");
            ready_->returns_eax(ready_value_);
        });
        print_ = rec(0x000E5220, 0, "print");
        print_->args(2);
        camera_ = rec(0x00069760, 12, "camera");
        rec(0x000C6B90, 0, "others");
        pc_slot_ = rec(0x00160300, 0, "pc_slot");
        FakeVtable(pc_vt_).slot(0xC8, *pc_slot_);
        hud_off_ = rec(0x000CC3A0, 0, "hud_off");
        hud_off_->args(1);
        rec(0x000E35F0, 0, "hud");
        rec(0x000E3600, 0, "feedback");
        rec(0x000E3610, 0, "pause");
        rec(0x0001FD10, 0, "rumble");
        aim_ = rec(0x000DBB20, 0, "aim");
        aim_->args(1);
        step_ = rec(0x00019FF0, 4, "step");
        rec(0x000199C0, 0, "end");
        suspend_ = rec(0x00160310, 4, "suspend");
        notify_ = rec(0x00160320, 4, "notify");
        world_vt_ = heap(0x100);
        // World objects share this table: slot 0x30 is called to suspend an object and slot 0x3C
        // to notify one in bucket 14.
        FakeVtable(world_vt_).slot(0x30, *suspend_).slot(0x3C, *notify_);
    }
    // An asset whose list is one wait above 0 and the end record.
    uint32_t make_asset(uint32_t kind, uint8_t drives, uint8_t casts, bool cue = false) {
        const uint32_t a = asset(kind, drives, casts);
        EventList list = events_of(a);
        // The cue goes before the wait, so the first tick meets it on its way to the stop.
        if (cue) list.text(0x107, "x");
        list.wait(kWaitType, 1.0f);
        list.end_record();
        return a;
    }
    // Builds the start's parameter block. Bit 1 of the flags ends up in the module flag, bit 2
    // gives the player flag 0x040 and bit 4 asks for the bucket-14 notification. The binding
    // address and count are plain markers that the start must copy into the player.
    uint32_t make_params(uint32_t flags, uint32_t asset, uint32_t subject, uint32_t timed) {
        const uint32_t p = heap(32);
        wr32(p + kParamFlags, flags);
        wr32(p + kParamAsset, asset);
        wr32(p + kParamSubject, subject);
        wr32(p + kParamTimed, timed);
        wr32(p + kParamCamera, camera_obj_);
        wr32(p + kParamBindings, 0x02000100);
        wr32(p + kParamBindingCount, 3);
        return p;
    }
    void start(uint32_t params) { GuestCall(0x0001B740).args({params}).pops(0).result(Result::None).run(); }
    // A world object in the database's bucket list (linked at +16 to the next's +16).
    uint32_t world_object(uint32_t state_bits, uint32_t bits49c) {
        const uint32_t obj = heap(0x500);
        wr32(obj, world_vt_);
        // Bit 0x1000 of this word decides whether the start suspends the object. Bit 0x4000 of the
        // word at +0x49C records that it did.
        wr32(obj + 0x110, state_bits);
        wr32(obj + 0x49C, bits49c);
        return obj;
    }
    void link_bucket(uint32_t bucket, const std::vector<uint32_t>& objects) {
        // The bucket head holds the object's own address, while the links between objects hold the
        // next one's address plus 16. Mixing the two up would shift every later object by 16
        // bytes.
        wr32(db_ + 4 * bucket, objects.empty() ? 0 : objects[0]);
        for (size_t i = 0; i < objects.size(); i++)
            wr32(objects[i] + 16, i + 1 < objects.size() ? objects[i + 1] + 16 : 0);
    }

    uint32_t db_ = 0, pc_ = 0, pc_vt_ = 0, camera_obj_ = 0, subject_ = 0, timed_ = 0, world_vt_ = 0;
    uint32_t ready_value_ = 1;
    std::vector<std::string> order_;
    std::unique_ptr<FakeFn> orientation_, sound_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    FakeFn *ready_ = nullptr, *print_ = nullptr, *camera_ = nullptr, *pc_slot_ = nullptr, *hud_off_ = nullptr,
           *aim_ = nullptr, *step_ = nullptr, *suspend_ = nullptr, *notify_ = nullptr;
};

// One start: the planted players, asset, parameters and pending requests, then the expected
// result. Where chosen is -1 the players' memory must stay as it was, byte for byte, and the
// expected state and flags are not looked at.
struct StartCase {
    const char* name;
    uint32_t states[4], other_flags;  // the other players' flags
    bool same_asset_on_1;             // player 1 shows the started asset
    uint32_t kind;
    uint8_t drives, casts;
    uint32_t pflags;
    bool subject, timed;
    uint32_t preset_flags;  // the chosen player's flags before
    uint32_t requests[3];   // 0x4B8B84, 0x4B8B8C, 0x4B8B80
    uint32_t ready;
    int chosen;             // -1: nothing changes
    uint32_t state, flags;
    std::vector<std::string> order;
    std::vector<uint32_t> camera_args;  // the last camera call's
};

// The lowest-numbered player in state 1 is chosen: {3, 1, 1, 1} gives player 1, and {3, 2, 3, 0}
// has none. A playing player without flag 0x040 holds back the step and camera calls, yet the
// take-over calls still run. Of the chosen player's old flags 0x010 is dropped and 0x002 is kept,
// which turns the camera arguments into (0, 0, 1).
TEST_F(CutsceneStart, EdgeCases) {
    const std::vector<std::string> take_over = {"hud_off", "rumble", "aim"};
    const StartCase cases[] = {
        {"take-over start", {1, 1, 1, 1}, 0, false, 0, 1, 1, 0, true, true, 0x10, {0, 0, 0}, 1, 0, 3, 0x084,
         {"ready", "print", "others", "pc_slot", "hud_off", "rumble", "aim", "step", "camera"},
         {0x4321, vavodo_bits(2.75f), 0}},
        {"the same asset playing", {1, 3, 1, 1}, 0, true, 0, 1, 1, 0, true, true, 0, {0, 0, 0}, 1, -1, 0, 0, {}, {}},
        {"take-over while another lacks 0x040", {3, 1, 1, 1}, 0x000, false, 0, 1, 1, 0, true, true, 0, {0, 0, 0}, 1,
         1, 3, 0x084, {"ready", "print", "others", "pc_slot", "hud_off", "rumble", "aim"}, {}},
        {"another leaves the world alone", {3, 1, 1, 1}, 0x040, false, 0, 1, 1, 0, true, true, 0, {0, 0, 0}, 1, 1, 3,
         0x084, {"ready", "print", "others", "pc_slot", "hud_off", "rumble", "aim", "step", "camera"},
         {0x4321, vavodo_bits(2.75f), 0}},
        {"asset of kind 2", {1, 1, 1, 1}, 0, false, 2, 0, 0, 0, true, true, 0, {0, 0, 0}, 1, 0, 3, 0x000,
         {"ready", "print"}, {}},
        {"no timed object; no subject with byte +0x18", {1, 1, 1, 1}, 0, false, 0, 1, 0, 2, false, false, 0,
         {0, 0, 0}, 1, 0, 3, 0x040, {"ready", "print", "step", "camera"}, {0, 0, 0}},
        {"pending requests", {1, 1, 1, 1}, 0, false, 0, 1, 1, 3, true, true, 0, {1, 0, 1}, 1, 0, 3, 0x2CC,
         {"ready", "print", "others", "pc_slot", "hud_off", "hud", "pause", "rumble", "aim", "step", "camera"},
         {0x4321, vavodo_bits(2.75f), 0}},
        {"camera variant", {1, 1, 1, 1}, 0, false, 0, 1, 1, 0, true, true, 0x002, {0, 1, 0}, 1, 0, 3, 0x006,
         {"ready", "print", "camera", "hud_off", "feedback", "rumble", "aim", "step"}, {0, 0, 1}},
        {"readiness false", {1, 1, 1, 1}, 0, false, 0, 1, 1, 0, true, true, 0x10, {0, 0, 0}, 0, 0, 1, 0x10,
         {"ready"}, {}},
        {"no idle player", {3, 2, 3, 0}, 0x040, false, 0, 1, 1, 0, true, true, 0, {0, 0, 0}, 1, -1, 0, 0, {}, {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        order_.clear();
        camera_->calls.clear();
        // Players left playing by the case before would change which one is chosen and whether the
        // arena is reset.
        vavodo_fill(kObject0, 0, kObjectsEnd - kObject0);
        wr32(kArenaFree, 0x1234);
        wr32(kArenaUsed, 0x5678);
        // The words lie at 0x4B8B80, 84, 88 and 8C, so the table's requests go in as third, first,
        // a zero, second.
        ImagePlanter().words(0x004B8B80, {c.requests[2], c.requests[0], 0, c.requests[1]});
        const uint32_t a = make_asset(c.kind, c.drives, c.casts);
        // Each player gets an asset of its own, so the rule against starting an asset that is
        // already playing applies just where the next line asks for it.
        for (uint32_t k = 0; k < 4; k++) set_player(k, c.states[k], c.other_flags, make_asset(0, 0, 0));
        if (c.same_asset_on_1) wr32(player(1) + kAsset, a);
        if (c.chosen >= 0) wr32(player(c.chosen) + kFlags, c.preset_flags);
        wr32(timed_ + 0x18, 0);
        ready_value_ = c.ready;
        // Taken after all planting, so any difference comes from the start itself.
        const std::vector<uint8_t> before = players_bytes();
        start(make_params(c.pflags, a, c.subject ? subject_ : 0, c.timed ? timed_ : 0));
        EXPECT_EQ(order_, c.order);
        if (c.chosen < 0) {
            EXPECT_EQ(players_bytes(), before);
            continue;
        }
        const uint32_t o = player(static_cast<uint32_t>(c.chosen));
        EXPECT_EQ(rd32(o + kAsset), a);
        EXPECT_EQ(rd32(o + kState), c.state);
        EXPECT_EQ(rd32(o + kFlags), c.flags);
        const bool busy = c.states[0] == 3 || c.states[1] == 3 || c.states[2] == 3 || c.states[3] == 3;
        // The arena is reset just when no player was playing, since a playing scene still has its
        // objects in it. The asset and arena checks come before the state check because a start
        // refused by the readiness call has already done both.
        EXPECT_EQ(rd32(kArenaFree), busy ? 0x1234u : 0xA0000u);
        EXPECT_EQ(rd32(kArenaUsed), busy ? 0x5678u : 0u);
        if (!c.camera_args.empty()) {
            ASSERT_FALSE(camera_->calls.empty());
            EXPECT_EQ(camera_->calls.back().args, c.camera_args);
            EXPECT_EQ(camera_->calls.back().ecx, camera_obj_);
        }
        if (c.state != 3) continue;
        // The list begins 32 bytes into the asset and its first record is the wait, so the current
        // event still points there.
        EXPECT_EQ(rd32(o + kCurrentEvent), a + 32);  // the tick stops at the first wait
        EXPECT_EQ(rd32(o + kBindings), 0x02000100u);
        EXPECT_EQ(rd32(o + kBindingCount), 3u);
        EXPECT_EQ(rd32(o + kCamera), camera_obj_);
        EXPECT_EQ(rd32(o + kThirdMode), 1u);
        EXPECT_EQ(rdf(o + kFovValue), 45.0f);
        EXPECT_EQ(rd32(o + kTargetWord), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(o + kTimedObject), c.timed ? timed_ : 0u);
        // A start with a timed object sets its word at +0x18 to 1 and the one at +0x1C to the bits
        // of -1.0f. Without one, timed_ stays as planted.
        EXPECT_EQ(rd32(timed_ + 0x18), c.timed ? 1u : 0u);
        if (c.timed) {
            EXPECT_EQ(rd32(timed_ + 0x1C), 0xBF800000u);
        }
        const bool saved = (c.flags & kFlagPlayerCast) != 0;
        // The position is saved along with flag 0x080. The camera variant and kind 2 cases lack
        // that flag and leave the field 0.
        EXPECT_EQ(rd32(o + kSavedPosition + 12), saved ? 0x603u : 0u);
        // The module flag is written in the same part of the start that makes the step call. Kind
        // 2, with two calls, and the case that stops after "aim" do not get there, so 0 is
        // expected.
        EXPECT_EQ(rd8(kModuleFlag), (c.order.size() > 2 && c.order.back() != "aim") ? (c.pflags & 1) : 0u);
    }
    EXPECT_EQ(hud_off_->calls[0].arg(0), vavodo_bits(-1.0f));
    EXPECT_EQ(aim_->calls[0].arg(0), 0u);
    EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{4, 0x00170554}));
}

TEST_F(CutsceneStart, NamedCueFlagFromTheScan) {
    const uint32_t a = make_asset(0, 0, 0, true);
    // 0x231 is 0x200 + 0x020 + 0x010 + 0x001, old flags that must not leak into the new scene.
    set_player(0, 1, 0x231);
    start(make_params(2, a, 0, 0));
    EXPECT_EQ(rd32(player(0) + kFlags), 0x041u);  // 0x231 cleared, the scan's cue bit, 0x040 from the block
}

TEST_F(CutsceneStart, SuspendsTheWorldFetchingTheSuccessorFirst) {
    const uint32_t a = make_asset(0, 1, 1);
    // x and z have bit 0x1000 set. y has all the bits below it and must be passed over, losing its
    // stale 0x4000: 0x4001 becomes 0x0001.
    const uint32_t x = world_object(0x1000, 0), y = world_object(0x0FFF, 0x4001), z = world_object(0x11000, 0x10);
    link_bucket(1, {});
    link_bucket(2, {x, y});
    link_bucket(3, {z});
    // The slot unlinks the object it suspends: the walk has its successor already.
    suspend_->body([&](const FakeCall& c) {
        order_.push_back("suspend");
        // Were the link read after this call, the walk would end at x and y would keep its 0x4000
        // bit.
        wr32(c.ecx + 16, 0);
    });
    set_player(0, 1);
    start(make_params(0, a, subject_, 0));
    ASSERT_EQ(suspend_->calls.size(), 2u);
    EXPECT_EQ(suspend_->calls[0].ecx, x);
    EXPECT_EQ(suspend_->calls[0].arg(0), 0u);
    EXPECT_EQ(suspend_->calls[1].ecx, z);
    EXPECT_EQ(rd32(x + 0x49C), 0x4000u);
    EXPECT_EQ(rd32(y + 0x49C), 0x0001u);
    EXPECT_EQ(rd32(z + 0x49C), 0x4010u);
    // After the suspension: the first tick.
    const auto s = std::find(order_.begin(), order_.end(), "suspend");
    EXPECT_LT(s - order_.begin(), std::find(order_.begin(), order_.end(), "step") - order_.begin());
}

// Parameter bit 4 makes the start call slot 0x3C with 0 on the objects of bucket 14 in list order.
// The flag that records it is set for an empty bucket too.
TEST_F(CutsceneStart, NotifiesBucket14) {
    const uint32_t a = make_asset(0, 0, 0);
    for (bool any : {true, false}) {
        SCOPED_TRACE(any);
        notify_->calls.clear();
        // The first round leaves player 0 playing, so the players are wiped before the second
        // start.
        vavodo_fill(kObject0, 0, kObjectsEnd - kObject0);
        set_player(0, 1);
        const uint32_t u = world_object(0, 0), v = world_object(0, 0);
        link_bucket(14, any ? std::vector<uint32_t>{u, v} : std::vector<uint32_t>{});
        start(make_params(4 | 2, a, 0, 0));
        ASSERT_EQ(notify_->calls.size(), any ? 2u : 0u);
        if (any) {
            EXPECT_EQ(notify_->calls[0].ecx, u);
            EXPECT_EQ(notify_->calls[1].ecx, v);
            EXPECT_EQ(notify_->calls[1].arg(0), 0u);
        }
        EXPECT_EQ(rd32(player(0) + kFlags) & kFlagBucket14Told, kFlagBucket14Told);
    }
}

TEST_F(CutsceneStart, NoPlayerCharacterSkipsCopyAndSlot) {
    wr32(0x0043B15C, 0);
    const uint32_t a = make_asset(0, 1, 1);
    set_player(0, 1);
    start(make_params(2, a, subject_, 0));
    EXPECT_EQ(order_, (std::vector<std::string>{"ready", "print", "others", "hud_off", "rumble", "aim", "step",
                                                "camera"}));
    // 0x080 is set even though there was no character to copy from: 0x0C4 is 0x080 + 0x040 +
    // 0x004.
    EXPECT_EQ(rd32(player(0) + kFlags), 0x0C4u);
    EXPECT_EQ(rd8(0x0043B1C0), 1u);
    EXPECT_EQ(rd32(player(0) + kSavedPosition), 0u);
}

// The arena setup runs for real with an allocator that returns 0, after SetUp had planted a
// nonzero base. The start must then give up before its first call and before it writes to a
// player.
TEST_F(CutsceneStart, NoArenaNoStart) {
    FakeFn alloc(0x000E6BD0, 0);
    alloc.returns_eax(0);
    FakeFn reg(0x000E51B0, 0);
    testing::internal::CaptureStderr();
    GuestCall(0x000186B0).args({0}).pops(0).run();
    testing::internal::GetCapturedStderr();
    const uint32_t a = make_asset(0, 1, 1);
    const std::vector<uint8_t> before = players_bytes();
    // Forgets whatever the setup may have logged, so an empty order speaks for the start alone.
    order_.clear();
    start(make_params(7, a, subject_, timed_));
    EXPECT_TRUE(order_.empty());
    EXPECT_EQ(players_bytes(), before);
    EXPECT_EQ(rd32(kArenaFree), 0xA0000u);
}

// The scan writes three bytes: a cue was found, byte +0x18 counts, byte +0x19 counts. Nonzero
// bytes become 1 (7 and 9 both do), and kind 2 sets the last two with both asset bytes at 0.
TEST_F(CutsceneStart, Scan) {
    const struct {
        const char* name;
        uint32_t kind;
        uint8_t b18, b19;
        bool cue, zero;
        uint8_t out[3];
    } cases[] = {
        {"plain", 0, 0, 0, false, false, {0, 0, 0}},
        {"bytes", 1, 7, 0, false, false, {0, 1, 0}},
        {"kind 2", 2, 0, 0, true, false, {1, 1, 1}},
        {"cue", 0, 0, 9, true, false, {1, 0, 1}},
        {"size 0 stops", 0, 1, 1, false, true, {0, 1, 1}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t a = asset(c.kind, c.b18, c.b19);
        EventList list = events_of(a);
        list.wait(kWaitType, 1.0f);
        // A record of size 0 would lead back to itself, so the scan has to stop here. No end
        // record follows it.
        if (c.zero) list.record(0x107, 0);
        if (c.cue) list.text(0x107, "cue");
        const uint32_t end = c.zero ? 0 : list.end_record();
        const uint32_t out = heap(4);
        // 0xEE is neither 0 nor 1, so a byte the scan leaves unwritten fails the checks.
        vavodo_fill(out, 0xEE, 3);
        testing::internal::CaptureStderr();
        const GuestCallResult r = GuestCall(0x0001C430).ecx(a).args({out}).pops(4).result(Result::Regs).run();
        const std::string log = testing::internal::GetCapturedStderr();
        // The size-0 record has the cue type 0x107 and is counted before its size stops the scan,
        // hence 1.
        EXPECT_EQ(rd8(out), c.zero ? 1u : c.out[0]);
        EXPECT_EQ(rd8(out + 1), c.out[1]);
        EXPECT_EQ(rd8(out + 2), c.out[2]);
        if (!c.zero) {
            EXPECT_EQ(r.eax, 4u);
            // A complete scan leaves edx 4 bytes past the start of the end record.
            EXPECT_EQ(r.edx, end + 4);
        } else {
            EXPECT_NE(log.find("[CINE] event of size 0 at"), std::string::npos);
        }
    }
}

}  // namespace
