// The capture's presentation-interval override, its surface header, the
// command step after a swap and one captured frame, with the kernel's file
// services, the system library and the library's own neighbours as
// recording fakes.
#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// 0xFFFFFFFF in the saved word means that no interval is saved. As the tests below exercise the
// mode word, its low two bits are a scale shift, bit 0x4 picks format 30 over 28, bits 4 to 6
// number the interval case from 1, and 0x80 asks for a file.
constexpr uint32_t kSavedInterval = 0x00127598, kMode = 0x0012759C, kIntervalSlot = 0x0012458C;
constexpr uint32_t kCases = 0x0012072C;

// The seven case blocks and the interval each stores, in table order.
const uint32_t kCaseBlocks[7] = {0x001206DF, 0x001206EA, 0x001206F5, 0x00120700, 0x0012070B, 0x00120716, 0x00120721};
// Parallel to kCaseBlocks: entry i is what the block at kCaseBlocks[i] stores, so the two arrays
// must be kept in the same order.
const uint32_t kCaseIntervals[7] = {1, 2, 4, 0x80000000, 0x80000001, 0x80000002, 0x80000004};

class FrameCapture : public D3DTest {
protected:
    // The device must exist before a test sets fields in it.
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
    }
    // The routine is entered with the device in esi rather than ecx, so the register is set by
    // hand before the call. The value in eax is the same word a successful start leaves in the
    // command field.
    static void override_interval() {
        g_esi = kDevice;  // the swap's device register
        GuestCall(0x001206A0).eax(0x22000000).run();
    }
};

// The jump table is rewritten so that a fixed mapping from bits to interval would fail. Bits value
// n uses table entry n - 1: for n = 1, order[0] is 3, so the block at 0x00120700 runs and the slot
// becomes 0x80000000.
TEST_F(FrameCapture, TheIntervalIsOverriddenOnlyWhileRecordingWithNoneSaved) {
    // The table in a permuted order: the code follows the table.
    const uint32_t order[7] = {3, 6, 0, 5, 1, 4, 2};
    for (uint32_t k = 0; k < 7; k++) wr32(kCases + 4 * k, kCaseBlocks[order[k]]);
    for (uint32_t bits = 1; bits <= 7; bits++) {
        SCOPED_TRACE(bits);
        // The bits beside 0x10 here, and 0x83 in the mode below, are set to show that they do not
        // disturb the choice: n = 1 gives mode 0x93 and still selects the first table entry.
        set_field(0x4A0, 0x10 | 0x3);
        wr32(kMode, (bits << 4) | 0x83);
        // Reset on each pass, because the override leaves the old interval 0x55 here and the next
        // pass would then count as already saved.
        wr32(kSavedInterval, 0xFFFFFFFF);
        wr32(kIntervalSlot, 0x55);
        override_interval();
        EXPECT_EQ(rd32(kSavedInterval), 0x55u);
        EXPECT_EQ(rd32(kIntervalSlot), kCaseIntervals[order[bits - 1]]);
    }
    struct Row {
        const char* what;
        uint32_t flags, mode, saved;
    };
    // Each row breaks just one of the three conditions and meets the other two, so a dropped check
    // shows up under its own name. In the last row a second override would otherwise lose the
    // interval saved first.
    const Row untouched[] = {
        {"not recording", 0x20, 0x10, 0xFFFFFFFF},
        {"no interval bits", 0x10, 0x8F, 0xFFFFFFFF},
        {"an interval already saved", 0x10, 0x10, 2},
    };
    for (const Row& r : untouched) {
        SCOPED_TRACE(r.what);
        set_field(0x4A0, r.flags);
        wr32(kMode, r.mode);
        wr32(kSavedInterval, r.saved);
        wr32(kIntervalSlot, 0x55);
        override_interval();
        EXPECT_EQ(rd32(kSavedInterval), r.saved);
        EXPECT_EQ(rd32(kIntervalSlot), 0x55u);
    }
}

