// Movement resolution over faked area, sweep and walker routines with the
// vector and matrix routines linked: who is left alone, the object sweep's
// contacts, slides and anchors, the wall pushes of every case of both
// tables (planted permuted), the case index bounds, an unknown case word,
// the crossing answers and the eight-pass bound.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Runs the guest handler at 0x000BC750 on one planted actor and checks what it asks of the
// routines around it. SetUp writes the float constants and both case tables into the image, and
// plant() builds an actor, two areas and a message. A test then changes a few words or installs an
// on_ hook, calls resolve(), and reads the recorded calls and guest memory. plant() also drops the
// hooks, so a test that plants again must install them afterwards. Expected floats are recomputed
// here, narrowed through f32 and compared exactly.
constexpr float kSlideLimit = 0.25f, kDiagonal = 0.75f, kSlopeA = 0.375f, kSlopeB = 2.5f, kMargin = 0.125f,
                kSpacing = 0.5f, kHeight = 0.5f;
// kC38 is what the tests add to the fourth component of a raised point; kC58 is the depth by which
// the walker fake says it found no crossing.
constexpr float kC38 = combat_test::CombatBench::kOne, kC58 = combat_test::CombatBench::kZero;
// The tables lie back to back: 16 entries of 4 bytes run from 0xBDFC0 up to 0xBE000, so index 16
// of the first would read entry 0 of the second.
constexpr uint32_t kLeaveTable = 0xBDFC0, kEnterTable = 0xBE000;
// Listed by row, not by table index. expected_push numbers its rows the same way, so the order
// here and there must change together.
constexpr std::array<uint32_t, 16> kLeaveCases = {0xBD4F6, 0xBD52B, 0xBD562, 0xBD599, 0xBD5CE, 0xBD5F6,
                                                  0xBD61C, 0xBD648, 0xBD670, 0xBD690, 0xBD6AD, 0xBD6D5,
                                                  0xBD6F7, 0xBD742, 0xBD755, 0xBD770};
constexpr std::array<uint32_t, 16> kEnterCases = {0xBDB63, 0xBDB98, 0xBDBCF, 0xBDC06, 0xBDC3B, 0xBDC69,
                                                  0xBDC8F, 0xBDCC1, 0xBDCE9, 0xBDD11, 0xBDD36, 0xBDD5E,
                                                  0xBDD86, 0xBDDD1, 0xBDDE4, 0xBDDFF};
// Table entry idx holds the case of row perm(idx).
uint32_t perm(uint32_t idx) { return (5 * idx + 3) % 16; }

// Narrows to 32 bits wherever the expected arithmetic stores a float. Moving or dropping one of
// these calls can change the last bit and break the exact comparisons.
float f32(double v) { return static_cast<float>(v); }
// Fakes record arguments as raw 32-bit words, so a float argument is recovered by copying its
// bits, not by converting the integer.
float as_float(uint32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}
// Reads n neighbouring argument words starting at index from; a vector passed by value takes four
// of them.
std::vector<float> floats(const FakeCall& c, size_t from, size_t n) {
    std::vector<float> v;
    for (size_t i = from; i < from + n; i++) v.push_back(as_float(c.arg(i)));
    return v;
}

