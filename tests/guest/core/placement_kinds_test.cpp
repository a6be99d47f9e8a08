// The simple placement kinds: the shared factory contract, then each kind's
// own body (effect, shape and quad volumes, point and actor paths, the level
// camera and placed render lights).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/core/factory_contract.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the placement factories on bodies laid out in guest memory and checks the object built and
// the calls made on the way. The contract tests run over this table; the tests of single kinds
// copy a row, set body words of their own and go through the same arrange() and run(). Body words
// that no test sets keep a pattern, which pattern(offset) gives again for the comparison. The
// order of a row's answers matters: the effect test changes the first one and the camera fixture
// the last.
const std::vector<FactoryRow> kKindRows = {
    {"ActorKind", 0x000F1B00, 8, false, 0x170, 0x00052480, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"WeaponActorKind", 0x000F1E90, 8, false, 0x170, 0x0008E100, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"PickupActorKind", 0x000F1F40, 8, false, 0x180, 0x0008E040, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"SpawnerBase", 0x000F1BB0, 8, false, 0x480, 0x000934C0, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"StateMachineActor", 0x000F1C60, 8, false, 0x4490, 0x000525F0, 0, Role::Untouched, 0, -1, -1, false, {}, {}},
    {"ListedActor", 0x000F1CA0, 8, false, 0x480, 0x00055760, 0, Role::Untouched, 0, -1, -1, false, {}, {}},
    {"Effect", 0x000F1880, 8, false, 0x310, 0x0008E5D0, 0, Role::RecordKind, 0, 8, 20, false, {{0, 0}},
     {{0x0008E6A0, 0, 1}, {0x0008E770, 4, 1}, {0x00097920, 8, 0}}},
    {"ShapeVolume", 0x000F1990, 8, false, 0x340, 0x00096260, 16, Role::RecordKind, 0, 0, -1, false, {{12, 0}},
     {{0x00096100, 0, 0}}},
    {"Quad", 0x000F1FF0, 8, false, 0x300, 0x00089530, 16, Role::RecordKind, 0, 0, -1, false, {}, {}},
    {"PointPath", 0x000F1CE0, 8, false, 0x380, 0x0008ED50, 0, Role::Fixed, 18, -1, -1, false, {{0, 0}}, {}},
    {"ActorPath", 0x000F1D80, 8, false, 0x390, 0x000C54E0, 0, Role::Fixed, 20, 4, 16, false, {{28, 0}}, {}},
    // The checkpoint query answers a record (a zeroed word at 0x1000): the camera reads its first word.
    {"Camera", 0x000F1470, 8, false, 0xF00, 0x000611E0, 0, Role::Fixed, 6, 4, 16, true, {{104, 0}, {108, 0}},
     {{0x00060E90, 4, 0}, {0x00060F50, 4, 0}, {0x00060F60, 4, 0}, {0x000614A0, 16, 0}, {0x000D24E0, 0, 0x1000}}},
};

class PlacementKindContract : public FactoryContractTest {};

TEST_P(PlacementKindContract, Builds) {
    check_builds(GetParam());
}
TEST_P(PlacementKindContract, PoolFailureWritesNothing) {
    check_pool_failure(GetParam());
}
// Both contract tests run for each row, so a new kind gets them by adding its row to the table.
INSTANTIATE_TEST_SUITE_P(Kinds, PlacementKindContract, ::testing::ValuesIn(kKindRows), row_name);

// Returns a copy, so a test can change its row without touching the table. An unknown name records
// a failure and falls back to the first row, because ADD_FAILURE does not stop the test and a
// value must still be returned.
FactoryRow kind_row(const std::string& name) {
    for (const FactoryRow& r : kKindRows)
        if (name == r.name) return r;
    ADD_FAILURE() << "no row " << name;
    return kKindRows[0];
}

uint32_t bits(float f) {
    return vavodo_bits(f);
}

class PlacementKinds : public FactoryContractTest {
protected:
    // Builds a row's object over `body` words set on the pattern.
    uint32_t build(FactoryRow row, std::vector<std::pair<uint32_t, uint32_t>> body) {
        // The test's words go behind the row's own. Where both name an offset, as with the
        // effect's +0, the test's value has to be the one that lands, so this counts on the pairs
        // being written in order.
        for (auto& w : body) row.body.push_back(w);
        arrange(row, false);
        return run(row);
    }
};

