// A definition bank's set-up, name index, requests, unlinks and teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Follows a definition bank through its life: set-up with a cache and a name index, look-up of
// play entries by name, registered requests, unlinking, and the teardown behind the last release.
// The fixture lays a runtime, a bank and its data at fixed guest addresses, and the tests run the
// guest routines on them, with allocation, deletion and freeing faked where a result or an order
// has to be seen. Lists are rings of links embedded in the objects, so the addresses compared are
// those of links, such as slot + 40 for a request.
const uint32_t kRuntime = 0x00350000, kFreeSlots = kRuntime + 0x74;
const uint32_t kBank = 0x00352000, kData = 0x00353000, kNames = 0x00353800, kIndex = 0x00354000;
const uint32_t kInstance = 0x00139F74;

class BankSetUp : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        // An empty ring's head points to itself, so zeroed memory is not an empty list and each
        // head must be set before anything is appended or walked. The link at bank + 12 is the
        // bank's own place in the runtime's list.
        empty_lists({kFreeSlots, kBank + 12, kBank + 20, kBank + 28, kBank + 36});
    }
    // Play entry j named `name` (placed in the names area) in bucket b.
    static void entry(uint32_t j, const std::string& name, uint16_t bucket) {
        const uint32_t at = kNames + 32 * j;
        for (size_t i = 0; i <= name.size(); i++) wr8(at + static_cast<uint32_t>(i), i < name.size() ? name[i] : 0);
        // Play entries are 16 bytes each and start 48 bytes into the data. The name is stored as
        // an offset from the data's start, not as an address: entry 0 gets 0x800 and entry 1 gets
        // 0x820. Names sit 32 bytes apart, so one may have at most 31 characters before it runs
        // into the next.
        wr32(kData + 48 + 16 * j + 4, at - kData);
        wr16(kData + 48 + 16 * j + 14, bucket);
    }
    static void text(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++) wr8(at + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
};

// The cache comes first, four bytes per name, and a failed allocation ends the set-up with
// 0x8007000E, the out-of-memory result, before any index is built. With no names there is no
// allocation at all, but the index is still built. A set bit 0 in the flags skips the build and
// gives 0, even though the fake would have answered 7.
TEST_F(BankSetUp, SetUpMakesTheCacheAndBuildsTheIndexUnlessTheFlagSaysNot) {
    struct Row {
        uint16_t names;
        uint8_t flags;
        uint32_t cache, built, result;
        bool builds;
    };
    const Row rows[] = {
        {3, 0, 0x00355000, 7, 7, true},        // the build's result
        {0, 0, 0, 0x8007000E, 0x8007000E, true},
        {1, 1, 0x00355000, 7, 0, false},        // no name index
        {1, 0xFE, 0x00355000, 0, 0, true},      // only bit 0 counts
        {2, 0, 0, 7, 0x8007000E, false},        // no cache memory
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.names << " names, flags " << int(r.flags));
        // Undoes what the fixture planted, so that the data address read back must come from the
        // set-up itself.
        wr32(kBank + 4, 0);
        wr32(kBank + 48, 0xA5A5A5A5);
        wr16(kData + 30, r.names);
        wr8(kData + 24, r.flags);
        FakeFn alloc(0x00137197, 8), build(0x00136370, 0);
        alloc.returns_eax(r.cache);
        build.returns_eax(r.built);
        EXPECT_EQ(GuestCall(0x001364EC).ecx(kBank).args({kData, 0x99}).pops(8).result(Result::Eax).run().eax,
                  r.result);
        EXPECT_EQ(rd32(kBank + 4), kData);
        EXPECT_EQ(rd32(kBank + 8), 0x99u);
        ASSERT_EQ(alloc.calls.size(), r.names != 0 ? 1u : 0u);
        if (r.names != 0) {
            // Three names ask for 12 bytes. The first argument is the tag that the teardown passes
            // again when it frees the cache.
            EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x4000000E, 4u * r.names}));
            EXPECT_EQ(rd32(kBank + 48), r.cache);
        }
        ASSERT_EQ(build.calls.size(), r.builds ? 1u : 0u);
        if (r.builds) {
            EXPECT_EQ(build.calls[0].ecx, kBank);
        }
    }
}

