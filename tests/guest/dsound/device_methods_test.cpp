// The device's own routines: the effects-image location, the download and
// the image-loaded bit, one bin's headroom, and the work entries with their
// shutdown and no-device paths.
#include <cstdint>
#include <memory>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Calls guest routines by address on a small object graph laid out in guest memory, and checks the
// returned status, the words written and what reached the routines called underneath. SetUp links
// the device to its settings and manager, and the manager to the image object, so a test can prove
// from ecx which link was followed. A FakeFn takes the place of the lower routine, which keeps a
// failure with the routine under test. The shutdown flag is a guest global that some tests raise
// halfway through, so their later calls depend on the earlier ones.
const uint32_t kNone = 0xFFFFFFFF;

// A device with its settings (location pair, headroom bytes) and a manager
// whose effects image object and flags word the download reads.
class DeviceMethods : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        device_ = heap(40);
        settings_ = heap(168);
        manager_ = heap(0x7E0);
        image_object_ = heap(0x40);
        wr32(device_ + 8, settings_);
        wr32(device_ + 12, manager_);
        wr32(manager_ + 0x14, image_object_);
        // The pair starts as 0x11 and 0x22, values that no test passes as a location. An untouched
        // pair therefore looks different from a copied one and from "none".
        wr32(settings_ + 0x0C, 0x11);
        wr32(settings_ + 0x10, 0x22);
    }
    // Builds the two-word record that the routines read: the first word ends up at settings +
    // 0x0C, the second at settings + 0x10.
    uint32_t location(uint32_t first, uint32_t second) {
        const uint32_t at = heap(8);
        wr32(at, first);
        wr32(at + 4, second);
        return at;
    }
    uint32_t device_, settings_, manager_, image_object_;
};

TEST_F(DeviceMethods, LocationCopiesTheRecordOrMarksNone) {
    struct Case {
        bool record;
        uint32_t first, second;
    };
    // The middle case has kNone as its first word and still expects 7 to be copied, so the words
    // go over unexamined. The last case passes a null pointer, which sets both words to kNone. In
    // all three, eax is the second word.
    for (const Case& c : {Case{true, 3, 0x12345}, Case{true, kNone, 7}, Case{false, kNone, kNone}}) {
        SCOPED_TRACE(c.second);
        const uint32_t at = c.record ? location(c.first, c.second) : 0;
        const uint32_t eax = GuestCall(0x00128CFD).ecx(settings_).args({at}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, c.second);
        EXPECT_EQ(rd32(settings_ + 0x0C), c.first);
        EXPECT_EQ(rd32(settings_ + 0x10), c.second);
    }
}

// The image-loaded bit follows the sign of the download's status; the other
// flag bits and the pair stored before the download stay.
TEST_F(DeviceMethods, DownloadSetsThePairThenTheLoadedBitFromTheStatus) {
    struct Case {
        uint32_t status, flags_before, flags_after;
    };
    // Bit 31 of the status decides. Status 1 is not negative, so it counts as success and turns 0
    // into 1; 0x80070002 is negative, so 0xF1 becomes 0xF0. The last case starts with all bits set
    // to show that bit 0 alone is cleared.
    for (const Case& c : {Case{0, 0xF0, 0xF1}, Case{1, 0, 1}, Case{0x80070002, 0xF1, 0xF0},
                          Case{0x88780032, 0xFFFFFFFF, 0xFFFFFFFE}}) {
        SCOPED_TRACE(c.status);
        FakeFn download(0x0012C207, 12);
        download.returns_eax(c.status);
        wr32(manager_ + 0x320, c.flags_before);
        const uint32_t at = location(5, 6);
        const uint32_t eax = GuestCall(0x00128D76)
                                 .args({device_, 0x02400000, 0x1234, at, 0x02410000})
                                 .pops(20)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, c.status);
        EXPECT_EQ(rd32(manager_ + 0x320), c.flags_after);
        EXPECT_EQ(rd32(settings_ + 0x0C), 5u);
        EXPECT_EQ(rd32(settings_ + 0x10), 6u);
        ASSERT_EQ(download.calls.size(), 1u);
        // Of the five arguments, the device and the location are used up by the outer routine. The
        // other three go on in their order, with the object from manager + 0x14 in ecx.
        EXPECT_EQ(download.calls[0].ecx, image_object_);
        EXPECT_EQ(download.calls[0].args, (std::vector<uint32_t>{0x02400000, 0x1234, 0x02410000}));
    }
}

