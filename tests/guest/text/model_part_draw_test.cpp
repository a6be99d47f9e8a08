// One model part drawn for the scene: streams, transforms in the registers,
// the second texture's stage and the pixel shader, the half vector, the
// light registers; for an Entity the surface search on a random timer, the
// parent's shared surface and the mirrored draw across the plane.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "draw_fakes.h"
#include "guest/text/model_image.h"
#include "guest/text/model_lights.h"
#include "model_builder.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using text::LightBlock;
using text::ModelImage;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// Guest address of the factor applied to the float at +0x128 of the object's record. Their product
// is half the side of the searched square.
constexpr uint32_t kSearchScale = 0x00170AAC;
// The surface address the search fake returns. The tests compare it as a bare number.
constexpr uint32_t kSurface = 0x00D00000;

// Draws one part through 0x0003E410 with the device calls and scene queries faked. DrawFakes keeps
// each draw together with the registers as they stood at that moment, so a test can push a vertex
// through the matrices a draw really used.
class ModelPartDrawTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The second float is the frame time that a draw takes off the surface timer: 5.0 becomes
        // 4.0.
        ImagePlanter().f32(kSearchScale, 2.5f).f32(0x004B8BA0, 1.0f);
        // The bits of 0.125, 0.25, 0.5 and 2.0, expected unchanged in register 0x75.
        ImagePlanter().words(LightBlock::kSpecular, {0x3E000000, 0x3E800000, 0x3F000000, 0x40000000});
        fakes_ = std::make_unique<DrawFakes>();
        image_ = heap(model_image_bytes(2));
        PartSpec part;
        part.index_count = 14;
        build_model_image(image_, {part, part}, 2);
        // The builder leaves offsets from the image start in the part table, while the draw
        // follows addresses. Adding the image address must happen once per entry.
        for (uint32_t j = 0; j < 2; j++) wr32(image_ + ModelImage::part(j), rd32(image_ + ModelImage::part(j)) + image_);
        instance_ = heap(32);
        wr32(instance_, image_);
        object_ = heap(0x300);
        write_matrix(object_ + 0x20, kIdentity);
        // Different from the entry's matrix below on purpose: x = 100 in a result shows that the
        // object's matrix placed the part, z = 4 that the entry's did.
        write_matrix(object_ + 0x60, translation(100, 0, 0));
        entry_ = heap(64);
        write_matrix(entry_, translation(0, 0, 4));
        vp_ = heap(64);
        // With identities here and at view + 0x570, the transform registers give world positions
        // directly.
        write_matrix(vp_, kIdentity);
        view_ = heap(0x800);
        write_matrix(view_ + 0x570, kIdentity);
        write_matrix(view_ + 0x6B0, translation(10, 0, 4));  // camera along +x from the model
        second_ = heap(0x40);
        uv_ = heap(8);
        wrf(uv_, 0.25f);
        wrf(uv_ + 4, 0.5f);
        camera_ = std::make_unique<FakeFn>(0x0004EB10, 0);
        // Hands back an address inside the view, where the camera matrix was written above.
        camera_->body([this](const FakeCall& c) { g_eax = c.ecx + 0x6B0; });
        vpm_ = std::make_unique<FakeFn>(0x0004EB20, 0);
        vpm_->body([this](const FakeCall& c) { g_eax = c.ecx + 0x570; });
        world_dir_ = std::make_unique<FakeFn>(0x00043FD0, 0);
        world_dir_->args(1).body([](const FakeCall& c) { write_vec4(c.arg(0), {1, 0, 0, 0}); });
        lights_ = std::make_unique<FakeFn>(0x0003DA80, 28);
        listed_ = std::make_unique<FakeFn>(0x00049630, 0);
        // This answer and the next one open the way to the mirrored draw. Tests close either with
        // 0xFFFFFF00, whose low byte is zero.
        listed_->returns_eax(1);
        on_ = std::make_unique<FakeFn>(0x00049350, 0);
        on_->returns_eax(1);
        search_ = std::make_unique<FakeFn>(0x000494B0, 0);
        // Writes the height of the plane through its first argument and returns the surface, so a
        // search changes both.
        search_->args(7).body([](const FakeCall& c) {
            wrf(c.arg(0), 10.0f);
            g_eax = kSurface;
        });
        count_ = std::make_unique<FakeFn>(0x00049340, 0);
        reflect_ = std::make_unique<FakeFn>(0x00049250, 0);
        full_ = std::make_unique<FakeFn>(0x000492C0, 0);
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        // The random number comes back on the x87 stack, so the body has to push exactly one value
        // for each call.
        random_->body([](const FakeCall&) { vavodo_fpush(0.75); });
        record_ = heap(0x130);
        wrf(record_ + 0x128, 2.0f);
        const uint32_t vt = heap(0x100);
        record_slot_ = std::make_unique<FakeFn>(0x00160810, 0);
        record_slot_->returns_eax(record_);
        // Slot 0x88 yields the record whose 2.0 at +0x128 scales the search.
        FakeVtable(vt).slot(0x88, *record_slot_);
        wr32(object_, vt);
    }
    // Fifteen arguments, 60 bytes popped by the callee. The four floats after vp_ are the tint
    // 0.5, 0.75, 1.0, 0.25, and 0x3F200000 is 0.625. The flags carry junk above the low byte, so a
    // test of the whole word would take flip and lit as set.
    void draw(uint32_t part, uint32_t second, bool flip, bool lit) {
        GuestCall(0x0003E410)
            .ecx(instance_)
            .args({view_, part, object_, entry_, vp_, 0x3F000000, 0x3F400000, 0x3F800000, 0x3E800000, second, uv_,
                   flip ? 0x101u : 0x100u, lit ? 0x201u : 0x200u, 0x3F200000, 0x301})
            .pops(60)
            .run();
    }
    std::unique_ptr<DrawFakes> fakes_;
    std::unique_ptr<FakeFn> camera_, vpm_, world_dir_, lights_, listed_, on_, search_, count_, reflect_, full_, random_,
        record_slot_;
    uint32_t image_ = 0, instance_ = 0, object_ = 0, entry_ = 0, vp_ = 0, view_ = 0, second_ = 0, uv_ = 0, record_ = 0;
};

