// The camera object: construction, set-up, path and corner stores, the
// switch to it, the parameter setters and the Entity accessors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera_bench.h"
#include "guest/cameras/camera_object.h"
#include "support/unreached_entries.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using O = CameraObject;

// Tests run on a raw heap block with the Entity constructor faked, so a field holds a known value
// only once a test writes it, calls construct(), or calls set_up(). Tests of the setters and
// accessors skip construction and write the words they need directly.
class CameraObjectTest : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        // The fake returns its own ecx in eax, as a constructor returns its object, and writes
        // nothing to the object. Every change seen after construct() is therefore the camera
        // object's own work.
        entity = std::make_unique<FakeFn>(0x0008CF70, 0);
        entity->body([](const FakeCall& c) { g_eax = c.ecx; });
        object = heap(O::kBytes, 16);
    }
    void TearDown() override {
        entity.reset();
        CameraBench::TearDown();
    }
    uint32_t construct() {
        return GuestCall(0x000611E0).ecx(object).pops(0).result(Result::Eax).run().eax;
    }
    // Set-up copies the object's position at +0xF0 and rotation at +0xE0 into the embedded camera,
    // so both must be in place before this call.
    void set_up(uint32_t type) { GuestCall(0x00060E90).ecx(object).args({type}).pops(4).result(Result::None).run(); }
    std::unique_ptr<FakeFn> entity;
    uint32_t object = 0;
};

TEST_F(CameraObjectTest, ConstructedWithNoShotAndAThreeSecondTransition) {
    // The filler makes untouched words recognisable: the camera's first word must still read
    // 0x5A5A5A5A at the end.
    for (uint32_t o = 0; o < O::kBytes; o += 4) wr32(object + o, 0x5A5A5A5Au);
    wr32(object + game_object::kClassFlags, 0x00010001u);
    EXPECT_EQ(construct(), object);
    ASSERT_EQ(entity->count(), 1u);
    EXPECT_EQ(entity->calls[0].ecx, object);
    EXPECT_EQ(rd32(object), 0x00172378u);
    for (uint32_t o : {O::kType, O::kTransitionKind, O::kShotParameter}) EXPECT_EQ(rd32(object + o), 0xFFFFFFFFu) << o;
    // Only bit 0x8000 is added; the two bits planted before the call survive, so the flags are
    // or-ed and not overwritten.
    EXPECT_EQ(rd32(object + game_object::kClassFlags), 0x00018001u);
    EXPECT_EQ(rdf(object + O::kTransitionTime), 3.0f);
    EXPECT_EQ(rd32(object + O::kCamera), 0x5A5A5A5Au) << "the camera waits for the set-up";
}

TEST_F(CameraObjectTest, SetUpTypesTheEmbeddedCameraAtTheObjectsPlace) {
    construct();
    put_vec(object + 0xF0, {1, 2, 3, 1});
    put_vec(object + 0xE0, {0, 0, 0.5f, 0});
    // The same object is set up again for each type, so the handlers and parameters of the
    // previous type must be fully replaced, not just filled in once.
    for (uint32_t type : {2u, 5u, 9u, 13u, 21u}) {
        SCOPED_TRACE(type);
        set_up(type);
        const uint32_t camera = object + O::kCamera;
        EXPECT_EQ(rd32(object + O::kType), type);
        EXPECT_EQ(rd32(camera + Camera::kType), type);
        EXPECT_EQ(rd32(camera + Camera::kOwner), object);
        EXPECT_TRUE(get_vec(camera + Camera::kHomeEye) == (Vec4{1, 2, 3, 1}));
        EXPECT_TRUE(get_vec(camera + Camera::kHomeRotation) == (Vec4{0, 0, 0.5f, 0}));
        EXPECT_EQ(list_of(camera), type_lists()[permuted_type(type)].handlers);
        EXPECT_EQ(rd32(camera + Camera::kTypeParams), param_word(type, 0));
    }
}

