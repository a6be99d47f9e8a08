// The combat message kinds: the handler constructors, every poster's flags
// and payload over a recycled record (bit 0x100 and the high bits kept, a
// sub-kind argument of 9 posting sub-kind 1, every other word untouched),
// an exhausted pool, the kind-18 signs, the kind-19 post through a tracker,
// the hold switch of the kind-37 timers and the tracker's link reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "combat_bench.h"
#include "runtime/log_once.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kFill = 0xEEEEEEEEu;     // payload words before the post
constexpr uint32_t kOldFlags = 0xFFFFFF7Fu;  // a recycled record: everything but live

class MessageKinds : public combat_test::CombatBench {
protected:
    // A record filled with kFill, its flags recycled, taken next.
    uint32_t prepared() {
        // The recycled record is the one the next post takes, so a test must call this right
        // before posting and can then compare eax with it.
        const uint32_t r = recycle(kOldFlags);
        // Filling begins at kNext so that the recycled flags survive; the posters merge their bits
        // into those flags.
        for (uint32_t o = message::kNext; o < actors::pool::kRecordBytes; o += 4) wr32(r + o, kFill);
        return r;
    }
    uint32_t vector(uint32_t seed) {
        const uint32_t v = heap(16);
        // Four consecutive values, so a component copied to the wrong place is visible.
        for (uint32_t k = 0; k < 4; k++) wr32(v + 4 * k, seed + k);
        return v;
    }
};

using Words = std::vector<std::pair<uint32_t, uint32_t>>;
// n words read from guest memory at `from`, expected from `offset` on.
Words span(uint32_t offset, uint32_t from, uint32_t n) {
    Words w;
    // Memory is read when the list is built, not when it is compared. Change the source afterwards
    // and the expectation still holds the old words.
    for (uint32_t k = 0; k < n; k++) w.push_back({offset + 4 * k, rd32(from + 4 * k)});
    return w;
}
Words operator+(Words a, const Words& b) {
    // The left list is taken by value and extended. When two lists name the same offset, the later
    // entry wins once the test puts them into its map.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A marker that names its argument: w(5) is 0x51000005, so a word in the wrong field tells which
// argument strayed.
constexpr uint32_t w(uint32_t k) { return 0x51000000u + k; }

// One row per poster. The callee pops its arguments, so pops is four times the number of args;
// kind picks the handler and the expected low flag bits; words lists the payload words that must
// change, and a word left out must still hold kFill.
struct Poster {
    const char* name;
    uint32_t address, pops, kind, sub_kind;
    std::vector<uint32_t> args;
    Words words;
};

TEST_F(MessageKinds, ConstructorsStoreTheirTableAndKindWord) {
    const struct {
        uint32_t constructor, vtable, kind_word;
    } cases[] = {
        {0x000C2CF0, 0x0017B0AC, 1},  {0x000BF8C0, 0x0017B080, 14}, {0x000BF700, 0x0017B054, 14},
        {0x000BF7C0, 0x0017B060, 15}, {0x000BF720, 0x0017B058, 16}, {0x000BF7E0, 0x0017B064, 17},
        {0x000BF840, 0x0017B070, 18}, {0x000BF740, 0x0017B05C, 19}, {0x000BF860, 0x0017B074, 20},
        {0x000BF8A0, 0x0017B07C, 21}, {0x000BF880, 0x0017B078, 22}, {0x000BEF70, 0x0017B03C, 28},
        {0x000BEFE0, 0x0017B040, 31}, {0x000BF050, 0x0017B044, 32}, {0x000BF070, 0x0017B048, 33},
        {0x000BF800, 0x0017B068, 34}, {0x000BF820, 0x0017B06C, 35}, {0x000C2D10, 0x0017B0B0, 0x77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.constructor);
        const uint32_t h = heap(actors::handler::kBytes);
        for (uint32_t o = 0; o < actors::handler::kBytes; o += 4) wr32(h + o, kFill);
        // A constructor that sets its own kind overwrites this marker. The last row expects 0x77
        // back, which shows that the kind-37 constructor leaves the word alone.
        wr32(h + actors::handler::kKindWord, 0x77);  // kind 37 keeps what the block held
        const GuestCallResult r = GuestCall(c.constructor).ecx(h).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, h);
        EXPECT_EQ(rd32(h + actors::handler::kVtable), c.vtable);
        EXPECT_EQ(rd32(h + actors::handler::kKindWord), c.kind_word);
        EXPECT_EQ(rd32(h + actors::handler::kHead), 0u) << "the base constructor ran";
        EXPECT_EQ(rd16(h + actors::handler::kCount), 0u);
        // The constructors clear the list head and the count but do not set the pool, so the fill
        // must still be there.
        EXPECT_EQ(rd32(h + actors::handler::kPool), kFill);
    }
}