// Shared scene for the tests. The fakes are built once per test, while plant() may run many times
// inside one test and gives new guest addresses each time, so actor, area and message must be read
// again after it.
class Resolution : public combat_test::CombatBench {
public:
    void SetUp() override {
        CombatBench::SetUp();
        fk = std::make_unique<Fakes>();
        // Planted values replace whatever the image holds at these addresses, which ties the
        // expected results to the constants above.
        ImagePlanter()
            .f32(0x00170B48, kSlideLimit)
            .f32(0x0018AC34, kDiagonal)
            .f32(0x00170B50, kSlopeA)
            .f32(0x0018AC68, kSlopeB)
            .f32(0x0017429C, kMargin)
            .f32(0x001743BC, kSpacing);
        // Permuting the entries proves that the routine really reads the tables. Entry 0 holds row
        // 3, so the leaving table starts with 0xBD599; a routine that took the index for the row
        // would give the wrong push.
        for (uint32_t i = 0; i < 16; i++) {
            wr32(kLeaveTable + 4 * i, kLeaveCases[perm(i)]);
            wr32(kEnterTable + 4 * i, kEnterCases[perm(i)]);
        }
        // Moves the actor as the real setter is expected to, so a later pass starts from the
        // corrected place. Only three words are written; the fourth component stays.
        fk->setter.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 3; k++) wr32(actor + 0xF0 + 4 * k, c.arg(k));
        });
        fk->begin.args(1);
        fk->time.body([](const FakeCall&) { vavodo_fpush(0.25); });
        // Area number 1 gives area, 2 gives next_area and any other number gives a null record.
        fk->lookup.body([this](const FakeCall& c) { g_eax = c.arg(0) == 1 ? area : c.arg(0) == 2 ? next_area : 0; });
        fk->usable.body([this](const FakeCall& c) { g_eax = c.ecx != 0 && c.ecx != rejected ? 1 : 0; });
        fk->anchored.args(1).body([this](const FakeCall&) { g_eax = anchored_kind ? 1 : 0; });
        // The call is already recorded when the body runs, so the number handed to the hook counts
        // from 1. The cross and walk hooks count the same way.
        fk->sweep.args(1).body([this](const FakeCall& c) {
            if (on_sweep) on_sweep(c.arg(0), fk->sweep.calls.size());
        });
        fk->separate.args(1);
        fk->line.args(1);
        fk->cross.args(1).body([this](const FakeCall& c) {
            g_eax = 0;
            if (on_cross) g_eax = on_cross(c, fk->cross.calls.size()) ? 1 : 0;
        });
        // With no hook, a point counts as inside whichever area is asked about, so no edge search
        // is needed.
        fk->inside.body([this](const FakeCall& c) { g_eax = on_inside ? (on_inside(c.ecx, c.arg(0)) ? 1 : 0) : 1; });
        // The depth goes back on the x87 stack, so the body must push exactly one value on each
        // call.
        fk->walk.body([this](const FakeCall& c) {
            double t = kC58;
            if (on_walk) t = on_walk(c, fk->walk.calls.size());
            vavodo_fpush(t);
        });
        fk->fallback.body([](const FakeCall&) { vavodo_fpush(0.0); });
        // Called through the virtual, so a derived fixture gets its own scene from this same
        // SetUp.
        plant();
    }

    void TearDown() override {
        // The fakes go before the base tears down, since they override guest code that the base
        // fixture owns.
        fk.reset();
        CombatBench::TearDown();
    }

    // A fresh scene: a still actor of flags 0x5800 in area 1 (every point
    // fk->inside), its setter moving it; every fake's record cleared.
    virtual void plant() {
        // Clearing the records restarts the call numbers at 1, which hooks acting on the first
        // call only depend on when a test plants in a loop.
        for (FakeFn* fake : {&fk->setter,   &fk->open,     &fk->begin,    &fk->end,      &fk->time,  &fk->lookup,
                             &fk->usable,   &fk->remove,   &fk->put_back, &fk->anchored, &fk->sweep, &fk->separate,
                             &fk->anchor,   &fk->contact,  &fk->wall,     &fk->inside,   &fk->cross, &fk->walk,
                             &fk->fallback, &fk->leads_to, &fk->answer,   &fk->line})
            fake->calls.clear();
        // The link leads back to area 1, where the actor already is; tests of entering answer 2
        // instead, which looks up next_area.
        fk->leads_to.returns_eax(1);
        fk->line.returns_eax(0);
        wr8(0x001B0C58, 0);
        rejected = 0;
        anchored_kind = false;
        on_sweep = nullptr;
        on_cross = nullptr;
        on_inside = nullptr;
        on_walk = nullptr;
        actor = sender();
        // 0x5800 is 0x4000, 0x1000 and 0x800 together, and the handler leaves the actor alone if
        // one of them is absent.
        wr32(actor + 0x110, 0x5800);
        wrf(actor + 0x2AC, kHeight);
        wr32(actor + 0x2EC, 1);
        // Previous position equals current position, so the move is zero until a test changes one
        // of them.
        for (uint32_t k = 0; k < 4; k++) wr32(actor + 0x140 + 4 * k, rd32(actor + 0xF0 + 4 * k));
        const uint32_t vtable = heap(0x40);
        wr32(actor, vtable);
        FakeVtable(vtable).slot(0x28, fk->setter);
        area = heap(0x200);
        next_area = heap(0x200);
        message = heap(0x40);
        wr32(message + message::kSender, actor);
    }

    void resolve() { GuestCall(0x000BC750).ecx(handler(23)).args({message}).pops(4).result(Result::None).run(); }
    // The walker finds a crossing of depth `raw` with case index `idx` on
    // its first call and nothing after.
    void one_crossing(double raw, int32_t idx, uint8_t wall_flag = 0) {
        // Captured by value because the hook runs after this helper has returned. The index and
        // the flag are written through the walker's fourth and fifth arguments, and the depth is
        // the return value.
        on_walk = [raw, idx, wall_flag](const FakeCall& c, size_t n) {
            if (n > 1) return static_cast<double>(kC58);
            wr32(c.arg(3), static_cast<uint32_t>(idx));
            wr8(c.arg(4), wall_flag);
            return raw;
        };
    }

    // The fakes' bodies read these members at call time through this, so a test may change them
    // after SetUp without touching the fakes.
    uint32_t actor = 0, area = 0, next_area = 0, message = 0, rejected = 0;
    bool anchored_kind = false;
    std::function<void(uint32_t, size_t)> on_sweep;
    std::function<bool(const FakeCall&, size_t)> on_cross;
    std::function<bool(uint32_t, uint32_t)> on_inside;
    std::function<double(const FakeCall&, size_t)> on_walk;

    // The fakes exist from the test's set-up on (the guest code fixture
    // starts with no overrides).
    struct Fakes {
        // The second number is the bytes of arguments the routine pops itself, 12 for three words.
        // Fakes with 0 that still take a stack argument get it recorded through args(1) in SetUp.
        FakeFn setter{0, 12}, open{0x000E6080, 0}, begin{0x000E60B0, 0}, end{0x000E6AC0, 0}, time{0x000C7AD0, 0};
        FakeFn lookup{0x0005CC70, 4}, usable{0x0005C940, 0}, remove{0x0005C200, 4}, put_back{0x0005C160, 4};
        FakeFn anchored{0x00086BE0, 0}, sweep{0x00069920, 0}, separate{0x000B9140, 0}, anchor{0x000B9110, 16};
        FakeFn contact{0x000C7520, 40}, wall{0x000C7590, 36}, inside{0x0005ADB0, 4}, cross{0x000B8F90, 0};
        FakeFn walk{0x0005D320, 20}, fallback{0x0005DFF0, 16}, leads_to{0x0005D630, 8}, answer{0x00081BF0, 0};
        FakeFn line{0x000BC540, 0};
    };
    std::unique_ptr<Fakes> fk;
};

