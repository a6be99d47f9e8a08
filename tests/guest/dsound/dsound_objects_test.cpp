// Reference counting, the destructor chains and the small shared routines of
// the sound library's objects.
#include <vector>

#include "dsound_fixture.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Follows guest objects from construction through reference counting to destruction, along with
// the list, bit-scan and allocation helpers. For the destructor chains, each member is a dummy
// whose Release notes which virtual table the dying object carries at that moment, so the log
// shows both the order of the releases and the level of the chain that made them. watch must run
// before the destructor, as it plants the table that the dummies point to. Freeing is faked or
// left out, which is why the objects can still be read afterwards.
class DSoundObjects : public DSoundTest {
protected:
    // Objects whose slot 2 (Release) records the object released and the
    // virtual table word the object under destruction holds at that moment.
    struct Release {
        uint32_t object, vtable_seen;
    };
    // The address is kept because the callback reads the dying object's first word at each
    // release, not once up front. The 8 given to slot is a byte offset, which makes it the third
    // table entry.
    void watch(uint32_t destroyed) {
        destroyed_ = destroyed;
        release_.body([this](const FakeCall& c) { released.push_back({c.arg(0), rd32(destroyed_)}); });
        FakeVtable(kReferencedVt).slot(8, release_);
    }
    // The table word is all that a dummy needs; the fake Release does not touch the count.
    uint32_t referenced() {
        const uint32_t object = heap(8);
        wr32(object, kReferencedVt);
        return object;
    }
    static const uint32_t kReferencedVt = 0x00185300;
    std::vector<Release> released;

private:
    uint32_t destroyed_ = 0;
    // Reached through the planted table and not at a fixed routine address, hence the 0.
    FakeFn release_{0, 4};
};

TEST_F(DSoundObjects, AddRefAndReleaseCountPlainly) {
    // Taking the count from 1 to 0 calls slot 0 once. A count already at 0 must neither wrap to
    // 0xFFFFFFFF nor destroy the object a second time.
    const struct {
        uint32_t routine, count;
        uint32_t eax, count_after;
        size_t destroys;
    } cases[] = {
        {0x00128BD3, 5, 6, 6, 0},  // AddRef
        {0x00128BE0, 3, 2, 2, 0},  // Release above the last reference
        {0x00128BE0, 1, 0, 0, 1},  // the last reference: slot 0 with flags 1
        {0x00128BE0, 0, 0, 0, 0},  // already 0: nothing at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const uint32_t object = heap(8);
        FakeFn destroy(0, 4);
        FakeVtable(0x00185310).slot(0, destroy);
        wr32(object, 0x00185310);
        wr32(object + 4, c.count);
        const GuestCallResult r = GuestCall(c.routine).args({object}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax);
        // Readable even after the last reference, because the fake destructor frees nothing.
        EXPECT_EQ(rd32(object + 4), c.count_after);
        ASSERT_EQ(destroy.calls.size(), c.destroys);
        if (c.destroys) {
            EXPECT_EQ(destroy.calls[0].ecx, object);
            EXPECT_EQ(destroy.calls[0].arg(0), 1u);
        }
    }
}

TEST_F(DSoundObjects, BufferChainStoresEachLevelsTableBeforeItsReleases) {
    const uint32_t buffer = heap(36);
    watch(buffer);
    const uint32_t device = referenced(), voice = referenced(), settings = referenced();
    const uint32_t buffer_settings = referenced(), buffer_voice = referenced();
    wr32(buffer + 8, device);
    wr32(buffer + 12, voice);
    wr32(buffer + 16, settings);
    // Both links point at themselves, so the buffer is in no list when it is destroyed.
    wr32(buffer + 20, buffer + 20);
    wr32(buffer + 24, buffer + 20);
    wr32(buffer + 28, buffer_settings);
    wr32(buffer + 32, buffer_voice);
    GuestCall(0x0012916A).ecx(buffer).run();

    // The buffer's own members go first, its voice before its settings, while its table is still
    // in place. The voice level then stores its table and releases + 12, + 16 and finally + 8. A
    // swapped table store or release changes a pair here.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {buffer_voice, kVtBuffer}, {buffer_settings, kVtBuffer}, {voice, kVtVoice}, {settings, kVtVoice},
        {device, kVtVoice}};
    ASSERT_EQ(released.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(released[i].object, expected[i].first) << i;
        EXPECT_EQ(released[i].vtable_seen, expected[i].second) << i;
    }
    EXPECT_EQ(rd32(buffer), kVtBase);
    // The released fields are cleared, so no stale pointer stays behind in the object.
    for (uint32_t field : {8u, 12u, 16u, 28u, 32u}) EXPECT_EQ(rd32(buffer + field), 0u) << field;
}