TEST_F(MessageKinds, PostersWriteFlagsAndPayload) {
    const uint32_t s = sender(), t = sender();
    const uint32_t v1 = vector(0x61000000), v2 = vector(0x62000000), v3 = vector(0x63000000),
                   v4 = vector(0x64000000);
    // Stands in for the routine that hands out the sender's four angle words. The kind-2 row
    // expects them twice, at +0x48 and at +0x58.
    FakeFn body(0x00086630, 4);
    body.body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) wr32(c.arg(0) + 4 * k, 0x70000000u + k);
    });
    // A draw of 0.0 lies below the threshold, so the kind-18 row gets the negative factor on all
    // three axes: 2.0 x -1.5 = -3.0.
    FakeFn random(0x000F8980, 0);
    random.body([](const FakeCall&) { vavodo_fpush(0.0); });
    const uint32_t pos = s + game_object::kPosition, rot = s + game_object::kAngles, mat = s + game_object::kAuxMatrix;
    // The argument 9 marks the sub-kind slot and must come out as 1. Narrow stores show in the
    // fill: from 0x00012345 kind 17 writes just the low half (0xEEEE2345), the object form of kind
    // 16 also clears the byte at +0x2A (0xEE002345), and the point form leaves 1 there
    // (0xEE012345). Kind 33 stores one byte, 0x7F.
    const std::vector<Poster> posters = {
        {"1", 0x000C2DE0, 16, 1, 1, {s, w(1), w(2), w(3)}, {{0x08, s}, {0x10, w(1)}, {0x0C, w(2)}, {0x14, w(3)}}},
        {"2", 0x000C2240, 36, 2, 1, {v1, v2, v3, v4, s, w(5), 9, w(7), w(8)},
         span(0x14, v1, 4) + span(0x24, v2, 4) + span(0x38, v3, 4) + span(0x78, v4, 4) +
             Words{{0x08, s}, {0x0C, w(5)}, {0x34, w(7)}, {0x10, w(8)}} +
             Words{{0x58, 0x70000000}, {0x5C, 0x70000001}, {0x60, 0x70000002}, {0x64, 0x70000003}} +
             Words{{0x48, 0x70000000}, {0x4C, 0x70000001}, {0x50, 0x70000002}, {0x54, 0x70000003}} +
             span(0x68, pos, 4)},
        {"14", 0x000BF9E0, 52, 14, 1, {w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), s, w(9), 9, w(11), w(12)},
         Words{{0x14, w(0)}, {0x18, w(1)}, {0x1C, w(2)}, {0x20, w(3)}, {0x24, w(4)}, {0x28, w(5)}, {0x2C, w(6)},
               {0x30, w(7)}, {0x08, s}, {0x0C, w(9)}, {0x34, w(11)}, {0x10, w(12)}}},
        {"15", 0x000C01B0, 52, 15, 1, {w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), s, w(9), 9, w(11), w(12)},
         Words{{0x14, w(0)}, {0x18, w(1)}, {0x1C, w(2)}, {0x20, w(3)}, {0x24, w(4)}, {0x28, w(5)}, {0x2C, w(6)},
               {0x30, w(7)}, {0x08, s}, {0x0C, w(9)}, {0x34, w(11)}, {0x10, w(12)}}},
        {"16 object", 0x000BFB70, 24, 16, 1, {t, s, w(2), 0x00012345, 9, w(5)},
         Words{{0x2C, t}, {0x08, s}, {0x0C, w(2)}, {0x24, w(2)}, {0x28, 0xEE002345}, {0x10, w(5)}, {0x50, 0}} +
             span(0x40, pos, 4)},
        {"16 point", 0x000BFBF0, 32, 16, 1, {w(0), w(1), w(2), s, w(4), 0x00012345, 9, w(7)},
         Words{{0x30, w(0)}, {0x34, w(1)}, {0x38, w(2)}, {0x3C, 0x3F800000}, {0x08, s}, {0x0C, w(4)}, {0x24, w(4)},
               {0x28, 0xEE012345}, {0x10, w(7)}, {0x50, 0}} +
             span(0x40, pos, 4)},
        {"17", 0x000C0340, 24, 17, 1, {v1, s, w(2), 0x00012345, 9, w(5)},
         span(0x2C, v1, 4) + span(0x3C, rot, 4) +
             Words{{0x08, s}, {0x0C, w(2)}, {0x24, w(2)}, {0x28, 0xEEEE2345}, {0x10, w(5)}, {0x4C, 0}}},
        {"18", 0x000C0E10, 20, 18, 1, {vavodo_bits(2.0f), s, w(2), 9, w(4)},
         Words{{0x08, s}, {0x0C, w(2)}, {0x10, w(4)}, {0x24, vavodo_bits(-3.0f)}, {0x28, vavodo_bits(-3.0f)},
               {0x2C, vavodo_bits(-3.0f)}, {0x30, 0x3F800000}, {0x80, 0}} +
             span(0x40, mat, 16)},
        {"19", 0x000BF760, 32, 19, 1, {t, w(1), w(2), w(3), s, w(5), 9, w(7)},
         Words{{0x28, t}, {0x30, w(1)}, {0x34, w(2)}, {0x38, w(3)}, {0x08, s}, {0x0C, w(5)}, {0x3C, w(7)}, {0x2C, 0}}},
        {"28", 0x000BEF90, 20, 28, 1, {s, w(1), w(2), w(3), w(4)},
         Words{{0x08, s}, {0x18, w(1)}, {0x1C, w(1)}, {0x14, w(2)}, {0x0C, w(3)}, {0x20, w(3)}, {0x10, w(4)}}},
        {"31", 0x000BF000, 24, 31, 0, {s, w(1), w(2), w(3), w(4), w(5)},
         Words{{0x08, s}, {0x14, w(1)}, {0x18, w(2)}, {0x1C, w(3)}, {0x20, w(4)}, {0x24, w(5)}}},
        {"32", 0x000BF1F0, 40, 32, 0, {s, w(1), w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9)},
         Words{{0x08, s}, {0x14, w(1)}, {0x18, w(2)}, {0x1C, w(3)}, {0x20, w(4)}, {0x24, w(5)}, {0x28, w(6)},
               {0x2C, w(7)}, {0x30, w(8)}, {0x34, w(9)}, {0x0C, 0x38D1B717}}},
        {"33", 0x000BF650, 32, 33, 0, {s, w(1), w(2), w(3), w(4), w(5), w(6), 0x1234567F},
         Words{{0x08, s}, {0x14, w(1)}, {0x18, w(2)}, {0x1C, w(3)}, {0x20, w(4)}, {0x24, w(5)}, {0x28, w(6)},
               {0x2C, 0xEEEEEE7F}}},
        {"34", 0x000C0740, 32, 34, 1, {s, w(1), w(2), w(3), w(4), w(5), 9, w(7)},
         Words{{0x08, s}, {0x24, w(1)}, {0x28, w(2)}, {0x2C, w(3)}, {0x30, w(4)}, {0x80, w(5)}, {0x10, w(7)},
               {0x0C, 0x3E800000}, {0x84, 0}} +
             span(0x40, mat, 16)},
        {"35", 0x000C0B10, 36, 35, 1, {s, w(1), w(2), w(3), w(4), w(5), w(6), 9, w(8)},
         Words{{0x08, s}, {0x70, w(1)}, {0x74, w(2)}, {0x78, w(3)}, {0x7C, w(4)}, {0x80, w(5)}, {0x0C, w(6)},
               {0x10, w(8)}, {0x84, 0}} +
             span(0x30, mat, 16)},
        {"37", 0x000C2D30, 16, 37, 0, {s, w(1), w(2), 0x123456AB},
         Words{{0x08, s}, {0x20, w(1)}, {0x14, w(2)}, {0x18, w(2)}, {0x1C, 0xEE0100AB}, {0x10, 1}}},
    };
    for (const Poster& p : posters) {
        SCOPED_TRACE(p.name);
        // The old head is read before the post because the new record must point to it afterwards.
        const uint32_t h = handler(p.kind), r = prepared(), head = rd32(h + actors::handler::kHead);
        const GuestCallResult res = GuestCall(p.address).ecx(h).args(p.args).pops(p.pops).result(Result::Eax).run();
        // Asserted, since the checks below read r and mean nothing if another record was taken.
        ASSERT_EQ(res.eax, r);
        EXPECT_EQ(rd32(h + actors::handler::kHead), r) << "linked first";
        EXPECT_EQ(rd32(r + message::kNext), head);
        // Bit 8 and bits 12 and up survive from the recycled flags; bits 9 to 11 take the
        // sub-kind, 0x80 marks the record live, and the kind replaces the low seven bits, which
        // also drops the old cancel bit 0x40. Kind 14 with sub-kind 1 gives 0xFFFFF38E.
        EXPECT_EQ(rd32(r + message::kFlags), 0xFFFFF100u | p.sub_kind << 9 | 0x80u | p.kind);
        std::map<uint32_t, uint32_t> want;
        for (const auto& [o, v] : p.words) want[o] = v;
        // The flags and the next link were compared above, so the sweep starts at the sender and
        // covers the rest of the record, including the words no poster should touch.
        for (uint32_t o = message::kSender; o < actors::pool::kRecordBytes; o += 4) {
            const auto it = want.find(o);
            EXPECT_EQ(rd32(r + o), it == want.end() ? kFill : it->second) << "word +0x" << std::hex << o;
        }
    }
    EXPECT_EQ(body.count(), 1u);
    EXPECT_EQ(body.calls[0].ecx, s);
    // Kind 18 draws once per axis, and no other row draws.
    EXPECT_EQ(random.count(), 3u);

    // An exhausted pool: nothing written, eax 0.
    exhaust();
    for (const Poster& p : posters) {
        SCOPED_TRACE(p.name);
        // The head is kept to show that a failed post links nothing.
        const uint32_t h = handler(p.kind), head = rd32(h + actors::handler::kHead);
        EXPECT_EQ(GuestCall(p.address).ecx(h).args(p.args).pops(p.pops).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(h + actors::handler::kHead), head);
    }
    // Each record must still hold exactly the live bit, so a poster that wrote flags without
    // getting a record would be caught here.
    for (uint32_t k = 0; k < static_cast<uint32_t>(actors::pool::kRecordCount); k++)
        ASSERT_EQ(rd32(record(k) + message::kFlags), message::kLive) << k;
    // Still one call from the first round: with no record, the kind-2 poster does not ask for the
    // angles either.
    EXPECT_EQ(body.count(), 1u);
}

