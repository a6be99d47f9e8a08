// The effect frame's set-up and draw queue: the markers and exception record,
// effects off keeping the previous counts, the queue's bound, the draw kind's
// mask bit by bit, and the mesh draw kind with its matrix, culling, the
// fifteen arguments of the model draw and the mesh search's bound.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace fx;

// Runs the guest routines that set up an effect frame and queue its emitters, on records built by
// hand in guest memory. The FrameQueue fixture fakes the marker routines and supplies a bank, and
// emitter() and queue() build one emitter and pass it to the routine. MeshDraw adds particle
// lists, mesh entries and fakes for the matrix, cull and model draw routines. A test writes the
// globals, makes the call, then reads back the draw list, the counts, the queued statistic and the
// calls the fakes recorded. The globals last for a whole test, so loops have to reset what an
// earlier pass changed.
constexpr uint32_t kSetUp = 0x00036D60, kQueue = 0x00036E00, kQueueThis = 0x0003B090;

// The number after an address is the count of argument bytes the routine itself removes from the
// stack. It is 0 here, so the marker's single argument is declared apart, with args(1).
struct QueueMarkers {
    FakeFn enter{0x000E6080, 0}, marker{0x000E60B0, 0}, leave{0x000E6AC0, 0};
};

class FrameQueue : public GuestCodeTest {
protected:
    // The fakes are constructed by emplace(), after the base SetUp has run, which is why they are
    // held in an optional.
    void SetUp() override {
        GuestCodeTest::SetUp();
        markers_.emplace();
        // The exception record is already linked when enter is called, so the head read here is
        // the record's own address.
        markers_->enter.body([this](const FakeCall&) { head_at_enter = rd32(g_fs_base); });
        // The head and the state word are sampled during the call, because the record is unlinked
        // by the time the routine returns.
        markers_->leave.body([this](const FakeCall&) {
            head_at_leave = rd32(g_fs_base);
            state_at_leave = rd32(head_at_leave + 8);
        });
        bank = heap(EffectBank::kHeaderBytes);
        wr32(g_fx_bank, bank);
    }
    // Builds an emitter with flags and a non-null spawn record but links no particle to it;
    // mesh_emitter() adds the list afterwards.
    uint32_t emitter(uint32_t flags) {
        const uint32_t e = heap(EffectEmitter::kBytes), p = heap(0x40);
        wr32(e + EffectEmitter::kParams, p);
        wr32(p + EmitterParams::kFlags, flags);
        wr32(e + EffectEmitter::kSpawnRecord, heap(0x80));
        return e;
    }
    // The caller removes both arguments, hence pops(0); the thiscall form further down removes its
    // one argument itself.
    void queue(uint32_t e, uint32_t context = 0xC0C0) { GuestCall(kQueue).args({e, context}).pops(0).result(Result::None).run(); }
    uint32_t queued_stat() const { return rd32(stat_word(stats::kQueued)); }

    std::optional<QueueMarkers> markers_;
    uint32_t head_at_enter = 0, head_at_leave = 0, state_at_leave = 0;
    uint32_t bank = 0;
};

// The values 0x1111, 77 and 88 are planted before both passes, so with effects off they must
// survive, while the marker calls and the exception record are expected either way.
TEST_F(FrameQueue, SetUpRecordsTheViewAndEmptiesTheCountsOnlyWhenEffectsAreOn) {
    markers_->marker.args(1);
    for (uint8_t enabled : {1, 0}) {
        SCOPED_TRACE(enabled);
        wr8(g_fx_enabled, enabled);
        wr32(g_fx_view, 0x1111);
        wr32(g_fx_sprite_count, 77);
        wr32(g_fx_draw_count, 88);
        const uint32_t head = rd32(g_fs_base);
        GuestCall(kSetUp).args({0x0ABC0}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(g_fx_view), enabled ? 0x0ABC0u : 0x1111u);
        EXPECT_EQ(rd32(g_fx_sprite_count), enabled ? 0u : 77u);
        EXPECT_EQ(rd32(g_fx_draw_count), enabled ? 0u : 88u);
        ASSERT_EQ(markers_->marker.calls.size(), 1u);
        EXPECT_EQ(markers_->marker.calls[0].arg(0), 7u);
        // The record lay in the routine's stack frame and is read after the return, so this relies
        // on nothing having overwritten it since.
        EXPECT_EQ(rd32(head_at_enter + 4), 0x00107F38u) << "the record's handler";
        EXPECT_EQ(rd32(head_at_enter), head) << "linked over the previous head";
        EXPECT_EQ(head_at_leave, head_at_enter);
        EXPECT_EQ(state_at_leave, 0xFFFFFFFFu);
        EXPECT_EQ(rd32(g_fs_base), head) << "unlinked";
        // The fakes outlive the pass, and without the clear the second pass would count two marker
        // calls.
        markers_->marker.calls.clear();
    }
}

