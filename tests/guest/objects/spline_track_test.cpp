// Clearing and starting tracks, the rebase and the walk controller set-up:
// which fields each routine writes and which it leaves, the duration sum and
// the arc-length build of kind-5 tracks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "track_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spline_track;

// Runs the guest routines that clear and start tracks, rebase a record and set up a walk
// controller, and checks which words change. Memory is first filled with 0xA5 bytes, so an
// untouched field still reads as that pattern and a cleared one as 0. KeyTable lays out the keys a
// track starts from, and Track reads the fields back. The spline start is tested twice, first with
// faked arc-table routines to see its calls and then with the real ones to see the resulting
// table. A track's arc table must be set before the start, which reads it to choose the kind.
class SplineTrackSetUp : public GuestCodeTest {
protected:
    // A track at +0x40 of a 0x100-byte owner, every byte of its head set to
    // 0xA5 so that a field left alone shows.
    Track dirty_track() {
        const uint32_t owner = heap(0x100);
        for (uint32_t i = 0; i < 0x100; i += 4) wr32(owner + i, 0xA5A5A5A5);
        return Track(owner, 0x40);
    }
};

TEST_F(SplineTrackSetUp, ClearsKeepOrWriteTheValue) {
    // The second entry lies two bytes before the first and must have the same effect: the words
    // from +0x00 to +0x28 become 0 and those from +0x2C on stay.
    for (uint32_t entry : {0x1CA50u, 0x1CA4Eu}) {
        SCOPED_TRACE(entry);
        Track track = dirty_track();
        GuestCallResult r = GuestCall(entry).ecx(track.at()).pops(0).result(Result::Regs).run();
        for (uint32_t i = 0; i < 0x2C; i += 4) EXPECT_EQ(rd32(track.at() + i), 0u) << i;
        EXPECT_EQ(rd32(track.at() + 0x2C), 0xA5A5A5A5u);
        EXPECT_EQ(rd32(track.at() + 0x30), 0xA5A5A5A5u);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.ecx, 0u);
    }

    Track track = dirty_track();
    FakeFn orientation(0xF8380, 0);
    // Stands in for the routine that fills a four-float local through ecx. The uneven values show
    // that x, y, z and w reach the track in order.
    orientation.body([](const FakeCall& c) { put_vec4(c.ecx, {0.125f, -0.25f, 3.5f, 0.75f}); });
    // Taken before the call, because the address of the local is worked out from the stack pointer
    // on entry.
    const uint32_t esp = g_esp;
    GuestCall(0x1CCC0).ecx(track.at()).pops(0).result(Result::None).run();
    ASSERT_EQ(orientation.calls.size(), 1u);
    EXPECT_EQ(orientation.calls[0].ra, 0x1CCDBu);
    // The local sits right below the return address of the caller's call.
    const uint32_t entry_esp = esp - 4;
    EXPECT_EQ(orientation.calls[0].ecx, entry_esp - 16);
    for (uint32_t i = 0; i < 0x20; i += 4) EXPECT_EQ(rd32(track.at() + i), 0u) << i;
    const Vec4f v = track.value4();
    EXPECT_EQ(v.x, 0.125f);
    EXPECT_EQ(v.y, -0.25f);
    EXPECT_EQ(v.z, 3.5f);
    EXPECT_EQ(v.w, 0.75f);
    EXPECT_EQ(rd32(track.at() + 0x30), 0xA5A5A5A5u);
}