TEST_F(FrameCapture, TheCaptureSurfaceHeaderIsAOneReferenceSurfaceOverTheData) {
    FakeFn measure(0x0011C2A0, 40);
    measure.body([](const FakeCall& c) {
        wr32(c.arg(8), 0x1E29);
        wr32(c.arg(9), 0x0A0EF09F);
        g_eax = 0x25800;
    });
    const uint32_t header = heap(40);
    // Filled with a pattern so that the zeros expected at offsets 8 and 0x14 must have been stored
    // by the routine, not left over from the heap.
    for (uint32_t i = 0; i < 40; i += 4) wr32(header + i, 0xEEEEEEEE);
    EXPECT_EQ(GuestCall(0x00120650).args({160, 240, 30, header, 0x03C00040}).pops(20).result(Result::Eax).run().eax,
              header);
    ASSERT_EQ(measure.calls.size(), 1u);
    EXPECT_EQ(measure.calls[0].args,
              (std::vector<uint32_t>{160, 240, 1, 1, 30, 0, 0, 0, header + 0xC, header + 0x10}));
    const std::vector<uint32_t> expected = {0x00050001, 0x03C00040, 0, 0x1E29, 0x0A0EF09F, 0};
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 24; i += 4) words.push_back(rd32(header + i));
    EXPECT_EQ(words, expected);
}


// --- the command step and the captured frame ----------------------------------

constexpr uint32_t kCommand = 0x49C, kFlags = 0x4A0, kBuffer = 0x4A4;
constexpr uint32_t kHandleWord = 0x00127594, kStatusBlock = 0x00127580, kBufferSize = 0x001275A0;
constexpr uint32_t kTarget = 0x02F00000;  // the render target's header
constexpr uint32_t kFileHandle = 0x48000010, kBufferAddress = 0x80400000;

// The services a step calls, by guest address (kernel services by slot).
enum : uint32_t {
    kFrequency = 0x000F8F50, kCounter = 0x000F8F3F, kSleep = 0x000F8F31, kWaitObject = 0x000F8F05,
    kVolumeSpace = 0x000FA0A3, kLastError = 0x000F9FD1, kSeek = 0x000F992A, kSetEnd = 0x000F97AC,
    kPhysicalAlloc = 0x000F89F0, kPhysicalFree = 0x000F8A43, kGetSurface = 0x001175A0, kRelease = 0x00119030,
    kMeasure = 0x0011C2A0, kScaledCopy = 0x0011A360, kWaitAll = 0x00117370, kPrint = 0x00120FE0,
    kCreateFile = 0x00170050, kSetInformation = 0x00170038, kTransfer = 0x00170030, kClose = 0x0016FFDC,
};

