// The Camera record through its real initialise, set-type, list build,
// append, walk and entry call, with every behaviour handler a recording
// fake; the subject lookup and the end of a timed shot with their callees
// faked.
#include <gtest/gtest.h>

#include <string>

#include "camera_bench.h"
#include "support/expected_report.h"
#include "support/unreached_entries.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

const uint32_t kCam = kPlayCamera;

class CameraRecord : public CameraBench {};

TEST_F(CameraRecord, InitialiseClearsTheRecordAndEmptiesThePaths) {
    for (uint32_t o = 0; o < Camera::kBytes; o += 4) wr32(kCam + o, 0xABABABAB);
    GuestCallResult r = GuestCall(0x00060A00).ecx(kCam).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, kCam);
    EXPECT_EQ(rd32(kCam + Camera::kType), 0xABABABABu);  // left for set-type
    EXPECT_EQ(rd32(kCam + Camera::kBehaviourCount), 0u);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(behaviour_entry(kCam, i) + 4), 0u);
    for (uint32_t f : {Camera::kConeAngle, Camera::kFixedPitch, Camera::kFixedYaw, Camera::kEyeArea, Camera::kSubjectId,
                       Camera::kSubject, Camera::kA64, Camera::kA6C, Camera::kAF8, Camera::kOwner, Camera::kPhaseObject,
                       Camera::kAnchorObject, Camera::kPhaseTime, Camera::kPhaseLength})
        EXPECT_EQ(rd32(kCam + f), 0u) << std::hex << f;
    EXPECT_EQ(rd8(kCam + Camera::kCombatFraming), 0u);
    EXPECT_EQ(rd8(kCam + Camera::kShotOver), 0u);
    EXPECT_EQ(rdf(kCam + Camera::kAFC), 20.0f);
    EXPECT_EQ(rdf(kCam + Camera::kB00), 30.0f);
    EXPECT_EQ(rdf(kCam + Camera::kB04), 12.0f);
    for (uint32_t c = 0; c < 4; c++) EXPECT_TRUE(get_vec(kCam + Camera::kRail + 16 * c) == (Vec4{0, 0, 0, 1}));
    for (uint32_t path : {kCam + Camera::kRail + CameraRail::kPath, kCam + Camera::kEyePath, kCam + Camera::kTargetPath}) {
        for (uint32_t i = 0; i < 32; i++) EXPECT_TRUE(get_vec(path + 16 * i) == (Vec4{0, 0, 0, 1}));
        EXPECT_EQ(rd32(path + CameraPath::kCount), 0u);
        const uint32_t table = path + CameraPath::kTable;
        for (uint32_t o : {PathTable::kCount, PathTable::kPointsAt, PathTable::kSamples, PathTable::kTotal})
            EXPECT_EQ(rd32(table + o), 0u);
        for (uint32_t j = 0; j < 32; j++) {
            EXPECT_EQ(rd32(table + PathTable::kLengths + 4 * j), 0u);
            EXPECT_EQ(rdf(table + PathTable::kStarts + 4 * j), 1.0f);
        }
    }
    // The rest of the record is untouched.
    EXPECT_EQ(rd32(kCam + Camera::kEye), 0xABABABABu);
    EXPECT_EQ(rd32(kCam + Camera::kHomeEye), 0xABABABABu);
}

// Every type's list follows the planted (permuted) case table; the rest of
// the entries stay {0, 0}; the parameter block is the type's.
TEST_F(CameraRecord, SetTypeBuildsTheListTheTableNames) {
    for (uint32_t t = 0; t <= kLastType; t++) {
        make_camera(kCam, t);
        EXPECT_EQ(list_of(kCam), type_lists()[permuted_type(t)].handlers) << "type " << t;
        for (uint32_t i = list_of(kCam).size(); i < 16; i++) {
            EXPECT_EQ(rd32(behaviour_entry(kCam, i)), 0u);
            EXPECT_EQ(rd32(behaviour_entry(kCam, i) + 4), 0u);
        }
        for (uint32_t w = 0; w < 22; w++) EXPECT_EQ(rd32(kCam + Camera::kTypeParams + 4 * w), param_word(t, w));
    }
}

