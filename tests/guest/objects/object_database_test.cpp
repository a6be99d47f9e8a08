// The object registry: one table of scenarios (adds, unlinks, a walk) with
// the slots, count and walk order they leave; the bounded probes and the
// empty mask; the two inner entries against the whole routines; the word
// store's calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Test-side marker for "not in any slot": slot_of() returns it when its scan finds nothing, and a
// scenario row lists it for an object that should not be registered.
const uint32_t kEmpty = 0xFFFFFFFF;

// The block at db_ is 8324 bytes: 32 bucket heads of 4 bytes from offset 0, a 16-bit count at 128,
// then 2048 id slots of 4 bytes from 132 (132 + 4 x 2048 = 8324). An object carries its bucket
// link at +16 and its id at +20. Bucket chain and id slot are two records of the same object, so
// an add or unlink must keep both, and the count, in step.
class ObjectDatabase : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's word store: writes the value at ecx.
        store_ = std::make_unique<FakeFn>(0x00097AD0, 4);
        store_->returns_eax(0).body([](const FakeCall& c) { wr32(c.ecx, c.arg(0)); });
        // Nothing here clears the block, yet the scenario without adds expects count 0 and an
        // empty walk, so the tests depend on heap() handing out zeroed memory.
        db_ = heap(8324);
    }
    // Only the id is filled in; the link at +16 is left for the add routine to set through the
    // word store.
    uint32_t object(uint32_t id) {
        uint32_t o = heap(32);
        wr32(o + 20, id);
        return o;
    }
    // Both registers matter to the callers: eax tells success (0) from refusal (0xFFFFFFFF), and
    // edx is expected to hold the object in either case.
    GuestCallResult add(uint32_t o, uint32_t bucket) {
        return GuestCall(0x00019880).ecx(db_).args({o, bucket}).pops(8).result(Result::Regs).run();
    }
    // The zero eax is no proof of removal: scenarios whose hint misses the object pass this check
    // as well and then find it still registered.
    void unlink(uint32_t o, uint32_t hint) {
        GuestCallResult r = GuestCall(0x000198D0).ecx(db_).args({o, hint}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
    }
    // Objects and bucket indexes of a whole walk, the final index last.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> walk(uint32_t mask) {
        // The iterator is four words: registry, current object, bucket index, mask. The caller
        // supplies the first, and the start routine fills in the rest.
        const uint32_t it = heap(16);
        wr32(it, db_);
        GuestCallResult r = GuestCall(0x00019970).ecx(it).args({mask}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        std::vector<uint32_t> objects, indexes;
        // The limit of 64 keeps a damaged chain that loops back on itself from hanging the test;
        // the order comparison then fails instead.
        for (int guard = 0; rd32(it + 4) && guard < 64; guard++) {
            objects.push_back(rd32(it + 4));
            indexes.push_back(rd32(it + 8));
            r = GuestCall(0x000196D0).ecx(db_).args({rd32(it + 4), rd32(it + 12), it + 8}).pops(12)
                    .result(Result::Eax).run();
            // The step routine updates the index through the pointer it is given but hands the
            // next object back in eax. Without this store the loop would keep asking for the
            // successor of the same object.
            wr32(it + 4, r.eax);
        }
        indexes.push_back(rd32(it + 8));
        return {objects, indexes};
    }
    uint32_t slot_of(uint32_t o) {
        // Scans by object address rather than probing from the id, so a wrong probe in the guest
        // code cannot hide itself. The first match is returned, which means a double registration
        // would go unnoticed here.
        for (uint32_t s = 0; s < 2048; s++)
            if (rd32(db_ + 132 + 4 * s) == o) return s;
        return kEmpty;
    }

    std::unique_ptr<FakeFn> store_;
    uint32_t db_ = 0;
};

struct Add {
    uint32_t id, bucket;
};
struct Unlink {
    int object;
    uint32_t hint;
};
// A row runs in fixed phases: all adds, then all unlinks, then one walk. Slots and count are
// therefore the state after the unlinks. The indexes list is one longer than the walk because 32
// marks the end.
struct Scenario {
    const char* name;
    std::vector<Add> adds;  // objects 0, 1, ... in order
    std::vector<Unlink> unlinks;
    uint32_t mask;
    std::vector<int> walk;           // objects in walk order
    std::vector<uint32_t> indexes;   // bucket index at each object, then at the end
    std::vector<uint32_t> slots;     // per object, kEmpty when not registered
    uint16_t count;
};

