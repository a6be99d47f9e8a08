// Device creation through the library's entry over the real kernel and
// contiguous allocator: the created device (first jump and marker at
// physical 0, which no block covers; dirty bits; subchannel words; default
// states; the depth and stencil clear; the published addresses), each
// failure undone to an all-zero record, and the swap: flags, pacing by the
// flip times, the surface rotation, the flip request per interval, the owed
// flip stall, the copy mode and the capture steps.
#include <memory>

#include "d3d_fixture.h"
#include "runtime/contiguous_memory.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C, kIntervalWord = 0x0012458C;
constexpr uint32_t kNotifierBlock = 0x2C20, kFlipTimes = 0x2124, kRenderTarget = 0x21B4, kBufferCount = 0x21BC;
constexpr uint32_t kBuffers = 0x21C0, kDepthSurface = 0x21CC, kBufferMemory = 0x2230, kDepthMemory = 0x2238;
constexpr uint32_t kFlipStallOwed = 0x100, kCopySwap = 0x4000;

class DeviceCreation : public D3DTest {
protected:
    void TearDown() override {
        kick_.reset();
        display_change_.reset();
        D3DTest::TearDown();
    }
    // Created, then the kick stubbed for what the test does next, and the
    // display change the first stamp makes (it waits for vertical blanks,
    // which no timer thread delivers here) recorded.
    void create() { create(Presentation()); }
    void create(const Presentation& p) {
        ASSERT_EQ(create_through_library(p), 0u);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        display_change_ = std::make_unique<FakeFn>(0x00119940, 0);
    }
    static uint32_t swap(uint32_t flags) {
        return GuestCall(0x0011A280).args({flags}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t surface(uint32_t k) { return field(kBuffers + 4 * k); }
    static uint32_t data(uint32_t k) { return rd32(surface(k) + 4); }
    std::unique_ptr<FakeFn> kick_, display_change_;
};

// The words the subchannel and 3D-object set-ups write, in ring order.
const uint32_t kObjectWords[] = {
    0x00042000, 14, 0x00044000, 16, 0x00046000, 17, 0x00040000, 13, 0x00042180, 7, 0x000442FC, 3,
    0x00086184, 3, 11, 0x001C4184, 25, 25, 25, 25, 25, 25, 17,
    0x000C0180, 2, 3, 3, 0x00180190, 4, 9, 10, 3, 3, 8, 0x000401A8, 12, 0x00041D6C, 0,
    0x000409FC, 1, 0x00100A50, 0, 0, 0, 0x3F800000, 0x000416BC, 1, 0x00041E78, 0x00210000,
    0x00041D80, 1, 0x00041E68, 0x7F800000};
constexpr uint32_t kObjectWordCount = sizeof kObjectWords / sizeof kObjectWords[0];

bool holds(const std::vector<PbCommand>& commands, uint32_t method, uint32_t value) {
    for (const PbCommand& c : commands)
        if (c.method == method && c.data == value) return true;
    return false;
}

TEST_F(DeviceCreation, CreatesTheDeviceWithTheGpuStartedAndTheDefaultsSet) {
    const uint32_t out = heap(4);
    wr32(out, 0xAAAA);
    ASSERT_EQ(create_through_library(Presentation(), out, 0x10), 0u);
    EXPECT_EQ(rd32(kDevicePointer), kDevice);
    EXPECT_EQ(rd32(out), kDevice);
    EXPECT_EQ(field(0x500), 1u);
    EXPECT_EQ(field(kStateFlags) & 0x10, 0x10u) << "from the behaviour flags";
    EXPECT_EQ(rd32(kPushBufferSize), 0x80000u);
    EXPECT_EQ(rd32(kKickOffSize), 0x8000u);

    // Physical 0: the marker after the GPU's first jump, inside no block.
    EXPECT_EQ(rd32(0x80000000), 0xDEADBEEFu);
    EXPECT_EQ(xbox_ContiguousReserveRange(0x80000000, 4096), 0) << "the first page stays reserved";
    const uint32_t block = field(kNotifierBlock);
    EXPECT_EQ(field(kDoneTimeAddress), block);
    EXPECT_EQ(field(0x2C28), block + 32);
    EXPECT_EQ(field(0x2C24), block + 64);
    for (uint32_t b : {block, start(), field(kBufferMemory), field(kDepthMemory)}) EXPECT_GE(b, 0x80001000u);

    EXPECT_EQ(rd32(kDirtyWord) & 0x7F7F, 0x7F7Fu);
    EXPECT_EQ(field(kGpuRegisters), kNv);
    EXPECT_EQ(rd32(0x00124174), kNv);
    EXPECT_NE(field(kChannelRegisters), 0u);
    EXPECT_EQ(field(0x380), 0x00124800u) << "the static vertex shader";
    EXPECT_EQ(rd32(0x001246EC), 16u);
    for (uint32_t stage = 0; stage < 4; stage++) EXPECT_EQ(field(0xB38 + 4 * stage), 0u) << "stage " << stage;
    EXPECT_EQ(field(kBufferCount), 2u);
    EXPECT_EQ(field(kRenderTarget), surface(0));
    EXPECT_EQ(field(0x21B8), field(kDepthSurface));
    EXPECT_EQ(field(0x20E0), 3u);

    // The ring: the objects into their subchannels and the 3D object's
    // start states first, then the defaults of the image's tables and the
    // clear of depth (1.0 at the image's 24-bit scale, planted as 100000)
    // and stencil.
    for (uint32_t k = 0; k < kObjectWordCount; k++) EXPECT_EQ(rd32(start() + 4 * k), kObjectWords[k]) << "word " << k;
    const std::vector<PbCommand> rest = decode_pushbuffer(start() + 4 * kObjectWordCount, put());
    for (uint32_t state = 57; state < 92; state++)
        EXPECT_TRUE(holds(rest, 0xB00 + 4 * state, default_render_state(state))) << "state " << state;
    EXPECT_TRUE(holds(rest, 0x1D94, 3)) << "depth and stencil cleared";
    EXPECT_TRUE(holds(rest, 0x1D8C, 100000u << 8)) << "depth 1.0, stencil 0";
    EXPECT_TRUE(holds(rest, 0x120, 0)) << "the flip ring";
}

// Each failure leaves the record all zero and no device; what was made is
// given back. The notifier block failing stops before the ring.
TEST_F(DeviceCreation, EachFailureIsUndoneToAnEmptyRecord) {
    struct Case {
        const char* what;
        uint32_t failing_call;  // of the contiguous allocations: notifier, ring, frame buffers
    };
    const Case kCases[] = {{"notifier", 0}, {"ring", 1}, {"frame buffers", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> handed, freed;
        SlotFake allocation(kSlotContiguousAlloc, 20);
        allocation.body([&](const FakeCall& call) {
            if (allocation.calls.size() - 1 == c.failing_call) {
                g_eax = 0;
                return;
            }
            g_eax = xbox_ContiguousAlloc(call.arg(0), call.arg(3) > 4096 ? call.arg(3) : 4096);
            handed.push_back(g_eax);
        });
        SlotFake release(kSlotContiguousFree, 4);
        release.body([&](const FakeCall& call) {
            freed.push_back(call.arg(0));
            xbox_ContiguousFree(call.arg(0));
        });
        const uint32_t out = heap(4);
        wr32(out, 0xAAAA);
        const uint32_t r = create_through_library(Presentation(), out);
        EXPECT_EQ(r, kOutOfMemory);
        EXPECT_EQ(allocation.calls.size(), c.failing_call + 1) << "nothing allocated after the failure";
        EXPECT_EQ(rd32(out), 0u);
        EXPECT_EQ(rd32(kDevicePointer), 0u);
        uint32_t non_zero = 0;
        for (uint32_t i = 0; i < 0x2C30; i += 4) non_zero += field(i) != 0;
        EXPECT_EQ(non_zero, 0u) << "the record is cleared";
        std::sort(handed.begin(), handed.end());
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(freed, handed) << "every block made is given back";
    }
}

TEST_F(DeviceCreation, CreatesWithoutAnAddressForThePointer) {
    ASSERT_EQ(create_through_library(Presentation(), 0), 0u);
    EXPECT_EQ(rd32(kDevicePointer), kDevice);
    EXPECT_EQ(field(kStateFlags) & 0x10, 0u);
}

// The system's record of the display words: written only where the thread's
// holder word and its record pointer are set.
class DevicePublication : public DeviceCreation {
protected:
    void SetUp() override {
        DeviceCreation::SetUp();
        thread_ = heap(0x260);
        holder_ = heap(0x24);
        record_ = heap(28);
        wr32(g_fs_base + 0x20, thread_);
        for (uint32_t i = 0; i < 28; i += 4) wr32(record_ + i, 0xEEEE);
        wr32(holder_ + 0x20, record_);
        // The monitor's allocation notice, which the process heap calls.
        FakeVtable(holder_).slot(0x14, notice_);
    }
    void TearDown() override {
        wr32(g_fs_base + 0x20, 0);
        DeviceCreation::TearDown();
    }
    uint32_t thread_ = 0, holder_ = 0, record_ = 0;
    FakeFn notice_{0, 8};
};

TEST_F(DevicePublication, NothingIsWrittenWithoutAHolder) {
    wr32(thread_ + 0x250, 0);
    ASSERT_EQ(create_through_library(), 0u);
    for (uint32_t i = 0; i < 28; i += 4) EXPECT_EQ(rd32(record_ + i), 0xEEEEu);
}

TEST_F(DevicePublication, TheHoldersRecordGetsTheDisplayWords) {
    wr32(thread_ + 0x250, holder_);
    ASSERT_EQ(create_through_library(), 0u);
    EXPECT_EQ(rd32(record_), kDevice + 0x257C);
    EXPECT_EQ(rd32(record_ + 4), kDevice + 0x2C10);
    EXPECT_EQ(rd32(record_ + 8), surface(1));
    EXPECT_EQ(rd32(record_ + 12), kGpu);
    EXPECT_EQ(rd32(record_ + 16), 0xEEEEu);
    EXPECT_EQ(rd32(record_ + 20), kDevice + 0x49C);
    EXPECT_EQ(rd32(record_ + 24), kDevice + 0x4A4);
}

// --- the swap ----------------------------------------------------------------

// Flip request for a surface at `data`: the interval code (1, 2, 3 for 3 and
// 4 blanks... here 1, 2, 3 for 4, 8 for immediate) merged with the address.
uint32_t request(uint32_t data, uint32_t code) { return ((code | data) << 5) | 1; }

std::vector<PbCommand> flip_words(uint32_t shown_data, uint32_t code, bool stall, uint32_t front_data) {
    std::vector<PbCommand> w = {{0x110, 0}, {0x100, request(shown_data, code)}, {0x12C, 0}, {0x100, 0}};
    if (stall) w.push_back({0x130, 0});
    w.push_back({0x210, front_data});
    return w;
}

// The words from `from`: the fence first (its release method with the
// stamp), then the flip.
std::vector<PbCommand> after_fence(uint32_t from, uint32_t to) {
    std::vector<PbCommand> all = decode_pushbuffer(from, to), out;
    bool flip = false;
    for (const PbCommand& c : all) {
        if (c.method == 0x110) flip = true;
        if (flip && c.method != 0x1D70 && c.method != 0x1D6C && c.method != 0) out.push_back(c);
        if (flip && c.method == 0x210) break;
    }
    return out;
}

TEST_F(DeviceCreation, SwapOfFlagsZeroShowsAsFlagsFive) {
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn block(0x0011A8E0, 8);
    uint32_t count = 0;
    for (uint32_t flags : {0u, 5u}) {
        SCOPED_TRACE(flags);
        const uint32_t before = put(), shown = data(0), front = data(1), next = field(kNextTime);
        EXPECT_EQ(swap(flags), ++count);
        EXPECT_EQ(after_fence(before, put()), flip_words(shown, 1, true, front));
        EXPECT_EQ(field(kFlipTimes + 4 * (count & 1)), next + 2) << "the stamp's fence, after the frame's";
        EXPECT_EQ(rd32(surface(1) + 8), next + 2) << "the shown buffer stamped";
    }
}

TEST_F(DeviceCreation, SwapOfFlagsTwoWithoutCopyModeWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(create());
    set_field(kSwapCount, 6);
    const uint32_t before = put(), next = field(kNextTime);
    EXPECT_EQ(swap(2), 6u);
    EXPECT_EQ(put(), before);
    EXPECT_EQ(field(kNextTime), next) << "no fence";
}

// At most two frames in flight: the third swap waits for the first one's
// fence, the first two find nothing to wait for.
TEST_F(DeviceCreation, TheThirdSwapWaitsForTheFirstOnesFence) {
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn block(0x0011A8E0, 8);
    swap(0);
    const uint32_t first = field(kFlipTimes + 4);
    swap(0);
    EXPECT_TRUE(block.calls.empty());
    EXPECT_EQ(swap(0), 3u);
    ASSERT_EQ(block.calls.size(), 1u);
    EXPECT_EQ(block.calls[0].arg(0), first);
    EXPECT_EQ(block.calls[0].arg(1), 1u);
}

TEST_F(DeviceCreation, ThreeSurfacesRotateTheirMemoryOnePlaceUp) {
    Presentation p;
    p.count = 2;
    ASSERT_NO_FATAL_FAILURE(create(p));
    ASSERT_EQ(field(kBufferCount), 3u);
    const uint32_t d0 = data(0), d1 = data(1), d2 = data(2);
    for (uint32_t k = 0; k < 3; k++) wr32(surface(k) + 8, 0x100 + k);
    swap(0);
    EXPECT_EQ(data(0), d2);
    EXPECT_EQ(data(1), d0);
    EXPECT_EQ(data(2), d1);
    EXPECT_EQ(rd32(surface(0) + 8), 0x102u);
    EXPECT_EQ(rd32(surface(2) + 8), 0x101u);
}

TEST_F(DeviceCreation, TheFlipRequestCarriesTheIntervalCode) {
    const struct {
        uint32_t interval, code;
    } kCases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 3}, {0x80000000, 8}};
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn block(0x0011A8E0, 8);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.interval);
        wr32(kIntervalWord, c.interval);
        const uint32_t before = put(), shown = data(0), front = data(1);
        swap(0);
        EXPECT_EQ(after_fence(before, put()), flip_words(shown, c.code, true, front));
    }
}