// Without a location the pair stays "none", so the reverb listener entry
// keeps refusing even after a successful download.
TEST_F(DeviceMethods, DownloadWithoutLocationKeepsTheReverbListenerRefused) {
    FakeFn download(0x0012C207, 12);
    // The download succeeds here, so the refusal further down can come from the missing location
    // alone.
    download.returns_eax(0);
    EXPECT_EQ(GuestCall(0x00128D76).args({device_, 0x02400000, 0x900, 0, 0}).pops(20).result(Result::Eax).run().eax,
              0u);
    EXPECT_EQ(rd32(settings_ + 0x0C), kNone);
    EXPECT_EQ(rd32(settings_ + 0x10), kNone);
    const uint32_t block = heap(64);
    const uint32_t eax =
        GuestCall(0x0012B4CA).args({device_ + 8, block, 1}).pops(12).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, 0x88780032u);
}

TEST_F(DeviceMethods, DownloadAfterShutdownChangesNothing) {
    FakeFn download(0x0012C207, 12);
    // Each value checked below would differ if the routine went on: a null location would
    // overwrite 0x11 with kNone, and the download would be recorded in the fake.
    wr32(kShutdownFlag, 1);
    wr32(manager_ + 0x320, 1);
    EXPECT_EQ(GuestCall(0x00128D76).args({device_, 1, 2, 0, 0}).pops(20).result(Result::Eax).run().eax,
              kStatusFail);
    EXPECT_TRUE(download.calls.empty());
    EXPECT_EQ(rd32(settings_ + 0x0C), 0x11u);
    EXPECT_EQ(rd32(manager_ + 0x320), 1u);
}

TEST_F(DeviceMethods, HeadroomStoresTheLowByteAndWritesTheBin) {
    FakeFn write(0x0012CA68, 4);
    write.returns_eax(0);
    // 0x105 is cut to its low byte, 5, and lands at settings + 0x14 + 7 = settings + 0x1B, one
    // byte per bin.
    EXPECT_EQ(GuestCall(0x00128DDA).args({device_, 7, 0x105}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(settings_ + 0x14 + 7), 5u);
    ASSERT_EQ(write.calls.size(), 1u);
    EXPECT_EQ(write.calls[0].ecx, manager_);
    // The bin number is the one stack argument of the write, which pops 4 bytes; the headroom
    // value is not passed along on the stack.
    EXPECT_EQ(write.calls[0].arg(0), 7u);

    wr32(kShutdownFlag, 1);
    EXPECT_EQ(GuestCall(0x00128DDA).args({device_, 8, 3}).pops(12).result(Result::Eax).run().eax, kStatusFail);
    // SetUp does not write this byte, so the expected 0 relies on the heap block starting out
    // zeroed. A store made before the shutdown test would leave 3.
    EXPECT_EQ(rd8(settings_ + 0x14 + 8), 0u);
    EXPECT_EQ(write.calls.size(), 1u);
}

TEST_F(DeviceMethods, WorkRunsTheManagersItemsUnlessShutDown) {
    FakeFn run(0x0012C99C, 0);
    GuestCall(0x00128E39).args({device_}).pops(4).run();
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].ecx, manager_);
    wr32(kShutdownFlag, 1);
    GuestCall(0x00128E39).args({device_}).pops(4).run();
    // The same fake serves both calls, so a count still at 1 means the second call stopped at the
    // flag.
    EXPECT_EQ(run.calls.size(), 1u);
}

TEST_F(DeviceMethods, GlobalWorkEntryLocksAndRunsTheDevicesWork) {
    for (const bool with_device : {false, true}) {
        SCOPED_TRACE(with_device);
        auto enter = std::make_unique<SlotFake>(kSlotEnterCs, 4);
        auto leave = std::make_unique<SlotFake>(kSlotLeaveCs, 4);
        FakeFn work(0x00128E39, 4);
        // Written on both passes, because the entry takes its device from this global and has no
        // argument. With 0 the lock is still entered and left once, but no work runs.
        wr32(kDevicePointer, with_device ? device_ : 0);
        GuestCall(0x0012A146).run();
        EXPECT_EQ(enter->calls.size(), 1u);
        EXPECT_EQ(leave->calls.size(), 1u);
        ASSERT_EQ(work.calls.size(), with_device ? 1u : 0u);
        if (with_device) { EXPECT_EQ(work.calls[0].arg(0), device_); }
    }
}

}  // namespace