TEST_F(ObjectDatabase, Scenarios) {
    // The probe starts at the low 11 bits of the id and moves up past taken slots. Ids 0x0801 and
    // 0x1001 both start at 1, so the second lands in 2; 0x07FF and 0x0FFF both start at 2047, so
    // the second wraps to 0. Each add becomes the head of its bucket, which is why objects 0 and 1
    // in bucket 0 are walked as 1, 0.
    const Scenario scenarios[] = {
        {"empty", {}, {}, 0x5, {}, {32}, {}, 0},
        {"newest first, buckets rising", {{1, 0}, {2, 0}, {3, 2}}, {}, 0x5, {1, 0, 2}, {0, 0, 2, 32}, {1, 2, 3}, 3},
        {"bucket 31", {{5, 31}}, {}, 0x80000000, {0}, {31, 32}, {5}, 1},
        {"mask skips a bucket", {{1, 0}, {2, 1}, {3, 2}}, {}, 0x5, {0, 2}, {0, 2, 32}, {1, 2, 3}, 3},
        {"ids sharing low bits", {{0x0801, 0}, {0x1001, 0}}, {}, 0x1, {1, 0}, {0, 0, 32}, {1, 2}, 2},
        {"probe wraps at 2047", {{0x07FF, 0}, {0x0FFF, 0}}, {}, 0x1, {1, 0}, {0, 0, 32}, {2047, 0}, 2},
        {"hint 32 finds bucket 17", {{7, 17}}, {{0, 32}}, 1u << 17, {}, {32}, {kEmpty}, 0},
        {"hint 18 misses bucket 17", {{7, 17}}, {{0, 18}}, 1u << 17, {0}, {17, 32}, {7}, 1},
        {"hint above 31 does nothing", {{7, 3}}, {{0, 0x40}}, 1u << 3, {0}, {3, 32}, {7}, 1},
        {"negative hint does nothing", {{7, 3}}, {{0, 0xFFFF}}, 1u << 3, {0}, {3, 32}, {7}, 1},
        {"unlink head", {{1, 3}, {2, 3}, {3, 3}}, {{2, 3}}, 1u << 3, {1, 0}, {3, 3, 32}, {1, 2, kEmpty}, 2},
        {"unlink middle", {{1, 3}, {2, 3}, {3, 3}}, {{1, 0}}, 1u << 3, {2, 0}, {3, 3, 32}, {1, kEmpty, 3}, 2},
        {"unlink last", {{1, 3}, {2, 3}, {3, 3}}, {{0, 3}}, 1u << 3, {2, 1}, {3, 3, 32}, {kEmpty, 2, 3}, 2},
        {"unlink of a second id sharing low bits", {{0x0801, 0}, {0x1001, 0}}, {{0, 0}, {1, 0}}, 1, {}, {32},
         {kEmpty, kEmpty}, 0},
        {"bucket 32 refused", {{1, 32}}, {}, 0xFFFFFFFF, {}, {32}, {kEmpty}, 0},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Each row needs its own registry, since objects left by the row before would shift slots,
        // count and walk order.
        db_ = heap(8324);
        std::vector<uint32_t> objects;
        for (const Add& a : s.adds) {
            objects.push_back(object(a.id));
            GuestCallResult r = add(objects.back(), a.bucket);
            EXPECT_EQ(r.eax, a.bucket < 32 ? 0u : 0xFFFFFFFFu);
            EXPECT_EQ(r.edx, objects.back());
        }
        // The hint is where the bucket search starts and need not be the right bucket: 0 reaches
        // an object in bucket 3, while 18 misses one in 17. The value 32 is still accepted and
        // finds bucket 17, but 0x40 and 0xFFFF leave chain, slot and count as they were.
        for (const Unlink& u : s.unlinks) unlink(objects[u.object], u.hint);
        auto [order, indexes] = walk(s.mask);
        std::vector<uint32_t> expected;
        for (int i : s.walk) expected.push_back(objects[i]);
        EXPECT_EQ(order, expected);
        EXPECT_EQ(indexes, s.indexes);
        for (size_t i = 0; i < s.slots.size(); i++) EXPECT_EQ(slot_of(objects[i]), s.slots[i]) << "object " << i;
        EXPECT_EQ(rd16(db_ + 128), s.count);
    }
}