TEST_F(CameraRecord, SameTypeTwiceRebuildsTheListAndResetsThePhase) {
    const uint32_t t = 0;  // planted case 3
    make_camera(kCam, t);
    const auto first = list_of(kCam);
    wrf(kCam + Camera::kPhaseTime, 2.5f);
    wrf(kCam + Camera::kPhaseLength, 7.0f);
    wr8(kCam + Camera::kShotOver, 1);
    set_type(kCam, t);
    EXPECT_EQ(list_of(kCam), first);
    EXPECT_EQ(rd32(kCam + Camera::kPhaseTime), 0u);
    EXPECT_EQ(rd32(kCam + Camera::kPhaseLength), 0u);
    EXPECT_EQ(rd8(kCam + Camera::kShotOver), 0u);
}

// Type 22 (the first above the table) leaves an empty list and the old
// parameter block, with one report; the walk passes through and answers 1.
TEST_F(CameraRecord, TypeAboveTheTableHasAnEmptyList) {
    make_camera(kCam, 21);
    testing::internal::CaptureStderr();
    set_type(kCam, 22);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[CAMERA] type 22 has no parameter block"), std::string::npos);
    EXPECT_TRUE(list_of(kCam).empty());
    EXPECT_EQ(rd32(kCam + Camera::kTypeParams), param_word(21, 0));
    auto [eye, target] = walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 0.5f);
    EXPECT_TRUE(eye == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(target == (Vec4{4, 5, 6, 1}));
    EXPECT_TRUE(get_vec(kCam + Camera::kEye) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(get_vec(kCam + Camera::kTarget) == (Vec4{4, 5, 6, 1}));
    EXPECT_TRUE(handler_calls.empty());
}

// A case table word that is no case goes through the indirect path.
TEST_F(CameraRecord, UnlistedCaseWordGoesIndirect) {
    FakeFn elsewhere(0x00060AE3, 0);
    ImagePlanter().u32(kListCaseTable + 4 * 4, 0x00060AE3);
    make_camera(kCam, 4);
    EXPECT_EQ(elsewhere.count(), 1u);
    EXPECT_TRUE(list_of(kCam).empty());
}

// The per-type state of types 10..21 follows the planted action table.
TEST_F(CameraRecord, TimedTypesRunTheActionTheirTableNames) {
    ImagePlanter().f32(0x0018AC34, 0.75f).f32(0x00172364, 2.5f);
    wrf(player + 0xE8, 3.0f);
    const uint32_t member = heap(0x100, 16), object = heap(0x200, 16);
    wr32(player + 0x494, member);
    wr32(member + 0x98, object);
    wr32(object + 0x124, 0x200);
    for (uint32_t t = 10; t <= 21; t++) {
        make_camera(kCam, 0);
        wrf(kCam + Camera::kPhaseAngle, -9.0f);
        wr32(kCam + Camera::kPhaseObject, 0x77);
        set_type(kCam, t);
        const uint32_t action = kPlantedActions[t - 10];
        const float length = rdf(kCam + Camera::kPhaseLength), angle = rdf(kCam + Camera::kPhaseAngle);
        const uint32_t phase_object = rd32(kCam + Camera::kPhaseObject);
        EXPECT_EQ(rd32(kCam + Camera::kPhaseTime), 0u);
        switch (action) {
        case 0x000600D0:
            EXPECT_EQ(angle, float(3.0 - 0.75 * 2.5)) << t;
            EXPECT_EQ(length, 10.0f);
            break;
        case 0x000600F0: EXPECT_EQ(length, 10.0f); EXPECT_EQ(angle, -9.0f); break;
        case 0x00060105: EXPECT_EQ(length, 4.0f); EXPECT_EQ(phase_object, object); break;
        case 0x00060148: EXPECT_EQ(length, 5.0f); break;
        default: EXPECT_EQ(length, 0.0f); break;  // 0x152 and 0x15C: set-type already cleared it
        }
        if (action != 0x00060105) {
            EXPECT_EQ(phase_object, 0x77u) << t;
        }
    }
}

// The phase object is kept only with flag bit 0x200; each bit alone.
TEST_F(CameraRecord, PhaseObjectNeedsItsFlagBit) {
    const uint32_t member = heap(0x100, 16), object = heap(0x200, 16);
    wr32(player + 0x494, member);
    wr32(member + 0x98, object);
    make_camera(kCam, 0);
    const uint32_t type = 10 + 3;  // kPlantedActions[3] = 0x00060105
    for (int bit = 0; bit < 32; bit++) {
        wr32(object + 0x124, 1u << bit);
        set_type(kCam, type);
        EXPECT_EQ(rd32(kCam + Camera::kPhaseObject), bit == 9 ? object : 0u) << bit;
    }
    wr32(member + 0x98, 0);
    set_type(kCam, type);
    EXPECT_EQ(rd32(kCam + Camera::kPhaseObject), 0u);
}

TEST_F(CameraRecord, AppendStopsAtSixteenAndIgnoresNull) {
    make_camera(kCam, 22);  // empty list
    for (uint32_t i = 0; i < 17; i++) {
        GuestCallResult r = GuestCall(0x00060780).ecx(kCam).args({0x00063230 + i}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, i < 16 ? i : 16u);
    }
    EXPECT_EQ(list_of(kCam).size(), 16u);
    EXPECT_EQ(rd32(behaviour_entry(kCam, 15) + 4), 0x00063230u + 15);
    EXPECT_EQ(rd32(kCam + Camera::kAF8), 0u);  // nothing past the list
    make_camera(kCam, 22);
    GuestCallResult r = GuestCall(0x00060780).ecx(kCam).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(kCam + Camera::kBehaviourCount), 0u);
}

