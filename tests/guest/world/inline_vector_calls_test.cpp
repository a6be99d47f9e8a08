// The edge walk's vector routines and the mesh loop's segment test run
// inline when calls are unchecked. Each case runs both ways from the same
// state, the stack below esp planted with a pattern: everything the two
// leave must agree (guest memory, eax, ecx, edx, the x87 stack) except the
// argument words and return addresses the calls leave below esp, which
// must be where the protocol put them and nowhere else.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/guest_snapshot.h"
#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Q = CollisionQuery;
using T = CollisionTriangle;
using Vec4 = vavodo_test::Vec4;

constexpr uint32_t kReturn = 0x00012345;
// A right triangle in the plane z = 0, facing +z: A→B along x, C→A along y.
const std::array<Vec4, 3> kFloor = {{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};

// The words a routine entered with esp `entry` (on its return address)
// leaves below its 64-byte aligned work area for the vector routines'
// calls: three arguments and a return address at most.
GuestSpan walk_calls(uint32_t entry) {
    const uint32_t locals = (entry - 64) & ~15u;
    return {locals - 16, locals};
}

class InlineVectorCalls : public QueryBench {
protected:
    // `call` from `reset`'s state, unchecked and then checked: nothing
    // different besides `dead`, and something there when `left` (a later
    // call's words may cover them either way).
    void compare(const char* name, const std::function<void()>& reset, const std::function<void()>& call,
                 std::vector<GuestSpan> dead, bool left) {
        const uint32_t esp = g_esp;
        auto run = [&](int checked) {
            reset();
            for (uint32_t a = esp - 0x400; a < esp; a += 4) wr32(a, 0x5EED0000u | (a & 0xFFFF));
            g_eax = 0xA11A0001, g_ecx = 0xA11A0002, g_edx = 0xA11A0003;
            g_fp_top = 3;
            for (int i = 0; i < 8; i++) g_fp_stack[i] = 0.125 * (i + 1);
            g_vavodo_checked = checked;
            call();
            g_vavodo_checked = 1;
            ASSERT_EQ(g_esp, esp) << name;
        };
        run(0);
        GuestSnapshot inlined;
        run(1);
        std::string outside;
        {
            // GuestSnapshot takes a fixed list: at most two spans here.
            ASSERT_LE(dead.size(), 2u);
            const GuestSpan none{0, 0};
            outside = inlined.changes({dead.empty() ? none : dead[0], dead.size() < 2 ? none : dead[1]});
        }
        EXPECT_EQ(outside, "") << name;
        EXPECT_EQ(inlined.changes() != "", left) << name << ": the calls' words below esp";
    }
    // The triangle test at `address` on `tri` with the stack arguments.
    static void call_test(vavodo_fn f, uint32_t tri, std::initializer_list<uint32_t> args) {
        g_ecx = tri;
        for (size_t i = args.size(); i-- > 0;) vavodo_push32(args.begin()[i]);
        vavodo_call(f, kReturn);
    }
};

// Each exit of the walk: edge A→B, B→C or C→A failing, all passing, and
// the facing test ending the segment test before the walk.
struct WalkCase {
    const char* name;
    Vec4 from, by;
    bool walks, passes;
};
const WalkCase kWalks[] = {
    {"inside: every edge passes", {1, 1, 2, 1}, {0, 0, -4, 0}, true, true},
    {"outside A→B", {1, -1, 2, 1}, {0, 0, -4, 0}, true, false},
    {"outside B→C", {3, 3, 2, 1}, {0, 0, -4, 0}, true, false},
    {"outside C→A", {-1, 1, 2, 1}, {0, 0, -4, 0}, true, false},
    {"along the normal: no walk", {1, 1, 2, 1}, {0, 0, 4, 0}, false, false},
};

TEST_F(InlineVectorCalls, SegmentTestLeavesWhatTheCallsLeftButTheirWords) {
    for (const WalkCase& c : kWalks) {
        const uint32_t tri = prepare({c.name, kFloor, c.from, c.by, 0, {}, false, kUntouched});
        const uint32_t s = vec(c.from), d = vec(c.by);
        auto reset = [&] { wrf(fraction_, kUntouched), vavodo_fill(normal_, 0xEE, 16); };
        const uint32_t entry = g_esp - 20;
        compare(c.name, reset, [&] { call_test(sub_0003FD30, tri, {s, d, fraction_, normal_}); },
                c.walks ? std::vector<GuestSpan>{walk_calls(entry)} : std::vector<GuestSpan>{}, c.walks);
    }
}

// The moving sphere's walk; where an edge fails, the edge test's call
// (made either way) follows it.
TEST_F(InlineVectorCalls, SphereTestLeavesWhatTheCallsLeftButTheirWords) {
    for (const WalkCase& c : kWalks) {
        const Vec4 centre{c.from.x, c.from.y, c.from.z + 0.25f, 1};
        const uint32_t tri = prepare({c.name, kFloor, centre, c.by, 0.25f, {}, false, kUntouched});
        const uint32_t c0 = vec(centre), m = vec(c.by);
        auto reset = [&] { wrf(fraction_, kUntouched), vavodo_fill(normal_, 0xEE, 16); };
        const uint32_t entry = g_esp - 24;
        compare(c.name, reset,
                [&] { call_test(sub_00041450, tri, {c0, vavodo_bits(0.25f), m, fraction_, normal_}); },
                c.walks ? std::vector<GuestSpan>{walk_calls(entry)} : std::vector<GuestSpan>{}, c.passes);
    }
}

// One mesh whose triangles take the segment down through (1, 1) to each
// exit of the walk, one skipped by the ignore mask, one facing away: the
// test's own call words and those of its vector calls below it are the
// only difference.
TEST_F(InlineVectorCalls, MeshSegmentLoopLeavesWhatTheCallsLeftButTheirWords) {
    const struct {
        float dx, dy;
        uint8_t category;
        bool flipped;
    } placed[] = {
        {0, 2, 0, false},        // the point outside A→B
        {-2.5f, -2.5f, 0, false},  // outside B→C
        {2, 0, 0, false},        // outside C→A
        {0, 0, 0x08, false},     // inside, skipped
        {0, 0, 0, true},         // facing away
        {0, 0, 0, false},        // inside: the hit
    };
    const uint32_t n = sizeof placed / sizeof placed[0];
    const uint32_t first = heap(T::kBytes * n);
    for (uint32_t k = 0; k < n; k++) {
        const auto& p = placed[k];
        auto at = [&](const Vec4& v) { return Vec4{v.x + p.dx, v.y + p.dy, v.z, 0}; };
        const Vec4 a = at(kFloor[0]), b = at(kFloor[1]), c = at(kFloor[2]);
        fakes().set_up_triangle(first + T::kBytes * k, a, p.flipped ? c : b, p.flipped ? b : c);
        wr8(first + T::kBytes * k + T::kCategory, p.category);
    }
    const uint32_t mesh = heap(CollisionMesh::kBytes);
    wr32(mesh + CollisionMesh::kTriangles, first);
    wr32(mesh + CollisionMesh::kCount, n);
    const uint32_t q = query({1, 1, 2, 1}, {1, 1, -2, 1}, 0, 0x08);
    std::vector<uint8_t> fresh(Q::kBytes);
    for (uint32_t o = 0; o < Q::kBytes; o++) fresh[o] = rd8(q + o);
    auto reset = [&] {
        for (uint32_t o = 0; o < Q::kBytes; o++) wr8(q + o, fresh[o]);
    };
    // The mesh test's esp on entry, its normal and fraction, the segment
    // test's esp on entry below them.
    const uint32_t entry = g_esp - 12, normal = (entry - 20) & ~15u, test_entry = normal - 20;
    compare("mesh", reset, [&] { call_test(sub_000458D0, mesh, {0x7A6, q}); },
            {{test_entry, normal}, walk_calls(test_entry)}, true);
    EXPECT_NE(rd32(q + Q::kFlags) & Q::kHit, 0u);
    EXPECT_EQ(rd32(q + Q::kTriangle), first + T::kBytes * (n - 1));
}

}  // namespace VAVODO_TEST_FILE
