// Shape volumes: the constructors' words and corners, the move (corners by
// kind, x at extended precision, the position through slot +0x28), the
// area-awake switch with its message, the box's face planes, the position
// test against six planes, and the geometry list storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "guest/spawning/object_geometry.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace shape_volume;

// Checks the shape volume routines and the geometry list storage by running them as guest code on
// objects built in the test heap. Most objects and arrays are first filled with a sentinel, so a
// test can tell a written word from an untouched one. ShapeVolume supplies the object builder and
// a working normalise helper, which records its results; the fixtures for the position test and
// the storage build on it. The plane threshold and the character lift are planted in the image,
// and the expected values of the position tests follow from those two numbers.
struct V3 {
    float x, y, z;
};

const uint32_t kSentinel = 0xEEEEEEEE;
// The bit pattern of 1.0f, for words written with wr32.
const uint32_t kOne = 0x3F800000;
const float kThreshold = -0.5f;  // odd plane threshold
const float kLift = 2.5f;        // odd height of class-0x200 objects

// The normalise helper as a fake: (out, in) in doubles, zero stays zero.
void normalise_body(const FakeCall& c) {
    // All three inputs are read before any output is written, because the box builder passes the
    // same address for out and in.
    const double x = rdf(c.arg(1)), y = rdf(c.arg(1) + 4), z = rdf(c.arg(1) + 8);
    const double l = std::sqrt(x * x + y * y + z * z);
    // The comparison is false for a zero length, which avoids a division by zero, and also for a
    // NaN length. In that case the factor is 0, and a NaN component times 0 remains NaN.
    const double k = l > 0 ? 1.0 / l : 0.0;
    wrf(c.arg(0), static_cast<float>(x * k));
    wrf(c.arg(0) + 4, static_cast<float>(y * k));
    wrf(c.arg(0) + 8, static_cast<float>(z * k));
}

class ShapeVolume : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Must be planted before a test runs the position test, which compares against these two
        // words.
        ImagePlanter().f32(kPlaneThreshold, kThreshold).f32(kCharacterLift, kLift);
        normalise_.emplace(0x000FF0C2, 8);
        // The results are kept in units_ because the caller may reuse or overwrite the vectors
        // after the call.
        normalise_->body([this](const FakeCall& c) {
            normalise_body(c);
            units_.push_back({rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(0) + 8)});
        });
    }
    uint32_t volume(uint32_t kind) {
        const uint32_t o = heap(kBytes);
        // Fills the whole object, so fields a routine should leave alone can be checked against
        // kSentinel.
        for (uint32_t i = 0; i < kBytes; i += 4) wr32(o + i, kSentinel);
        wr32(o + kKind, kind);
        return o;
    }
    static void put(uint32_t at, V3 v) {
        wrf(at, v.x);
        wrf(at + 4, v.y);
        wrf(at + 8, v.z);
    }
    static void expect3(uint32_t at, V3 v, const std::string& what) {
        EXPECT_EQ(rdf(at), v.x) << what;
        EXPECT_EQ(rdf(at + 4), v.y) << what;
        EXPECT_EQ(rdf(at + 8), v.z) << what;
    }
    std::optional<FakeFn> normalise_;
    std::vector<V3> units_;  // each normalised vector as the helper left it
};