// The expected order is a full list: whatever stops the actor, the begin and end calls still pair
// up, and the actor is neither taken out of its area nor put back.
TEST_F(Resolution, ActorsLeftAloneKeepTheirPlace) {
    struct Scene {
        const char* name;
        std::function<void(Resolution&)> plant;
        bool looked_up;
    } scenes[] = {
        {"no record", [](Resolution& r) { wr32(r.actor + 0x2EC, 7); }, true},
        {"rejected record", [](Resolution& r) { r.rejected = r.area; }, true},
        {"ignored byte", [](Resolution& r) { wr8(r.actor + 0x464, 1); }, false},
        {"flags lack 0x800", [](Resolution& r) { wr32(r.actor + 0x110, 0x5000); }, false},
        {"flags lack 0x1000", [](Resolution& r) { wr32(r.actor + 0x110, 0x4800); }, false},
        {"flags lack 0x4000", [](Resolution& r) { wr32(r.actor + 0x110, 0x1800); }, false},
    };
    for (const Scene& s : scenes) {
        plant();
        s.plant(*this);
        resolve();
        std::vector<uint32_t> want = {0x000E6080, 0x000E60B0, 0x000C7AD0};
        // A null record still goes to the usable check, so both lookup scenes expect the same two
        // calls. The byte and flag scenes stop before the lookup.
        if (s.looked_up) want.insert(want.end(), {0x0005CC70, 0x0005C940});
        want.push_back(0x000E6AC0);
        EXPECT_EQ(call_order({&fk->open, &fk->begin, &fk->end, &fk->time, &fk->lookup, &fk->usable, &fk->remove,
                              &fk->put_back, &fk->setter, &fk->walk}),
                  want)
            << s.name;
        EXPECT_EQ(fk->begin.calls.at(0).arg(0), 9u);
        EXPECT_EQ(fk->time.calls.at(0).ecx, handler(23));
    }
}

TEST_F(Resolution, AStillActorMakesNoSweepButTestsTheWalls) {
    resolve();
    EXPECT_TRUE(fk->sweep.calls.empty());
    ASSERT_EQ(fk->walk.calls.size(), 1u);
    // From B (raised by h) to A2 (raised by k = 0.5), both at the same place.
    const FakeCall& w = fk->walk.calls[0];
    EXPECT_EQ(w.ecx, area);
    std::vector<float> from, to;
    for (uint32_t k = 0; k < 4; k++) {
        from.push_back(rdf(w.arg(0) + 4 * k));
        to.push_back(rdf(w.arg(1) + 4 * k));
    }
    // Only the third and fourth components are raised: 102 becomes 102.5, and kC38 is added to
    // 103.
    EXPECT_EQ(from, (std::vector<float>{100, 101, f32(102.0 + kHeight), f32(103.0 + kC38)}));
    EXPECT_EQ(to, (std::vector<float>{100, 101, f32(102.0 + 0.5), f32(103.0 + kC38)}));
    EXPECT_EQ(as_float(w.arg(2)), 0.5f);
    EXPECT_EQ(fk->fallback.calls.size(), 1u);
    // A walker depth of zero is no correction, so the position is not set even once.
    EXPECT_TRUE(fk->setter.calls.empty());
    EXPECT_TRUE(fk->wall.calls.empty());
    ASSERT_EQ(fk->remove.calls.size(), 1u);
    ASSERT_EQ(fk->put_back.calls.size(), 1u);
    EXPECT_EQ(fk->remove.calls[0].ecx, area);
    EXPECT_EQ(fk->put_back.calls[0].args, std::vector<uint32_t>{actor});
    // The actor must be out of its area while the walls are tested and go back in only after the
    // linked area has been looked at.
    EXPECT_EQ(call_order({&fk->remove, &fk->walk, &fk->leads_to, &fk->put_back}),
              (std::vector<uint32_t>{0x0005C200, 0x0005D320, 0x0005D630, 0x0005C160}));
}