// Planting a count of 1023 saves queueing that many emitters: the first goes to index 1023 and
// makes the count 1024, and the second finds the list full and must change neither count,
// statistic nor the word behind the list.
TEST_F(FrameQueue, TheQueueTakesItsLastEmitterAtTenTwentyThreeAndDropsTheNext) {
    const uint32_t e = emitter(0);
    wr32(g_fx_draw_count, 1023);
    queue(e);
    EXPECT_EQ(rd32(g_fx_draw_count), 1024u);
    EXPECT_EQ(rd32(g_fx_draw_list + 4 * 1023), e);
    EXPECT_EQ(queued_stat(), 1u);
    const uint32_t after = rd32(g_fx_draw_list + 4 * 1024);  // the next global
    queue(emitter(0));
    EXPECT_EQ(rd32(g_fx_draw_count), 1024u);
    EXPECT_EQ(queued_stat(), 1u);
    EXPECT_EQ(rd32(g_fx_draw_list + 4 * 1024), after);
}

// Each bit of the draw kind alone queues (a particle-less emitter too) but 2,
// which draws meshes; the bits above the kind do not matter.
TEST_F(FrameQueue, EveryDrawKindButMeshesIsQueuedWithOrWithoutParticles) {
    // Faked so that a mesh emitter reaching the model draw would be recorded; the check after the
    // loop expects no call for any of the flags.
    FakeFn model_draw(0x0003D8A0, 60);
    for (uint32_t flags : {0x0u, 0x1u, 0x4u, 0x8u, 0xF0u, 0x80000u, 0x2u, 0x12u, 0xFFFF2u}) {
        SCOPED_TRACE(flags);
        wr32(g_fx_draw_count, 0);
        wr32(stat_word(stats::kQueued), 0);
        const uint32_t e = emitter(flags);
        queue(e);
        // The low four bits are the kind: 0x12 and 0xFFFF2 give 2 and count as meshes, while 0xF0
        // and 0x80000 give 0 and are queued.
        const bool mesh = (flags & 0xF) == 2;
        EXPECT_EQ(rd32(g_fx_draw_count), mesh ? 0u : 1u);
        if (!mesh) {
            EXPECT_EQ(rd32(g_fx_draw_list), e);
        }
        EXPECT_EQ(queued_stat(), mesh ? 0u : 1u) << "a mesh emitter without particles draws nothing";
    }
    EXPECT_EQ(model_draw.calls.size(), 0u);
}

// The emitter arrives in ecx and has to become the first stack argument, with the context moving
// to second place.
TEST_F(FrameQueue, TheThiscallFormHandsTheEmitterAndContextOn) {
    FakeFn queue_fake(kQueue, 0);
    queue_fake.args(2);
    const uint32_t e = emitter(0);
    GuestCall(kQueueThis).ecx(e).args({0xD00D}).pops(4).result(Result::None).run();
    ASSERT_EQ(queue_fake.calls.size(), 1u);
    EXPECT_EQ(queue_fake.calls[0].arg(0), e);
    EXPECT_EQ(queue_fake.calls[0].arg(1), 0xD00Du);
}

// Meshes: the matrix routines faked (the scale writes its diagonal, the
// rotations record their angles), the product with the base real.
struct MeshFakes {
    // The byte counts match the arguments: 12 for the three scale factors, 4 for one angle, and 60
    // for the fifteen words of the model draw.
    FakeFn scale{0x0002B770, 12}, about_x{0x00024030, 4}, about_y{0x0002B590, 4}, about_z{0x0002B680, 4};
    FakeFn cull{0x000505D0, 0}, draw{0x0003D8A0, 60};
};

