// Line of sight: both directions queried with the class mask, blocked when
// either reports a hit, the answer only in al.
#include <gtest/gtest.h>

#include <optional>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

class LineOfSight : public CameraBench {
protected:
    // The query fake: a surface of class `cls` on a direction is hit when the
    // record's mask has its bit; eax is left with planted upper bytes.
    uint8_t run(Vec4 pa, Vec4 pb, std::optional<uint32_t> cls_ab, std::optional<uint32_t> cls_ba) {
        const uint32_t a = heap(16, 16), b = heap(16, 16);
        put_vec(a, pa);
        put_vec(b, pb);
        FakeFn query(0x000699C0, 0);
        query.args(1).body([&](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            const Vec4 start = get_vec(q);
            const bool forward = start == pa && !(pa == pb && seen.size() == 1);
            seen.push_back({start, get_vec(q + 0x10), get_vec(q + 0x20)});
            EXPECT_EQ(rd32(q + 0x40), 0x8Au);
            for (uint32_t o : {0x30u, 0x34u, 0x38u, 0x3Cu, 0x44u, 0x48u}) EXPECT_EQ(rd32(q + o), 0u) << o;
            const std::optional<uint32_t> cls = forward ? cls_ab : cls_ba;
            const bool hit = cls && ((rd32(q + 0x40) >> *cls) & 1);
            wr32(q + 0x6C, hit ? 0xFFFFFFF1u : 0xFFFFFFF0u);  // only bit 0 is the hit
            g_eax = 0xABCDEF00u | (hit ? 0x01u : 0xFEu);
        });
        seen.clear();
        const GuestCallResult r = GuestCall(0x00062D30).args({a, b}).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFFFFFF00u, 0xABCDEF00u);
        return uint8_t(r.eax);
    }
    struct Seen { Vec4 start, end, delta; };
    std::vector<Seen> seen;
};

TEST_F(LineOfSight, Cases) {
    const Vec4 p{1, 2, 3, 1}, q{4, 6, 8, 1};
    struct Case { const char* name; Vec4 a, b; std::optional<uint32_t> ab, ba; uint8_t want; size_t queries; };
    const Case cases[] = {
        {"clear", p, q, {}, {}, 1, 2},
        {"hit a to b", p, q, 1u, {}, 0, 1},
        {"hit only b to a", p, q, {}, 3u, 0, 2},
        {"class 7 blocks", p, q, 7u, {}, 0, 1},
        {"class 0 ignored", p, q, 0u, 0u, 1, 2},
        {"class 2 ignored", p, q, 2u, 4u, 1, 2},
        {"class 31 ignored", p, q, 31u, 6u, 1, 2},
        {"swapped, hit b to a", q, p, 1u, {}, 0, 1},
        {"a equals b", p, p, {}, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.a, c.b, c.ab, c.ba), c.want);
        ASSERT_EQ(seen.size(), c.queries);
        EXPECT_TRUE(seen[0].start == c.a);
        EXPECT_TRUE(seen[0].end == c.b);
        EXPECT_TRUE(seen[0].delta == (Vec4{c.b.x - c.a.x, c.b.y - c.a.y, c.b.z - c.a.z, c.b.w - c.a.w}));
        if (c.queries == 2) {
            EXPECT_TRUE(seen[1].start == c.b);
            EXPECT_TRUE(seen[1].end == c.a);
        }
    }
}

}  // namespace