// A moved actor whose sweep touches `o` on the first query only, with the
// normal (0, 1, 0, 0) and the handed-on word 0x77.
class ResolutionContact : public Resolution {
protected:
    void plant() override {
        // The base scene comes first because it clears on_sweep and copies the current position
        // over the previous one. The move then runs from (98, 100.75) to (100, 101), a delta of
        // (2, 0.25).
        Resolution::plant();
        wrf(actor + 0x140, 98.0f);
        wrf(actor + 0x144, 100.75f);
        o = heap(0x600);
        on_sweep = [this](uint32_t q, size_t n) {
            if (n != 1) return;
            // Bit 0 of this word reports the touch; the other bits are kept as the routine set
            // them.
            wr32(q + 0x6C, rd32(q + 0x6C) | 1);
            wr32(q + 0x68, o);
            const float normal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(q + 0x4C + 4 * k, normal[k]);
            wr32(q + 0x74, 0x77);
        };
    }
    uint32_t o = 0;
};

// Unmarked objects count. A marked wide one counts if its kind is 4, or if its code is 2 and the
// actor's kind is 4. A marked narrow one counts only against a narrow actor.
TEST_F(ResolutionContact, ContactsCountByTheFilterAndTellBoth) {
    struct Row {
        const char* name;
        uint32_t o_bits, o_flags, o_kind, o_code, actor_flags, actor_kind;
        bool counts;
    } rows[] = {
        {"plain object", 0, 0, 0, 0, 0, 0, true},
        {"marked, wide, kind 4", 0x200, 0x40, 4, 0, 0, 0, true},
        {"marked, wide, code 2 against a kind-4 actor", 0x200, 0x40, 0, 2, 0, 4, true},
        {"marked, wide, code 2 against another actor", 0x200, 0x40, 0, 2, 0, 3, false},
        {"marked, wide, neither", 0x200, 0x40, 5, 1, 0, 4, false},
        {"marked, narrow, narrow actor", 0x200, 0, 0, 0, 0, 0, true},
        {"marked, narrow, wide actor", 0x200, 0, 0, 0, 0x40, 0, false},
    };
    for (const Row& row : rows) {
        plant();
        wr32(o + 0x124, row.o_bits);
        wr32(o + 0x49C, row.o_flags);
        wr32(o + 0x2F0, row.o_kind);
        wr32(o + 0x114, row.o_code);
        wr32(actor + 0x49C, row.actor_flags);
        wr32(actor + 0x2F0, row.actor_kind);
        resolve();
        // The query: B to A raised by h, its delta and mask.
        ASSERT_GE(fk->sweep.calls.size(), 1u) << row.name;
        if (!row.counts) {
            EXPECT_TRUE(fk->contact.calls.empty()) << row.name;
            EXPECT_TRUE(fk->separate.calls.empty()) << row.name;
            // An ignored touch corrects nothing, so the handler does not go round again.
            EXPECT_EQ(fk->sweep.calls.size(), 1u) << row.name << ": the pass is not a correcting one";
        } else {
            ASSERT_EQ(fk->separate.calls.size(), 1u) << row.name;
            EXPECT_EQ(fk->separate.calls[0].edi, actor);
            EXPECT_EQ(fk->separate.calls[0].esi, o);
            EXPECT_EQ(fk->separate.calls[0].args, std::vector<uint32_t>{0x77});
            ASSERT_EQ(fk->contact.calls.size(), 2u) << row.name;
            const float ax = 100, ay = 101, az = f32(102.0 + kHeight), aw = f32(103.0 + kC38);
            EXPECT_EQ(fk->contact.calls[0].arg(0), actor);
            EXPECT_EQ(floats(fk->contact.calls[0], 1, 8), (std::vector<float>{ax, ay, az, aw, 0, 1, 0, 0}));
            EXPECT_EQ(fk->contact.calls[0].arg(9), o);
            EXPECT_EQ(fk->contact.calls[1].arg(0), o);
            // The object is told of the same point with the normal turned round, so each side gets
            // the normal from its own view.
            EXPECT_EQ(floats(fk->contact.calls[1], 1, 8),
                      (std::vector<float>{ax, ay, az, aw, -0.0f, -1, -0.0f, -0.0f}));
            // -0.0f compares equal to 0.0f, so the raw word is needed to show that the sign bit of
            // a zero component was flipped too.
            EXPECT_EQ(fk->contact.calls[1].arg(5), 0x80000000u);
            EXPECT_EQ(fk->contact.calls[1].arg(9), actor);
            EXPECT_EQ(fk->contact.calls[0].ecx, 0x0043C628u);
            EXPECT_EQ(fk->sweep.calls.size(), 2u) << row.name << ": a second pass after the correction";
        }
    }
}