TEST_F(ShapeVolume, ConstructorsStampTheShapeAndCopyTheirCorners) {
    // Each row gives the entry address, the kind it must stamp and the number of corners. The
    // corners are passed as pointers on the stack, so the routine pops 4 bytes for each: 32 for
    // the box.
    const struct {
        uint32_t address, kind, corners;
    } cases[] = {{0x00096260, 0, 4}, {0x00096310, 1, 8}, {0x00096440, 2, 6}};
    for (auto c : cases) {
        const uint32_t o = volume(0x77);
        // Three sources make up the final class flags: 0x1 is there beforehand, the base
        // constructor adds 0x6 and the shape constructor adds 0x40, giving 0x47. A plain store at
        // any step would lose bits.
        wr32(o + game_object::kClassFlags, 0x1);
        FakeFn base(0x000DE660, 0);
        base.body([&](const FakeCall& call) {
            // The base constructor leaves its own vtable, so finding kVtable at the end shows that
            // the shape's vtable was written after the base call.
            wr32(call.ecx + game_object::kVtable, 0x00171111);
            wr32(call.ecx + game_object::kClassFlags, rd32(call.ecx + game_object::kClassFlags) | 0x6);
        });
        std::vector<uint32_t> args;
        for (uint32_t k = 0; k < c.corners; k++) {
            const uint32_t p = heap(16);
            put(p, {1.5f + k, -2.25f * k, 100.0f + k});
            // Each source vector has a fourth word that must not be copied; in the object it would
            // land in the word after the corner.
            wr32(p + 12, 0xABCD0000 + k);
            args.push_back(p);
        }
        const GuestCallResult r =
            GuestCall(c.address).ecx(o).args(args).pops(4 * c.corners).result(Result::Eax).run();
        EXPECT_EQ(r.eax, o);
        ASSERT_EQ(base.calls.size(), 1u);
        EXPECT_EQ(base.calls[0].ecx, o);
        // The recorded return address is the entry address plus 1, which ties the call to this
        // constructor.
        EXPECT_EQ(base.calls[0].ra, c.address + 1);
        EXPECT_EQ(rd32(o + game_object::kVtable), kVtable);
        EXPECT_EQ(rd32(o + game_object::kClassFlags), 0x47u);
        EXPECT_EQ(rd32(o + kKind), c.kind);
        EXPECT_EQ(rd32(o + kTriggerMask), 0u);
        for (uint32_t k = 0; k < c.corners; k++)
            expect3(corner(o, k), {1.5f + k, -2.25f * k, 100.0f + k}, "corner " + std::to_string(k));
        // Corner slots beyond the shape's own count stay untouched, up to the kind word.
        for (uint32_t at = corner(o, c.corners); at < o + kKind; at += 4) EXPECT_EQ(rd32(at), kSentinel) << std::hex << at;
    }
}

TEST_F(ShapeVolume, MoveShiftsTheKindsCornersAndSetsThePosition) {
    const struct {
        // Kinds 3 and 0xFFFFFFFF have no corners to move, but the position is still set for them.
        uint32_t kind, moved;
    } cases[] = {{0, 4}, {1, 8}, {2, 6}, {3, 0}, {0xFFFFFFFF, 0}};
    for (auto c : cases) {
        const uint32_t o = volume(c.kind);
        const uint32_t vt = heap(0x100);
        wr32(o, vt);
        // The fake only records the call and does not store the position, so the old position
        // stays readable in the object.
        FakeFn place(0x00160000, 12);
        place.returns_eax(0x5151);
        FakeVtable(vt).slot(game_object::slot::kSetPosition, place);
        // The shift is the new position minus this one; for z that is 12.5 - 10 = 2.5, added to
        // each moved corner.
        put(o + game_object::kPosition, {0.75f, 0.75f, 10.0f});
        for (uint32_t i = 0; i < 8; i++) put(corner(o, i), {0.25f, 0.25f, static_cast<float>(i)});
        // x keeps the difference unrounded: 0.25 + 16777215.25 rounds to 2^24;
        // y rounds it first: 0.25 + 16777215 stays 16777215.
        const float x = 16777216.0f, y = 16777216.0f, z = 12.5f;
        const GuestCallResult r = GuestCall(0x00096530)
                                      .ecx(o)
                                      .args({vavodo_bits(x), vavodo_bits(y), vavodo_bits(z), 0xDEADBEEF})
                                      .pops(16)
                                      .result(Result::Eax)
                                      .run();
        for (uint32_t i = 0; i < 8; i++) {
            // Floats just below 2^24 are 1 apart. For x the sum 16777215.5 is a tie and rounds to
            // the even 16777216. For y the difference 16777215.25 first becomes 16777215, and
            // adding 0.25 no longer reaches the next float.
            const V3 want = i < c.moved ? V3{16777216.0f, 16777215.0f, i + 2.5f} : V3{0.25f, 0.25f, static_cast<float>(i)};
            expect3(corner(o, i), want, "kind " + std::to_string(c.kind) + " corner " + std::to_string(i));
        }
        ASSERT_EQ(place.calls.size(), 1u);
        EXPECT_EQ(place.calls[0].ecx, o);
        // The routine takes four words but hands on three; the fourth, 0xDEADBEEF, must not reach
        // the slot.
        EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)}));
        // The slot's return value comes through unchanged in eax.
        EXPECT_EQ(r.eax, 0x5151u);
        EXPECT_EQ(rd32(o + kKind), c.kind);
    }
}