TEST_F(PlacementKinds, EffectStartsOnlyWhenItsSwitchIsZero) {
    struct Case {
        // group is what the fake at 0x0008E6A0 returns in eax, and start is the body's first word.
        uint32_t start, group, want_object;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {0, 0xFFFFFF00, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        FactoryRow row = kind_row("Effect");
        // Only the low byte of the answer counts: 0xFFFFFF00 is nonzero as a word but has a low
        // byte of 0, so it is a refusal.
        row.answers[0].eax = c.group;
        const uint32_t got = build(row, {{0, c.start}, {32, 0x1234}, {36, 0x36}, {40, 0x40}});
        ASSERT_EQ(constructor_->calls.size(), 1u);
        const uint32_t object = constructor_->calls[0].ecx;
        // A nonzero start word also returns 0, although by then the object has been constructed,
        // given its key and positioned.
        EXPECT_EQ(got, c.want_object ? object : 0u);
        ASSERT_EQ(answer(0x0008E6A0).calls.size(), 1u);
        EXPECT_EQ(answer(0x0008E6A0).calls[0].ecx, object);
        const bool group = (c.group & 0xFF) != 0;
        EXPECT_EQ(rd32(object + 20), group ? kKey : 0u) << "refused before the identity";
        EXPECT_EQ(position_->calls.size(), group ? 1u : 0u);
        // Both later calls need an accepted group and a start word of 0. They take the body's
        // words at +32, and at +36 and +40.
        const bool started = group && c.start == 0;
        ASSERT_EQ(answer(0x0008E770).calls.size(), started ? 1u : 0u);
        ASSERT_EQ(answer(0x00097920).calls.size(), started ? 1u : 0u);
        if (started) {
            EXPECT_EQ(answer(0x0008E770).calls[0].ecx, object);
            EXPECT_EQ(answer(0x0008E770).calls[0].arg(0), 0x1234u);
            EXPECT_EQ(answer(0x00097920).calls[0].ecx, object);
            EXPECT_EQ(answer(0x00097920).calls[0].arg(0), 0x36u);
            EXPECT_EQ(answer(0x00097920).calls[0].arg(1), 0x40u);
        }
    }
}

TEST_F(PlacementKinds, ShapeVolumeHandsItsCornersInOrder) {
    struct Case {
        // Each shape has its own constructor, which takes one pointer for each corner.
        uint32_t shape, constructor, corners;
    } cases[] = {{0, 0x00096260, 4}, {1, 0x00096310, 8}, {2, 0x00096440, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        FactoryRow row = kind_row("ShapeVolume");
        row.constructor = c.constructor;
        // The constructor pops its own arguments, 4 bytes for each corner pointer: 16, 32 or 24.
        row.constructor_pops = 4 * c.corners;
        std::vector<uint32_t> seen;
        uint32_t edx = 0, first = 0;
        // The corners are read while the constructor runs, because they are locals of the factory
        // and their stack space is released when it returns.
        on_construct = [&](const FakeCall& call) {
            EXPECT_EQ(rd32(g_ebp + 4), 0x00012345u) << "an ebp frame over the caller's return address";
            // Skips the return address and the corner pointers: what lies above them must start on
            // a multiple of 8.
            EXPECT_EQ((call.esp + 4 + 4 * c.corners) & 7, 0u) << "aligned locals below the corners' addresses";
            edx = call.edx;
            first = rd32(call.esp + 4);
            for (uint32_t k = 0; k < c.corners; k++) {
                // Argument k is an address, not a coordinate; the three floats are read through
                // it.
                const uint32_t at = rd32(call.esp + 4 + 4 * k);
                for (uint32_t j = 0; j < 3; j++) seen.push_back(rd32(at + 4 * j));
            }
        };
        const uint32_t object = build(row, {{12, c.shape}});
        ASSERT_NE(object, 0u);
        // edx still holds the address of the first corner when the constructor is entered.
        EXPECT_EQ(edx, first);
        ASSERT_EQ(seen.size(), 3 * c.corners);
        // Corners are packed from body +16, 12 bytes each, so corner 2 starts at word 6, which is
        // offset 40.
        for (uint32_t k = 0; k < 3 * c.corners; k++) EXPECT_EQ(seen[k], pattern(16 + 4 * k)) << k;
        ASSERT_EQ(answer(0x00096100).calls.size(), 1u);
        EXPECT_EQ(answer(0x00096100).calls[0].arg(0), object);
        // The sequence numbers show that this routine runs only after the object has its position.
        EXPECT_GT(answer(0x00096100).calls[0].seq, position_->calls.at(0).seq);
    }
    FactoryRow row = kind_row("ShapeVolume");
    EXPECT_EQ(build(row, {{12, 3}}), 0u);
    EXPECT_TRUE(pool_->calls.empty()) << "an unknown shape allocates nothing";
}

TEST_F(PlacementKinds, QuadHandsFourCornersAndItsWord) {
    std::vector<uint32_t> seen;
    // As with the shapes, the corners must be copied during the call, while the addresses passed
    // still point at live data.
    on_construct = [&](const FakeCall& call) {
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t j = 0; j < 3; j++) seen.push_back(rd32(call.arg(k) + 4 * j));
    };
    // Four corners of 12 bytes from +12 end at +60, where the quad's own word follows.
    const uint32_t object = build(kind_row("Quad"), {{60, 0x2F02F0}});
    ASSERT_NE(object, 0u);
    ASSERT_EQ(seen.size(), 12u);
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(seen[k], pattern(12 + 4 * k)) << k;
    EXPECT_EQ(rd32(object + 0x2F0), 0x2F02F0u);
}

TEST_F(PlacementKinds, PointPathAppendsEachPointWithW1) {
    // A count of 0 must still build the path, with no append call at all.
    for (uint32_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        FakeFn append(0x0008ED10, 4);
        std::vector<std::vector<uint32_t>> points;
        // The point is passed by address, so its four words are copied here and not after the
        // factory has returned.
        append.body([&](const FakeCall& c) {
            std::vector<uint32_t> p;
            for (uint32_t k = 0; k < 4; k++) p.push_back(rd32(c.arg(0) + 4 * k));
            points.push_back(p);
        });
        const uint32_t object = build(kind_row("PointPath"), {{0, n}});
        ASSERT_NE(object, 0u);
        ASSERT_EQ(points.size(), n);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(append.calls[i].ecx, object);
            // The points follow the count at +0: point i starts at 4 + 12 * i, so point 2 starts
            // at 28.
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(points[i][k], pattern(4 + 12 * i + 4 * k));
            // The body holds three words for a point; the factory supplies the fourth.
            EXPECT_EQ(points[i][3], bits(1.0f));
        }
        EXPECT_EQ(rd32(object + 0x114), 18u);
    }
}