TEST_F(SplineTrackSetUp, StartsWithAndWithoutKind) {
    KeyTable table(heap(KeyTable::bytes(kScalarKeyStride, 4)), kScalarKeyStride, 4);
    struct Case {
        const char* name;
        uint32_t address;
        // 0x77770004 must be stored as kind 4. The entry without a kind takes two arguments and
        // leaves the kind field at 0xA5A5.
        uint32_t kind_arg;  // high half must be dropped
        uint16_t want_kind;
    } cases[] = {
        {"without kind", 0x1CA60, 0, 0xA5A5},
        {"with kind", 0x1CB20, 0x77770004, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track track = dirty_track();
        GuestCall call(c.address);
        call.ecx(track.at()).result(Result::Eax);
        if (c.address == 0x1CA60) call.args({table.address(), table.keys()}).pops(8);
        else call.args({c.kind_arg, table.address(), table.keys()}).pops(12);
        GuestCallResult r = call.run();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(track.kind(), c.want_kind);
        // Four keys leave 3 remaining, one less than the count. The start has no from-key yet, so
        // from is 0 and to points at the first key.
        EXPECT_EQ(track.remaining(), 3u);
        EXPECT_EQ(track.from(), 0u);
        EXPECT_EQ(track.to(), table.keys());
        EXPECT_EQ(track.reported(), 0u);
        EXPECT_EQ(track.time(), 0.0f);
        // Length scale, total, arc table and value are the previous use's.
        for (uint32_t off : {kLengthScale, kTotal, kArcTable, kValue, kValue + 12})
            EXPECT_EQ(rd32(track.at() + off), 0xA5A5A5A5u) << off;
    }
}

// Input and outcome of one spline start. want_kind can differ from kind, because kind 5 falls back
// to 3 when the track has no arc table.
struct SplineCase {
    const char* name;
    uint16_t kind;
    bool arc_table;
    std::vector<float> durations;  // empty: a table of 0 keys
    uint16_t want_kind;
    uint16_t want_remaining;
    float want_total;
    bool builds;
};

TEST_F(SplineTrackSetUp, SplineStartSumsDurationsAndBuildsKindFive) {
    // In the single-precision case, 1 + 2^-24 is a tie that rounds back to 1.0f at each step. A
    // sum kept in double would reach 1 + 2^-23 and give a larger float. The empty table stores 0 -
    // 1 in 16 bits as 0xFFFF remaining, with a total of 0.
    const SplineCase cases[] = {
        {"kind 5 without a table becomes 3", 5, false, {1.5f, 2.0f, 0.25f}, 3, 2, 3.75f, false},
        {"kind 5 with a table", 5, true, {1.5f, 2.0f, 0.25f}, 5, 2, 3.75f, true},
        {"kind 4", 4, true, {1.5f, 2.0f, 0.25f}, 4, 2, 3.75f, false},
        {"kind 3", 3, true, {1.5f, 2.0f, 0.25f}, 3, 2, 3.75f, false},
        {"single-precision sum", 3, false, {1.0f, 0x1p-24f, 0x1p-24f}, 3, 2, 1.0f, false},
        {"empty table", 4, false, {}, 4, 0xFFFF, 0.0f, false},
    };
    for (const SplineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.durations.size());
        // Room for one key more than the count says, so that the sentinel duration of 100 written
        // below stays inside the block.
        KeyTable table(heap(KeyTable::bytes(kPathKeyStride, n + 1)), kPathKeyStride, static_cast<uint16_t>(n));
        for (uint32_t i = 0; i < n; i++) table.head(i, 0, c.durations[i]);
        table.head(n, 0, 100.0f);  // one past the table: never summed
        Track track = dirty_track();
        const uint32_t arc = c.arc_table ? heap(kArcSize) : 0;
        track.set_arc_table(arc);
        // With both arc-table routines faked, only the calls and their arguments are seen here;
        // the table itself is left to the next test.
        FakeFn reset(0x1BCD0, 0), build(0x1BD00, 12);
        GuestCall(0x1CA90)
            .ecx(track.at())
            .args({0xABCD0000u | c.kind, table.address(), table.keys()})
            .pops(12)
            .result(Result::None)
            .run();
        EXPECT_EQ(track.kind(), c.want_kind);
        EXPECT_EQ(track.remaining(), c.want_remaining);
        EXPECT_EQ(track.total(), c.want_total);
        EXPECT_EQ(track.from(), 0u);
        EXPECT_EQ(track.to(), table.keys());
        EXPECT_EQ(track.reported(), 0u);
        EXPECT_EQ(track.time(), 0.0f);
        EXPECT_EQ(track.arc_table(), arc);
        EXPECT_EQ(rd32(track.at() + kLengthScale), 0xA5A5A5A5u);
        EXPECT_EQ(rd32(track.at() + kValue), 0xA5A5A5A5u);
        if (c.builds) {
            // Both calls get the arc table in ecx. The build also gets the key count less one, the
            // address of the first key and the constant 100.
            ASSERT_EQ(reset.calls.size(), 1u);
            ASSERT_EQ(build.calls.size(), 1u);
            EXPECT_EQ(reset.calls[0].ecx, arc);
            EXPECT_EQ(build.calls[0].ecx, arc);
            EXPECT_EQ(build.calls[0].arg(0), uint32_t(c.want_remaining));
            EXPECT_EQ(build.calls[0].arg(1), table.keys());
            EXPECT_EQ(build.calls[0].arg(2), 100u);
        } else {
            EXPECT_TRUE(reset.calls.empty());
            EXPECT_TRUE(build.calls.empty());
        }
    }
}