// Each draw against the planted double: above takes the float at 0x18AC38,
// equal, below and NaN the one at 0x170334.
TEST_F(MessageKinds, Kind18SignsByThreeDraws) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The threshold is 0.375 and the comparison is strict. A draw of 0.5 gives 2.0 x 1.25 = 2.5,
    // while 0.375 itself gives 2.0 x -1.5 = -3.0. With amplitude 0 the sign survives as 0.0 or
    // -0.0.
    const struct {
        double draws[3];
        float amplitude;
        float want[3];
    } cases[] = {
        {{0.5, 0.375, 0.25}, 2.0f, {2.5f, -3.0f, -3.0f}},
        {{nan, 0.3750001, 1.0}, 2.0f, {-3.0f, 2.5f, 2.5f}},
        {{0.5, 0.0, nan}, 0.0f, {0.0f, -0.0f, -0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draws[1]);
        int next = 0;
        FakeFn random(0x000F8980, 0);
        // The result is returned on the floating-point stack, and next walks the three draws in
        // axis order.
        random.body([&](const FakeCall&) { vavodo_fpush(c.draws[next++]); });
        const uint32_t s = sender(), r = prepared();
        GuestCall(0x000C0E10).ecx(handler(18)).args({vavodo_bits(c.amplitude), s, 0, 0, 0}).pops(20).result(Result::Eax).run();
        // Compared as bits because 0.0 and -0.0 are equal as floats, which would hide a wrong sign
        // in the last case.
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(r + kind18::kAmplitudes + 4 * k), vavodo_bits(c.want[k])) << k;
    }
}