// Each append feeds its own path; the 33rd point is ignored.
TEST_F(CameraObjectTest, PathAppendsKeepThirtyTwoPoints) {
    construct();
    set_up(5);
    const struct { uint32_t routine, path; } appends[] = {
        {0x00060F70, O::kRailPath}, {0x00060FB0, O::kEyePath}, {0x00060FF0, O::kTargetPath}};
    for (const auto& a : appends) {
        SCOPED_TRACE(a.routine);
        // Point i is (i, 2i, -1). If the 33rd append overwrote the last slot instead of being
        // dropped, slot 31 would read (32, 64, -1) and not (31, 62, -1). The w of 1 comes from the
        // append, which takes only three coordinates.
        for (int i = 0; i < 33; i++)
            GuestCall(a.routine).ecx(object).args({bits(float(i)), bits(2.0f * i), bits(-1.0f)}).pops(12)
                .result(Result::None).run();
        EXPECT_EQ(rd32(object + a.path + CameraPath::kCount), 32u);
        const Vec4 last = get_vec(object + a.path + 16 * 31);
        EXPECT_TRUE(last == (Vec4{31, 62, -1, 1})) << last.x << " " << last.y << " " << last.z << " " << last.w;
        // The appends run in ascending routine order, so a higher routine means a path not fed
        // yet, which must still be empty. Paths fed earlier already hold 32 points and are left
        // out.
        for (const auto& other : appends)
            if (other.path != a.path && other.routine > a.routine) {
                EXPECT_EQ(rd32(object + other.path + CameraPath::kCount), 0u);
            }
    }
}

TEST_F(CameraObjectTest, CornerStoreAndFlagClear) {
    const uint32_t corners = object + O::kRailCorners;
    for (uint32_t i = 0; i < 4; i++) {
        // The routine takes the corner array itself in ecx, not the object, and returns the
        // address of the 16-byte corner it wrote, with w set to 1.
        const uint32_t at = GuestCall(0x000614A0).ecx(corners).args({i, bits(1.0f + i), bits(2.0f), bits(3.0f)})
                                .pops(16).result(Result::Eax).run().eax;
        EXPECT_EQ(at, corners + 16 * i);
        EXPECT_TRUE(get_vec(at) == (Vec4{1.0f + i, 2, 3, 1}));
    }
    wr32(object + 0x110, 0xFFFFFFFFu);
    // The argument is a mask of bits to clear: 0xFFFFFFFF without 0x8 leaves 0xFFFFFFF7.
    GuestCall(0x00061220).ecx(object).args({0x8}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(object + 0x110), 0xFFFFFFF7u);
}

TEST_F(CameraObjectTest, SwitchGoesThroughTheImmediateSwitchAtTheEyeArea) {
    const uint32_t view = heap(0x320, 16);
    ImagePlanter().u32(kViewWord, view);
    wr32(object + O::kEyeArea, 6);
    FakeFn immediate(0x00069070, 8);
    immediate.returns_eax(0x4321);
    EXPECT_EQ(GuestCall(0x000611B0).ecx(object).pops(0).result(Result::Eax).run().eax, 0x4321u);
    ASSERT_EQ(immediate.count(), 1u);
    EXPECT_EQ(immediate.calls[0].ecx, view);
    // The immediate switch gets the whole object, not its embedded camera, followed by the eye
    // area; its eax is handed back unchanged.
    EXPECT_EQ(immediate.calls[0].args, (std::vector<uint32_t>{object, 6}));
}

// A level whose camera record could not be allocated: no view to switch,
// eax 0; the line comes once.
TEST_F(CameraObjectTest, WithoutACameraRecordTheSwitchIsSkipped) {
    ImagePlanter().u32(kViewWord, 0);
    wr32(object + O::kEyeArea, 6);
    FakeFn immediate(0x00069070, 8);
    for (int n = 0; n < 2; n++) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(GuestCall(0x000611B0).ecx(object).pops(0).result(Result::Eax).run().eax, 0u);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[CAMERA] no camera record") != std::string::npos, n == 0) << n;
    }
    EXPECT_EQ(immediate.count(), 0u);
}