// Lit shaders are 7 to 9 and unlit ones 8 higher. A second texture adds 1 and flipping it 1 more;
// without one, flip changes nothing, as the second case shows. The second texture goes to stage 2
// when lit and to stage 1 otherwise.
TEST_F(ModelPartDrawTest, TexturesShadersAndRegisters) {
    struct Case {
        const char* name;
        bool second, flip, lit;
        uint32_t stage, shader;
        float v;
    } cases[] = {
        {"no second texture, unlit", false, false, false, 0, 15, 0},
        {"no second texture, lit", false, true, true, 0, 7, 0},
        {"second, unlit", true, false, false, 1, 16, 0.5f},
        {"second, lit", true, false, true, 2, 8, 0.5f},
        {"second, unlit, flipped", true, true, false, 1, 17, -0.5f},
        {"second, lit, flipped", true, true, true, 2, 9, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case, so that draws[0] and calls[0] belong to the case at hand.
        fakes_ = std::make_unique<DrawFakes>();
        // A marker: register 0x65 must still hold it when there is no second texture to place.
        fakes_->regs[0x65] = {7, 7, 7, 7};
        lights_->calls.clear();
        draw(1, c.second ? second_ : 0, c.flip, c.lit);
        ASSERT_EQ(fakes_->draws.size(), 1u);
        const Draw& d = fakes_->draws[0];
        EXPECT_EQ(d.type, 6u);
        EXPECT_EQ(d.count, 14u);
        const uint32_t part1 = rd32(image_ + ModelImage::part(1));
        EXPECT_EQ(fakes_->stream.calls[0].args, (std::vector<uint32_t>{0, part1 + 0xBC, 32}));
        EXPECT_EQ(fakes_->indices.calls[0].args, (std::vector<uint32_t>{part1 + 0xD0, 0}));
        EXPECT_EQ(fakes_->pixel.calls.at(0).arg(0), c.shader);
        if (c.second) {
            ASSERT_EQ(fakes_->texture.calls.size(), 1u);
            EXPECT_EQ(fakes_->texture.calls[0].args, (std::vector<uint32_t>{c.stage, second_ + 0x2C}));
            // The offset comes from uv_, with its second component negated when flipped.
            EXPECT_EQ(d.regs.at(0x65), (Vec4{0.25f, c.v, 0, 0}));
        } else {
            EXPECT_EQ(fakes_->texture.calls.size(), 0u);
            EXPECT_EQ(d.regs.at(0x65), (Vec4{7, 7, 7, 7}));
        }
        // The half vector is written for lit parts only; an unlit draw must leave the register
        // unset.
        EXPECT_EQ(d.regs.count(0x67), c.lit ? 1u : 0u);
        if (c.lit) {
            // Camera (10, 0, 4) and model (0, 0, 4): (1, 0, 0) + the world's (1, 0, 0), normalised.
            EXPECT_EQ(d.regs.at(0x67), (Vec4{1, 0, 0, 1}));
        }
        // The entry's placement (the object is attached to nothing) moves the part to z = 4.
        EXPECT_EQ(through(d.regs, 0x60, {1, 2, 3, 1}), (Vec4{1, 2, 7, 1}));
        EXPECT_EQ(through(d.regs, 0x68, {1, 2, 3, 1}), (Vec4{1, 2, 7, 1}));
        // The first three components of the tint, then the 0.625 argument in place of the tint's
        // own 0.25.
        EXPECT_EQ(d.regs.at(0x66), (Vec4{0.5f, 0.75f, 1.0f, 0.625f}));
        EXPECT_EQ(d.regs.at(0x6E)[3], 1.0f);
        EXPECT_EQ(d.regs.at(0x75), (Vec4{0.125f, 0.25f, 0.5f, 2.0f}));
        ASSERT_EQ(lights_->calls.size(), 1u);
        EXPECT_EQ(lights_->calls[0].ecx, instance_);
        // The light set-up gets the tint as passed in, the part index, and the last argument as
        // the whole word 0x301, not cut down to its low byte.
        EXPECT_EQ(lights_->calls[0].args,
                  (std::vector<uint32_t>{object_, 0x3F000000, 0x3F400000, 0x3F800000, 0x3E800000, 1, 0x301}));
    }
}

// A non-null +0x11C marks the object as attached. Its own matrix at +0x60 then places the part and
// the offset at +0x100 is added: (100, 0, 0) + (0, 5, 0). The entry's z = 4 must not show.
TEST_F(ModelPartDrawTest, PlacementOfAnAttachedObjectAndItsOffset) {
    wr32(object_ + 0x11C, heap(0x300));
    wr32(object_ + 0x110, 0x400000);
    const uint32_t offset = object_ + 0x100;
    wrf(offset, 0);
    wrf(offset + 4, 5);
    wrf(offset + 8, 0);
    draw(0, 0, false, false);
    ASSERT_EQ(fakes_->draws.size(), 1u);
    EXPECT_EQ(through(fakes_->draws[0].regs, 0x60, {0, 0, 0, 1}), (Vec4{100, 5, 0, 1}));
}

// The image has parts 0 and 1. The index is checked before anything else happens, so even the
// surface timer keeps its 3.0 where a drawn Entity would step it to 2.0.
TEST_F(ModelPartDrawTest, PartBeyondThePartsDrawsNothing) {
    wr32(object_ + 0x124, 0x10);
    wrf(object_ + 0x2C8, 3.0f);
    draw(2, 0, false, false);
    EXPECT_EQ(fakes_->draws.size(), 0u);
    EXPECT_EQ(fakes_->stream.calls.size(), 0u);
    EXPECT_EQ(rdf(object_ + 0x2C8), 3.0f);
}

TEST_F(ModelPartDrawTest, Reflection) {
    const uint32_t parent = heap(0x300);
    wr32(parent + 0x2C4, 0x00D10000);
    struct Case {
        const char* name;
        uint32_t kind, parent_kind;
        bool attached, listed;
        float timer;
        uint32_t surface;  // after
        bool searched, mirrored;
        float timer_after;
    } cases[] = {
        {"not an Entity", 0x200, 0, false, true, 0.5f, kSurface, false, false, 0.5f},
        {"timer still positive: kept, mirrored without a search", 0x10, 0, false, true, 5.0f, kSurface, false, true, 4.0f},
        {"timer runs out: a search, a random timer", 0x10, 0, false, true, 0.5f, kSurface, true, true, 0.75f},
        {"timer exactly 0 after the step: no search", 0x10, 0, false, true, 1.0f, kSurface, false, true, 0.0f},
        {"no surfaces listed: cleared", 0x10, 0, false, false, 0.5f, 0, false, false, -0.5f},
        {"parent shares its surface", 0x10, 0x200, true, true, 0.5f, 0x00D10000, false, true, -0.5f},
        {"parent of another kind: a search", 0x10, 0x10, true, true, 0.5f, kSurface, true, true, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_ = std::make_unique<DrawFakes>();
        search_->calls.clear();
        wr32(object_ + 0x124, c.kind);
        wr32(parent + 0x124, c.parent_kind);
        wr32(object_ + 0x11C, c.attached ? parent : 0);
        // The entry's matrix also stands at z = 4, so the expected positions hold for attached and
        // unattached cases alike.
        write_matrix(object_ + 0x60, translation(0, 0, 4));  // the placement when attached
        wrf(object_ + 0x2C8, c.timer);
        wr32(object_ + 0x2C4, kSurface);
        // The plane height for the cases that do not search. When the parent's surface is shared
        // the mirror still uses this height, as none is planted in the parent.
        wrf(object_ + 0x2C0, 10.0f);
        listed_->returns_eax(c.listed ? 1 : 0xFFFFFF00);
        draw(0, 0, false, false);
        EXPECT_EQ(rd32(object_ + 0x2C4), c.surface);
        EXPECT_EQ(rdf(object_ + 0x2C8), c.timer_after);
        ASSERT_EQ(search_->calls.size(), c.searched ? 1u : 0u);
        if (c.searched) {
            // r = 2.5 x 2.0 around the part's position (0, 0, 4).
            const FakeCall& s = search_->calls[0];
            EXPECT_EQ(s.arg(0), object_ + 0x2C0);
            EXPECT_EQ(read_vec4(s.arg(1)), (Vec4{0, 0, 4, 1}));
            EXPECT_EQ(std::bit_cast<float>(s.arg(2)), -5.0f);
            EXPECT_EQ(std::bit_cast<float>(s.arg(3)), -5.0f);
            EXPECT_EQ(std::bit_cast<float>(s.arg(4)), 5.0f);
            EXPECT_EQ(std::bit_cast<float>(s.arg(5)), 5.0f);
            // The surface held so far is handed to the search.
            EXPECT_EQ(s.arg(6), kSurface);
        }
        ASSERT_EQ(fakes_->draws.size(), c.mirrored ? 2u : 1u);
        if (c.mirrored) {
            const Draw& m = fakes_->draws[1];
            // Mirroring turns the winding of the triangles round, so the second draw needs the
            // opposite cull mode. It must be put back afterwards, or later draws would lose their
            // front faces.
            EXPECT_EQ(m.cull, 0x901u);
            // The plane at 10.0: the vertex at z = 4.0 in the world is drawn at z = 16.0.
            EXPECT_EQ(through(m.regs, 0x60, {0, 0, 0, 1}), (Vec4{0, 0, 16, 1}));
            EXPECT_EQ(fakes_->cull_mode, 0x900u);
        }
    }
}

// Timer and surface are those that lead to a mirrored draw in the test above, so the single draw
// is due to the switch alone.
TEST_F(ModelPartDrawTest, ReflectionsOffDrawOnce) {
    on_->returns_eax(0xFFFFFF00);
    wr32(object_ + 0x124, 0x10);
    wrf(object_ + 0x2C8, 5.0f);
    wr32(object_ + 0x2C4, kSurface);
    draw(0, 0, false, false);
    EXPECT_EQ(fakes_->draws.size(), 1u);
    EXPECT_EQ(reflect_->calls.size(), 0u);
}

TEST_F(ModelPartDrawTest, InnerEntryIsUnreached) { expect_unreached({0x0003E6E7}); }

}  // namespace