class TrackerPost : public MessageKinds {
protected:
    // The three fixed words are the arrival w(1), the limit w(2) and the acceleration w(3). They
    // stay the same from post to post, so the tests vary only the target and the notice.
    GuestCallResult post(uint32_t tracker, uint32_t target, uint32_t notify = 5) {
        return GuestCall(0x000C2940)
            .ecx(tracker)
            .args({target, w(1), w(2), w(3), notify})
            .pops(20)
            .result(Result::Eax)
            .run();
    }
};

TEST_F(TrackerPost, Kind19ThroughTheActionLink) {
    // The steps below build on each other: each leaves the tracker's link in the state the next
    // one starts from, so they cannot be reordered.
    const uint32_t owner = sender(), t = tracker_of(owner), target = sender();
    // A fresh post: target, acceleration, limit, arrival, owner, 0, sub-kind 4, notify.
    const uint32_t first = prepared();
    ASSERT_EQ(post(t, target).eax, first);
    EXPECT_EQ(rd32(t + tracker::kActionLink), first);
    // The tracker posts with sub-kind 4, where the direct poster's row above ends in sub-kind 1.
    EXPECT_EQ(rd32(first + message::kFlags), 0xFFFFF100u | 4u << 9 | 0x80u | 19u);
    EXPECT_EQ(rd32(first + message::kSender), owner);
    EXPECT_EQ(rd32(first + message::kLifetime), 0u);
    EXPECT_EQ(rd32(first + kind19::kTarget), target);
    EXPECT_EQ(rd32(first + kind19::kAcceleration), w(3));
    EXPECT_EQ(rd32(first + kind19::kLimit), w(2));
    EXPECT_EQ(rd32(first + kind19::kArrival), w(1));
    EXPECT_EQ(rd32(first + kind19::kArrivalNotice), 5u);

    // The second refreshes the same record; its speed and lifetime stay.
    wr32(first + kind19::kSpeed, 0x12345678);
    wr32(first + message::kLifetime, 0x0BADF00D);
    const uint32_t other = sender();
    // No record is prepared before this call; returning the first one shows that the link was
    // reused.
    ASSERT_EQ(post(t, other, 7).eax, first);
    EXPECT_EQ(rd32(first + kind19::kTarget), other);
    EXPECT_EQ(rd32(first + kind19::kArrivalNotice), 7u);
    EXPECT_EQ(rd32(first + kind19::kSpeed), 0x12345678u);
    EXPECT_EQ(rd32(first + message::kLifetime), 0x0BADF00Du);

    // A record of another kind is cancelled and replaced.
    wr32(first + message::kFlags, 0x80u | 14u);
    const uint32_t second = prepared();
    ASSERT_EQ(post(t, target).eax, second);
    // Cancelling adds 0x40 to the flags and leaves the live bit and the kind in place: 0x80
    // becomes 0xC0. The record is not freed here.
    EXPECT_EQ(rd32(first + message::kFlags), 0xC0u | 14u);
    EXPECT_EQ(rd32(t + tracker::kActionLink), second);

    // A link to another sender's record is dropped (that record untouched).
    wr32(second + message::kSender, other);
    const uint32_t third = prepared();
    ASSERT_EQ(post(t, target).eax, third);
    EXPECT_EQ(rd32(second + message::kFlags) & message::kCancelled, 0u);

    // Target 0 with no usable link posts nothing.
    wr32(t + tracker::kActionLink, 0);
    const uint32_t untouched = prepared();
    EXPECT_EQ(post(t, 0).eax, 0u);
    // The prepared record keeps its recycled flags, which proves that none was taken from the
    // pool.
    EXPECT_EQ(rd32(untouched + message::kFlags), kOldFlags);
    EXPECT_EQ(rd32(t + tracker::kActionLink), 0u);

    // An exhausted pool leaves the link at 0.
    exhaust();
    EXPECT_EQ(post(t, target).eax, 0u);
    EXPECT_EQ(rd32(t + tracker::kActionLink), 0u);
}