TEST_F(PlacementKinds, ActorPathTruncatesItsLastFloat) {
    struct Case {
        // The conversion goes toward zero: -7.75 gives -7 (0xFFFFFFF9), where rounding down would
        // give -8.
        float last;
        uint32_t want;
    } cases[] = {{-7.75f, 0xFFFFFFF9u}, {123.9f, 123u}, {0.5f, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        FakeFn append(0x000C56C0, 12);
        // Two points, then the word and the float behind them.
        const uint32_t object = build(kind_row("ActorPath"), {{28, 2}, {56, 0x374374}, {60, bits(c.last)}});
        ASSERT_NE(object, 0u);
        ASSERT_EQ(append.calls.size(), 2u);
        for (uint32_t i = 0; i < 2; i++) {
            EXPECT_EQ(append.calls[i].ecx, object);
            // Unlike the point path, the three coordinates are passed by value, so the recorded
            // arguments can be read after the call.
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(append.calls[i].arg(k), pattern(32 + 12 * i + 4 * k));
        }
        EXPECT_EQ(rd32(object + 0x374), 0x374374u);
        EXPECT_EQ(rd32(object + 0x378), c.want);
        EXPECT_EQ(rd32(object + 0x114), 20u);
    }
}

// Render lights: the type's handler comes from the image's table.
class RenderLights : public PlacementKinds {
protected:
    static constexpr uint32_t kTable = 0xF2A34;
    void SetUp() override {
        PlacementKinds::SetUp();
        // The factor by which the light's colour bytes are scaled.
        ImagePlanter().f32(0x170A60, 0.3f);
        // Permuted: no entry sits at its own type.
        const uint32_t table[5] = {0x000F28CF, 0x000F2A2B, 0x000F297C, 0x000F283A, 0x000F297C};
        for (uint32_t t = 0; t < 5; t++) wr32(kTable + 4 * t, table[t]);
    }
    // Borrows the actor row for its calling setup, then swaps in the light factory and replaces
    // the whole body: type at +0, packed colour at +16 and three parameter words from +20.
    uint32_t light(uint32_t type) {
        FactoryRow row = kind_row("ActorKind");
        row.factory = 0x000F2810;
        row.body = {{0, type}, {16, 0x80FF1044}, {20, 0x20}, {24, 0x24}, {28, 0x28}};
        arrange(row, false);
        return run(row);
    }
};

TEST_F(RenderLights, FillsTheRecordByTheTablesHandler) {
    struct Case {
        // words is how many of the three parameters the type's handler copies. Type 1 reaches a
        // handler that registers nothing, and type 5 lies past the five-entry table.
        uint32_t type, words;
        bool registered;
    } cases[] = {{0, 2, true}, {1, 0, false}, {2, 3, true}, {3, 1, true}, {4, 3, true}, {5, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FakeFn add(0x00023410, 0);
        add.args(1).returns_eax(0x777);
        std::vector<uint32_t> rec;
        // The record is copied while the add routine runs, since only its address is passed.
        add.body([&](const FakeCall& call) {
            for (uint32_t k = 0; k < 15; k++) rec.push_back(rd32(call.arg(0) + 4 * k));
        });
        // A light yields no object: the factory returns 0 and takes nothing from the pool, even
        // when the light is registered.
        EXPECT_EQ(light(c.type), 0u);
        EXPECT_TRUE(pool_->calls.empty());
        ASSERT_EQ(add.calls.size(), c.registered ? 1u : 0u);
        if (!c.registered) continue;
        EXPECT_EQ(rec[0], c.type);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rec[1 + k], pattern(4 + 4 * k));
        // Widened to double first, so that each product is rounded to float just once, as the
        // expected bits require.
        const double factor = 0.3f;
        // The colour 0x80FF1044 is split from the top byte down: 0x80 is 128, 0xFF is 255 and 0x10
        // is 16. The first becomes about 38.4.
        EXPECT_EQ(rec[9], bits(static_cast<float>(128.0 * factor)));
        EXPECT_EQ(rec[10], bits(static_cast<float>(255.0 * factor)));
        EXPECT_EQ(rec[11], bits(static_cast<float>(16.0 * factor)));
        const uint32_t words[3] = {0x20, 0x24, 0x28};
        // Only the words the handler is expected to fill are compared; the rest of the record is
        // left unchecked.
        for (uint32_t k = 0; k < c.words; k++) EXPECT_EQ(rec[12 + k], words[k]) << k;
    }
}

TEST_F(RenderLights, AnUnlistedHandlerTakesOverTheRest) {
    // It pops 8 bytes as the factory itself would, because it returns straight to the factory's
    // caller.
    FakeFn elsewhere(0x000F2900, 8);
    FakeFn add(0x00023410, 0);
    wr32(kTable + 4 * 3, 0x000F2900);
    elsewhere.returns_eax(0);
    EXPECT_EQ(light(3), 0u);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ra, 0x00012345u) << "reached as a jump, returning to the caller";
    EXPECT_TRUE(add.calls.empty());
}

