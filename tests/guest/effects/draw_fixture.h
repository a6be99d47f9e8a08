// The fixture of the effect draw routines: a library-made device, the
// markers and the texture binding faked (the bindings recorded), a bank
// whose texture block has `textures` entries, the image's role constants
// planted odd, and the constant loads and quad draws read back from the
// push buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "guest/d3d/surface_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

namespace vavodo_test::effects {

// One constant load: its first slot and its words.
struct ConstantLoad {
    uint32_t slot;
    std::vector<uint32_t> words;
};

struct DrawFakes {
    FakeFn enter{0x000E6080, 0}, marker{0x000E60B0, 0}, leave{0x000E6AC0, 0};
    FakeFn bind{0x00117AD0, 8};
};

// The renderer's own neighbours for its end-to-end runs: the state reset, the
// shader selection and the view's four matrix getters (each answering its
// matrix's offset in the view).
struct RendererNeighbourFakes {
    RendererNeighbourFakes() {
        shader.args(1);
        view_670.body([](const FakeCall& c) { g_eax = c.ecx + 0x670; });
        view_5b0.body([](const FakeCall& c) { g_eax = c.ecx + 0x5B0; });
        view_570.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
        view_530.body([](const FakeCall& c) { g_eax = c.ecx + 0x530; });
    }
    FakeFn reset{0x000E1DE0, 0}, shader{0x000E2000, 0};
    FakeFn view_670{0x0004EAF0, 0}, view_5b0{0x0004EB00, 0}, view_570{0x0004EB20, 0}, view_530{0x0004EB30, 0};
};

// The blend-mode table of the quad and strip routines: the mode, the
// reflection flag, whether the two states are written, and their values.
struct BlendCase {
    uint32_t mode, flag;
    bool written;
    uint32_t destination, equation;
};
inline constexpr BlendCase kBlendCases[] = {
    {0, 0, true, 0x303, 0x8006}, {1, 0, true, 1, 0x8006},     {2, 0, true, 0x303, 0x800B}, {3, 0, false, 0, 0},
    {15, 0, false, 0, 0},        {0, 1, true, 0x303, 0x8006}, {1, 1, true, 0x303, 0x8006}, {2, 1, true, 0x303, 0x8006},
    {3, 1, true, 0x303, 0x8006}, {15, 1, true, 0x303, 0x8006}};

class EffectDrawTest : public D3DSurfaceTest {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        ASSERT_EQ(create_through_library(), 0u);
        f.emplace();
        f->marker.args(1);
        f->bind.args(2);
        ImagePlanter().roles();
        bank = heap(fx::EffectBank::kHeaderBytes);
        block = heap(0x10 + 128 * 16);
        wr32(bank + fx::EffectBank::kTextureBlock, block);
        wr32(fx::g_fx_bank, bank);
        textures(10);
    }
    void TearDown() override {
        f.reset();
        D3DSurfaceTest::TearDown();
    }
    void textures(int32_t n) { wr32(block + fx::TextureBlock::kCount, static_cast<uint32_t>(n)); }
    uint32_t texture(uint32_t i) const { return block + 0x3C + 128 * i; }
    // The texture indices bound, in order.
    std::vector<uint32_t> bound() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : f->bind.calls) {
            EXPECT_EQ(c.arg(0), 0u) << "stage 0";
            out.push_back((c.arg(1) - block - 0x3C) / 128);
        }
        return out;
    }

    static std::vector<ConstantLoad> constant_loads(const std::vector<PbCommand>& sent) {
        std::vector<ConstantLoad> out;
        for (const PbCommand& c : sent) {
            if (c.method == 0x1EA4) out.push_back({c.data, {}});
            else if (!out.empty() && c.method >= 0xB80 && c.method < 0xB80 + 0x80) out.back().words.push_back(c.data);
        }
        return out;
    }
    // The loads of one slot, in order.
    static std::vector<std::vector<uint32_t>> loads_of(const std::vector<PbCommand>& sent, uint32_t slot) {
        std::vector<std::vector<uint32_t>> out;
        for (const ConstantLoad& l : constant_loads(sent))
            if (l.slot == slot) out.push_back(l.words);
        return out;
    }
    // Quad draws: begin with primitive 8.
    static size_t quads(const std::vector<PbCommand>& sent) {
        size_t n = 0;
        for (const PbCommand& c : sent) n += c.method == 0x17FC && c.data == 8;
        return n;
    }
    // Triangle strips (begin 6): the vertex count of each, from the words
    // copied inline (measure_strip_vertex first).
    std::vector<size_t> strips(const std::vector<PbCommand>& sent) {
        std::vector<size_t> out;
        bool open = false;
        for (const PbCommand& c : sent) {
            if (c.method == 0x17FC) {
                open = c.data == 6;
                if (open) out.push_back(0);
            } else if (open && c.method == 0x1818) {
                out.back()++;
            }
        }
        for (size_t& n : out) {
            EXPECT_EQ(n % words_per_vertex, 0u);
            n /= words_per_vertex;
        }
        return out;
    }
    // The inline words one 24-byte vertex takes under the device's current
    // vertex plan, measured by a two-vertex strip of the library's own.
    void measure_strip_vertex() {
        const uint32_t from = put();
        GuestCall(0x001181A0).args({6, 2, fx::g_fx_trail_vertices, fx::kTrailVertexBytes}).pops(16).result(Result::None).run();
        size_t words = 0;
        for (const PbCommand& c : decode_pushbuffer(from, put())) words += c.method == 0x1818;
        ASSERT_EQ(words % 2, 0u);
        words_per_vertex = words / 2;
        ASSERT_GT(words_per_vertex, 0u);
    }
    // A trail vertex read back from g_fx_trail_vertices.
    struct TrailVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static TrailVertex trail_vertex(uint32_t i) {
        const uint32_t a = fx::g_fx_trail_vertices + fx::kTrailVertexBytes * i;
        return {rdf(a), rdf(a + 4), rdf(a + 8), rd32(a + 12), rdf(a + 16), rdf(a + 20)};
    }
    // The effect view with its axis at +0x434, +0x444, +0x454.
    void plant_view(float vx, float vy, float vz) {
        const uint32_t view = heap(0x700);  // room for the matrices the renderer reads too
        wrf(view + 0x434, vx);
        wrf(view + 0x444, vy);
        wrf(view + 0x454, vz);
        wr32(fx::g_fx_view, view);
    }
    static bool has_method(const std::vector<PbCommand>& sent, uint32_t method) {
        for (const PbCommand& c : sent)
            if (c.method == method) return true;
        return false;
    }
    static std::vector<uint32_t> words(std::initializer_list<float> v) {
        std::vector<uint32_t> out;
        for (float x : v) out.push_back(vavodo_bits(x));
        return out;
    }

    // An emitter with its params record, no particles.
    void make_emitter(uint32_t flags = 0) {
        emitter = heap(fx::EffectEmitter::kBytes);
        params = heap(0x40);
        wr32(emitter + fx::EffectEmitter::kParams, params);
        wr32(params + fx::EmitterParams::kFlags, flags);
    }
    // A particle at the head of the emitter's list, counted.
    uint32_t add_particle() {
        const uint32_t p = heap(fx::EffectParticle::kBytes);
        wr32(p + fx::EffectParticle::kLink, rd32(emitter + fx::EffectEmitter::kFirstParticle));
        wr32(emitter + fx::EffectEmitter::kFirstParticle, p);
        wr16(emitter + fx::EffectEmitter::kParticleCount,
             static_cast<uint16_t>(rd16(emitter + fx::EffectEmitter::kParticleCount) + 1));
        return p;
    }
    // The emitter in local space: its matrix the identity at `at`.
    void local_space(float x, float y, float z) {
        wr32(params + fx::EmitterParams::kFlags, rd32(params + fx::EmitterParams::kFlags) | fx::EmitterParams::kLocalSpace);
        for (uint32_t i = 0; i < 16; i++) wr32(emitter + fx::EffectEmitter::kMatrix + 4 * i, i % 5 == 0 ? fx::kOneBits : 0);
        wrf(emitter + fx::EffectEmitter::kPosition, x);
        wrf(emitter + fx::EffectEmitter::kPosition + 4, y);
        wrf(emitter + fx::EffectEmitter::kPosition + 8, z);
    }
    // The blend states written (0 when not), and the library's copies after.
    struct BlendSeen {
        uint32_t destination = 0, equation = 0;
    };
    static BlendSeen blend_sent(const std::vector<PbCommand>& sent) {
        BlendSeen b;
        for (const PbCommand& c : sent) {
            if (c.method == 0x348) b.destination = c.data;
            if (c.method == 0x350) b.equation = c.data;
        }
        return b;
    }

    // Before a blend case: the library's copies planted (0x77, 0x88).
    static void plant_blend_copies() {
        wr32(0x0012448C, 0x77);
        wr32(0x001244B8, 0x88);
    }
    // After it: the states sent as the table says and the copies after.
    static void expect_blend_case(const BlendCase& c, const std::vector<PbCommand>& sent) {
        const BlendSeen b = blend_sent(sent);
        EXPECT_EQ(b.destination, c.written ? c.destination : 0u);
        EXPECT_EQ(b.equation, c.written ? c.equation : 0u);
        EXPECT_EQ(rd32(0x0012448C), c.written ? c.destination : 0x77u);
        EXPECT_EQ(rd32(0x001244B8), c.written ? c.equation : 0x88u);
    }
    // An emitter without particles: nothing sent, nothing bound, no state
    // copy written, the three markers once each (section 7).
    void expect_markers_only(const std::vector<PbCommand>& sent) const {
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(f->bind.calls.empty());
        EXPECT_EQ(rd32(0x0012448C), 0x77u);
        EXPECT_EQ(rd32(fx::g_fx_stat_quads), 0u);
        EXPECT_EQ(f->enter.calls.size(), 1u);
        ASSERT_EQ(f->marker.calls.size(), 1u);
        EXPECT_EQ(f->marker.calls[0].arg(0), 7u);
        EXPECT_EQ(f->leave.calls.size(), 1u);
    }
    // The cross-fade of particle `p` (colour 0.125, 0.25, 0.375, alpha 0.5,
    // frame texture 2) with next texture 3 and amount 64 / 256, drawn without
    // and with the reflection flag: two quads counted, alphas 0.5 x (1.25 -
    // 0.25) and 0.25 x 0.5 (together alpha x the planted 1.25), each times
    // the reflection's factor, textures 2 then 3. Returns the two sends.
    template <typename Draw>
    std::vector<std::vector<PbCommand>> expect_cross_fade(uint32_t p, float reflection, Draw draw) {
        wr32(params + fx::EmitterParams::kFrameFlags, fx::EmitterParams::kCrossFade);
        wr8(p + fx::EffectParticle::kNextFrameTexture, 3);
        wr8(p + fx::EffectParticle::kFrameBlend, 64);
        std::vector<std::vector<PbCommand>> out;
        for (uint32_t flag : {0u, 1u}) {
            SCOPED_TRACE(flag);
            f->bind.calls.clear();
            wr32(fx::g_fx_stat_quads, 0);
            out.push_back(draw(flag));
            const std::vector<PbCommand>& sent = out.back();
            EXPECT_EQ(quads(sent), 2u);
            EXPECT_EQ(rd32(fx::g_fx_stat_quads), 2u);
            const auto colours = loads_of(sent, 106);
            EXPECT_EQ(colours.size(), 2u);
            if (colours.size() != 2) continue;
            const float r = flag ? reflection : 1.0f;
            EXPECT_EQ(colours[0], words({0.125f, 0.25f, 0.375f, 0.5f * r}));
            EXPECT_EQ(colours[1], words({0.125f, 0.25f, 0.375f, 0.125f * r}));
            EXPECT_EQ(bound(), (std::vector<uint32_t>{2, 3}));
        }
        return out;
    }

    std::optional<DrawFakes> f;
    uint32_t emitter = 0, params = 0;
    size_t words_per_vertex = 1;
    uint32_t bank = 0, block = 0;
};

}  // namespace vavodo_test::effects