TEST_F(MessageKinds, HoldAndReleaseTheFirstListedTimerOfTheSender) {
    const uint32_t h = handler(37), a = sender(), b = sender();
    // Listed b-record, a-record (cancelled), a-record: the walk finds the second.
    const uint32_t r1 = heap(0xA0), r2 = heap(0xA0), r3 = heap(0xA0);
    wr32(h + actors::handler::kHead, r1);
    wr32(r1 + message::kNext, r2);
    wr32(r2 + message::kNext, r3);
    wr32(r1 + message::kSender, b);
    wr32(r2 + message::kSender, a);
    // Cancelled on purpose: the walk matches on the sender alone, so this record is found ahead of
    // the uncancelled one behind it.
    wr32(r2 + message::kFlags, message::kCancelled);
    wr32(r3 + message::kSender, a);
    // A value neither switch writes, so any touch of the later record would show.
    wr8(r3 + kind37::kHold, 7);
    // This entry sets the hold byte to 1 and returns the record it found; the one called further
    // down clears the byte of the same record.
    EXPECT_EQ(GuestCall(0x000C2D80).ecx(h).args({a}).pops(4).result(Result::Eax).run().eax, r2);
    EXPECT_EQ(rd8(r2 + kind37::kHold), 1u);
    EXPECT_EQ(rd8(r3 + kind37::kHold), 7u);
    EXPECT_EQ(rd8(r1 + kind37::kHold), 0u);
    EXPECT_EQ(GuestCall(0x000C2DB0).ecx(h).args({a}).pops(4).result(Result::Eax).run().eax, r2);
    EXPECT_EQ(rd8(r2 + kind37::kHold), 0u);
    // A sender with no listed record runs the walk to the end of the list and gets 0, as does a
    // sender of 0 below.
    EXPECT_EQ(GuestCall(0x000C2D80).ecx(h).args({sender()}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000C2DB0).ecx(h).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

TEST_F(MessageKinds, TrackerLinkReset) {
    const uint32_t o = sender(), t = tracker_of(o);
    // Arbitrary nonzero links, so that clearing them can be seen. The reset must not follow them.
    wr32(t + tracker::kActionLink, 0x1234);
    wr32(t + tracker::kTurnLink, 0x5678);
    const GuestCallResult r = GuestCall(0x000BF8E0).ecx(t).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, t);
    // The leftover ecx is checked along with eax, so the register state after the call is part of
    // what is tested.
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(rd32(t + tracker::kActionLink), 0u);
    EXPECT_EQ(rd32(t + tracker::kTurnLink), 0u);
    // Only the two links are reset; the owner stays, and the tracker can go on posting for it.
    EXPECT_EQ(rd32(t + tracker::kOwner), o);
}

// The actor helper that starts a hit effect: the kind-32 handler in ecx and
// its ten words passed on unchanged; without the handler no post and a log line.
TEST_F(MessageKinds, ActorHelperForwardsToTheHitEffectPoster) {
    // The real poster is replaced, so only the forwarding is tested: ten words of four bytes, 40
    // in all, popped by the callee.
    FakeFn poster(0x000BF1F0, 40);
    const std::vector<uint32_t> words = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 90, 171, 172, 173};
    GuestCall(0x000C67E0).ecx(0x0043C5E8).args(words).pops(40).run();
    ASSERT_EQ(poster.count(), 1u);
    EXPECT_EQ(poster.calls[0].ecx, handler(32));
    EXPECT_EQ(poster.calls[0].args, words);
    EXPECT_EQ(poster.calls[0].ra, 0x000C67E1u);
    // Empties the handler's slot in the table, so the helper finds nothing to forward to.
    wr32(combat::handler_slot(32), 0);
    // The line is logged once per process, so an earlier test could have used it up; resetting
    // makes the output below certain.
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    GuestCall(0x000C67E0).ecx(0x0043C5E8).args(words).pops(40).run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ACTOR] kind 32 has no handler\n");
    // Still the one call from before the slot was emptied.
    EXPECT_EQ(poster.count(), 1u);
}

// The first address lies 0x2B bytes into the kind-32 poster and the second 0x29 bytes into the
// kind-14 poster, so neither is the start of a routine called above.
TEST_F(MessageKinds, InnerEntriesAreUnreached) { expect_unreached({0x000BF21B, 0x000BFA09, 0x000C27DF}); }

}  // namespace
