// A scene played end to end through the real start, driver, tick, command
// handlers, frame update, entry steps and end routine, with fakes only at
// the subsystem's borders (the cast stage's: allocation, constructors,
// resources, names, prints, the character's virtual slots; plus sound,
// camera, fade drawing and the renderer's value): a camera path, a cast
// member bound to a level object, its position track, a light, a fade
// track, two waits around a named cue, and the end record.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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
using namespace spline_track;

// Handler types of the test's handler table, and the image's case types.
const uint16_t kCameraPath = 0x20, kAddCast = 0x21, kCastPosition = 0x22, kAddLight = 0x23, kFadeKeys = 0x24;
const uint16_t kWait = 0x103;
const uint32_t kCastKey = 40, kLevelId = 0x5000, kLightId = 9;
const float kDt = 0.25f;
const float kUnit = 1.25f, kZero = -0.0625f;

class CutsceneScene : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        // Types 0x100..0x108: end, handler case, handler case, wait, handler
        // case, flush, handler case, cue, handler case.
        ImagePlanter()
            .words(0x0001B710, {0x0001B6A6, 0x0001B66F, 0x0001B66F, 0x0001B5BC, 0x0001B66F, 0x0001B657, 0x0001B66F,
                                0x0001B627, 0x0001B66F})
            .words(0x001701A8, {kCameraPath, 0x00018F80, kAddCast, 0x0001A2A0, kCastPosition, 0x00017980, kAddLight,
                                0x00017E00, kFadeKeys, 0x00017FB0})
            .words(0x0001D700, {0x0001D6B4, 0x0001D6B4, 0x0001D6B4, 0x0001D6B4})  // every path kind blends linearly
            .cstr(0x001702F4, "<%s>");
        // The unit and zero planted odd: the fade is drawn as unit - fade,
        // and a wait that ends exactly (an overshoot of 0, not the planted
        // zero) runs one more frame update over the wait's rest.
        ImagePlanter().f32(0x0018AC38, kUnit).f32(0x0018AC58, kZero);
        auto border = [this](uint32_t address, uint32_t pops, uint32_t args = 0) {
            auto f = std::make_unique<FakeFn>(address, pops);
            if (args) f->args(args);
            FakeFn* p = f.get();
            owned_.push_back(std::move(f));
            return p;
        };
        ready_ = border(0x000E9100, 0);
        ready_->returns_eax(1);
        sound_ = border(0x000C3B60, 0, 1);
        sound_->body([this](const FakeCall& c) { cues_.push_back(text_at(c.arg(0))); });
        camera_take_ = border(0x00069760, 12);
        camera_give_ = border(0x00068D90, 8);
        back_to_game_ = border(0x000815E0, 0);
        draw_fade_ = border(0x0003ECD0, 0);
        draw_fade_->body([this](const FakeCall& c) { fades_.push_back(rdf(c.ecx + 4)); });
        screen_value_ = border(0x00022830, 0, 1);
        // The character's facing and release slots besides the stage's.
        uint32_t code = 0x00160200;
        for (auto [offset, pops] : {std::pair<uint32_t, uint32_t>{0xD4, 4}, {0xCC, 0}}) {
            FakeFn* f = border(code, pops);
            wr32(vtable_ + offset, code);
            slot_[offset] = f;
            code += 16;
        }
        set_player(1, kIdle);
        camera_ = heap(0x200);
    }

    // The scene's asset: its event list, and the level object the cast
    // member binds to.
    uint32_t plant_scene() {
        const uint32_t a = asset(0, 1, 0, 512);
        EventList list = events_of(a);
        // Camera path of kind 2: target 7, two 32-byte keys.
        uint32_t r = list.record(kCameraPath, 16 + 64);
        wr32(r + 4, 7);
        wr32(r + 8, 2);
        wr32(r + 12, 2);
        path_keys(r + 16, 2.0f, 4.0f, 8.0f, -2.0f);
        // Add-cast-member of 52 bytes: keys A, B, C, the entry key, the id
        // to reuse, the position and the rotation.
        r = list.record(kAddCast, 52);
        wr32(r + 4, 0xA1);
        wr32(r + 8, 0xB1);
        wr32(r + 12, 0xC1);
        wr32(r + 16, kCastKey);
        wr32(r + 20, kLevelId);
        wrf(r + 24, 1.0f), wrf(r + 28, 2.0f), wrf(r + 32, 3.0f);
        wrf(r + 36, 1.0f);
        // The member's position track, kind 2 (mode 2): two keys.
        r = list.record(kCastPosition, 16 + 64);
        wr32(r + 4, kCastKey);
        wr32(r + 8, 2);
        wr16(r + 12, 2);
        path_keys(r + 16, 1.0f, -6.0f, 2.0f, 10.0f);
        // A light.
        r = list.record(kAddLight, 8);
        wr32(r + 4, kLightId);
        // The fade track: two scalar keys, 0 to 0.5 over 1.0.
        r = list.record(kFadeKeys, 12 + 24);
        wr16(r + 8, 2);
        wrf(r + 12 + 4, 0.0f), wrf(r + 12 + 8, 0.0f);
        wrf(r + 24 + 4, 1.0f), wrf(r + 24 + 8, 0.5f);
        list.wait(kWait, 0.5f);
        list.text(kTypeNamedCue, "intro");
        list.wait(kWait, 1.0f);
        list.end_record();
        level_ = level_object(kLevelId, 3);
        // Its model, read through its +0x418 link when it joins the cast.
        const uint32_t link = heap(8);
        wr32(link + 4, heap(0x600));
        wr32(level_ + 0x418, link);
        return a;
    }
    // Two path keys: the first at the origin passed at once, the second at
    // (x, y, z) after `duration`.
    static void path_keys(uint32_t keys, float duration, float x, float y, float z) {
        wrf(keys + 32 + kKeyDuration, duration);
        wrf(keys + 32 + kKeyValue, x);
        wrf(keys + 32 + kKeyValue + 4, y);
        wrf(keys + 32 + kKeyValue + 8, z);
    }
    uint32_t params(uint32_t a) {
        const uint32_t p = heap(32);
        wr32(p + kParamFlags, 2);
        wr32(p + kParamAsset, a);
        wr32(p + kParamCamera, camera_);
        wr32(p + kParamBindings, rd32(o_ + kBindings));
        wr32(p + kParamBindingCount, rd32(o_ + kBindingCount));
        return p;
    }
    // The camera position the game's camera code asks for.
    Vec4f camera_position() {
        const uint32_t out = heap(16);
        GuestCall(0x000188F0).args({out}).pops(0).result(Result::Eax).run();
        return get_vec4(out);
    }

    FakeFn *ready_ = nullptr, *sound_ = nullptr, *camera_take_ = nullptr, *camera_give_ = nullptr,
           *back_to_game_ = nullptr, *draw_fade_ = nullptr, *screen_value_ = nullptr;
    std::map<uint32_t, FakeFn*> slot_;
    std::vector<std::string> cues_;
    std::vector<float> fades_;
    uint32_t camera_ = 0, level_ = 0;
};