TEST_F(ResolutionContact, QueryRecordAndKindMasks) {
    struct Row {
        // Flag 0x100 turns the base mask 0x80 into 0x80008E, and code 1 adds 0x81000000 to either:
        // 0x80008E becomes 0x8180008E.
        uint32_t code, flags, mask;
    } rows[] = {{0, 0, 0x80}, {1, 0, 0x81000080}, {0, 0x100, 0x80008E}, {1, 0x100, 0x8180008E}, {2, 0x80, 0x80}};
    for (const Row& row : rows) {
        plant();
        wr32(actor + 0x114, row.code);
        wr32(actor + 0x49C, row.flags);
        std::vector<uint32_t> seen;
        // Replaces the touching hook with one that only records, so the pass ends without a
        // contact.
        on_sweep = [&](uint32_t q, size_t) {
            for (uint32_t k = 0; k < 0x4C; k += 4) seen.push_back(rd32(q + k));
        };
        resolve();
        // 0x4C bytes are 19 words, so this also proves that there was exactly one query; a second
        // would make 38.
        ASSERT_EQ(seen.size(), 19u);
        // Both ends of the sweep are raised by the same height, which is why the third and fourth
        // words of the delta are zero.
        const float bz = f32(102.0 + kHeight), w = f32(103.0 + kC38);
        const std::vector<uint32_t> want = {vavodo_bits(98.0f),
                                            vavodo_bits(100.75f),
                                            vavodo_bits(bz),
                                            vavodo_bits(w),
                                            vavodo_bits(100.0f),
                                            vavodo_bits(101.0f),
                                            vavodo_bits(bz),
                                            vavodo_bits(w),
                                            vavodo_bits(2.0f),
                                            vavodo_bits(0.25f),
                                            0,
                                            0,
                                            vavodo_bits(kHeight),
                                            vavodo_bits(0.25f),
                                            actor,
                                            0,
                                            row.mask,
                                            0,
                                            2};
        EXPECT_EQ(seen, want) << std::hex << row.mask;
    }
}

TEST_F(ResolutionContact, SlideKeepsThePreviousHeight) {
    // The move's y runs along the normal (0, 1, 0, 0): kept as the dot
    // product below the limit, else -0.001.
    for (float dy : {-0.25f, 0.125f, 0.25f, 2.0f}) {
        // These steps are exact in binary, so dy = 0.25 lands right on the limit and proves that
        // the comparison is strict.
        plant();
        wr32(o + 0x2A0, 3);
        const float prev_y = f32(101.0 - dy);
        wrf(actor + 0x144, prev_y);
        resolve();
        ASSERT_GE(fk->setter.calls.size(), 1u) << dy;
        const float delta_y = f32(101.0 - prev_y);
        // For dy = 0.25 the limit is reached, so d is -0.001 and r_y is about 0.25 + 0.001 +
        // 0.0032 = 0.2542. For dy = 0.125 d cancels the move, leaving only 0.0032 along the
        // normal.
        const float d = delta_y < kSlideLimit ? delta_y : -0.001f;
        const float r_y =
            f32(static_cast<double>(f32(static_cast<double>(delta_y) - d)) + static_cast<double>(0.0032f));
        EXPECT_EQ(floats(fk->setter.calls[0], 0, 3),
                  (std::vector<float>{100.0f, f32(static_cast<double>(prev_y) + r_y), 102.0f}))
            << dy << ": the previous height";
        // A contact that slides still tells both sides but does not go through the separate
        // routine.
        EXPECT_TRUE(fk->separate.calls.empty());
        EXPECT_EQ(fk->contact.calls.size(), 2u);
    }
}