TEST_F(DSoundObjects, StreamChainRunsOnTheVoicePart) {
    // The voice part starts 4 bytes into the stream, and the destructor receives the part, not the
    // stream. It still has to reach back and store a table at the stream's start.
    const uint32_t stream = heap(40), part = stream + 4;
    watch(part);
    const uint32_t device = referenced(), stream_settings = referenced(), stream_voice = referenced();
    wr32(part + 8, device);  // voice and settings of the base are 0: skipped
    wr32(part + 20, part + 20);
    wr32(part + 24, part + 20);
    wr32(part + 28, stream_settings);
    wr32(part + 32, stream_voice);
    GuestCall(0x0012962B).ecx(part).run();

    // Five fields could be released, but the two left at 0 are skipped.
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[0].object, stream_voice);
    EXPECT_EQ(released[0].vtable_seen, kVtStreamVoice);
    EXPECT_EQ(released[1].object, stream_settings);
    EXPECT_EQ(released[2].object, device);
    EXPECT_EQ(released[2].vtable_seen, kVtVoice);
    // The stream's own table stays at its start, while the part's table is taken down to the base
    // one.
    EXPECT_EQ(rd32(stream), kVtStream);
    EXPECT_EQ(rd32(part), kVtBase);
}

TEST_F(DSoundObjects, StreamChainOfANullStreamContinuesWithZero) {
    PageZeroMapped stores_at_0_and_4;  // the guest stores the two tables before it tests the pointer
    // Stops the chain at the next level, so that the pointer handed down can be checked without
    // running the base on it.
    FakeFn base(0x00128F44, 0);
    // 4 is the voice part of a stream at 0. The chain must turn it back into 0 for the base and
    // not pass 4 on as if it were an object.
    GuestCall(0x0012962B).ecx(4).run();
    ASSERT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(base.calls[0].ecx, 0u);
}

TEST_F(DSoundObjects, DeviceDestructorClearsThePointerWhateverItNamed) {
    const uint32_t device = heap(40);
    watch(device);
    const uint32_t settings = referenced(), apu = referenced();
    wr32(device + 8, settings);
    wr32(device + 12, apu);
    wr32(kDevicePointer, 0x02345670);  // another object
    GuestCall(0x00128D3C).ecx(device).run();
    // The global is cleared without being compared with the device under destruction, so even a
    // pointer to another object is lost.
    EXPECT_EQ(rd32(kDevicePointer), 0u);
    ASSERT_EQ(released.size(), 2u);
    // The member at + 12 is released before the one at + 8, with the device's table still in
    // place.
    EXPECT_EQ(released[0].object, apu);
    EXPECT_EQ(released[0].vtable_seen, kVtDevice);
    EXPECT_EQ(released[1].object, settings);
    EXPECT_EQ(rd32(device + 8), 0u);
    EXPECT_EQ(rd32(device + 12), 0u);
    EXPECT_EQ(rd32(device), kVtBase);
}

TEST_F(DSoundObjects, DeviceConstructorStartsWithTwoReferencesAndAnEmptyList) {
    const uint32_t device = heap(40);
    const GuestCallResult r = GuestCall(0x00128D1F).ecx(device).result(Result::Eax).run();
    EXPECT_EQ(r.eax, device);
    // The routine ends with the list head's address in ecx. The same address goes into both links,
    // which makes the list empty.
    EXPECT_EQ(r.ecx, device + 16);
    EXPECT_EQ(rd32(device), kVtDevice);
    // With two references, the first Release merely lowers the count to 1; it takes a second one
    // to destroy the device.
    EXPECT_EQ(rd32(device + 4), 2u);
    // The constructor also registers the device in the global that the work entry reads.
    EXPECT_EQ(rd32(kDevicePointer), device);
    EXPECT_EQ(rd32(device + 16), device + 16);
    EXPECT_EQ(rd32(device + 20), device + 16);
}