TEST_F(CutsceneScene, PlaysFromStartToEnd) {
    const uint32_t a = plant_scene();
    GuestCall(0x0001B740).args({params(a)}).pops(0).result(Result::None).run();

    // The start ran the first tick: every command up to the first wait.
    ASSERT_EQ(rd32(o_ + kState), kPlaying);
    EXPECT_EQ(rd32(o_ + kTargetWord), 7u);
    ASSERT_EQ(rd32(o_ + kCastCount), 1u);
    const uint32_t e = entry(0);
    EXPECT_EQ(rd32(e + kCastId), kCastKey);
    EXPECT_EQ(rd32(e + kCastObject), level_);
    EXPECT_EQ(rd32(e + kCastBorrowed), level_);
    EXPECT_EQ((rd32(e + kCastFlags) >> 3) & 7, 2u);  // position mode 2
    EXPECT_EQ(rd32(o_ + kRenderCount), 1u);
    EXPECT_EQ(rd32(o_ + kRenderTable + kRenderKey), kLightId);
    EXPECT_EQ(rd32(o_ + kFlags) & kFlagLeaveWorld, kFlagLeaveWorld);
    ASSERT_EQ(camera_take_->calls.size(), 1u);
    EXPECT_EQ(camera_take_->calls[0].ecx, camera_);
    // Four weapon objects from the arena for the member.
    EXPECT_EQ(rd32(kArenaUsed), 4u * 1536);
    EXPECT_EQ(rd32(o_ + kArenaCharge), 4u * 1536);

    FakeFn& place = fake("s28");
    auto placed_on_level = [&] {
        std::vector<FakeCall> v;
        for (const FakeCall& c : place.calls)
            if (c.ecx == level_) v.push_back(c);
        return v;
    };
    // The start's step (dt 0) placed the member at its first key.
    ASSERT_EQ(placed_on_level().size(), 1u);
    EXPECT_EQ(placed_on_level()[0].args, (std::vector<uint32_t>{0, 0, 0}));

    // The fade starts at 0, above the planted zero: drawn as unit - 0.
    GuestCall(0x00018B70).pops(0).result(Result::None).run();
    EXPECT_EQ(fades_, std::vector<float>{kUnit});

    // Frame by frame until the end record: the camera follows its path
    // (2.0 s to (4, 8, -2)), the member its track (1.0 s to (-6, 2, 10)), the
    // fade 0 to 0.5 over 1.0 s; the cue comes after the first wait.
    uint32_t frames = 0;
    for (; frames < 20 && rd32(o_ + kState) == kPlaying; frames++) {
        GuestCall(0x0001BBD0).args({vavodo_bits(kDt)}).pops(0).result(Result::None).run();
        if (rd32(o_ + kState) != kPlaying) break;
        SCOPED_TRACE(frames);
        const float t = kDt * static_cast<float>(frames + 1);
        const Vec4f cam = camera_position();
        EXPECT_EQ(cam.x, 4.0f * (t / 2.0f));
        EXPECT_EQ(cam.y, 8.0f * (t / 2.0f));
        EXPECT_EQ(cam.z, -2.0f * (t / 2.0f));
        const std::vector<FakeCall> placed = placed_on_level();
        // The first wait (0.5 s) ends exactly in frame 1: its extra update
        // places the member once more.
        ASSERT_EQ(placed.size(), frames + 2u + (frames >= 1 ? 1u : 0u));
        const float m = t < 1.0f ? t : 1.0f;
        EXPECT_EQ(placed.back().args,
                  (std::vector<uint32_t>{vavodo_bits(-6.0f * m), vavodo_bits(2.0f * m), vavodo_bits(10.0f * m)}));
        // The play screen's render loop draws the fade.
        fades_.clear();
        GuestCall(0x00018B70).pops(0).result(Result::None).run();
        const float fade = 0.5f * m;
        EXPECT_EQ(rdf(o_ + kFadeTrack + 0x20), fade);
        ASSERT_EQ(fades_.size(), 1u);
        EXPECT_EQ(fades_[0], static_cast<float>(1.25 - static_cast<double>(fade)));
        EXPECT_EQ(cues_.size(), frames >= 1 ? 1u : 0u);
    }
    // The extra update took the rest of frame 1 (its overshoot, 0, is what
    // the frame goes on with), so the second wait (1.0 s) starts counting in
    // frame 2 and ends in frame 5.
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(cues_, (std::vector<std::string>{"<intro>"}));

    // The end: the player idle with nothing left, the level object still in
    // its bucket and handed back, the camera given back, the arena's books
    // consistent.
    EXPECT_EQ(rd32(o_ + kState), kIdle);
    for (uint32_t count : {kCastCount, kEffectCount, kPropCount, kRenderCount}) EXPECT_EQ(rd32(o_ + count), 0u);
    EXPECT_EQ(rd32(o_ + kAsset), 0u);
    EXPECT_EQ(rd32(o_ + kCurrentEvent), 0u);
    EXPECT_TRUE(in_bucket(level_, 3));
    EXPECT_EQ(rd32(level_ + 0x49C) & 0x8000, 0u);
    EXPECT_EQ(rd32(e + kCastObject), 0u);
    EXPECT_EQ(rd32(e + kCastBorrowed), 0u);
    ASSERT_EQ(back_to_game_->calls.size(), 1u);
    EXPECT_EQ(back_to_game_->calls[0].ecx, level_);
    ASSERT_EQ(camera_give_->calls.size(), 1u);
    EXPECT_EQ(camera_give_->calls[0].ecx, camera_);
    EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
    EXPECT_EQ(rd32(o_ + kArenaCharge), rd32(kArenaUsed));
}

}  // namespace