TEST_F(Resolution, AnchorKeptByCopyOrByTheProbes) {
    anchored_kind = true;
    wr32(actor + 0x550, 1);
    resolve();
    std::vector<float> kept;
    for (uint32_t k = 0; k < 4; k++) kept.push_back(rdf(actor + 0x540 + 4 * k));
    EXPECT_EQ(kept, (std::vector<float>{100, 101, 102, 103})) << "fewer than two held: the current position";
    EXPECT_TRUE(fk->anchor.calls.empty());

    // Two held and nothing touched: probes along the facing at 0.5 and 1.0;
    // the second touches. Zero angles: the probe points are the raised
    // positions moved along y.
    plant();
    // plant() has just cleared this, so it must be set again.
    anchored_kind = true;
    wr32(actor + 0x550, 2);
    for (uint32_t k = 0; k < 3; k++) {
        wr32(actor + 0xE0 + 4 * k, 0);
        wr32(actor + 0x150 + 4 * k, 0);
    }
    std::vector<std::vector<float>> starts, ends;
    on_sweep = [&](uint32_t q, size_t n) {
        starts.push_back({rdf(q), rdf(q + 4), rdf(q + 8)});
        ends.push_back({rdf(q + 16), rdf(q + 20), rdf(q + 24)});
        // The touch comes without an object, so it can end the probing but has nobody to tell.
        if (n == 3) {
            wr32(q + 0x6C, rd32(q + 0x6C) | 1);
            wr32(q + 0x68, 0);
        }
    };
    resolve();
    ASSERT_GE(starts.size(), 3u);
    const float z = f32(102.0 + kHeight);
    EXPECT_EQ(starts[1], (std::vector<float>{100, f32(101.0 + kSpacing), z}));
    EXPECT_EQ(ends[2], (std::vector<float>{100, f32(101.0 + 2.0 * kSpacing), z}));
    ASSERT_EQ(fk->anchor.calls.size(), 1u);
    EXPECT_EQ(fk->anchor.calls[0].ecx, actor);
    // The anchor is the end of the touching probe, lowered again by the height: y is 101 + 1.0 =
    // 102 and z goes from 102.5 back to 102.
    EXPECT_EQ(floats(fk->anchor.calls[0], 0, 4),
              (std::vector<float>{100, f32(101.0 + 2.0 * kSpacing), f32(z - kHeight), 1.0f}));
}

// The push and message of the row a table's case gives, for depth t and
// wall radius k.
struct Push {
    std::vector<float> v, n;
};
// Rows 0 to 3 push along one axis by t, with a unit normal. Rows 4 to 7 are diagonals and 8 to 15
// slopes, where the push is t times the normal. With t = 0.875 and k = 0.5, row 10 has the normal
// (0.1875, 0.5) and the push (0.1640625, 0.4375).
Push expected_push(uint32_t row, bool entering, float t, float k) {
    const float s = f32(std::sqrt(static_cast<double>(kDiagonal) * k));
    const float a = f32(static_cast<double>(k) * kSlopeA), b = f32(static_cast<double>(k) * kSlopeB);
    // Columns are push x, push y, normal x, normal y. Rows 2 and 3 have opposite signs for push
    // and normal, so one cannot be derived from the other.
    const float axes[4][4] = {{t, 0, 1, 0}, {-t, 0, -1, 0}, {0, -t, 0, 1}, {0, t, 0, -1}};
    if (row < 4) return {{axes[row][0], axes[row][1], 0, 1}, {axes[row][2], axes[row][3], 0, 1}};
    // The only difference between the two tables: rows 8 and 9 use -s when entering and -k when
    // leaving.
    const float ny9 = entering ? -s : -k;
    const float normals[12][2] = {{-s, -s}, {-s, s}, {s, s},  {s, -s}, {a, ny9}, {b, ny9},
                                  {a, k},   {b, k},  {-k, a}, {-k, b}, {k, a},   {k, b}};
    const float nx = normals[row - 4][0], ny = normals[row - 4][1];
    return {{f32(static_cast<double>(t) * nx), f32(static_cast<double>(t) * ny), 0, t}, {nx, ny, 0, 1}};
}

TEST_F(Resolution, WallPushesOfEveryCaseOfBothTables) {
    for (bool entering : {false, true}) {
        for (uint32_t idx = 0; idx < 16; idx++) {
            plant();
            if (entering) {
                // Being inside next_area but not area makes the handler skip the leaving side and
                // walk the linked area instead.
                fk->leads_to.returns_eax(2);
                on_inside = [this](uint32_t r, uint32_t) { return r == next_area; };
            }
            one_crossing(0.25, static_cast<int32_t>(idx));
            resolve();
            // Depth plus wall radius plus margin: 0.25 + 0.5 = 0.75, then 0.75 + 0.125 = 0.875.
            const float t = f32(static_cast<double>(f32(0.25 + 0.5)) + kMargin);
            const Push want = expected_push(perm(idx), entering, t, 0.5f);
            ASSERT_EQ(fk->wall.calls.size(), 1u) << entering << " " << idx;
            const FakeCall& m = fk->wall.calls[0];
            EXPECT_EQ(m.arg(0), actor);
            EXPECT_EQ(floats(m, 1, 4), want.v) << entering << " " << idx;
            EXPECT_EQ(floats(m, 5, 4), want.n) << entering << " " << idx;
            ASSERT_EQ(fk->setter.calls.size(), 1u);
            EXPECT_EQ(floats(fk->setter.calls[0], 0, 3),
                      (std::vector<float>{f32(100.0 + want.v[0]), f32(101.0 + want.v[1]), 102.0f}));
            EXPECT_EQ(fk->walk.calls[0].ecx, entering ? next_area : area);
            EXPECT_EQ(fk->walk.calls.size(), 2u) << "a second pass after the push";
        }
    }
}

