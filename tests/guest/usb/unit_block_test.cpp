// The memory unit as a block device and its partial-page writes: IRPs
// turned into SCSI commands, the capacity judged, the lost-data marker
// found, and the read-modify-write phases through the one page buffer. The
// transport is a recording fake; the test completes each command through
// the unit's completion routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Drives a memory unit's block device routine with hand-built IRPs and checks the SCSI commands it
// starts and the status and byte count it completes with. Starting a command merely logs it and
// puts the unit in started_; run() then plays the transport, ending commands in order through the
// completion routine stored in the unit, with a status chosen by script_. A completion may start
// the next command, which joins the same queue, so a multi-phase write goes on until nothing is
// left. The set-up comes first, then request(), serve() and, where completions matter, run().
const uint32_t kHalIsResetOrShutdownPending = 0x1700FC, kIoMarkIrpMustComplete = 0x1700F8;
const uint32_t kIofCompleteRequest = 0x1700F0, kIoStartNextPacket = 0x1700F4;
const uint32_t kMmQueryAddressProtect = 0x16FFC0, kMmSetAddressProtect = 0x16FFB8;
const uint32_t kMarker = 0x16FF68, kQueue = 0x8D39AC, kPageBuffer = 0x8D39B4;
using Lines = std::vector<std::string>;

// Guest addresses of one device and its single IRP. make_unit() links them: device to unit and
// back, and IRP to its stack location.
struct Unit {
    uint32_t device, unit, irp, location;
};