// Fakes every service a step may call and logs the calls in one shared list, so a test can check
// order across services. The defaults let a start and a frame succeed; a test changes the plain
// members, such as alloc_result_ or create_status_, to steer a call, since the fakes read them
// when called.
class CaptureSteps : public FrameCapture {
protected:
    void SetUp() override {
        FrameCapture::SetUp();
        // With nothing saved, a step leaves the interval slot alone; the last test covers the
        // other case.
        wr32(kSavedInterval, 0xFFFFFFFF);
        // A 640 x 480 render target with a Size word.
        wr32(kTarget + 0xC, 0x1E29);
        // Width - 1 sits in the low 12 bits, height - 1 in the next 12 and pitch / 64 - 1 on top:
        // 39 stands for 40 * 64 = 2560 bytes, which is 640 pixels of 4 bytes.
        wr32(kTarget + 0x10, (39u << 24) | (479u << 12) | 639u);
        fake(kFrequency, 4, [](const FakeCall& c) { wr64(c.arg(0), 733333337); });
        fake(kCounter, 4, [this](const FakeCall& c) { wr64(c.arg(0), now_); });
        fake(kSleep, 4);
        fake(kWaitObject, 8).returns_eax(0);
        fake(kVolumeSpace, 16, [this](const FakeCall& c) { wr64(c.arg(1), volume_space_); }).returns_eax(1);
        fake(kLastError, 0).returns_eax(112);
        fake(kSeek, 20).returns_eax(0);
        fake(kSetEnd, 4).returns_eax(1);
        fake(kPhysicalAlloc, 16, [this](const FakeCall&) { g_eax = alloc_result_; });
        fake(kPhysicalFree, 4);
        fake(kGetSurface, 4).returns_eax(kTarget);
        fake(kRelease, 4).returns_eax(0);
        // Linear measures: pitch = width * 4 in the Size word.
        fake(kMeasure, 40, [](const FakeCall& c) {
            wr32(c.arg(8), 0x29 | (c.arg(4) << 8));
            wr32(c.arg(9), ((c.arg(0) * 4 / 64 - 1) << 24) | ((c.arg(1) - 1) << 12) | (c.arg(0) - 1));
            g_eax = c.arg(0) * 4 * c.arg(1);
        });
        fake(kScaledCopy, 12);
        fake(kWaitAll, 0);
        fake(kPrint, 0).args(2);
        // The handle is written even when the status is a failure, so a step has to judge by the
        // status and not by the handle.
        slot(kCreateFile, 36, [this](const FakeCall& c) {
            wr32(c.arg(0), kFileHandle);
            g_eax = create_status_;
        });
        // The byte is read during the call, because the memory behind the pointer need not keep it
        // once the step has returned.
        slot(kSetInformation, 20, [this](const FakeCall& c) { information_byte_ = rd8(c.arg(2)); }).returns_eax(0);
        slot(kTransfer, 32).returns_eax(0x103);
        slot(kClose, 4).returns_eax(0);
    }
    // Members would otherwise live until the fixture object is destroyed, after the base TearDown
    // has run. The pointers in by_address_ dangle from here on and must not be used.
    void TearDown() override {
        slots_.clear();
        fakes_.clear();
        FrameCapture::TearDown();
    }
    using Action = std::function<void(const FakeCall&)>;
    // A recording fake whose calls also go into the common order.
    FakeFn& keep(FakeFn& fake, uint32_t key, Action action) {
        // The raw pointer stays good while the vectors grow, since they move their unique_ptrs and
        // not the fakes behind them.
        by_address_[key] = &fake;
        // The key is logged before the action runs. An empty action is skipped because calling an
        // empty std::function throws. The fake is returned so that a caller can still chain
        // returns_eax or args.
        return fake.body([this, key, action](const FakeCall& c) {
            order_.push_back(key);
            if (action) action(c);
        });
    }
    FakeFn& fake(uint32_t address, uint32_t pops, Action action = {}) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return keep(*fakes_.back(), address, std::move(action));
    }
    // Kernel services are keyed by their slot's address, not by the address of a function, and
    // share the order list with the plain fakes.
    FakeFn& slot(uint32_t slot_address, uint32_t pops, Action action = {}) {
        slots_.push_back(std::make_unique<SlotFake>(slot_address, pops));
        return keep(*slots_.back(), slot_address, std::move(action));
    }
    // Throws for an address that was not registered, so a mistyped key fails the test instead of
    // adding a null entry.
    FakeFn& at(uint32_t address) { return *by_address_.at(address); }
    // Takes no arguments: a test passes its input through device fields and the global words.
    static void step() { GuestCall(0x00120AD0).run(); }

    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::vector<std::unique_ptr<SlotFake>> slots_;
    std::map<uint32_t, FakeFn*> by_address_;
    std::vector<uint32_t> order_;
    uint64_t now_ = 5000000;
    uint32_t alloc_result_ = kBufferAddress;
    uint32_t create_status_ = 0;
    uint64_t volume_space_ = 0x123456789ull;
    uint32_t information_byte_ = 0;
};

// Not even the counter is read, whereas a recording step reads it first to see whether a frame is
// due.
TEST_F(CaptureSteps, WithNoCommandAndNoFlagsNothingIsCalled) {
    step();
    EXPECT_TRUE(order_.empty());
}