// The camera body, as a stream.
struct CameraBody {
    // Passed beside the body through ebx_kind, and selects which routine receives list_a.
    uint32_t kind;
    // Entry counts. Each entry takes three words in the body.
    uint32_t list_a, list_b;
    // A nonzero flag asks for value to be compared with the current checkpoint.
    uint32_t flag, value;
    // Stored as an integer at +0xED8 of the object.
    float truncated;
};

class CameraPlacement : public PlacementKinds {
protected:
    static constexpr uint32_t kCheckpoint = 0x77;
    void SetUp() override {
        PlacementKinds::SetUp();
        ImagePlanter().f32(0x8D2500, 1.75f);
        // The record that the checkpoint query hands back; the camera compares against its first
        // word.
        checkpoint_ = heap(16);
        wr32(checkpoint_, kCheckpoint);
    }
    // The body's words from +0 (its first word is not read).
    std::vector<uint32_t> words(const CameraBody& b) {
        // Up to the first list count the layout is fixed, 26 words, so that count sits at +104.
        // Everything behind it moves by 12 bytes for each list entry, and the order of the inserts
        // below is therefore the format itself.
        std::vector<uint32_t> w = {0xDEAD};
        for (uint32_t k = 0; k < 6; k++) w.push_back(bits(10.0f + k));  // pose
        w.insert(w.end(), {0x28, 0x32, bits(3.5f), 0x40});
        for (uint32_t k = 0; k < 12; k++) w.push_back(bits(100.0f + k));  // four points
        w.insert(w.end(), {bits(0.25f), bits(0.5f), bits(0.75f)});
        w.push_back(b.list_a);
        for (uint32_t k = 0; k < 3 * b.list_a; k++) w.push_back(0xA00 + k);
        w.push_back(b.list_b);
        for (uint32_t k = 0; k < 3 * b.list_b; k++) w.push_back(0xB00 + k);
        w.insert(w.end(), {bits(2.0f), bits(-3.0f), bits(1.1f)});
        w.insert(w.end(), {0xE40, 0xE38, bits(9.5f), bits(b.truncated), 0x44, b.flag, b.value});
        w.insert(w.end(), {bits(7.0f), bits(8.0f), bits(9.0f)});
        return w;
    }
    uint32_t place(const CameraBody& b) {
        FactoryRow row = kind_row("Camera");
        row.body.clear();
        const std::vector<uint32_t> w = words(b);
        for (uint32_t k = 0; k < w.size(); k++) row.body.push_back({4 * k, w[k]});
        // Must come before the push_back below: back() is the checkpoint query only while that is
        // still the last answer.
        row.answers.back().eax = checkpoint_;
        // The three list routines, each popping the three words of one entry.
        for (uint32_t f : {0x00060F70u, 0x00060FB0u, 0x00060FF0u}) row.answers.push_back({f, 12, 0});
        ebx_kind = b.kind;
        arrange(row, false);
        return run(row);
    }
    uint32_t checkpoint_ = 0;
};