TEST_F(DSoundObjects, BaseDeletingDestructorFreesOnlyWithFlagBitZero) {
    // 3 and 2 show that bit 1 has no say: 3 frees because bit 0 is set, 2 does not.
    for (uint32_t flags : {0u, 1u, 3u, 2u}) {
        SCOPED_TRACE(flags);
        FakeFn free_block(0x0012BBAA, 4);
        const uint32_t object = heap(8);
        // Starts from a different table, so finding kVtBase below proves a store, which happens
        // whether or not the block is freed.
        wr32(object, 0x00185310);
        const GuestCallResult r =
            GuestCall(0x00129995).ecx(object).args({flags}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, object);
        EXPECT_EQ(rd32(object), kVtBase);
        ASSERT_EQ(free_block.calls.size(), flags & 1);
        if (flags & 1) {
            EXPECT_EQ(free_block.calls[0].arg(0), object);
        }
    }
}

TEST_F(DSoundObjects, UnlinkLeavesNeighboursLinkedAndTheEntrySelfLinked) {
    const uint32_t head = heap(8), entry = heap(8), other = heap(8);
    // head <-> entry <-> other <-> head
    wr32(head, entry);
    wr32(head + 4, other);
    wr32(entry, other);
    wr32(entry + 4, head);
    wr32(other, head);
    wr32(other + 4, entry);
    GuestCallResult r = GuestCall(0x00128B60).args({entry}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, entry);
    // The two neighbours now point at each other: head's forward word skips to other, and other's
    // backward word returns to head.
    EXPECT_EQ(rd32(head), other);
    EXPECT_EQ(rd32(other + 4), head);
    EXPECT_EQ(rd32(entry), entry);
    EXPECT_EQ(rd32(entry + 4), entry);

    // Self-linked already: nothing changes, even a backward word that
    // disagrees.
    wr32(entry + 4, head);
    r = GuestCall(0x00128B60).args({entry}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(entry + 4), head);
    // The forward word alone marks the entry as unlinked. Had the routine gone by the backward
    // word, it would have stored entry into head here.
    EXPECT_EQ(rd32(head), other);
}

TEST_F(DSoundObjects, LowestSetBitKeepsEaxForAnEmptyMask) {
    // 6 is binary 110, so its lowest set bit is number 1. An empty mask leaves eax at the 0x1234
    // it came in with, which looks like a valid result, so a caller has to rule out 0 itself.
    const struct {
        uint32_t mask, eax;
    } cases[] = {{0x80000000, 31}, {0x40000000, 30}, {0x00000006, 1}, {0x00000001, 0}, {0, 0x1234}};
    for (const auto& c : cases) {
        const GuestCallResult r = GuestCall(0x00128C03).ecx(c.mask).eax(0x1234).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax) << std::hex << c.mask;
    }
}

TEST_F(DSoundObjects, ObjectAllocationAsksForAZeroedObjectBlock) {
    FakeFn allocate(0x0012BB42, 12);
    allocate.returns_eax(0x02400010);
    // The routine leaves its argument for the caller to remove, hence pops(0), although the
    // allocator that it calls pops its own 12 bytes.
    const GuestCallResult r = GuestCall(0x00128B7F).args({36}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x02400010u);
    ASSERT_EQ(allocate.calls.size(), 1u);
    EXPECT_EQ(allocate.calls[0].arg(0), kTagObject);
    // The caller's size goes second; the tag before it and the 1 after it are supplied by the
    // routine.
    EXPECT_EQ(allocate.calls[0].arg(1), 36u);
    EXPECT_EQ(allocate.calls[0].arg(2), 1u);
}

TEST_F(DSoundObjects, ReleaseEntriesConvertThePublicPointer) {
    // The two public pointers lie at different depths, 8 and 28 bytes into the object. A wrong
    // offset would read the table from the wrong word.
    const struct {
        uint32_t routine, offset;
    } cases[] = {{0x00128C77, 8}, {0x00128C92, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        FakeFn release(0, 4);
        release.returns_eax(7);
        FakeVtable(0x00185320).slot(8, release);
        const uint32_t object = heap(40);
        wr32(object, 0x00185320);
        const GuestCallResult r =
            GuestCall(c.routine).args({object + c.offset}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 7u);
        ASSERT_EQ(release.calls.size(), 1u);
        EXPECT_EQ(release.calls[0].arg(0), object);
        // The object is handed over twice, on the stack and in ecx.
        EXPECT_EQ(release.calls[0].ecx, object);
    }
}

}  // namespace