// The buffer field carries the descriptor in and the allocated buffer out. The target is measured
// before the buffer exists, and that single measure supplies both the allocation size and the
// header's words. The target's reference is dropped before the allocation.
TEST_F(CaptureSteps, StartMeasuresTheTargetAllocatesAndPreparesTheFile) {
    volume_space_ = 0x50000000;
    const uint32_t descriptor = heap(16);
    wr32(descriptor, 0x80 | 0x10 | 0x4 | 0x1);  // file, interval bits, format 30, scale shift 1
    wr32(descriptor + 4, 40);
    wr32(descriptor + 8, 0x77);
    wr32(descriptor + 12, 0x66);
    set_field(kCommand, 0x21000000);
    set_field(kBuffer, descriptor);
    set_field(kFlags, 0x1);
    wr32(0x00127590, 9);
    step();
    const std::vector<uint32_t> expected = {kFrequency, kGetSurface, kMeasure, kRelease, kPhysicalAlloc, kVolumeSpace,
                                            kCreateFile, kSeek, kSetEnd, kSeek};
    EXPECT_EQ(order_, expected);
    EXPECT_EQ(rd32(kMode), 0x95u);
    EXPECT_EQ(rd32(0x001275AC), 0x77u);
    EXPECT_EQ(rd32(0x001275A8), 0x66u);
    // 40 is in milliseconds and becomes counter ticks. The product 29333333480 does not fit 32
    // bits, and dividing by 1000 truncates to 29333333, so both the width and the order of the
    // arithmetic are tested.
    EXPECT_EQ(rd64(0x00127570), 733333337ull * 40 / 1000);
    EXPECT_EQ(at(kGetSurface).calls[0].arg(0), 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<uint32_t>(at(kMeasure).calls[0].args.begin(), at(kMeasure).calls[0].args.begin() + 5),
              (std::vector<uint32_t>{320, 240, 1, 1, 30}));
    EXPECT_EQ(at(kRelease).calls[0].arg(0), kTarget);
    // 64 bytes of header and 240 rows of 1280 bytes make 307264, rounded up to the next multiple
    // of 512: 307712.
    const uint32_t bytes = (64 + 1280 * 240 + 511) & ~511u;
    EXPECT_EQ(rd32(kBufferSize), bytes);
    EXPECT_EQ(at(kPhysicalAlloc).calls[0].args, (std::vector<uint32_t>{bytes, 0xFFFFFFFF, 0x4000, 4}));
    EXPECT_EQ(field(kBuffer), kBufferAddress);
    EXPECT_EQ(rd32(kBufferAddress), 0x00050001u) << "the header at the buffer's start";
    EXPECT_EQ(rd32(kBufferAddress + 0xC), 0x29u | (30u << 8));
    EXPECT_EQ(at(kVolumeSpace).calls[0].arg(0), 0x00124160u);
    const FakeCall& create = at(kCreateFile).calls[0];
    EXPECT_EQ(create.arg(0), kHandleWord);
    EXPECT_EQ(create.arg(1), 0x40100100u);
    EXPECT_EQ(rd32(create.arg(2) + 4), 0x001D8638u);
    EXPECT_EQ(rd32(create.arg(2) + 8), 0x40u);
    EXPECT_EQ(create.arg(3), kStatusBlock);
    EXPECT_EQ(std::vector<uint32_t>(create.args.begin() + 5, create.args.end()), (std::vector<uint32_t>{0, 0, 0, 0x48}));
    // Seeking to the size and setting the end there reserves the file's space; the second seek
    // returns to the start, so that data begins at offset 0. The 0x50000000 bytes reported free
    // exceed the limit of 0x40000000.
    EXPECT_EQ(at(kSeek).calls[0].args, (std::vector<uint32_t>{kFileHandle, 0x40000000, 0, 0, 0})) << "clamped to 1 GB";
    EXPECT_EQ(at(kSeek).calls[1].args, (std::vector<uint32_t>{kFileHandle, 0, 0, 0, 0}));
    EXPECT_EQ(at(kSetEnd).calls[0].arg(0), kFileHandle);
    EXPECT_EQ(rd32(0x00127590), 0u);
    // The recording bit 0x10 is added and the bit that was already set is kept.
    EXPECT_EQ(field(kFlags), 0x11u);
    EXPECT_EQ(field(kCommand), 0x22000000u);
}