TEST_F(CameraObjectTest, EachSetterStoresItsParameter) {
    struct Row {
        uint32_t setter, offset, width;
    };
    std::vector<Row> rows = {{0x00060F50, 0x3D4, 4}, {0x00060F60, 0x3D8, 4}};
    // Setters sit 0x10 apart and their words 4 apart: i = 20 gives setter 0x00061170 and offset
    // 0x43C. The byte setters follow, but 0x000611B0 is the switch, so the fourth one is listed
    // separately at 0x000611D0.
    for (uint32_t i = 0; i < 21; i++) rows.push_back({0x00061030 + 0x10 * i, 0x3EC + 4 * i, 4});
    for (uint32_t i = 0; i < 3; i++) rows.push_back({0x00061180 + 0x10 * i, 0x440 + i, 1});
    rows.push_back({0x000611D0, 0x443, 1});
    ASSERT_EQ(rows.size(), 27u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.setter);
        for (uint32_t o = 0x3C0; o < 0x460; o += 4) wr32(object + o, 0xC3C3C3C3u);
        // The planted eax tells the widths apart: a byte setter replaces only al, giving
        // 0xABCDEF78, while a word setter returns the full argument.
        const GuestCallResult res = GuestCall(r.setter)
                                        .ecx(object)
                                        .eax(0xABCDEF00u)
                                        .args({0x12345678u})
                                        .pops(4)
                                        .result(r.width == 1 ? Result::Al : Result::Eax)
                                        .run();
        if (r.width == 1) {
            EXPECT_EQ(res.eax, 0xABCDEF78u);
            EXPECT_EQ(rd8(object + r.offset), 0x78u);
        } else {
            EXPECT_EQ(res.eax, 0x12345678u);
            EXPECT_EQ(rd32(object + r.offset), 0x12345678u);
        }
        // Each byte around the field must keep the filler, which catches a byte setter that stores
        // a whole word over its neighbours.
        for (uint32_t o = 0x3C0; o < 0x460; o++)
            if (o < r.offset || o >= r.offset + r.width) {
                ASSERT_EQ(rd8(object + o), 0xC3u) << o;
            }
    }
}

TEST_F(CameraObjectTest, AParameterSetBeforeARetypeIsLost) {
    construct();
    set_up(3);
    // This is the second word setter of the table above, at offset 0x3F0, which is the look-ahead
    // inside the embedded camera.
    GuestCall(0x00061040).ecx(object).args({bits(9.5f)}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rdf(object + O::kCamera + Camera::kLookAhead), 9.5f);
    // Setting even the same type reloads the parameters from the type's table, so setters must be
    // called after the last type change.
    set_type(object + O::kCamera, 3);
    EXPECT_EQ(rd32(object + O::kCamera + Camera::kLookAhead), param_word(3, 1));
}

// Reached through the co-op and diagnostic forwarders.
TEST_F(CameraObjectTest, EntityAccessors) {
    wr32(object + 0x2FC, 40);
    wr32(object + 0x300, 99);
    EXPECT_EQ(GuestCall(0x00061230).ecx(object).pops(0).result(Result::Eax).run().eax, object + 0x170);
    EXPECT_EQ(GuestCall(0x00061240).ecx(object).pops(0).result(Result::Eax).run().eax, 40u);
    EXPECT_EQ(GuestCall(0x00061270).ecx(object).pops(0).result(Result::Eax).run().eax, 99u);
    // The value is stored as given, with no clamping of negatives, and also returned.
    EXPECT_EQ(GuestCall(0x00061250).ecx(object).args({0xFFFFFFFEu}).pops(4).result(Result::Eax).run().eax, 0xFFFFFFFEu);
    EXPECT_EQ(rd32(object + 0x2FC), 0xFFFFFFFEu);
    // Alive means greater than zero as a signed number: 0x7FFFFFFF counts as alive, 0x80000000 and
    // 0xFFFFFFFF do not.
    for (const auto& [hp, alive] : {std::pair<uint32_t, uint32_t>{1, 1}, {0, 0}, {0xFFFFFFFFu, 0}, {0x80000000u, 0},
                                    {0x7FFFFFFFu, 1}}) {
        wr32(object + 0x2FC, hp);
        EXPECT_EQ(GuestCall(0x00061260).ecx(object).pops(0).result(Result::Eax).run().eax, alive) << hp;
    }
}

// Entries nothing in the game reaches: the set-up's tail, and the inner
// entries of the view-limit, arena, attached-shot and sway handlers.
TEST_F(CameraObjectTest, UnreachedEntries) {
    expect_unreached({0x00060F2F, 0x00064411, 0x00065E97, 0x000657C8, 0x000672FB});
}

}  // namespace