// A walker may drop the object it stands on before asking for the next one. That holds only
// because unlink leaves the link at +16 of the removed object intact; clearing it would end this
// walk before a.
TEST_F(ObjectDatabase, UnlinkingTheCurrentObjectKeepsTheWalkGoing) {
    const uint32_t a = object(1), b = object(2), c = object(3);
    add(a, 4);
    add(b, 4);
    add(c, 4);  // walk order c, b, a
    const uint32_t it = heap(16);
    wr32(it, db_);
    GuestCall(0x00019970).ecx(it).args({1u << 4}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(rd32(it + 4), c);
    GuestCallResult r = GuestCall(0x000196D0).ecx(db_).args({c, 1u << 4, it + 8}).pops(12).result(Result::Eax).run();
    ASSERT_EQ(r.eax, b);
    unlink(b, 4);
    r = GuestCall(0x000196D0).ecx(db_).args({b, 1u << 4, it + 8}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, a);  // b's own link still names a
}

TEST_F(ObjectDatabase, AddStoresTheLinkThroughTheWordStore) {
    const uint32_t a = object(1), b = object(2);
    add(a, 6);
    add(b, 6);
    ASSERT_EQ(store_->calls.size(), 2u);
    EXPECT_EQ(store_->calls[0].ecx, a + 16);
    // The first object of a bucket is the end of the chain, so its link is 0.
    EXPECT_EQ(store_->calls[0].arg(0), 0u);
    EXPECT_EQ(store_->calls[1].ecx, b + 16);
    // A link names the link field of the next object (a + 16), whereas a bucket head holds the
    // object's start, as the unlink entry test checks. Code that mixes the two forms is off by 16.
    EXPECT_EQ(store_->calls[1].arg(0), a + 16);
    EXPECT_EQ(store_->calls[1].ra, 0x00019881u);
}

TEST_F(ObjectDatabase, AFullIdTableIsLeftAsItIs) {
    for (uint32_t s = 0; s < 2048; s++) wr32(db_ + 132 + 4 * s, 0x00100000 + 32 * s);
    // These ids have low bits equal to their slot (0x10000 is a multiple of 2048), so the planted
    // table is consistent, and none of them equals 0x123.
    for (uint32_t s = 0; s < 2048; s++) wr32(0x00100000 + 32 * s + 20, 0x10000 + s);
    const uint32_t o = object(0x123);
    testing::internal::CaptureStderr();
    GuestCallResult r = GuestCall(0x00019770).ecx(db_).args({o}).pops(4).result(Result::Regs).run();
    GuestCall(0x00019770).ecx(db_).args({o}).pops(4).result(Result::Regs).run();
    // Two failed inserts give one line, so the message is reported once and not per call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[OBJDB] id table full\n");
    // The probe is bounded: after 2048 taken slots it is back where it began, at 0x123, and gives
    // up.
    EXPECT_EQ(r.eax, 0x123u);
    EXPECT_EQ(r.edx, o);
    EXPECT_EQ(slot_of(o), kEmpty);

    // Removing an id that is not registered changes nothing.
    r = GuestCall(0x000197B0).ecx(db_).args({o}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0xFFFFFFFFu);
    EXPECT_EQ(r.edx, 0u);
    for (uint32_t s = 0; s < 2048; s++) ASSERT_EQ(rd32(db_ + 132 + 4 * s), 0x00100000 + 32 * s);
}

// Removal returns the slot in eax and the object found there in edx. It must compare whole ids,
// since a and b share their low 11 bits, and it must not stop at a free slot: with a gone, slot 1
// is empty while b still sits in 2.
TEST_F(ObjectDatabase, IdTableRemovalMatchesTheFullId) {
    const uint32_t a = object(0x0801), b = object(0x1001), twin = object(0x1001);
    GuestCall(0x00019770).ecx(db_).args({a}).pops(4).result(Result::Regs).run();
    GuestCall(0x00019770).ecx(db_).args({b}).pops(4).result(Result::Regs).run();
    GuestCallResult r = GuestCall(0x000197B0).ecx(db_).args({a}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx, a);
    r = GuestCall(0x000197B0).ecx(db_).args({twin}).pops(4).result(Result::Regs).run();  // past the free slot 1
    EXPECT_EQ(r.eax, 2u);
    EXPECT_EQ(r.edx, b);  // the object that stood there, found by id
}

// The registry's state after the same steps, for the entry comparisons.
std::vector<uint8_t> snapshot(uint32_t from, uint32_t n) {
    // Copied out of guest memory, so a later guest call cannot alter the bytes kept for
    // comparison.
    const uint8_t* p = vavodo_host(from);
    return std::vector<uint8_t>(p, p + n);
}

TEST_F(ObjectDatabase, WalkEntryMatchesTheWholeRoutine) {
    struct Case {
        const char* name;
        uint32_t mask;
        bool first_bucket_empty;
    } cases[] = {{"first head present", 0x14, false}, {"first head empty", 0x14, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_ = heap(8324);
        if (!c.first_bucket_empty) add(object(1), 2);
        add(object(2), 4);
        const uint32_t it = heap(16);
        // Recognisable register values: the entry has to bring them back from the stack, not
        // merely leave the registers alone.
        const uint32_t esi = 0x51515151, edi = 0xD1D1D1D1;

        wr32(it, db_);
        g_esi = esi;
        g_edi = edi;
        const uint32_t esp = g_esp;
        GuestCall(0x00019970).ecx(it).args({c.mask}).pops(4).result(Result::Eax).run();
        // Taken before the iterator is reset below, as the second run reuses the same memory.
        const std::vector<uint8_t> whole = snapshot(it, 16), whole_db = snapshot(db_, 8324);

        // The entry, given the state the routine has there.
        std::vector<uint8_t> zero(16, 0);
        vavodo_copy_in(it, zero.data(), 16);
        wr32(it, db_);
        wr32(it + 12, c.mask);
        // The lowest set bit of mask 0x14 is bit 2, so bucket 2 is the first one looked at; when
        // it is empty the entry has to move on to bucket 4 by itself.
        wr32(it + 8, 2);
        g_esi = it;
        g_edi = it + 8;
        // The entry lies after the routine has pushed esi and edi. The harness's return slot
        // therefore holds the saved edi, followed by the saved esi, the real return address and
        // the mask; those last three words are the 12 bytes popped.
        GuestCallResult r = GuestCall(0x0001999A)
                                .eax(rd32(db_ + 8))
                                .edx(c.mask)
                                .ecx(db_)
                                .args({esi, 0x00012345, c.mask})
                                .ra(edi)
                                .pops(12)
                                .result(Result::Eax)
                                .changes(kEsi | kEdi)
                                .run();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(g_esi, esi);
        EXPECT_EQ(g_edi, edi);
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(snapshot(it, 16), whole);
        EXPECT_EQ(snapshot(db_, 8324), whole_db);
    }
}

TEST_F(ObjectDatabase, UnlinkEntryMatchesTheWholeRoutine) {
    const uint32_t esi = 0x51515151, edi = 0xD1D1D1D1;
    std::vector<uint8_t> whole_db;
    const uint32_t a = object(1), b = object(2);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "entry" : "whole routine");
        // Both passes use the same block and objects, so the stored pointers agree and the
        // snapshots can be compared byte for byte.
        vavodo_fill(db_, 0, 8324);
        add(a, 9);
        add(b, 9);  // b at the head
        g_esi = esi;
        g_edi = edi;
        const uint32_t esp = g_esp;
        GuestCallResult r;
        if (pass == 0) {
            r = GuestCall(0x000198D0).ecx(db_).args({b, 9}).pops(8).result(Result::Eax).run();
            whole_db = snapshot(db_, 8324);
        } else {
            g_esi = b;
            g_edi = db_;
            // The stack is again that of a routine already entered: saved edi in the return slot,
            // then saved esi, return address and the two arguments, 16 bytes in all. The upper
            // half of ecx is junk on purpose, because only cx carries the bucket.
            r = GuestCall(0x0001993D)
                    .eax(rd32(b + 16))
                    .ecx(0xABCD0009)  // cx the bucket
                    .args({esi, 0x00012345, b, 9})
                    .ra(edi)
                    .pops(16)
                    .result(Result::Regs)
                    .changes(kEsi | kEdi)
                    .run();
            EXPECT_EQ(r.edx, b);
            EXPECT_EQ(snapshot(db_, 8324), whole_db);
        }
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(g_esi, esi);
        EXPECT_EQ(g_edi, edi);
        EXPECT_EQ(g_esp, esp);
        // Offset 36 is the head of bucket 9 (4 x 9); with b gone, a has moved up to it.
        EXPECT_EQ(rd32(db_ + 36), a);
        EXPECT_EQ(rd16(db_ + 128), 1u);
    }
}

// This address is two bytes before the walk's usual start, and a call there has to give the same
// iterator.
TEST_F(ObjectDatabase, FillerEntryStartsAWalk) {
    const uint32_t o = object(1);
    add(o, 5);
    const uint32_t it = heap(16);
    wr32(it, db_);
    GuestCallResult r = GuestCall(0x0001996E).ecx(it).args({1u << 5}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(it + 4), o);
    EXPECT_EQ(rd32(it + 8), 5u);
    EXPECT_EQ(rd32(it + 12), 1u << 5);
}

// Bucket 0 is occupied, so the empty result comes from the mask alone; index 32 is the same end
// mark a completed walk leaves.
TEST_F(ObjectDatabase, MaskZeroEndsAtOnce) {
    add(object(1), 0);
    const uint32_t it = heap(16);
    wr32(it, db_);
    GuestCall(0x00019970).ecx(it).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(it + 4), 0u);
    EXPECT_EQ(rd32(it + 8), 32u);
}

}  // namespace