TEST_F(SplineTrackSetUp, KindFiveStartBuildsTheRealTable) {
    ImagePlanter().roles();
    KeyTable table(heap(KeyTable::bytes(kPathKeyStride, 8)), kPathKeyStride, 8);
    // The points lie 1 apart on the x axis, so arc lengths are whole numbers. The eight durations
    // of 0.5 add up to 4.0, the total checked at the end.
    for (uint32_t i = 0; i < 8; i++) table.head(i, 0, 0.5f).point(i, float(i), 0, 0);
    Track track(heap(0x100), 0x30);
    const uint32_t arc = heap(kArcSize);
    track.set_arc_table(arc);
    GuestCall(0x1CA90).ecx(track.at()).args({5, table.address(), table.keys()}).pops(12).result(Result::None).run();
    // The count handed to the build is the remaining count, 8 - 1, not the number of keys in the
    // table.
    EXPECT_EQ(rd32(arc + kArcCount), 7u);
    EXPECT_EQ(rd32(arc + kArcKeys), table.keys());
    EXPECT_EQ(rd32(arc + kArcExtra), 100u);
    EXPECT_EQ(rdf(arc + kArcTotal), 4.0f);  // 7 points: 4 spans of 1
    EXPECT_EQ(track.total(), 4.0f);
}

TEST_F(SplineTrackSetUp, RebaseAndWalkControllerSetUp) {
    const uint32_t record = heap(0x20);
    wr32(record + 0x0C, 0x100);
    // The word at +0x0C is an offset that becomes an address by adding the record's own address.
    // The new value is also left in ecx, while eax must keep the 0x5555 put there.
    GuestCallResult r = GuestCall(0x1C420).ecx(record).eax(0x5555).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(record + 0x0C), record + 0x100);
    EXPECT_EQ(r.ecx, record + 0x100);
    EXPECT_EQ(r.eax, 0x5555u);
    // A second call adds the record's address again, as nothing marks a record as done. A caller
    // must rebase each record just once.
    GuestCall(0x1C420).ecx(record).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(record + 0x0C), 2 * record + 0x100);

    // The second entry starts one byte earlier and must give the same result.
    for (uint32_t entry : {0x1C490u, 0x1C48Fu}) {
        SCOPED_TRACE(entry);
        const uint32_t controller = heap(0x40);
        for (uint32_t i = 0; i < 0x40; i += 4) wr32(controller + i, 0xA5A5A5A5);
        r = GuestCall(entry).ecx(controller).args({0x02345678}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x02345678u);
        EXPECT_EQ(rd32(controller + 0x00), 0u);
        EXPECT_EQ(rd32(controller + 0x04), 0u);
        // Only the byte at +0x08 is cleared. Guest memory is little-endian, so the upper three
        // bytes keep the fill pattern, as they do at +0x34.
        EXPECT_EQ(rd32(controller + 0x08), 0xA5A5A500u);
        EXPECT_EQ(rdf(controller + 0x0C), 270.0f);
        // The single argument is stored at +0x30 and also returned in eax.
        EXPECT_EQ(rd32(controller + 0x30), 0x02345678u);
        EXPECT_EQ(rd32(controller + 0x34), 0xA5A5A500u);
        for (uint32_t i : {0x10u, 0x2Cu, 0x38u, 0x3Cu}) EXPECT_EQ(rd32(controller + i), 0xA5A5A5A5u) << i;
    }
}

}  // namespace