// Type 8's list (planted for type 1) runs the quad handler twice with the
// fixed-angle one between, each on the previous output; handler inputs by
// value, ecx the entry, dt and the camera passed on.
TEST_F(CameraRecord, WalkHandsEachAnsweringHandlersOutputsOn) {
    make_camera(kCam, type_with_list(8));
    int quad_runs = 0;
    script(0x00063AE0, [&](const HandlerCall& c) {
        quad_runs++;
        return Script{1, true, true, {c.eye.x + 1, c.eye.y, c.eye.z, 1}, {c.target.x, c.target.y + 10, c.target.z, 1}};
    });
    script(0x00064610, [](const HandlerCall& c) {
        return Script{1, true, true, {c.eye.x * 2, c.eye.y, c.eye.z, 1}, c.target};
    });
    // Writes the scratch eye and declines: nothing passes.
    script(0x000648B0, [](const HandlerCall&) { return Script{0, true, true, {99, 99, 99, 1}, {99, 99, 99, 1}}; });
    // Answers without writing the target: the quad handler's second target stays.
    script(0x00066780, [](const HandlerCall& c) { return Script{1, true, false, {c.eye.x, c.eye.y, 7, 1}, {}}; });
    auto [eye, target] = walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 0.125f);
    ASSERT_EQ(handler_calls.size(), 5u);
    EXPECT_EQ(quad_runs, 2);
    EXPECT_EQ(handler_calls[0].handler, 0x00063AE0u);
    EXPECT_EQ(handler_calls[1].handler, 0x00064610u);
    EXPECT_TRUE(handler_calls[1].eye == (Vec4{2, 2, 3, 1}));
    EXPECT_TRUE(handler_calls[2].eye == (Vec4{4, 2, 3, 1}));
    EXPECT_TRUE(handler_calls[3].eye == (Vec4{5, 2, 3, 1}));    // after the declining handler: unchanged
    EXPECT_TRUE(handler_calls[4].target == (Vec4{4, 25, 6, 1}));
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(handler_calls[i].entry, behaviour_entry(kCam, i));
        EXPECT_EQ(handler_calls[i].dt, 0.125f);
        EXPECT_EQ(handler_calls[i].camera, kCam);
        EXPECT_EQ(handler_calls[i].out_eye, handler_calls[0].out_eye);
        EXPECT_EQ(handler_calls[i].out_target, handler_calls[0].out_eye + 16);
    }
    // The scratch target of the last step still holds the declined handler's write.
    EXPECT_TRUE(eye == (Vec4{5, 2, 7, 1}));
    EXPECT_TRUE(target == (Vec4{99, 99, 99, 1}));
    EXPECT_TRUE(get_vec(kCam + Camera::kEye) == eye);
    EXPECT_TRUE(get_vec(kCam + Camera::kTarget) == target);
}