// Three buckets, five entries: entries 0, 1 and 4 share bucket 1, entry 2 is
// alone in bucket 0, entry 3 names bucket 3 (past the count) and is left out.
TEST_F(BankSetUp, NameIndexChainsEntriesInPlayTableOrder) {
    // The index is an array of 8-byte elements, each a next link and an entry number, with
    // 0xFFFFFFFF for none. The first entry of a bucket goes into the element itself and later ones
    // into nodes appended behind it, so bucket 1 reads 0, 1, 4 and costs two nodes. Together with
    // the array that makes three allocations.
    wr32(kData + 20, 3);
    wr16(kData + 28, 5);
    const uint16_t buckets[] = {1, 1, 0, 3, 1};
    for (uint32_t j = 0; j < 5; j++) entry(j, "e", buckets[j]);
    for (uint32_t fail_at : {0u, 1u, 2u, 3u}) {  // 0: nothing fails; k: the k-th allocation fails
        SCOPED_TRACE(fail_at);
        // Wiped each time, so that a 0xFFFFFFFF found below was written by this build and not left
        // by the last one.
        for (uint32_t i = 0; i < 0x100; i += 4) wr32(kIndex + i, 0);
        wr32(kBank + 44, 0xA5A5A5A5);
        uint32_t next = kIndex, n = 0;
        FakeFn alloc(0x00137197, 8);
        alloc.body([&](const FakeCall&) {
            ++n;
            // The fake hands out the array at kIndex and then nodes at kIndex + 0x40 and + 0x50.
            // Setting g_eax is how its body returns a value.
            g_eax = n == fail_at ? 0 : next;
            next += n == 1 ? 0x40 : 0x10;
        });
        testing::internal::CaptureStderr();
        const uint32_t result = GuestCall(0x00136370).ecx(kBank).pops(0).result(Result::Eax).run().eax;
        // Fetched before any check can leave the pass early, since only one stderr capture may be
        // open at a time.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, fail_at == 0 ? 0u : 0x8007000Eu);
        ASSERT_GE(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000008, 24}));
        if (fail_at == 1) {
            EXPECT_EQ(rd32(kBank + 44), 0u);
            continue;
        }
        // A failure at a node does not undo the work: the array stays attached to the bank with
        // the entries placed so far, and only a failure of the array itself leaves 0 here.
        EXPECT_EQ(rd32(kBank + 44), kIndex);
        EXPECT_EQ(rd32(kIndex + 4), fail_at == 2 ? 0xFFFFFFFFu : 2u);  // entry 2 comes after the failure
        EXPECT_EQ(rd32(kIndex + 12), 0u);
        EXPECT_EQ(rd32(kIndex + 20), 0xFFFFFFFFu);
        const uint32_t node1 = kIndex + 0x40, node2 = kIndex + 0x50;
        EXPECT_EQ(rd32(kIndex + 8), fail_at == 2 ? 0u : node1);
        if (fail_at == 0) {
            EXPECT_EQ(alloc.calls.size(), 3u);
            EXPECT_EQ(alloc.calls[1].args, (std::vector<uint32_t>{0x40000008, 8}));
            EXPECT_EQ(rd32(node1 + 4), 1u);
            EXPECT_EQ(rd32(node1), node2);
            EXPECT_EQ(rd32(node2 + 4), 4u);
            EXPECT_EQ(rd32(node2), 0u);
            EXPECT_EQ(log, "[AUDIO] bank 00352000: play entry 3 in bucket 3 of 3, left out of the name index\n");
        }
    }
}