TEST_F(Resolution, CaseIndexOutsideTheTableKeepsTheZeroPush) {
    // 16 is the first index past the table, and -1 would slip through a signed upper bound check.
    for (int32_t idx : {16, -1, 0x7FFFFFFF}) {
        plant();
        one_crossing(0.25, idx);
        resolve();
        ASSERT_EQ(fk->wall.calls.size(), 1u) << idx;
        // The message is still sent, with a zero push and a zero normal whose fourth components
        // are 1.
        EXPECT_EQ(floats(fk->wall.calls[0], 1, 8), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1})) << idx;
        EXPECT_EQ(floats(fk->setter.calls.at(0), 0, 3), (std::vector<float>{100, 101, 102})) << idx;
        EXPECT_EQ(fk->walk.calls.size(), 2u) << idx << ": the pass corrected";
    }
}

TEST_F(Resolution, UnknownCaseWordIsJumpedTo) {
    FakeFn stray(0x000BD7F0, 4);
    wr32(kLeaveTable + 4 * 3, 0x000BD7F0);
    one_crossing(0.25, 3);
    // The word at fs:0 is noted before the call, so the test can tell that the routine restored it
    // before jumping.
    const uint32_t entry_fs = rd32(g_fs_base);
    GuestCall(0x000BC750).ecx(handler(23)).args({message}).ra(0x000C7234).pops(4).result(Result::None).run();
    ASSERT_EQ(stray.calls.size(), 1u);
    EXPECT_EQ(stray.calls[0].ra, 0x000C7234u) << "the jump leaves from the routine's own return";
    EXPECT_EQ(stray.calls[0].args.at(0), message);
    EXPECT_EQ(rd32(g_fs_base), entry_fs);
    EXPECT_TRUE(fk->wall.calls.empty());
    // Nothing that follows the case runs, not even putting the actor back into its area.
    EXPECT_TRUE(fk->put_back.calls.empty());
}

TEST_F(Resolution, CrossingAnswersTakeThePlaceOfThePush) {
    // W is the byte the walker writes. F goes with code 3: the row without it differs only in
    // having code 2. Both are needed, together with a marked line, while flag 0x2000 is enough by
    // itself but only when leaving.
    struct Row {
        const char* name;
        bool entering;
        uint32_t code, flags;
        uint8_t wall_flag;
        uint8_t line_answer;
        bool answered, pushed;
    } rows[] = {
        {"leaving, crossing taken", false, 0, 0x2000, 0, 0, true, false},
        {"leaving, W and F, marked in line", false, 3, 0x1000, 1, 1, true, false},
        {"leaving, W and F, nothing in line", false, 3, 0x1000, 1, 0, false, true},
        {"leaving, W without F", false, 2, 0x1000, 1, 1, false, true},
        {"leaving, F without W", false, 3, 0x1000, 0, 1, false, true},
        {"entering, W and F", true, 3, 0x1000, 1, 1, true, false},
        {"entering, crossing taken", true, 0, 0x2000, 0, 0, false, true},
    };
    for (const Row& row : rows) {
        plant();
        wr32(actor + 0x114, row.code);
        wr32(actor + 0x49C, row.flags);
        fk->line.returns_eax(row.line_answer);
        if (row.entering) {
            fk->leads_to.returns_eax(2);
            on_inside = [this](uint32_t r, uint32_t) { return r == next_area; };
        }
        one_crossing(0.25, 0, row.wall_flag);
        resolve();
        EXPECT_EQ(fk->answer.calls.size(), row.answered ? 1u : 0u) << row.name;
        if (row.answered) {
            EXPECT_EQ(fk->answer.calls[0].ecx, actor);
        }
        EXPECT_EQ(fk->wall.calls.size(), row.pushed ? 1u : 0u) << row.name;
    }
}