class UnitBlock : public UsbTest {
protected:
    void SetUp() override {
        fakes_.reset();
        log_.clear();
        started_.clear();
        UsbTest::SetUp();
        // A list head that points to itself both ways is an empty list, so no write is waiting for
        // the page buffer at the start.
        wr32(kQueue, kQueue);
        wr32(kQueue + 4, kQueue);
        // Gives the 32 marker bytes 32 different values, so a shifted or partial copy does not
        // pass for the marker.
        for (uint32_t k = 0; k < 32; k++) wr8(kMarker + k, static_cast<uint8_t>(0x5A ^ k));
        a_ = make_unit();
        script_ = [](const std::string&) { return 0u; };
        fakes_ = std::make_unique<Fakes>();
        Fakes& f = *fakes_;
        f.start.body([this](const FakeCall& c) {
            log_.push_back(describe(c.ecx));
            started_.push_back(c.ecx);
        });
        f.complete.body([this](const FakeCall& c) {
            char text[48];
            snprintf(text, sizeof text, "complete %08X %u", rd32(c.ecx + 16), rd32(c.ecx + 20));
            log_.push_back(text);
        });
        f.next.args(1);
        f.reset_pending.returns_eax(0);
        // Answers 0 unless the test has set capacity_buffer_, which the capacity test does before
        // it serves the IRP.
        f.allocate.args(1).body([this](const FakeCall&) { g_eax = capacity_buffer_; });
        f.release.args(1);
        // The protection reported here, 2, is the value the marker test expects to be put back
        // after the page has been made writable with 4.
        f.query.args(1).returns_eax(2);
        f.protect.args(3);
    }
    void TearDown() override {
        fakes_.reset();
        UsbTest::TearDown();
    }
    Unit make_unit() {
        Unit u{heap(64), heap(368), heap(112), heap(36)};
        wr32(u.device + 24, u.unit);
        wr32(u.unit + 0, u.device);
        wr32(u.irp + 92, u.location);
        wr32(u.irp + 48, 0);
        set_capacity(u, 64u << 20, 16384);
        return u;
    }
    // Stores the capacity as two 32-bit halves, then the page size and the block shift; a shift of
    // 9 means blocks of 512 bytes. A capacity of 0 counts as not yet read and makes the geometry
    // request ask the device.
    static void set_capacity(const Unit& u, uint64_t bytes, uint32_t page) {
        wr32(u.unit + 352, static_cast<uint32_t>(bytes));
        wr32(u.unit + 356, static_cast<uint32_t>(bytes >> 32));
        wr32(u.unit + 360, page);
        wr32(u.unit + 344, 9);
    }
    // An IRP: major function, offset, length, data.
    static void request(const Unit& u, uint8_t major, uint64_t offset, uint32_t length, uint32_t data) {
        vavodo_fill(u.location, 0, 36);
        wr8(u.location + 0, major);
        wr8(u.location + 2, 0x80);
        wr32(u.location + 4, length);
        wr32(u.location + 8, data);
        wr32(u.location + 12, static_cast<uint32_t>(offset));
        wr32(u.location + 16, static_cast<uint32_t>(offset >> 32));
        // Status and byte count start as all ones, so a field the routine leaves alone shows up as
        // 4294967295 rather than as a plausible 0.
        wr32(u.irp + 16, 0xFFFFFFFF);
        wr32(u.irp + 20, 0xFFFFFFFF);
    }
    void serve(const Unit& u) {
        GuestCall(0x0016BCCD).args({u.device, u.irp}).pops(8).result(Result::None).run();
    }
    // The command the transport got, in bytes: "read 4096 at 0 to buffer".
    std::string describe(uint32_t unit) const {
        // The command block holds its block address and count with the high byte first. The shift
        // turns both into bytes: 8 blocks at block 8 read as 4096 at 4096.
        const uint32_t cmd = unit + 79, shift = rd32(unit + 344);
        const uint32_t lba = uint32_t{rd8(cmd + 2)} << 24 | uint32_t{rd8(cmd + 3)} << 16 |
                             uint32_t{rd8(cmd + 4)} << 8 | rd8(cmd + 5);
        const uint32_t count = uint32_t{rd8(cmd + 7)} << 8 | rd8(cmd + 8);
        const char* op = rd8(cmd) == 0x28 ? "read" : rd8(cmd) == 0x2A ? "write" : rd8(cmd) == 0x2F ? "verify"
                         : rd8(cmd) == 0x25 ? "capacity" : "?";
        char text[96];
        snprintf(text, sizeof text, "%s %u at %llu", op, count << shift,
                 static_cast<unsigned long long>(uint64_t{lba} << shift));
        std::string s = text;
        // In phase 6 the unit writes a whole page back; +56 and +60 bound the part of it that
        // comes from the caller's data.
        if (rd8(unit + 55) == 6) {
            snprintf(text, sizeof text, " (yours %u..%u)", rd32(unit + 56), rd32(unit + 60));
            s += text;
        }
        return s;
    }
    // Each started command ends through the unit's completion routine with
    // the status the script gives, until none is left.
    void run(int most = 50) {
        // The limit ends a chain that would keep starting commands for ever, and the assertion
        // below then reports what is left.
        for (int i = 0; i < most && !started_.empty(); i++) {
            const uint32_t unit = started_.front();
            started_.pop_front();
            // The command is described before the completion is called, since that call may
            // overwrite it with the unit's next one.
            const uint32_t status = script_(describe(unit));
            GuestCall(rd32(unit + 48)).args({unit, status}).pops(8).result(Result::None).run();
        }
        ASSERT_TRUE(started_.empty());
    }

    struct Fakes {
        FakeFn start{0x0016D1C1, 0};
        SlotFake reset_pending{kHalIsResetOrShutdownPending, 0};
        SlotFake must_complete{kIoMarkIrpMustComplete, 4};
        SlotFake complete{kIofCompleteRequest, 0};
        SlotFake next{kIoStartNextPacket, 4};
        SlotFake allocate{kExAllocatePool, 4};
        SlotFake release{kExFreePool, 4};
        SlotFake query{kMmQueryAddressProtect, 4};
        SlotFake protect{kMmSetAddressProtect, 12};
    };
    std::unique_ptr<Fakes> fakes_;
    std::function<uint32_t(const std::string&)> script_;
    Lines log_;
    std::deque<uint32_t> started_;
    Unit a_{};
    uint32_t capacity_buffer_ = 0;
};