class MeshDraw : public FrameQueue {
protected:
    void SetUp() override {
        FrameQueue::SetUp();
        fakes_.emplace();
        // 0.75 is exact in binary, so the scaled angles can be compared bit for bit.
        ImagePlanter().f32(g_fx_angle_scale, 0.75f);
        // A row is 16 bytes, so element (i, i) lies at 16i + 4i = 20i. The other elements stay as
        // the routine under test left them.
        fakes_->scale.body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 3; i++) wr32(c.ecx + 20 * i, c.arg(i));
        });
        // The matrix is copied during the call, since the pointer leads to the caller's working
        // memory, which need not keep its contents.
        fakes_->draw.body([this](const FakeCall& c) {
            std::array<float, 16> m{};
            for (uint32_t i = 0; i < 16; i++) m[i] = rdf(c.arg(2) + 4 * i);
            matrices.push_back(m);
        });
        // The answer is in the low byte alone; the upper bits are set so that a test of the whole
        // register would take an uncalled cull for a hit. Calls count from 1, so the default
        // cull_at of 0 culls nothing.
        fakes_->cull.body([this](const FakeCall&) { g_eax = 0xFFFFFF00u | (fakes_->cull.count() == cull_at ? 1u : 0u); });
    }
    // An emitter of draw kind 2 with `n` particles and mesh id `id` first.
    uint32_t mesh_emitter(uint32_t flags, uint32_t n, uint32_t id) {
        const uint32_t e = emitter(flags);
        uint32_t next = 0;
        // The list is built from its tail, so particle 0 is made last and becomes the head. With n
        // of 0 the loop is skipped and the list is null.
        for (uint32_t k = n; k-- > 0;) {
            const uint32_t q = heap(EffectParticle::kBytes);
            wr32(q + EffectParticle::kLink, next);
            // Later particles carry a different id, which shows that the mesh is chosen by the
            // first particle for the whole list.
            wr32(q + EffectParticle::kMeshId, k == 0 ? id : id + 100);
            wrf(q + EffectParticle::kSize, 2.0f + k);
            for (uint32_t i = 0; i < 3; i++) wrf(q + EffectParticle::kPosition + 4 * i, 10.0f * (k + 1) + i);
            // A w that must not be used: the expected matrices end in 1.0.
            wrf(q + EffectParticle::kPosition + 12, 9.0f);
            for (uint32_t i = 0; i < 4; i++) wrf(q + EffectParticle::kColour + 4 * i, 0.1f * (i + 1) + k);
            wrf(q + EffectParticle::kAngleX, 1.0f + k);
            wrf(q + EffectParticle::kAngleY, 2.0f + k);
            wrf(q + EffectParticle::kAngleZ, 4.0f + k);
            next = q;
        }
        wr32(e + EffectEmitter::kFirstParticle, next);
        return e;
    }
    void meshes(std::initializer_list<uint32_t> ids) {
        wr32(bank + EffectBank::kMeshCount, static_cast<uint32_t>(ids.size()));
        uint32_t i = 0;
        for (uint32_t id : ids) {
            // The increment happens here, so the two lines that use i below see the next number:
            // entry 2 gets texbank(3) and the mesh object at offset 60.
            const uint32_t entry = g_fx_mesh_entries + EffectMeshEntry::kBytes * i++;
            wr32(entry + EffectMeshEntry::kId, id);
            wr32(entry + EffectMeshEntry::kTexbank, texbank(i));
            wr32(entry + EffectMeshEntry::kMeshObject, g_fx_mesh_objects + 20 * i);
        }
    }

    std::optional<MeshFakes> fakes_;
    uint32_t cull_at = 0;
    std::vector<std::array<float, 16>> matrices;
};

TEST_F(MeshDraw, AFirstMeshIdThatMatchesNoEntryDrawsNothingAndCountsNothing) {
    meshes({5, 6, 7});
    // The match lies just past the count.
    wr32(g_fx_mesh_entries + EffectMeshEntry::kBytes * 3 + EffectMeshEntry::kId, 8);
    queue(mesh_emitter(2, 2, 8));
    EXPECT_EQ(fakes_->draw.calls.size(), 0u);
    EXPECT_EQ(queued_stat(), 0u);
    // Entries written earlier stay in memory, and the count of 0 alone has to keep the search away
    // from them.
    meshes({});
    queue(mesh_emitter(2, 2, 0));
    EXPECT_EQ(fakes_->draw.calls.size(), 0u);
    EXPECT_EQ(queued_stat(), 0u);
}

