// The lookups of a level object by id over a planted database with the real
// walk: one table of bucket layouts for both routines; the entry at the head
// read, the not-found exit and the filler bytes against the whole routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Both lookups go through one path: plant lays out the buckets, find calls a routine by address,
// and the test compares the returned object with the one planted at the expected place. The entry
// tests use plant too, but start the routines themselves so that they can look at registers and
// stack part way through.
class CutsceneLookups : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        db_ = object_database();
    }
    // Buckets of objects given by id, the newest first (the bucket's head).
    std::map<uint32_t, std::vector<uint32_t>> plant(const std::map<uint32_t, std::vector<uint32_t>>& buckets) {
        // 0x80 bytes are the 32 bucket heads of four bytes each. Clearing them first keeps the
        // heads of an earlier case from being found in the next one.
        vavodo_fill(db_, 0, 0x80);
        std::map<uint32_t, std::vector<uint32_t>> made;
        for (auto& [bucket, ids] : buckets) {
            // The order of the ids is kept, so made[bucket][i] is the i-th object from the head,
            // the same counting that Where::index uses.
            for (uint32_t id : ids) made[bucket].push_back(game_object(id));
            link_bucket(db_, bucket, made[bucket]);
        }
        return made;
    }
    static uint32_t find(uint32_t routine, uint32_t id) {
        g_esi = 0x05151515;
        g_edi = 0x0D1D1D1D;
        return GuestCall(routine).args({id}).pops(4).result(Result::Eax).run().eax;
    }

    uint32_t db_ = 0;
};

struct Where {
    uint32_t bucket, index;  // the object's bucket and place from its head
};
// The field where is read only when found is true, so the not-found cases leave it at its zero
// default.
struct LookupCase {
    const char* name;
    uint32_t routine;
    std::map<uint32_t, std::vector<uint32_t>> buckets;
    uint32_t id;
    bool found;
    Where where = {};
};

TEST_F(CutsceneLookups, BucketLayouts) {
    const uint32_t kCast = 0x0001A120, kProp = 0x0001A1E0;
    // The cases pin the search order: kCast tries buckets 2, 3 and 23, kProp tries 7 and then 24,
    // and inside a bucket the object nearest the head wins. With bucket 3 as {1, 7, 7} the answer
    // for id 7 is index 1, not 2.
    const LookupCase cases[] = {
        {"empty database", kCast, {}, 7, false},
        {"empty database, props", kProp, {}, 7, false},
        {"buckets 2 and 3 empty, 23 holds it", kCast, {{23, {5, 7, 9}}}, 7, true, {23, 1}},
        {"only in bucket 25", kCast, {{25, {7}}, {4, {7}}, {24, {7}}}, 7, false},
        {"two of one id in bucket 3: the last added", kCast, {{3, {1, 7, 7}}}, 7, true, {3, 1}},
        {"bucket 2 before 3 and 23", kCast, {{2, {4, 7}}, {3, {7}}, {23, {7}}}, 7, true, {2, 1}},
        {"no match past the last bucket", kCast, {{2, {1}}, {3, {2}}, {23, {3}}}, 7, false},
        {"bucket 7 preferred over 24", kProp, {{7, {3, 7}}, {24, {7}}}, 7, true, {7, 1}},
        {"bucket 24 when 7 has none", kProp, {{7, {3}}, {24, {1, 7}}}, 7, true, {24, 1}},
        {"bucket 7 empty, 24 holds it", kProp, {{24, {7}}}, 7, true, {24, 0}},
        {"props ignore the cast buckets", kProp, {{2, {7}}, {3, {7}}, {23, {7}}, {25, {7}}}, 7, false},
        {"the last object of a bucket", kProp, {{7, {1, 2, 7}}}, 7, true, {7, 2}},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = plant(c.buckets);
        const uint32_t got = find(c.routine, c.id);
        // The conditional indexes made only for a found case. Otherwise made[0] would insert an
        // empty bucket, and objects[0] in the loop below would read past its end.
        EXPECT_EQ(got, c.found ? made[c.where.bucket][c.where.index] : 0u);
        // The database is left as it was.
        for (auto& [bucket, objects] : made) EXPECT_EQ(rd32(db_ + 4 * bucket), objects[0]);
    }
}