TEST_F(CaptureSteps, AStartThatCannotAllocateOrOpenFails) {
    struct Row {
        const char* what;
        uint32_t alloc, status, command;
        bool printed;
    };
    // Both failures leave 0x25 in the command's top byte, and the low byte tells them apart: 3 for
    // the buffer, 4 for the file. Only the file failure prints its status.
    const Row rows[] = {{"no buffer", 0, 0, 0x25000003, false}, {"no file", kBufferAddress, 0xC0000022, 0x25000004, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        order_.clear();
        alloc_result_ = r.alloc;
        create_status_ = r.status;
        const uint32_t descriptor = heap(16);
        wr32(descriptor, 0x80);
        set_field(kCommand, 0x21000000);
        set_field(kBuffer, descriptor);
        set_field(kFlags, 0);
        // Calls pile up in the fakes across rows, so the count before the step is taken and the
        // difference checked.
        const size_t prints = at(kPrint).calls.size();
        step();
        EXPECT_EQ(field(kCommand), r.command);
        EXPECT_EQ(field(kFlags), 0u);
        ASSERT_EQ(at(kPrint).calls.size(), prints + (r.printed ? 1 : 0));
        if (r.printed) { EXPECT_EQ(at(kPrint).calls.back().args, (std::vector<uint32_t>{0x0012411C, r.status})); }
        EXPECT_TRUE(std::find(order_.begin(), order_.end(), uint32_t{kSeek}) == order_.end());
    }
}

// The file is marked for deletion while its handle is still open, so the order of the first two
// calls matters. Both 0x10 and 0x20 are cleared from the flags, 0x31 becoming 0x1.
TEST_F(CaptureSteps, StopRemovesTheFileAndFreesTheBuffer) {
    wr32(kMode, 0x80);
    wr32(kHandleWord, kFileHandle);
    set_field(kCommand, 0x23000000);
    set_field(kFlags, 0x31);
    set_field(kBuffer, kBufferAddress);
    step();
    const std::vector<uint32_t> expected = {kSetInformation, kClose, kPhysicalFree};
    EXPECT_EQ(order_, expected);
    const FakeCall& remove = at(kSetInformation).calls[0];
    EXPECT_EQ(remove.arg(0), kFileHandle);
    EXPECT_EQ(remove.arg(1), kStatusBlock);
    EXPECT_EQ(information_byte_, 1u) << "delete the file on close";
    EXPECT_EQ(std::vector<uint32_t>(remove.args.begin() + 3, remove.args.end()), (std::vector<uint32_t>{1, 13}));
    EXPECT_EQ(at(kClose).calls[0].arg(0), kFileHandle);
    EXPECT_EQ(at(kPhysicalFree).calls[0].arg(0), kBufferAddress);
    EXPECT_EQ(rd32(kHandleWord), 0u);
    EXPECT_EQ(field(kFlags), 0x1u);
    EXPECT_EQ(field(kCommand), 0x24000000u);
    EXPECT_EQ(field(kBuffer), 0u);
}

// The step waits on the old handle before closing it, then opens the file again. The flags go from
// 0x10 to 0x20 and the count at 0x001275AC drops by one even when the open fails; the 64-bit word
// at 0x00127588 is cleared only on success.
TEST_F(CaptureSteps, FinishReopensTheFileForReading) {
    struct Row {
        uint32_t status, command;
    };
    for (const Row& r : {Row{0, 0x2A000000}, Row{0xC0000034, 0x25000004}}) {
        SCOPED_TRACE(r.command);
        order_.clear();
        create_status_ = r.status;
        wr32(kMode, 0x80);
        wr32(kHandleWord, 0x48000020);
        wr32(0x001275AC, 0x7);
        wr64(0x00127588, 0x999);
        set_field(kCommand, 0x29000000);
        set_field(kFlags, 0x11);
        step();
        const std::vector<uint32_t> expected = r.status ? std::vector<uint32_t>{kWaitObject, kClose, kCreateFile, kPrint}
                                                        : std::vector<uint32_t>{kWaitObject, kClose, kCreateFile};
        EXPECT_EQ(order_, expected);
        EXPECT_EQ(at(kWaitObject).calls.back().args, (std::vector<uint32_t>{0x48000020, 1000}));
        EXPECT_EQ(at(kClose).calls.back().arg(0), 0x48000020u);
        const FakeCall& open = at(kCreateFile).calls.back();
        EXPECT_EQ(open.arg(1), 0x80110000u);
        EXPECT_EQ(std::vector<uint32_t>(open.args.begin() + 4, open.args.end()), (std::vector<uint32_t>{0, 0, 0, 1, 0xC}));
        EXPECT_EQ(rd32(0x001275AC), 0x6u);
        EXPECT_EQ(field(kFlags), 0x21u);
        EXPECT_EQ(field(kCommand), r.command);
        EXPECT_EQ(rd64(0x00127588), r.status ? 0x999u : 0u);
    }
}

// Shift 2 turns 640 x 480 into 160 x 120 and a copy scale of 4.0. The counter is read once to see
// whether the frame is due and again after the wait, so the recorded time is that of the finished
// frame. Without 0x80 in the mode no transfer is made.
TEST_F(CaptureSteps, OneFrameIsTheRenderTargetScaledByTheModesShift) {
    wr32(kMode, 0x2 | 0x10);  // scale shift 2, no file
    wr32(kBufferSize, 0x4000);
    wr64(0x00127570, 1000);  // interval
    wr64(0x00127578, 0);     // no capture yet
    set_field(kFlags, 0x10);
    set_field(kBuffer, kBufferAddress);
    step();
    const std::vector<uint32_t> expected = {kCounter, kGetSurface, kMeasure, kScaledCopy, kRelease, kWaitAll, kCounter};
    EXPECT_EQ(order_, expected);
    EXPECT_EQ(std::vector<uint32_t>(at(kMeasure).calls[0].args.begin(), at(kMeasure).calls[0].args.begin() + 5),
              (std::vector<uint32_t>{160, 120, 1, 1, 28}));
    EXPECT_EQ(rd32(kBufferAddress + 4), kBufferAddress + 64) << "the pixels behind the header";
    const FakeCall& copy = at(kScaledCopy).calls[0];
    EXPECT_EQ(copy.arg(0), kBufferAddress);
    EXPECT_EQ(copy.arg(1), kTarget);
    EXPECT_EQ(std::bit_cast<float>(copy.arg(2)), 4.0f);
    EXPECT_EQ(at(kCounter).calls[1].arg(0), 0x00127578u) << "the frame's time recorded";

    // Within the interval of that capture: only the counter is read.
    order_.clear();
    // 999 ticks have passed and the interval is 1000, so the step ends after its first counter
    // read.
    wr64(0x00127578, now_ - 999);
    step();
    EXPECT_EQ(order_, (std::vector<uint32_t>{kCounter}));
}

// The restore also puts the saved word back to 0xFFFFFFFF, without which the next override would
// be refused. It happens even for a command that does nothing else, and that command keeps the
// recording flag from capturing a frame.
TEST_F(CaptureSteps, ASavedIntervalGoesBackBeforeTheStep) {
    wr32(kSavedInterval, 2);
    wr32(kIntervalSlot, 0x80000001);
    set_field(kFlags, 0x10);
    set_field(kCommand, 0x2B000000);  // no step of its own
    step();
    EXPECT_EQ(rd32(kIntervalSlot), 2u);
    EXPECT_EQ(rd32(kSavedInterval), 0xFFFFFFFFu);
    EXPECT_TRUE(order_.empty());
}

}  // namespace
}  // namespace vavodo_test