// The scratch eye starts out as the target argument.
TEST_F(CameraRecord, ScratchEyeStartsAsTheTarget) {
    make_camera(kCam, 22);
    GuestCall(0x00060780).ecx(kCam).args({0x00063C30}).pops(4).result(Result::Eax).run();
    script(0x00063C30, [](const HandlerCall&) {
        return Script{1, false, true, {}, {8, 8, 8, 1}};
    });
    auto [eye, target] = walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 1.0f);
    EXPECT_TRUE(eye == (Vec4{4, 5, 6, 1}));
    EXPECT_TRUE(target == (Vec4{8, 8, 8, 1}));
}

// Types 14 and 15 (planted at the types whose permutation gives them) run
// their first handler twice in a row.
TEST_F(CameraRecord, DoubledHandlersRunTwice) {
    for (uint32_t want : {14u, 15u}) {
        make_camera(kCam, type_with_list(want));
        handler_calls.clear();
        walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 1.0f);
        ASSERT_EQ(handler_calls.size(), 4u);
        EXPECT_EQ(handler_calls[0].handler, handler_calls[1].handler);
        EXPECT_EQ(handler_calls[0].handler, want == 14 ? 0x00065920u : 0x00067340u);
    }
}

// A handler address with no routine: reported, and its step changes nothing.
TEST_F(CameraRecord, UnresolvedHandlerChangesNothing) {
    make_camera(kCam, 22);
    GuestCall(0x00060780).ecx(kCam).args({0x00060AE2}).pops(4).result(Result::Eax).run();
    GuestCall(0x00060780).ecx(kCam).args({0x00063C30}).pops(4).result(Result::Eax).run();
    script(0x00063C30, [](const HandlerCall& c) { return Script{1, true, true, c.eye, c.target}; });
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00060AE2");
    auto [eye, target] = walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 1.0f);
    ASSERT_EQ(handler_calls.size(), 1u);
    EXPECT_TRUE(handler_calls[0].eye == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(eye == (Vec4{1, 2, 3, 1}));
}

// A count above 16 (a corrupted record) walks the 16 entries and reports.
TEST_F(CameraRecord, WalkBoundsTheCount) {
    make_camera(kCam, 22);
    for (uint32_t i = 0; i < 16; i++) GuestCall(0x00060780).ecx(kCam).args({0x00063C30}).pops(4).result(Result::Eax).run();
    walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 1.0f);
    EXPECT_EQ(handler_calls.size(), 16u);
    handler_calls.clear();
    wr32(kCam + Camera::kBehaviourCount, 17);
    testing::internal::CaptureStderr();
    walk(kCam, {1, 2, 3, 1}, {4, 5, 6, 1}, 1.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[CAMERA] behaviour count 17 above"), std::string::npos);
    EXPECT_EQ(handler_calls.size(), 16u);
}

TEST_F(CameraRecord, SetEyeWritesTheFourWords) {
    GuestCall(0x00060750).ecx(kCam).args({1, 2, 3, 4}).pops(16).result(Result::None).run();
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(kCam + Camera::kEye + 4 * w), w + 1);
}