// Rendering into another surface than the frame buffer: the flip stall is
// owed, and the render-target set-up pays it when surface 0 is the target
// again. Immediate flips never owe it.
TEST_F(DeviceCreation, TheFlipStallIsOwedWhileTheTargetIsNotTheFrameBuffer) {
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn block(0x0011A8E0, 8);
    const uint32_t target = field(kRenderTarget), other = heap(24);
    for (uint32_t i = 0; i < 24; i += 4) wr32(other + i, rd32(target + i));
    set_field(kRenderTarget, other);
    uint32_t before = put();
    uint32_t shown = data(0), front = data(1);
    swap(0);
    EXPECT_EQ(after_fence(before, put()), flip_words(shown, 1, false, front));
    EXPECT_EQ(field(kStateFlags) & kFlipStallOwed, kFlipStallOwed);

    set_field(kRenderTarget, target);
    before = put();
    GuestCall(0x00117180).args({surface(0), field(kDepthSurface)}).pops(8).run();
    EXPECT_TRUE(holds(decode_pushbuffer(before, put()), 0x130, 0)) << "paid by the render-target set-up";
    EXPECT_EQ(field(kStateFlags) & kFlipStallOwed, 0u);

    set_field(kRenderTarget, other);
    wr32(kIntervalWord, 0x80000000);
    before = put();
    shown = data(0);
    front = data(1);
    swap(0);
    EXPECT_EQ(after_fence(before, put()), flip_words(shown, 8, true, front));
    EXPECT_EQ(field(kStateFlags) & kFlipStallOwed, 0u);
    set_field(kRenderTarget, target);
}