// Offset and length must both be multiples of 4096 and end within the 64 MB, 67108864 bytes: 4096
// at 67104768 just fits, 8192 there does not. Length 0 succeeds without a command.
TEST_F(UnitBlock, ReadsAndWritesAreCheckedBeforeACommand) {
    struct Case {
        const char* name;
        uint8_t major;
        uint64_t offset;
        uint32_t length;
        Lines want;
    } cases[] = {
        {"length 0", 2, 4096, 0, {"complete 00000000 0"}},
        {"4096 at 2048", 2, 2048, 4096, {"complete C000000D 0"}},
        {"2048 at 0", 2, 0, 2048, {"complete C000000D 0"}},
        {"beyond the capacity", 2, (64u << 20) - 4096, 8192, {"complete C000000D 0"}},
        {"the last page", 2, (64u << 20) - 4096, 4096, {"read 4096 at 67104768"}},
        {"three whole pages on a boundary: one write", 3, 16384, 49152, {"write 49152 at 16384"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The extra 16 bytes keep the buffer from being empty in the case of length 0.
        request(a_, c.major, c.offset, c.length, heap(c.length + 16));
        serve(a_);
        EXPECT_EQ(log_, c.want);
        if (c.major == 3 && c.want.size() == 1 && c.want[0][0] == 'w') {
            // Whole pages need no read or merge, so the write's completion has no further phase to
            // start.
            EXPECT_EQ(rd32(a_.unit + 48), 0x0016B22Au) << "finished by the plain finish";
        }
        TearDown();
    }
}

// The IRP is completed with its byte count untouched, and the next packet is still asked for, so
// the device's queue moves on.
TEST_F(UnitBlock, APendingResetAbortsTheIrp) {
    fakes_->reset_pending.returns_eax(1);
    request(a_, 2, 0, 4096, heap(4096));
    serve(a_);
    EXPECT_EQ(log_, (Lines{"complete C0000240 4294967295"}));
    EXPECT_EQ(fakes_->next.calls.size(), 1u);
}

// The page size is the reply's upper half-word times the block size, 32 * 512 = 16384, or 8192 if
// that half-word is 0. Last block 131071 means 131072 blocks, 64 MB, hence 4096 cylinders of one
// 16 KB page, each with 4 sectors of 4096 bytes.
TEST_F(UnitBlock, TheCapacityIsJudgedAndAnswersTheGeometry) {
    struct Case {
        const char* name;
        uint32_t last, upper, block;
        uint32_t status;
        uint32_t page;
        uint64_t cylinders;
        uint32_t sectors;
    } cases[] = {
        {"64 MB, block 512, upper 32: 16 KB pages", 131071, 32, 512, 0, 16384, 4096, 4},
        {"upper 0: 8 KB pages", 131071, 0, 512, 0, 8192, 8192, 2},
        {"upper 48: 24 KB pages refused", 131071, 48, 512, 0xC000014F, 0, 0, 0},
        {"exactly 4 GB", 8388607, 32, 512, 0, 16384, 262144, 4},
        {"4 GB and one block", 8388608, 32, 512, 0xC000014F, 0, 0, 0},
        {"block 8192", 1000, 1, 8192, 0xC000014F, 0, 0, 0},
        {"block 3", 1000, 4096, 3, 0xC000014F, 0, 0, 0},
        {"smaller than a page", 15, 32, 512, 0xC000014F, 0, 0, 0},
        {"last block 0xFFFFFFFF: no blocks", 0xFFFFFFFF, 32, 512, 0xC000014F, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_capacity(a_, 0, 0);
        capacity_buffer_ = heap(8);
        const uint32_t out = heap(24);
        request(a_, 0x0A, 0, 0, 0);
        wr32(a_.location + 16, 0x00070000);
        wr32(a_.irp + 48, out);
        serve(a_);
        EXPECT_EQ(log_, (Lines{"capacity 0 at 0"}));
        // The device answers high byte first, unlike the little-endian guest: four bytes of last
        // block, then two of the upper half-word and two of the block size.
        const uint8_t data[8] = {uint8_t(c.last >> 24), uint8_t(c.last >> 16), uint8_t(c.last >> 8), uint8_t(c.last),
                                 uint8_t(c.upper >> 8), uint8_t(c.upper), uint8_t(c.block >> 8), uint8_t(c.block)};
        // Filled in between the start of the command and its completion, as a transfer would do
        // it.
        vavodo_copy_in(capacity_buffer_, data, 8);
        run();
        EXPECT_EQ(rd32(a_.irp + 16), c.status);
        // The reply buffer has to be freed whether the capacity is accepted or refused.
        EXPECT_EQ(fakes_->release.calls.at(0).args[0], capacity_buffer_);
        if (c.status == 0) {
            EXPECT_EQ(rd32(a_.unit + 360), c.page);
            EXPECT_EQ(rd32(a_.irp + 20), 24u);
            EXPECT_EQ(rd32(out) | uint64_t{rd32(out + 4)} << 32, c.cylinders);
            EXPECT_EQ(rd32(out + 8), 12u);
            EXPECT_EQ(rd32(out + 12), 1u);
            EXPECT_EQ(rd32(out + 16), c.sectors);
            EXPECT_EQ(rd32(out + 20), 4096u);
        } else {
            EXPECT_EQ(rd32(a_.unit + 352) | rd32(a_.unit + 356), 0u) << "read again at the next query";
            EXPECT_EQ(rd32(a_.irp + 20), 0u);
        }
        TearDown();
    }
}

TEST_F(UnitBlock, APageBeginningWithTheMarkerFailsTheRead) {
    const uint32_t data = heap(3 * 4096, 4096);
    // Each page gets its own pattern, 0x11111111, 0x22222222 and 0x33333333, so damage to a
    // neighbouring page would show.
    for (uint32_t k = 0; k < 3 * 4096; k += 4) wr32(data + k, 0x11111111 * (k / 4096 + 1));
    request(a_, 2, 0, 3 * 4096, data);
    serve(a_);
    // Planted after the read has started, as if the device had delivered it; the completion then
    // finds it at the start of the page.
    for (uint32_t k = 0; k < 32; k++) wr8(data + 4096 + k, rd8(kMarker + k));  // page 1 is lost
    run();
    EXPECT_EQ(rd32(a_.irp + 16), 0xC000003Eu);
    EXPECT_EQ(rd32(a_.irp + 20), 0u);
    // The bytes 46 41 49 4C spell FAIL in memory order. They replace the 32 marker bytes, and the
    // rest of the page stays as read.
    for (uint32_t k = 0; k < 32; k += 4) EXPECT_EQ(rd32(data + 4096 + k), 0x4C494146u) << "FAIL";
    EXPECT_EQ(rd32(data + 4096 + 32), 0x22222222u);
    EXPECT_EQ(rd32(data), 0x11111111u);
    EXPECT_EQ(rd32(data + 8192), 0x33333333u);
    ASSERT_EQ(fakes_->protect.calls.size(), 2u) << "lifted and put back";
    EXPECT_EQ(fakes_->protect.calls[0].args, (std::vector<uint32_t>{data + 4096, 32, 4}));
    EXPECT_EQ(fakes_->protect.calls[1].args, (std::vector<uint32_t>{data + 4096, 32, 2}));
}

// A page is written back whole, so the parts around the caller's data are read first. In the last
// case 4096 to 28672 covers the pages from 8192 to 24576 outright; they go out in one write, then
// the partial first and last pages follow in turn.
TEST_F(UnitBlock, PartialWritesGoThroughThePageBuffer) {
    struct Case {
        const char* name;
        uint32_t page;
        uint64_t offset;
        uint32_t length;
        Lines want;
    } cases[] = {
        {"16 KB pages, 4096 at 4096: one page", 16384, 4096, 4096,
         {"read 4096 at 0", "read 8192 at 8192", "write 16384 at 0 (yours 4096..8192)", "complete 00000000 4096"}},
        {"16 KB pages, 8192 at 12288: two partial pages", 16384, 12288, 8192,
         {"read 12288 at 0", "write 16384 at 0 (yours 12288..16384)", "read 12288 at 20480",
          "write 16384 at 16384 (yours 0..4096)", "complete 00000000 8192"}},
        {"8 KB pages, 24576 at 4096: whole pages first", 8192, 4096, 24576,
         {"write 16384 at 8192", "read 4096 at 0", "write 8192 at 0 (yours 4096..8192)", "read 4096 at 28672",
          "write 8192 at 24576 (yours 0..4096)", "complete 00000000 24576"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_capacity(a_, 64u << 20, c.page);
        const uint32_t data = heap(c.length);
        request(a_, 3, c.offset, c.length, data);
        serve(a_);
        run();
        EXPECT_EQ(log_, c.want);
        EXPECT_EQ(rd32(kQueue), kQueue) << "the queue is empty again";
        // The top four bits of the word at +12 must be back to 0 once the write has ended.
        EXPECT_EQ(rd32(a_.unit + 12) >> 28, 0u);
        TearDown();
    }
}

// An ordinary error on the second page ends the write with a count of 0, although the first page
// has already gone out. A data error, 0xC000003E, does not stop it: the write goes on and reports
// all its bytes.
TEST_F(UnitBlock, AFailingPhaseReportsNoBytesAndADataErrorIsWrittenBackMarked) {
    set_capacity(a_, 64u << 20, 16384);
    script_ = [](const std::string& what) { return what == "read 12288 at 20480" ? 0xC0000185u : 0u; };
    request(a_, 3, 12288, 8192, heap(8192));
    serve(a_);
    run();
    EXPECT_EQ(log_, (Lines{"read 12288 at 0", "write 16384 at 0 (yours 12288..16384)", "read 12288 at 20480",
                           "complete C0000185 0"}));

    SetUp();
    set_capacity(a_, 64u << 20, 16384);
    script_ = [](const std::string& what) { return what == "read 4096 at 0" ? 0xC000003Eu : 0u; };
    // The fake transport copies no data, so after this clearing a marker in the buffer can only
    // have been put there by the routine under test.
    vavodo_fill(kPageBuffer, 0, 12288);
    request(a_, 3, 4096, 4096, heap(4096));
    serve(a_);
    run();
    EXPECT_EQ(log_, (Lines{"read 4096 at 0", "read 8192 at 8192", "write 16384 at 0 (yours 4096..8192)",
                           "complete 00000000 4096"}));
    EXPECT_EQ(rd32(kPageBuffer), rd32(kMarker)) << "the unreadable part is written back marked";
}

// The buffer belongs to one write until its IRP is complete. The second unit's first read
// therefore comes after the first unit's complete line, started from that unit's last completion.
TEST_F(UnitBlock, TwoUnitsTakeTurnsWithThePageBuffer) {
    const Unit b = make_unit();
    request(a_, 3, 4096, 4096, heap(4096));
    request(b, 3, 4096, 4096, heap(4096));
    serve(a_);
    serve(b);
    EXPECT_EQ(log_, (Lines{"read 4096 at 0"})) << "the second waits in the queue";
    // The log lines do not name the unit, so the owner of the first command is checked here.
    EXPECT_EQ(started_.front(), a_.unit);
    run();
    EXPECT_EQ(log_, (Lines{"read 4096 at 0", "read 8192 at 8192", "write 16384 at 0 (yours 4096..8192)",
                           "complete 00000000 4096", "read 4096 at 0", "read 8192 at 8192",
                           "write 16384 at 0 (yours 4096..8192)", "complete 00000000 4096"}));
}

}  // namespace