TEST_F(ShapeVolume, AreaSwitchPostsOnlyWhenAnAwakeSleepPosterGoesOff) {
    // Bit 0 of the argument decides the awake bit 0x2000, while a post needs the whole low byte to
    // be 0. So 0x100 switches off and posts, 0xFE switches off silently and 0x101 switches on.
    // Posting also needs both 0x2000 and 0x100000 set beforehand.
    const struct {
        uint32_t flags, on, want_flags;
        bool posts;
    } cases[] = {
        {0x102000, 0, 0x100000, true},      {0x102000, 0x100, 0x100000, true},
        {0x102000, 0xFE, 0x100000, false},  {0x102000, 1, 0x102000, false},
        {0x102000, 0x101, 0x102000, false}, {0x002000, 0, 0, false},
        {0x100000, 0, 0x100000, false},     {0x100000, 1, 0x102000, false},
        {0xFFFFFFFF, 0, 0xFFFFDFFF, true},  {0, 0xFFFFFFFF, 0x2000, false},
    };
    for (auto c : cases) {
        const uint32_t o = volume(1);
        wr32(o + game_object::kFlags, c.flags);
        FakeFn post(0x000C7100, 8), cancel(0x000C8090, 4);
        GuestCall(0x000971F0).ecx(o).args({c.on}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(o + game_object::kFlags), c.want_flags) << std::hex << c.flags << " " << c.on;
        ASSERT_EQ(post.calls.size(), c.posts ? 1u : 0u) << std::hex << c.flags << " " << c.on;
        ASSERT_EQ(cancel.calls.size(), c.posts ? 1u : 0u);
        // The silent cases have no recorded call to look at, so indexing calls[0] below would be
        // out of range.
        if (!c.posts) continue;
        EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
        EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{o, 65}));
        EXPECT_EQ(cancel.calls[0].ecx, 0x0046C870u);
        EXPECT_EQ(cancel.calls[0].args, (std::vector<uint32_t>{o}));
        // The message has to be posted before the cancel for the same object runs.
        EXPECT_LT(post.calls[0].seq, cancel.calls[0].seq);
    }
}

