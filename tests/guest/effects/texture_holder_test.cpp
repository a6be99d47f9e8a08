// The texture holder's destructors: the table word stored again and nothing
// else, the deleting form's release only for flag bit 0, and the sixteen
// holders built by the static initialiser and taken down by the exit routine.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/crt/crt.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;
using fx::MeshObject;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kDestructor = 0x00036280, kDeleting = 0x00036290;

class TextureHolder : public GuestCodeTest {
protected:
    uint32_t holder_with_words() {
        const uint32_t self = heap(MeshObject::kBytes + 8);
        for (uint32_t i = 0; i < MeshObject::kBytes + 8; i += 4) wr32(self + i, 0xA5A50000 + i);
        return self;
    }
};

TEST_F(TextureHolder, DestructorStoresTheTableWordOnlyAndKeepsEax) {
    const uint32_t self = holder_with_words();
    g_eax = 0x5EEDF00D;
    g_ecx = self;
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
    const GuestSnapshot before;
    const GuestCallResult r = GuestCall(kDestructor).ecx(self).eax(0x5EEDF00D).pops(0).result(Result::None).run();
    EXPECT_EQ(r.eax, 0x5EEDF00Du);
    EXPECT_EQ(rd32(self), MeshObject::kVtableAddress);
    wr32(self, 0xA5A50000);
    EXPECT_EQ(before.changes({{g_esp - 4, g_esp}}, false), "");
}

// The release goes through the runtime's operator delete to the process
// heap's free (faked): once with the object for bit 0, never otherwise.
TEST_F(TextureHolder, DeletingDestructorReleasesOnlyForBitZero) {
    FakeFn process_heap(0x000FDDE0, 0), release(0x000FDDC9, 12);
    process_heap.returns_eax(0x00AB0000);
    for (uint32_t flags : {0u, 1u, 2u, 3u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(flags);
        const uint32_t self = holder_with_words();
        release.calls.clear();
        EXPECT_EQ(GuestCall(kDeleting).ecx(self).args({flags}).pops(4).result(Result::Eax).run().eax, self);
        EXPECT_EQ(rd32(self), MeshObject::kVtableAddress);
        for (uint32_t i = 4; i < MeshObject::kBytes + 8; i += 4) EXPECT_EQ(rd32(self + i), 0xA5A50000 + i) << i;
        ASSERT_EQ(release.calls.size(), flags & 1 ? 1u : 0u);
        if (flags & 1) {
            EXPECT_EQ(release.calls[0].arg(0), 0x00AB0000u);
            EXPECT_EQ(release.calls[0].arg(2), self);
        }
    }
}

// The static initialiser builds the sixteen (the constructor faked: it
// records its objects), the exit routine runs the destructor on each.
TEST_F(TextureHolder, TheSixteenHoldersAreBuiltAndTakenDown) {
    FakeFn construct(0x00039DB0, 0);
    construct.body([](const FakeCall& c) { g_eax = c.ecx; });
    GuestCall(0x00109DE0).pops(0).result(Result::None).run();
    ASSERT_EQ(construct.calls.size(), fx::kMeshSlots);
    for (uint32_t k = 0; k < fx::kMeshSlots; k++)
        EXPECT_EQ(construct.calls[k].ecx, fx::g_fx_mesh_objects + MeshObject::kBytes * k) << k;

    for (uint32_t a = fx::g_fx_mesh_objects; a < fx::g_fx_mesh_objects + MeshObject::kBytes * (fx::kMeshSlots + 1); a += 4)
        wr32(a, 0x77770000 + (a & 0xFFFF));
    GuestCall(0x00114990).pops(0).result(Result::None).run();
    for (uint32_t k = 0; k < fx::kMeshSlots; k++) {
        const uint32_t h = fx::g_fx_mesh_objects + MeshObject::kBytes * k;
        EXPECT_EQ(rd32(h), MeshObject::kVtableAddress) << k;
        EXPECT_EQ(rd32(h + MeshObject::kModel), 0x77770000 + ((h + MeshObject::kModel) & 0xFFFF)) << k;
    }
    const uint32_t past = fx::g_fx_mesh_objects + MeshObject::kBytes * fx::kMeshSlots;
    EXPECT_EQ(rd32(past), 0x77770000 + (past & 0xFFFF)) << "nothing past the sixteenth";
    crt_exit_list_reset();
}

}  // namespace