TEST_F(CameraPlacement, ReadsItsBodyAsAStream) {
    const CameraBody cases[] = {
        {2, 2, 0, 0, 0, 1.0f}, {5, 2, 2, 0, 0, 1.0f}, {9, 0, 2, 0, 0, 1.0f}, {13, 2, 0, 0, 0, 1.0f},
        {5, 0, 0, 0, 0, 1.0f},
    };
    for (const CameraBody& b : cases) {
        SCOPED_TRACE(b.kind * 100 + b.list_a * 10 + b.list_b);
        wr32(WorldStep::kCamera, 0);
        const uint32_t object = place(b);
        ASSERT_NE(object, 0u);
        // Kinds 2, 9 and 13 send the first list to 0x00060F70, and kind 5 sends it to 0x00060FB0.
        // The second list has one routine for all of them.
        const bool tracked = b.kind == 2 || b.kind == 9 || b.kind == 13;
        FakeFn& a = answer(tracked ? 0x00060F70 : 0x00060FB0);
        EXPECT_TRUE(answer(tracked ? 0x00060FB0 : 0x00060F70).calls.empty());
        ASSERT_EQ(a.calls.size(), b.list_a);
        for (uint32_t i = 0; i < b.list_a; i++) {
            EXPECT_EQ(a.calls[i].ecx, object);
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(a.calls[i].arg(k), 0xA00 + 3 * i + k);
        }
        FakeFn& bl = answer(0x00060FF0);
        ASSERT_EQ(bl.calls.size(), b.list_b);
        for (uint32_t i = 0; i < b.list_b; i++)
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(bl.calls[i].arg(k), 0xB00 + 3 * i + k);
        // The fields behind the lists land the same whatever their lengths.
        EXPECT_EQ(answer(0x00060E90).calls.at(0).arg(0), 0x28u);
        EXPECT_EQ(answer(0x00060E90).calls.at(0).ecx, object);
        EXPECT_EQ(answer(0x00060F50).calls.at(0).arg(0), 0x32u);
        EXPECT_EQ(answer(0x00060F60).calls.at(0).arg(0), 0x40u);
        EXPECT_EQ(rd32(object + 0xEF8), bits(3.5f));
        FakeFn& points = answer(0x000614A0);
        ASSERT_EQ(points.calls.size(), 4u);
        for (uint32_t i = 0; i < 4; i++) {
            // The four points go to a part inside the camera at +0x444, each with its index in
            // front.
            EXPECT_EQ(points.calls[i].ecx, object + 0x444);
            EXPECT_EQ(points.calls[i].arg(0), i);
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(points.calls[i].arg(1 + k), bits(100.0f + 3 * i + k));
        }
        EXPECT_EQ(rd32(object + 0xEE8), bits(0.25f));
        EXPECT_EQ(rd32(object + 0xEEC), bits(0.5f));
        EXPECT_EQ(rd32(object + 0xEF0), bits(0.75f));
        EXPECT_EQ(rd32(object + 0xEF4), bits(1.0f));
        // Kept as a double so the product is rounded only when it is stored. That shows with 1.1,
        // which has no exact float, while 2.0 and -3.0 scale exactly to 3.5 and -5.25.
        const double scale = 1.75f;
        EXPECT_EQ(rd32(object + 0xE2C), bits(static_cast<float>(2.0f * scale)));
        EXPECT_EQ(rd32(object + 0xE30), bits(static_cast<float>(-3.0f * scale)));
        EXPECT_EQ(rd32(object + 0xE34), bits(static_cast<float>(static_cast<double>(1.1f) * scale)));
        EXPECT_EQ(rd32(object + 0xE40), 0xE40u);
        EXPECT_EQ(rd32(object + 0xE38), 0xE38u);
        EXPECT_EQ(rd32(object + 0xE24), bits(9.5f));
        // The body's 1.0 arrives here as the integer 1.
        EXPECT_EQ(rd32(object + 0xED8), 1u);
        EXPECT_EQ(rd32(object + 0xE44), 0x44u);
        EXPECT_EQ(rd8(object + 0x3E4), 1u);
        EXPECT_EQ(rd32(object + 0xEDC), bits(7.0f));
        EXPECT_EQ(rd32(object + 0xEE0), bits(8.0f));
        EXPECT_EQ(rd32(object + 0xEE4), bits(9.0f));
        for (uint32_t k = 0; k < 3; k++) {
            // The pose runs from 10 to 15: the first three words are the position and the next
            // three the orientation.
            EXPECT_EQ(position_->calls.at(0).arg(k), bits(10.0f + k));
            EXPECT_EQ(orientation_->calls.at(0).arg(k), bits(13.0f + k));
        }
    }
}