// Elements are 8 bytes, so 0x20000000 buckets would need 0x100000000 bytes, which wraps to 0 in 32
// bits; the count is refused before anything is allocated. Zero buckets is no error, just a bank
// without an index.
TEST_F(BankSetUp, NameIndexRefusesBucketCountsItCannotHold) {
    FakeFn alloc(0x00137197, 8);
    alloc.returns_eax(kIndex);
    wr16(kData + 28, 1);
    entry(0, "e", 0);
    struct Row {
        uint32_t buckets, result;
        const char* log;
    };
    const Row rows[] = {{0, 0, "[AUDIO] bank 00352000: no name buckets, no name index\n"},
                        {0x20000000, 0x8007000E, "[AUDIO] bank 00352000: 536870912 name buckets refused\n"}};
    for (const Row& r : rows) {
        wr32(kData + 20, r.buckets);
        wr32(kBank + 44, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GuestCall(0x00136370).ecx(kBank).pops(0).result(Result::Eax).run().eax, r.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.log);
        EXPECT_EQ(rd32(kBank + 44), 0u);
    }
    EXPECT_EQ(alloc.calls.size(), 0u);
}

// One bucket: its own element is empty, then "door" (entry 0), "step"
// (entry 1); a second bank layout puts an empty name (entry 2) last.
TEST_F(BankSetUp, FindingAnEntryByName) {
    // The comparison covers only the entry's own length, so "steps" finds "step" and "doorbell"
    // finds "door", while "do" is too short for either. The first match in chain order wins. With
    // a single bucket the hash cannot matter here.
    const uint32_t out = 0x00356000, given = 0x00356100;
    wr32(kData + 20, 1);
    wr16(kData + 28, 3);
    entry(0, "door", 0);
    entry(1, "step", 0);
    entry(2, "", 0);
    const uint32_t node1 = kIndex + 0x40, node2 = kIndex + 0x50, node3 = kIndex + 0x60;
    wr32(kIndex, node1);
    // An element without an entry may still lead to a chain, so the search has to skip it and go
    // on instead of stopping.
    wr32(kIndex + 4, 0xFFFFFFFF);
    wr32(node1 + 4, 0);
    wr32(node1, node2);
    wr32(node2 + 4, 1);
    wr32(node2, 0);
    wr32(node3 + 4, 2);
    wr32(node3, 0);
    wr32(kBank + 44, kIndex);
    auto find = [&](const std::string& name) {
        text(given, name);
        // Planted so that a miss has to write 0xFFFFFFFF itself.
        wr32(out, 0x12345678);
        return GuestCall(0x00136440).args({kBank, given, out}).pops(12).result(Result::Eax).run().eax;
    };
    struct Row {
        const char* name;
        uint32_t result, index;
    };
    const Row rows[] = {{"door", 0, 0},     {"step", 0, 1},       {"steps", 0, 1},  // compared over "step" only
                        {"doorbell", 0, 0}, {"do", 0x80004005, 0xFFFFFFFF},       {"", 0x80004005, 0xFFFFFFFF},
                        {"walk", 0x80004005, 0xFFFFFFFF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(find(r.name), r.result);
        EXPECT_EQ(rd32(out), r.index);
    }
    // An empty entry name matches every name of its bucket.
    wr32(node2, node3);
    // "walk" failed in the rows above and succeeds now only because node3 with the empty name
    // hangs at the end of the chain.
    EXPECT_EQ(find("walk"), 0u);
    EXPECT_EQ(rd32(out), 2u);
    // Refusals: no index flag, no index, no buckets.
    struct Refusal {
        uint8_t flags;
        uint32_t index, buckets;
    };
    // Each row spoils one condition and leaves the other two good. The bucket count must be tested
    // before hashing, as the hash is reduced modulo that count.
    for (const Refusal& r : {Refusal{1, kIndex, 1}, Refusal{0, 0, 1}, Refusal{0, kIndex, 0}}) {
        SCOPED_TRACE(testing::Message() << int(r.flags) << " " << r.index << " " << r.buckets);
        wr8(kData + 24, r.flags);
        wr32(kBank + 44, r.index);
        wr32(kData + 20, r.buckets);
        EXPECT_EQ(find("door"), 0x80004005u);
        EXPECT_EQ(rd32(out), 0xFFFFFFFFu);
    }
}

// Both entries are called "a", so the result tells which bucket was searched: entry 1 sits in
// bucket 1, and a search of bucket 0 would have returned entry 0.
TEST_F(BankSetUp, FindingAnEntryHashesTheNameIntoItsBucket) {
    const uint32_t out = 0x00356000, given = 0x00356100;
    wr32(kData + 20, 7);
    wr16(kData + 28, 2);
    entry(0, "a", 0);
    entry(1, "a", 1);
    for (uint32_t b = 0; b < 7; b++) wr32(kIndex + 8 * b + 4, 0xFFFFFFFF);
    wr32(kIndex + 4, 0);
    wr32(kIndex + 12, 1);
    wr32(kBank + 44, kIndex);
    text(given, "a");  // 9409 mod 7 = 1
    EXPECT_EQ(GuestCall(0x00136440).args({kBank, given, out}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(out), 1u);
}

class BankRequests : public BankSetUp {
protected:
    static constexpr uint32_t kSlot1 = 0x00357000, kSlot2 = 0x00357100, kRecord = 0x00358000;
    void SetUp() override {
        BankSetUp::SetUp();
        wr16(kData + 28, 8);
        // The pool holds just these two slots, so a third distinct request must fail.
        list_append(kFreeSlots, kSlot1 + 40);
        list_append(kFreeSlots, kSlot2 + 40);
    }
    static uint32_t record(uint16_t kind, uint32_t index, uint32_t fill) {
        // Every word gets its own value, fill plus its offset, so a slot's contents show which
        // record was copied. Kind and entry index are then written over their places.
        for (uint32_t i = 0; i < 24; i += 4) wr32(kRecord + i, fill + i);
        wr16(kRecord, kind);
        wr32(kRecord + 8, index);
        return kRecord;
    }
    static uint32_t change(uint32_t rec, uint32_t registering) {
        return GuestCall(0x001361DB).ecx(kBank).args({rec, registering}).pops(8).result(Result::Eax).run().eax;
    }
    static uint32_t find(uint32_t index, uint32_t kind) {
        return GuestCall(0x001361A8).ecx(kBank).args({index, kind}).pops(8).result(Result::Eax).run().eax;
    }
};

// A request is matched by kind and entry index, where a stored index of 0xFFFFFFFF stands for
// every entry. Registering takes a slot from the front of the free pool, and removing puts it back
// at the end.
TEST_F(BankRequests, RegisteringFindingAndRemoving) {
    EXPECT_EQ(change(record(3, 5, 0x1000), 1), kSlot1);
    EXPECT_EQ(rd32(kSlot1 + 4), 0x1004u);
    EXPECT_EQ(rd32(kSlot1 + 20), 0x1014u);
    EXPECT_EQ(rd32(kBank + 36), kSlot1 + 40);
    // Registered twice: the first slot, its contents kept.
    EXPECT_EQ(change(record(3, 5, 0x2000), 1), kSlot1);
    // Had the second registration overwritten the slot, this would read 0x2004. It also took no
    // new slot, or the next registration would find the pool empty.
    EXPECT_EQ(rd32(kSlot1 + 4), 0x1004u);
    EXPECT_EQ(change(record(3, 0xFFFFFFFF, 0x3000), 1), kSlot2);
    EXPECT_EQ(change(record(4, 1, 0x4000), 1), 0u);  // the pool is empty
    struct Row {
        uint32_t index, kind, slot;
    };
    // Entry 5 matches both requests and gets the one registered first; entry 6 is covered only by
    // the every-entry request. The bank has 8 entries, so index 8 is turned away with a log line,
    // yet 0xFFFFFFFF is let through.
    const Row rows[] = {{5, 3, kSlot1}, {6, 3, kSlot2}, {7, 3, kSlot2}, {0xFFFFFFFF, 3, kSlot2},
                        {5, 4, 0},      {1, 4, 0},      {8, 3, 0}};  // 8: past the bank's entries
    testing::internal::CaptureStderr();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.index << " kind " << r.kind);
        EXPECT_EQ(find(r.index, r.kind), r.slot);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUDIO] bank 00352000: request for play entry 8 of 8\n");
    // Removal gives the slot back at the pool's tail; a second removal finds none.
    EXPECT_EQ(change(record(3, 5, 0), 0), kSlot1);
    EXPECT_EQ(rd32(kFreeSlots), kSlot1 + 40);
    EXPECT_EQ(rd32(kBank + 36), kSlot2 + 40);
    // Removing one entry can thus take away a request that covered all of them.
    EXPECT_EQ(change(record(3, 5, 0), 0), kSlot2);  // the every-entry request matches entry 5
    EXPECT_EQ(change(record(3, 5, 0), 0), 0u);
    EXPECT_EQ(rd32(kFreeSlots + 4), kSlot2 + 40);
    EXPECT_EQ(rd32(kBank + 36), kBank + 36);
}