TEST_F(Resolution, LeavingAndEnteringThroughAnEdge) {
    // Box (90, 95, 50) .. (110, 120, 60); B fk->inside, A2 not: the third edge
    // (corner 2 -> corner 3) crosses.
    for (uint32_t r : {area, next_area}) {
        // Four words for the low corner, then four for the high one. The edges go round at the low
        // height, 50.
        const float box[8] = {90, 95, 50, 7, 110, 120, 60, 0};
        for (uint32_t k = 0; k < 8; k++) wrf(r + 0x48 + 4 * k, box[k]);
    }
    std::vector<std::vector<float>> edges;
    std::vector<uint32_t> regs;
    const auto third_edge_crosses = [&](const FakeCall& c, size_t n) {
        // edx and edi point to the two ends of the edge, and ecx and esi to the two points of the
        // move.
        edges.push_back({rdf(c.edx), rdf(c.edx + 4), rdf(c.edx + 8), rdf(c.edx + 12), rdf(c.edi), rdf(c.edi + 4)});
        regs = {c.ecx, c.esi};
        // Counts in rounds of four edges, so only the third of a round crosses.
        if (n % 4 != 3) return false;
        wrf(c.arg(0), 104.0f);
        wrf(c.arg(0) + 4, 120.0f);
        // Deliberately odd height and fourth component: the walker must be given 50 and 1 instead,
        // so only x and y of the crossing are used.
        wrf(c.arg(0) + 8, 999.0f);
        wrf(c.arg(0) + 12, 5.0f);
        return true;
    };
    on_cross = third_edge_crosses;
    // Leaving: R holds B only.
    uint32_t b = 0;
    // The points are the routine's own locals, so their addresses are learned from the order of
    // the questions.
    on_inside = [&](uint32_t r, uint32_t p) {
        if (b == 0) b = p;  // the first point asked about is B
        return r == area && p == b;
    };
    resolve();
    // The search stops at the first edge that crosses; the fourth is not tried.
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0], (std::vector<float>{90, 95, 50, 7, 110, 95}));
    EXPECT_EQ(edges[1], (std::vector<float>{110, 95, 50, f32(7.0 + kC38), 110, 120}));
    EXPECT_EQ(edges[2], (std::vector<float>{110, 120, 50, f32(7.0 + kC38), 90, 120}));
    ASSERT_EQ(fk->walk.calls.size(), 1u);
    const uint32_t to = fk->walk.calls[0].arg(1);
    EXPECT_EQ(fk->walk.calls[0].arg(0), b);
    EXPECT_EQ((std::vector<float>{rdf(to), rdf(to + 4), rdf(to + 8), rdf(to + 12)}),
              (std::vector<float>{104, 120, 50, 1}));
    EXPECT_EQ(regs.at(0), b);

    // Entering: R2 holds A2 only; the walkers run from the crossing to A2.
    plant();
    for (uint32_t r : {area, next_area}) {
        const float box[8] = {90, 95, 50, 7, 110, 120, 60, 0};
        for (uint32_t k = 0; k < 8; k++) wrf(r + 0x48 + 4 * k, box[k]);
    }
    // The hook and the area answers were dropped by plant(), and both areas are new, so the boxes
    // had to be written again too.
    edges.clear();
    on_cross = third_edge_crosses;
    fk->leads_to.returns_eax(2);
    uint32_t a2 = 0;
    on_inside = [&](uint32_t r, uint32_t p) {
        if (r == next_area && a2 == 0) a2 = p;  // A2 is asked about first
        return r == next_area && p == a2;
    };
    resolve();
    ASSERT_EQ(edges.size(), 3u);
    ASSERT_EQ(fk->walk.calls.size(), 1u);
    EXPECT_EQ(fk->walk.calls[0].ecx, next_area);
    EXPECT_EQ(fk->walk.calls[0].arg(1), a2);
    const uint32_t from = fk->walk.calls[0].arg(0);
    EXPECT_EQ((std::vector<float>{rdf(from), rdf(from + 4), rdf(from + 8), rdf(from + 12)}),
              (std::vector<float>{104, 120, 50, 1}));
    ASSERT_EQ(fk->fallback.calls.size(), 1u);
    EXPECT_EQ(fk->fallback.calls[0].arg(0), a2) << "the fallback walker is given A2";
}

TEST_F(Resolution, EightCorrectingPassesEndAtThePreviousPosition) {
    wrf(actor + 0x140, 96.0f);
    // Reports a crossing on each call, so no pass ends clean and only the pass bound can stop the
    // loop.
    on_walk = [](const FakeCall& c, size_t) {
        wr32(c.arg(3), 0);
        return 0.25;
    };
    resolve();
    EXPECT_EQ(fk->walk.calls.size(), 8u);
    // Eight pushes and one last call that puts the actor back at (96, 101, 102), its previous
    // position.
    ASSERT_EQ(fk->setter.calls.size(), 9u);
    EXPECT_EQ(floats(fk->setter.calls.back(), 0, 3), (std::vector<float>{96, 101, 102}));
    EXPECT_EQ(fk->put_back.calls.size(), 1u);
    // The reset must come before the actor rejoins its area, so put_back is the last of the two.
    EXPECT_EQ(call_order({&fk->setter, &fk->put_back}).back(), 0x0005C160u);

    // Kind 1 while corrections are off: every pass corrects, nothing moves,
    // nothing is told and there is no reset.
    plant();
    wr32(actor + 0x114, 1);
    wr8(0x001B0C58, 1);
    on_walk = [](const FakeCall& c, size_t) {
        wr32(c.arg(3), 0);
        return 0.25;
    };
    resolve();
    EXPECT_EQ(fk->walk.calls.size(), 8u);
    EXPECT_TRUE(fk->setter.calls.empty());
    EXPECT_TRUE(fk->wall.calls.empty());
}

}  // namespace