// The box's planes face inward; face 5's normal keeps the edge lengths.
TEST_F(ShapeVolume, BoxPlanesFaceInwardInTheBuildersOrder) {
    const struct {
        // Unequal sides in the second box separate the unit normals from the one that keeps its
        // length: face 5 gives 2 * 2 = 4 for the first box and 4 * 8 = 32 for the second.
        float sx, sy, sz;
    } boxes[] = {{2, 2, 2}, {2, 4, 8}};
    for (auto b : boxes) {
        const uint32_t o = volume(kind::kBox);
        const V3 p[8] = {{0, 0, 0},       {b.sx, 0, 0},       {b.sx, 0, b.sz},       {0, 0, b.sz},
                         {0, b.sy, 0},    {b.sx, b.sy, 0},    {b.sx, b.sy, b.sz},    {0, b.sy, b.sz}};
        for (uint32_t i = 0; i < 8; i++) put(corner(o, i), p[i]);
        const uint32_t normals = heap(kPlaneArrayBytes), points = heap(kPlaneArrayBytes);
        const GuestCallResult r =
            GuestCall(0x000968E0).ecx(o).args({normals, points}).pops(8).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, 1u);
        const V3 want[6] = {{0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {b.sy * b.sz, 0, 0}};
        // The corner that serves as the point on each face. Face 1, for example, takes corner 3 at
        // z = sz, and its normal (0, 0, -1) points back into the box.
        const uint32_t reference[6] = {0, 3, 7, 4, 1, 0};
        for (uint32_t f = 0; f < 6; f++) {
            expect3(normals + 16 * f, want[f], "normal " + std::to_string(f));
            EXPECT_EQ(rd32(normals + 16 * f + 12), 0u);
            // Compares 16 bytes although a corner is three floats, so the fourth word is whatever
            // follows that corner in the object.
            for (uint32_t i = 0; i < 16; i += 4)
                EXPECT_EQ(rd32(points + 16 * f + i), rd32(corner(o, reference[f]) + i)) << f << " " << i;
        }
        // The word after P7 is the kind: face 2's point carries it.
        EXPECT_EQ(rd32(points + 16 * 2 + 12), 1u);
        // The vectors come in pairs, one pair for each of faces 0 to 3, and the cross product of a
        // pair is the face's normal: (-1, 0, 0) x (0, 0, 1) = (0, 1, 0) for face 0. Faces 4 and 5
        // make no call to the helper.
        const V3 edges[8] = {{-1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
        ASSERT_EQ(normalise_->calls.size(), 8u);
        for (uint32_t i = 0; i < 8; i++) {
            const FakeCall& c = normalise_->calls[i];
            // The helper normalises in place, so out and in are the same address.
            EXPECT_EQ(c.arg(0), c.arg(1));
            // Each call carries its own return address, counted up from the routine's entry plus
            // 1, so the order of the calls is checked too.
            EXPECT_EQ(c.ra, 0x000968E1 + i);
            EXPECT_EQ(units_[i].x, edges[i].x) << i;
            EXPECT_EQ(units_[i].y, edges[i].y) << i;
            EXPECT_EQ(units_[i].z, edges[i].z) << i;
        }
        // The lists grow with each box; without clearing, the second box would fail the count of 8
        // and compare old vectors.
        normalise_->calls.clear();
        units_.clear();
    }
}

TEST_F(ShapeVolume, OnlyABoxHasPlanes) {
    // 0x101 has the box's value 1 in its low byte, so it shows that the whole kind word is
    // compared.
    for (uint32_t kind : {0u, 2u, 3u, 0x101u}) {
        const uint32_t o = volume(kind);
        const uint32_t normals = heap(kPlaneArrayBytes), points = heap(kPlaneArrayBytes);
        for (uint32_t i = 0; i < kPlaneArrayBytes; i += 4) {
            wr32(normals + i, kSentinel);
            wr32(points + i, kSentinel);
        }
        const GuestCallResult r =
            GuestCall(0x000968E0).ecx(o).args({normals, points}).pops(8).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, 0u) << kind;
        // A refused shape must leave both output arrays exactly as the caller had them.
        for (uint32_t i = 0; i < kPlaneArrayBytes; i += 4) {
            EXPECT_EQ(rd32(normals + i), kSentinel);
            EXPECT_EQ(rd32(points + i), kSentinel);
        }
    }
    EXPECT_EQ(normalise_->calls.size(), 0u);
}

// Builds plane arrays and an object at a chosen point, then asks the guest routine whether the
// point counts as inside. The normalise fake inherited from ShapeVolume also serves as a counter
// of the faces tested.
class PointInVolume : public ShapeVolume {
protected:
    // Six planes through the origin facing +z, face `odd` (if below 6) with
    // normal (0, 0, odd_z) instead.
    void planes(uint32_t odd = 6, float odd_z = -1.0f, float z = 1.0f) {
        normals_ = heap(kPlaneArrayBytes);
        points_ = heap(kPlaneArrayBytes);
        for (uint32_t f = 0; f < 6; f++) {
            // With the default odd of 6 no face matches, so all six get the normal (0, 0, z).
            put(normals_ + 16 * f, {0, 0, f == odd ? odd_z : z});
            put(points_ + 16 * f, {0, 0, 0});
            wr32(points_ + 16 * f + 12, kOne);
        }
    }
    uint8_t inside(V3 p, uint32_t class_flags = 0) {
        const uint32_t o = heap(0x340);
        put(o + game_object::kPosition, p);
        wr32(o + game_object::kPosition + 12, kOne);
        wr32(o + game_object::kClassFlags, class_flags);
        // The value in ecx is no valid object: the answer must come from the three stack arguments
        // alone.
        return GuestCall(0x000970D0).ecx(0x12121212).args({o, normals_, points_}).pops(12).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t normals_ = 0, points_ = 0;
};

TEST_F(PointInVolume, EveryFaceCanRejectAndTheTestStopsThere) {
    planes();
    EXPECT_EQ(inside({0, 0, 1}), 1);
    // One normalise call per face: a point that is inside has to pass all six.
    EXPECT_EQ(normalise_->calls.size(), 6u);
    for (uint32_t f = 0; f < 6; f++) {
        // The direction to the point is (0, 0, 1), so face f with normal z of -1 gives -1, below
        // the threshold of -0.5. The faces before it pass, which makes f + 1 calls.
        planes(f);
        normalise_->calls.clear();
        EXPECT_EQ(inside({0, 0, 1}), 0) << f;
        EXPECT_EQ(normalise_->calls.size(), f + 1) << f;
    }
}

TEST_F(PointInVolume, TheThresholdItselfIsInside) {
    // d = n.z * -1 for a point straight below the planes' points.
    const struct {
        // Only a distance below -0.5 rejects: 0.5 gives exactly -0.5 and stays inside, while the
        // next float above 0.5 falls just below the threshold.
        float nz;
        uint8_t want;
    } cases[] = {{0.5f, 1}, {std::nextafter(0.5f, 1.0f), 0}, {0.25f, 1}, {1.0f, 0}};
    for (auto c : cases) {
        planes(6, 0, c.nz);
        EXPECT_EQ(inside({0, 0, -2}), c.want) << c.nz;
    }
}

TEST_F(PointInVolume, CharacterLikeObjectsAreTestedHigher) {
    // With flag 0x200 the height becomes -2 + 2.5 = 0.5, so the direction turns from -1 to +1 and
    // the point passes.
    planes();
    // Below the planes by 2: only the lift of 2.5 puts it above.
    EXPECT_EQ(inside({0, 0, -2}, 0x200), 1);
    EXPECT_EQ(inside({0, 0, -2}, 0xFFFFFFFF), 1);
    for (uint32_t bit = 0; bit < 32; bit++) {
        // Bit 9 is 0x200 itself, the one bit that lifts; the others must leave the point rejected.
        if (bit == 9) continue;
        EXPECT_EQ(inside({0, 0, -2}, 1u << bit), 0) << bit;
    }
    EXPECT_EQ(inside({0, 0, -2}, ~0x200u), 0);
}

TEST_F(PointInVolume, ANotANumberDistanceDoesNotReject) {
    planes();
    // A z of -2 alone would be rejected. The NaN in x makes the distance NaN, and a comparison
    // with NaN is false, so no face rejects and all six are tested.
    EXPECT_EQ(inside({std::numeric_limits<float>::quiet_NaN(), 0, -2}), 1);
    EXPECT_EQ(normalise_->calls.size(), 6u);
}

// Replaces the pool, the record reset and the list append, so the storage routine's own writes can
// be checked apart from theirs.
class GeometryStorage : public ShapeVolume {
protected:
    void SetUp() override {
        ShapeVolume::SetUp();
        for (uint32_t at = 0x0043B05C; at < 0x0043B08C; at += 4) wr32(at, kSentinel);
        // Starts at 0, so the 1 expected later must come from the storage routine.
        wr8(kTriggerSwitch, 0);
        alloc_.emplace(0x000E6B50, 0);
        alloc_->args(1).body([this](const FakeCall&) {
            uint32_t b = 0;
            // Once limit_ blocks are out, the pool answers 0 and records no block.
            if (blocks_.size() < limit_) {
                b = heap(object_geometry::kBytes);
                // The object word starts as the sentinel, so the 0 expected later must be written
                // by the storage routine.
                wr32(b + object_geometry::kObject, kSentinel);
                blocks_.push_back(b);
            }
            g_eax = b;
        });
        reset_.emplace(0x000EB600, 0);
        append_.emplace(0x000D09D0, 4);
    }
    void run(uint32_t address) { GuestCall(address).pops(0).result(Result::None).run(); }
    std::optional<FakeFn> alloc_, reset_, append_;
    std::vector<uint32_t> blocks_;
    // Well above the 128 records asked for, so the pool runs out only when a test lowers this.
    size_t limit_ = 1000;
};

TEST_F(GeometryStorage, MakesAHundredAndTwentyEightFreeRecords) {
    for (uint32_t address : {0x000961D0u, 0x00096250u}) {
        // Both entries run in the same test, so the records of the first must go before the second
        // is counted.
        blocks_.clear();
        alloc_->calls.clear();
        reset_->calls.clear();
        append_->calls.clear();
        run(address);
        for (uint32_t at = 0x0043B05C; at < 0x0043B08C; at += 4) {
            // Two ranges are zeroed: five words from 0x0043B05C and three from 0x0043B080. The
            // four words between them must keep the sentinel.
            const bool zeroed = (at >= 0x0043B05C && at < 0x0043B070) || at >= 0x0043B080;
            EXPECT_EQ(rd32(at), zeroed ? 0u : kSentinel) << std::hex << at;
        }
        EXPECT_EQ(rd8(kTriggerSwitch), 1);
        ASSERT_EQ(alloc_->calls.size(), 128u);
        ASSERT_EQ(reset_->calls.size(), 128u);
        ASSERT_EQ(append_->calls.size(), 128u);
        for (uint32_t n = 0; n < 128; n++) {
            EXPECT_EQ(alloc_->calls[n].arg(0), 900u);
            // The same return address is expected for both entries, so 0x00096250 ends up in the
            // body of 0x000961D0.
            EXPECT_EQ(alloc_->calls[n].ra, 0x000961D1u);
            EXPECT_EQ(reset_->calls[n].ecx, blocks_[n]);
            // The records are appended to the list at the start of the second zeroed range.
            EXPECT_EQ(append_->calls[n].ecx, 0x0043B080u);
            EXPECT_EQ(append_->calls[n].args, (std::vector<uint32_t>{blocks_[n]}));
            EXPECT_EQ(rd32(blocks_[n] + object_geometry::kObject), 0u);
            // Each record is allocated, then reset, then appended, so the list never receives one
            // that has not been reset.
            EXPECT_LT(alloc_->calls[n].seq, reset_->calls[n].seq);
            EXPECT_LT(reset_->calls[n].seq, append_->calls[n].seq);
        }
    }
}

TEST_F(GeometryStorage, ASpentPoolEndsTheStorageWithoutWritingAtZero) {
    // Records 0 to 4 get a block and the sixth request fails. The log therefore names record 5,
    // with six allocations but five appends, and the switch is still set at the end.
    limit_ = 5;
    // The capture must start before the run, or the message would go to the real stderr and the
    // log would be empty.
    testing::internal::CaptureStderr();
    run(0x000961D0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[GEOMETRY] geometry list storage: no memory for record 5"), std::string::npos) << log;
    EXPECT_EQ(alloc_->calls.size(), 6u);
    EXPECT_EQ(append_->calls.size(), 5u);
    EXPECT_EQ(rd8(kTriggerSwitch), 1);
}

// The name's ending has an effect: GoogleTest runs suites ending in DeathTest before the others.
class GeometryStorageDeathTest : public GuestCodeTest {};

// The allocation loop's head, entered only from inside the loop.
TEST_F(GeometryStorageDeathTest, TheLoopEntryIsUnreached) { expect_unreached({0x00096210}); }

}  // namespace