TEST_F(CameraPlacement, BecomesTheStartCameraOnlyForTheCurrentCheckpoint) {
    struct Case {
        uint32_t flag, value;
        bool start;
    } cases[] = {{0, kCheckpoint, false}, {1, kCheckpoint, true}, {1, kCheckpoint + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag * 1000 + c.value);
        // A marker that must survive whenever the new camera is not chosen.
        wr32(WorldStep::kCamera, 0x5A5A);
        const uint32_t object = place({5, 0, 0, c.flag, c.value, 1.0f});
        // With the flag at 0 the checkpoint is not even queried, although the value would match.
        // With it set, the query is made whether or not the values agree.
        EXPECT_EQ(answer(0x000D24E0).calls.size(), c.flag ? 1u : 0u);
        EXPECT_EQ(rd32(WorldStep::kCamera), c.start ? object : 0x5A5Au);
    }
}

TEST_F(CameraPlacement, TruncatesUnderChopAndRestoresTheControlWord) {
    struct Case {
        // The rounding bits differ: 0x037F rounds to nearest, 0x0B7F rounds up and 0x0F7F chops.
        // Nearest would turn -2.75 into -3 and rounding up would turn 2.75 into 3, so the expected
        // -2 and 2 need chopping whatever the caller had set.
        uint32_t control;
        float value;
        uint32_t want;
    } cases[] = {{0x037F, -2.75f, 0xFFFFFFFEu}, {0x037F, 2.5f, 2u}, {0x0B7F, 2.75f, 2u}, {0x0F7F, -0.5f, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g_fp_control_word = c.control;
        const uint32_t object = place({5, 0, 0, 0, 0, c.value});
        EXPECT_EQ(rd32(object + 0xED8), c.want);
        // The caller's rounding mode must come back unchanged, or its later float conversions
        // would round differently.
        EXPECT_EQ(g_fp_control_word, c.control);
    }
}

}  // namespace