// A sound has two links, one in the bank's list at + 16 and one in a waiting list at + 8, and both
// are taken out whether or not the second is in use. An unlinked link points to itself again,
// which makes a further unlink harmless.
TEST_F(BankSetUp, SoundAndPlayerUnlinks) {
    const uint32_t sound = 0x00359000, waiting = 0x00359800, p = 0x0035A000;
    for (bool on_waiting : {false, true}) {
        SCOPED_TRACE(on_waiting);
        empty_lists({kBank + 20, waiting, sound + 8});
        list_append(kBank + 20, sound + 16);
        if (on_waiting) list_append(waiting, sound + 8);
        GuestCall(0x0013627D).args({sound}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(kBank + 20), kBank + 20);
        EXPECT_EQ(rd32(sound + 16), sound + 16);
        EXPECT_EQ(rd32(waiting), waiting);
        EXPECT_EQ(rd32(sound + 8), sound + 8);
    }
    list_append(kBank + 28, p + 308);
    EXPECT_EQ(GuestCall(0x0013625A).args({p}).pops(4).result(Result::Eax).run().eax, p + 308);
    EXPECT_EQ(rd32(kBank + 28), kBank + 28);
    EXPECT_EQ(rd32(p + 308), p + 308);
}

// Both counts sit in the object's first word and go from 2 to 0 here, with the delete called only
// at 0. The player's release returns its address each time, the bank's the count that is left. The
// 1 passed to the delete asks for the memory to be freed as well.
TEST_F(BankSetUp, ReleasesDeleteWithTheLastReference) {
    const uint32_t p = 0x0035A000;
    FakeFn delete_player(0x00136AF7, 4), delete_bank(0x00136353, 4);
    wr32(p, 2);
    EXPECT_EQ(GuestCall(0x00136C4C).args({p}).pops(4).result(Result::Eax).run().eax, p);
    EXPECT_EQ(delete_player.calls.size(), 0u);
    EXPECT_EQ(GuestCall(0x00136C4C).args({p}).pops(4).result(Result::Eax).run().eax, p);
    ASSERT_EQ(delete_player.calls.size(), 1u);
    EXPECT_EQ(delete_player.calls[0].ecx, p);
    EXPECT_EQ(delete_player.calls[0].arg(0), 1u);
    wr32(kBank, 2);
    EXPECT_EQ(GuestCall(0x001364D4).args({kBank}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(delete_bank.calls.size(), 0u);
    EXPECT_EQ(GuestCall(0x001364D4).args({kBank}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(delete_bank.calls.size(), 1u);
    EXPECT_EQ(delete_bank.calls[0].ecx, kBank);
    EXPECT_EQ(delete_bank.calls[0].arg(0), 1u);
}

// Teardown: two players (one still referenced elsewhere), two requests, a
// cache and a one-bucket index with one node.
TEST_F(BankSetUp, TeardownStopsReleasesAndFrees) {
    // The order matters: sounds are stopped first, then players and requests are let go, then the
    // runtime is released, and memory is freed last. Player p1 holds one reference and is deleted,
    // while p2 goes from 2 to 1 and survives the bank.
    const uint32_t p1 = 0x0035A000, p2 = 0x0035A200, s1 = 0x00357000, s2 = 0x00357100, cache = 0x00355000;
    const uint32_t runtimes_list = kRuntime + 0x4C, node = kIndex + 0x40;
    for (bool free_it : {false, true}) {
        SCOPED_TRACE(free_it);
        // Both passes append the same links, so the heads must start empty again.
        empty_lists({runtimes_list, kBank + 28, kBank + 36});
        list_append(runtimes_list, kBank + 12);
        wr32(p1, 1);
        wr32(p2, 2);
        list_append(kBank + 28, p1 + 308);
        list_append(kBank + 28, p2 + 308);
        list_append(kBank + 36, s1 + 40);
        list_append(kBank + 36, s2 + 40);
        wr32(kBank + 48, cache);
        wr32(kData + 20, 1);
        wr32(kIndex, node);
        wr32(node, 0);
        wr32(kBank + 44, kIndex);
        wr32(kBank, 0);
        FakeFn stop(0x00136137, 16), delete_player(0x00136AF7, 4), discard(0x00135A46, 8), unregister(0x0013597D, 8),
            release_runtime(0x00135E0F, 4), free_block(0x001371E1, 8);
        // The fake has to do the real delete's unlinking, or p1 would stay on the bank's player
        // list.
        delete_player.body([](const FakeCall& c) { audio_runtime::list_unlink(c.ecx + 308); });
        EXPECT_EQ(GuestCall(0x00136353).ecx(kBank).args({free_it ? 1u : 0u}).pops(4).result(Result::Eax).run().eax,
                  kBank);
        ASSERT_EQ(stop.calls.size(), 1u);
        EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{kBank, 0xFFFFFFFF, 2, 0}));
        EXPECT_EQ(rd32(runtimes_list), runtimes_list);
        EXPECT_EQ(rd32(kBank + 12), kBank + 12);
        ASSERT_EQ(delete_player.calls.size(), 1u);
        EXPECT_EQ(delete_player.calls[0].ecx, p1);
        EXPECT_EQ(rd32(p2), 1u);
        ASSERT_EQ(discard.calls.size(), 2u);
        ASSERT_EQ(unregister.calls.size(), 2u);
        EXPECT_EQ(discard.calls[0].args, (std::vector<uint32_t>{kRuntime, s1}));
        EXPECT_EQ(unregister.calls[0].args, (std::vector<uint32_t>{kRuntime, s1}));
        EXPECT_EQ(discard.calls[1].args, (std::vector<uint32_t>{kRuntime, s2}));
        // Each request is discarded and then unregistered before the next one is touched.
        EXPECT_LT(discard.calls[0].seq, unregister.calls[0].seq);
        EXPECT_LT(unregister.calls[0].seq, discard.calls[1].seq);
        ASSERT_EQ(release_runtime.calls.size(), 1u);
        EXPECT_EQ(release_runtime.calls[0].arg(0), kRuntime);
        std::vector<std::vector<uint32_t>> freed;
        for (const FakeCall& c : free_block.calls) freed.push_back(c.args);
        // Blocks go back under the tags they were allocated with. The node is freed before the
        // array because the array holds the only link to it, and the bank's own block follows only
        // when the argument is 1.
        std::vector<std::vector<uint32_t>> expected = {
            {0x4000000E, cache}, {0x40000008, node}, {0x40000008, kIndex}};
        if (free_it) expected.push_back({0x40000003, kBank});
        EXPECT_EQ(freed, expected);
        EXPECT_EQ(rd32(kBank + 44), 0u);
        EXPECT_EQ(rd32(kBank), 0x40000003u);
        EXPECT_LT(stop.calls[0].seq, delete_player.calls[0].seq);
        EXPECT_LT(unregister.calls[1].seq, release_runtime.calls[0].seq);
        EXPECT_LT(release_runtime.calls[0].seq, free_block.calls[0].seq);
    }
}

// Without a cache or an index nothing is freed but the bank.
TEST_F(BankSetUp, TeardownOfAnEmptyBank) {
    FakeFn stop(0x00136137, 16), release_runtime(0x00135E0F, 4), free_block(0x001371E1, 8);
    wr32(kBank + 44, 0);
    wr32(kBank + 48, 0);
    // Called directly, without the deleting wrapper around it, the teardown has no free argument.
    // The runtime is still released once, since that does not depend on a cache or an index.
    GuestCall(0x001362B8).ecx(kBank).pops(0).result(Result::None).run();
    EXPECT_EQ(free_block.calls.size(), 0u);
    EXPECT_EQ(release_runtime.calls.size(), 1u);
    EXPECT_EQ(rd32(kBank), 0x40000003u);
}

}  // namespace