TEST_F(CutsceneLookups, HeadReadEntry) {
    // Bucket 2 stays empty and bucket 3 has no match, so the search has to go on to bucket 23
    // after passing this entry.
    auto made = plant({{3, {1, 2}}, {23, {7}}});
    g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D, g_ebp = 0x0E0E0E0E;
    const EntryOutcome f2 = expect_entry_matches(
        0x0001A143, 24, [] { enter_from_start(sub_0001A120, {7}); }, sub_0001A143, {{kEntryStackTop - 24, 24}},
        [&](const EntryProbe& probe, const EntryOutcome& f1) {
            EXPECT_EQ(f1.gprs.eax, made[23][0]);
            EXPECT_EQ(probe.snapshot().gprs.edx, db_);
            EXPECT_EQ(probe.snapshot().gprs.ecx, 2u);
            EXPECT_EQ(probe.snapshot().gprs.esi, 0x05151515u);
            EXPECT_EQ(probe.snapshot().gprs.edi, 0x0D1D1D1Du);
            EXPECT_EQ(probe.stack(0), db_);
            EXPECT_EQ(probe.stack(3), 0x0080000Cu);
            EXPECT_EQ(probe.stack(4), 0x00012345u);
            EXPECT_EQ(probe.stack(5), 7u);
            // Six words lie on the stack at the entry, the last two being the return address and
            // the id. Thus esp + 24 is just past the id, which is the 24 bytes handed to the
            // comparison.
            EXPECT_EQ(probe.esp() + 4 + 20, kEntryStackTop);
            // The frame is wiped between the two runs, so the comparison cannot pass on bytes the
            // first run left there.
            vavodo_fill(kEntryStackTop - 24, 0, 24);
        });
    EXPECT_EQ(f2.gprs.esp, kEntryStackTop);
}

TEST_F(CutsceneLookups, NotFoundExit) {
    // Both prop buckets hold objects but none with id 7, so the walk goes through each of them
    // before it takes this exit.
    plant({{7, {1, 2}}, {24, {3}}});
    g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D, g_ebp = 0x0E0E0E0E;
    const auto from_exit = [] {
        g_eax = 0x0A0A0A0A;  // the exit sets the result itself
        sub_0001A27B();
    };
    const EntryOutcome f2 = expect_entry_matches(
        0x0001A27B, 32, [] { enter_from_start(sub_0001A1E0, {7}); }, from_exit, {{kEntryStackTop - 32, 32}},
        [&](const EntryProbe& probe, const EntryOutcome& f1) {
            EXPECT_EQ(f1.gprs.eax, 0u);
            EXPECT_EQ(f1.gprs.esi, 0x05151515u);
            EXPECT_EQ(f1.gprs.edi, 0x0D1D1D1Du);
            EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05151515u);  // saved esi
            EXPECT_EQ(probe.stack(2), db_);          // the iterator
            EXPECT_EQ(probe.stack(4), 32u);          // walked past bucket 24
            EXPECT_EQ(probe.stack(5), 0x01000080u);
            EXPECT_EQ(probe.stack(6), 0x00012345u);
            EXPECT_EQ(probe.stack(7), 7u);
            EXPECT_EQ(probe.esp() + 4 + 28, kEntryStackTop);
            g_eax = 0x0A0A0A0A;
            vavodo_fill(kEntryStackTop - 32, 0, 32);
        });
    EXPECT_EQ(f2.gprs.esp, kEntryStackTop);
}

// 0x0001A1DB lies five bytes before the prop lookup at 0x0001A1E0. A call there must run on into
// the routine with its argument and stack intact, giving the object for id 7 and zero for id 8.
TEST_F(CutsceneLookups, FillerRunsTheRoutine) {
    auto made = plant({{24, {9, 7}}});
    EXPECT_EQ(GuestCall(0x0001A1DB).args({7}).pops(4).result(Result::Eax).run().eax, made[24][1]);
    EXPECT_EQ(GuestCall(0x0001A1DB).args({8}).pops(4).result(Result::Eax).run().eax, 0u);
}

}  // namespace