// The subject: looked up by id on the scene object, cached, returned only
// with flag bit 0 (each bit alone), later calls answer the cache.
TEST_F(CameraRecord, SubjectIsLookedUpOnceAndCached) {
    const uint32_t scene = heap(64, 16);
    ImagePlanter().u32(kSceneWord, scene);
    for (int bit = 0; bit < 32; bit++) {
        const uint32_t object = heap(0x200, 16);
        wr32(object + 0x124, 1u << bit);
        FakeFn lookup(0x000F2A50, 4);
        lookup.returns_eax(object);
        wr32(kCam + Camera::kSubject, 0);
        wr32(kCam + Camera::kSubjectId, 0x1234);
        GuestCallResult r = GuestCall(0x000609C0).ecx(kCam).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, bit == 0 ? object : 0u) << bit;
        EXPECT_EQ(rd32(kCam + Camera::kSubject), object);
        r = GuestCall(0x000609C0).ecx(kCam).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, object);
        ASSERT_EQ(lookup.count(), 1u);
        EXPECT_EQ(lookup.calls[0].ecx, scene);
        EXPECT_EQ(lookup.calls[0].arg(0), 0x1234u);
    }
    FakeFn lookup(0x000F2A50, 4);
    lookup.returns_eax(0);
    wr32(kCam + Camera::kSubject, 0);
    wr32(kCam + Camera::kSubjectId, 0);
    EXPECT_EQ(GuestCall(0x000609C0).ecx(kCam).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(lookup.count(), 0u);
    // An id that names nothing: 0, looked up again next time.
    wr32(kCam + Camera::kSubjectId, 9);
    EXPECT_EQ(GuestCall(0x000609C0).ecx(kCam).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000609C0).ecx(kCam).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(lookup.count(), 2u);
}

// The end of a shot, for every type from 0 to 22.
TEST_F(CameraRecord, EndOfShotPerType) {
    const uint32_t view = heap(0x400, 16);
    ImagePlanter().u32(kViewWord, view);
    for (uint32_t t = 0; t <= 22; t++) {
        FakeFn pop(0x00068D30, 12), restart(0x000E3600, 0);
        restart.returns_eax(0x5A);
        wr32(kCam + Camera::kType, t);
        wr8(kCam + Camera::kShotOver, 0);
        GuestCallResult r = GuestCall(0x00060710).ecx(kCam).pops(0).result(Result::Al).run();
        const bool timed = t >= 17 && t <= 21;
        const uint8_t want = timed ? 0x5A : uint8_t(t);
        EXPECT_EQ(r.eax & 0xFF, want) << t;
        EXPECT_EQ(rd8(kCam + Camera::kShotOver), (timed || t == 10) ? 1u : 0u) << t;
        ASSERT_EQ(pop.count(), timed ? 1u : 0u) << t;
        EXPECT_EQ(restart.count(), timed ? 1u : 0u);
        if (timed) {
            EXPECT_EQ(pop.calls[0].ecx, view);
            EXPECT_EQ(pop.calls[0].arg(0), 1u);
            EXPECT_EQ(pop.calls[0].arg(1), 0x3FC00000u);
            EXPECT_EQ(pop.calls[0].arg(2), 0xFFFFFFFFu);
        }
        // Once over, the flag answers and nothing is called again.
        if (timed || t == 10) {
            r = GuestCall(0x00060710).ecx(kCam).pops(0).result(Result::Al).run();
            EXPECT_EQ(r.eax & 0xFF, 1u);
            EXPECT_EQ(pop.count(), timed ? 1u : 0u);
        }
    }
}

TEST_F(CameraRecord, UnreachedEntries) {
    expect_unreached({0x0005FAF4, 0x0005FD04, 0x000628CC, 0x00062AAB, 0x00062BCE, 0x00067D22, 0x00067E8E, 0x0006833D,
                      0x00068261, 0x000606FB});
}

}  // namespace