TEST_F(MeshDraw, EveryParticleWithTheFirstOnesMeshTheArgumentsInOrder) {
    meshes({5, 6, 7});  // the last entry matches: entry 2
    const uint32_t e = mesh_emitter(2, 3, 7);
    const uint32_t spawn = rd32(e + EffectEmitter::kSpawnRecord);
    wr8(spawn + 0x6C, 0x40);
    wr8(spawn + 0x6D, 0);
    cull_at = 2;  // the second particle is culled
    queue(e, 0xC7C7);
    ASSERT_EQ(fakes_->draw.calls.size(), 2u);
    EXPECT_EQ(queued_stat(), 1u);
    // Three scale calls against two draws: the culled particle's matrix is built before the cull
    // test rejects it.
    ASSERT_EQ(fakes_->scale.calls.size(), 3u);
    const uint32_t first = rd32(e + EffectEmitter::kFirstParticle);
    const uint32_t third = rd32(rd32(first + EffectParticle::kLink) + EffectParticle::kLink);
    for (size_t n = 0; n < 2; n++) {
        const uint32_t q = n == 0 ? first : third;
        const FakeCall& c = fakes_->draw.calls[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(c.ecx, texbank(3));
        const uint32_t colour = q + EffectParticle::kColour;
        // The matrix address is known only from the call, so it is compared with itself and its
        // contents are checked below. The fourth colour component is passed both before and after
        // the other three.
        const std::vector<uint32_t> expected = {0xC7C7, 0, c.arg(2), rd32(colour + 12), rd32(colour), rd32(colour + 4),
                                                rd32(colour + 8), rd32(colour + 12), 1, g_fx_mesh_objects + 60,
                                                0, 0, 0, 1, 0};
        EXPECT_EQ(c.args, expected);
        // Unrotated (the rotations are faked): the scale's diagonal and the position.
        const float s = rdf(q + EffectParticle::kSize);
        const std::array<float, 16> m = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0,
                                         rdf(q), rdf(q + 4), rdf(q + 8), 1.0f};
        EXPECT_EQ(matrices[n], m);
    }
    // Angles times the planted scale, in the order x, y, z.
    EXPECT_EQ(call_order({&fakes_->scale, &fakes_->about_x, &fakes_->about_y, &fakes_->about_z}),
              (std::vector<uint32_t>{0x2B770, 0x24030, 0x2B590, 0x2B680, 0x2B770, 0x24030, 0x2B590, 0x2B680,
                                     0x2B770, 0x24030, 0x2B590, 0x2B680}));
    // Call 1 belongs to the second particle, whose x angle is 1 + 1 = 2, so 1.5 is expected even
    // though that particle is culled.
    EXPECT_EQ(fakes_->about_x.calls[1].arg(0), vavodo_bits(2.0f * 0.75f));
    EXPECT_EQ(fakes_->about_y.calls[2].arg(0), vavodo_bits(4.0f * 0.75f));
    EXPECT_EQ(fakes_->about_z.calls[0].arg(0), vavodo_bits(4.0f * 0.75f));
    EXPECT_EQ(fakes_->scale.calls[1].arg(0), vavodo_bits(3.0f));
}

// Local space: each matrix times the emitter's, whose last row is its position.
TEST_F(MeshDraw, LocalSpaceTurnsEachMatrixByTheEmittersMatrixAtItsPosition) {
    meshes({7});
    const uint32_t e = mesh_emitter(2 | EmitterParams::kLocalSpace, 1, 7);
    // The last column is filled so that a product of only three columns would show, and the row of
    // 99s has to give way to the emitter's position.
    const std::array<float, 16> b = {0, 1, 0, 5, -1, 0, 0, 6, 0, 0, 2, 7, 99, 99, 99, 99};
    for (uint32_t i = 0; i < 16; i++) wrf(e + EffectEmitter::kMatrix + 4 * i, b[i]);
    // The position's w becomes 103 but the product must use 1: the last element is 50 + 66 + 84 +
    // 1 = 201.
    for (uint32_t i = 0; i < 4; i++) wrf(e + EffectEmitter::kPosition + 4 * i, 100.0f + i);
    queue(e);
    ASSERT_EQ(matrices.size(), 1u);
    // The particle: size 2 at (10, 11, 12). Rows: 2 x the base's rows, then
    // 10 row0 + 11 row1 + 12 row2 + (100, 101, 102, 1).
    const std::array<float, 16> m = {0, 2, 0, 10, -2, 0, 0, 12, 0, 0, 4, 14,
                                     100 - 11, 101 + 10, 102 + 24, 10 * 5 + 11 * 6 + 12 * 7 + 1.0f};
    EXPECT_EQ(matrices[0], m);
    // Flag bit alone: the bits beside it do not make it local.
    matrices.clear();
    wr32(rd32(e + EffectEmitter::kParams) + EmitterParams::kFlags, 2 | 0x40000 | 0x100000);
    queue(e);
    ASSERT_EQ(matrices.size(), 1u);
    // The emitter's matrix and position are still in place, so had they been applied this would be
    // 89 rather than the particle's own x.
    EXPECT_EQ(matrices[0][12], 10.0f);
}

}  // namespace