// Copy mode: the copy swap in place of the flip, with the fence and wait
// only when a copy or flip is asked for, and the stamp only for a
// presentation.
TEST_F(DeviceCreation, CopyModeHandsTheFlagsToTheCopySwap) {
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn copy(0x00119F50, 4);
    set_field(kStateFlags, field(kStateFlags) | kCopySwap);
    EXPECT_EQ(swap(0), 1u);
    ASSERT_EQ(copy.calls.size(), 1u);
    EXPECT_EQ(copy.calls[0].arg(0), 5u);
    EXPECT_EQ(copy.calls[0].esi, kDevice);
    EXPECT_NE(field(kFlipTimes + 4), 0u) << "stamped";
    const uint32_t next = field(kNextTime);
    EXPECT_EQ(swap(4), 1u) << "no copy or flip asked for: not counted";
    EXPECT_EQ(copy.calls.back().arg(0), 4u);
    EXPECT_EQ(field(kNextTime), next + 2) << "the stamp's fence alone";
}

TEST_F(DeviceCreation, TheCaptureStepsRunOnlyWithACaptureWord) {
    ASSERT_NO_FATAL_FAILURE(create());
    FakeFn before(0x001206A0, 0), after(0x00120AD0, 0);
    swap(0);
    EXPECT_TRUE(before.calls.empty());
    EXPECT_TRUE(after.calls.empty());
    set_field(0x4A0, 0x21);
    swap(0);
    ASSERT_EQ(before.calls.size(), 1u);
    EXPECT_EQ(before.calls[0].eax, 0x21u);
    EXPECT_EQ(before.calls[0].esi, kDevice);
    EXPECT_EQ(after.calls.size(), 1u);
}

TEST_F(DeviceCreation, TheSetUpValueIsAcceptedAndIgnored) {
    EXPECT_EQ(GuestCall(0x0011B170).args({0x1234}).pops(4).result(Result::Eax).run().eax, 1u);
}

}  // namespace
}  // namespace vavodo_test
