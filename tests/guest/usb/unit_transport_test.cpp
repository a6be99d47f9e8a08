// The memory units' bulk-only transport against a scripted device: the
// wrapper, the data in 1024-byte chunks on two blocks, the status wrapper
// checked, reset recovery and retries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

using Lines = std::vector<std::string>;
// Every step runs on block A: each pipe's state request, then CLEAR_FEATURE (02 01) for its
// endpoint, 0x81 in and 0x02 out as the fixture's interface record gives them. The class reset (21
// FF) comes last.
const Lines kRecovery = {"A state in",  "A ctl 02 01 0000 0081 0", "A state out", "A ctl 02 01 0000 0002 0",
                         "A ctl 21 FF 0000 0000 1"};

// The left side is taken by value, so kRecovery is never changed and sums can be chained. One
// operand must already be a Lines; two bare brace lists would not compile.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UnitTransport : public UnitTest {};

// The log holds requests in the order they are submitted, not completed. 3000 bytes split into
// 1024 + 1024 + 952, the third chunk going back to A once it is free.
TEST_F(UnitTransport, PhasesOnTheTwoBlocks) {
    struct Case {
        const char* name;
        uint32_t length;
        uint8_t direction;
        Lines want;
    } cases[] = {
        {"no data: the wrapper, then the status on A", 0, 0, {"A out cbw 31", "A in csw 13", "done 00000000"}},
        {"600 bytes in: one chunk on A", 600, 1, {"A out cbw 31", "A in data 600", "A in csw 13", "done 00000000"}},
        {"1500 bytes out: 1024 on A and 476 on B at once; the status once, after both",
         1500,
         2,
         {"A out cbw 31", "A out data 1024", "B out data 476", "A in csw 13", "done 00000000"}},
        {"3000 bytes in: the blocks take turns", 3000, 1,
         {"A out cbw 31", "A in data 1024", "B in data 1024", "A in data 952", "A in csw 13", "done 00000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        command(c.length, c.direction, c.length ? heap(c.length) : 0);
        start();
        EXPECT_EQ(log_, c.want);
        // The command wrapper starts at +64: signature, the tag taken from the dword at +16, the
        // data length, then the flags, where 0x80 means in. Its byte 14, at +78, is the command
        // block's length.
        EXPECT_EQ(rd32(unit_ + 64), 0x43425355u);
        EXPECT_EQ(rd32(unit_ + 68), 0x00C0FFEEu);
        EXPECT_EQ(rd32(unit_ + 72), c.length);
        EXPECT_EQ(rd8(unit_ + 76), c.direction == 1 ? 0x80 : 0x00);
        EXPECT_EQ(rd8(unit_ + 78), 10);
        // The mask covers bits 8 to 14 only; the low byte holds the unit's state flags, such as
        // the 0x4 of a unit going away.
        EXPECT_EQ(rd32(unit_ + 12) & 0x7F00, 0u) << "nothing left in flight or armed";
        TearDown();
    }
}

TEST_F(UnitTransport, BothChunksQueuedBeforeEitherCompletes) {
    command(1500, 1, heap(1500));
    start();
    ASSERT_GE(queued_.size(), 3u);
    // Entry 0 is the wrapper, 1 is A's chunk and 2 is B's. The pump completes nothing until both
    // are queued, so 1500 = 1024 + 476 was counted at submission.
    EXPECT_EQ(queued_[2], 1500u) << "+108 once B's chunk is queued";
    // Negative due times are relative, in 100 ns units: 80 ms, 150 ms for each chunk, and last 5
    // s, which is the 500 at +52 in steps of 10 ms.
    EXPECT_EQ(timers_, (std::vector<int32_t>{-800000, -1500000, -1500000, -500 * 100000}));
}

TEST_F(UnitTransport, ASplitBufferTakesEachChunkFromItsRegion) {
    const uint32_t data = heap(2048);
    command(4096, 6, data);
    // Bytes 0 to 1023 and those from 3072 on go through the page buffer; the 2048 between them use
    // the caller's buffer, which is why it is only that long.
    wr32(unit_ + 56, 1024);
    wr32(unit_ + 60, 3072);
    start();
    EXPECT_EQ(log_, (Lines{"A out cbw 31", "A out data 1024", "B out data 1024", "A out data 1024", "B out data 1024",
                           "A in csw 13", "done 00000000"}));
    // Skips the wrapper at index 0 and stops before the status wrapper. The tail chunk, at offset
    // 3072, lands at +1024 in the page buffer, right behind the head.
    EXPECT_EQ(std::vector<uint32_t>(buffers_.begin() + 1, buffers_.begin() + 5),
              (std::vector<uint32_t>{kUnitPageBuffer, data, data + 1024, kUnitPageBuffer + 1024}));
}

TEST_F(UnitTransport, FailuresRunTheRecoveryAndTheRetries) {
    struct Case {
        const char* name;
        uint8_t retries;
        // The int is a counter kept for one case, so a device can answer differently on later
        // attempts.
        std::function<Reply(const std::string&, int&)> device;
        Lines want;
    };
    const Case cases[] = {
        {"a status wrapper with another tag: recovery, then a retry", 1,
         [](const std::string& what, int& csws) {
             Reply r;
             // The first status wrapper sees the count at 0 and gets a wrong tag; later ones
             // match, so the single retry succeeds.
             if (what == "A in csw 13") r.csw_tag_ok = csws++ > 0;
             return r;
         },
         Lines{"A out cbw 31", "A in csw 13"} + kRecovery + Lines{"A out cbw 31", "A in csw 13", "done 00000000"}},
        {"bCSWStatus 1: command failed", 0,
         [](const std::string& what, int&) {
             Reply r;
             if (what == "A in csw 13") r.csw_status = 1;
             return r;
         },
         Lines{"A out cbw 31", "A in csw 13"} + kRecovery + Lines{"done C000003E"}},
        {"bCSWStatus 2: a phase error", 0,
         [](const std::string& what, int&) {
             Reply r;
             if (what == "A in csw 13") r.csw_status = 2;
             return r;
         },
         Lines{"A out cbw 31", "A in csw 13"} + kRecovery + Lines{"done C0000001"}},
        {"retries 2: the command goes out three times", 2,
         [](const std::string& what, int&) {
             Reply r;
             // The tag never matches. Two retries make three attempts, and the recovery runs after
             // the last one too, before the failure is reported.
             if (what == "A in csw 13") r.csw_tag_ok = false;
             return r;
         },
         Lines{"A out cbw 31", "A in csw 13"} + kRecovery + Lines{"A out cbw 31", "A in csw 13"} + kRecovery +
             Lines{"A out cbw 31", "A in csw 13"} + kRecovery + Lines{"done C0000001"}},
        {"a failing recovery request: re-enumerated, not connected", 3,
         [](const std::string& what, int&) {
             Reply r;
             if (what == "A in csw 13") r.csw_status = 1;
             // Fails the fourth recovery request. The class reset is then never sent, and the
             // three retries are not used.
             if (what == "A ctl 02 01 0000 0002 0") r.status = 0xC0000004;
             return r;
         },
         Lines{"A out cbw 31", "A in csw 13", "A state in", "A ctl 02 01 0000 0081 0", "A state out",
               "A ctl 02 01 0000 0002 0", "reenumerate", "done C000009D"}},
        {"a failing wrapper: its status converted", 0,
         [](const std::string& what, int&) {
             Reply r;
             if (what == "A out cbw 31") r.status = 0xC000000F;
             return r;
         },
         Lines{"A out cbw 31"} + kRecovery + Lines{"done C0000120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp installs the default script, so it has to run before script_ is assigned.
        SetUp();
        int count = 0;
        const auto device = c.device;
        // The script refers to count, which lives for this iteration; start() runs the whole chain
        // to its end within it.
        script_ = [&count, device](const std::string& what) { return device(what, count); };
        command(0, 0, 0, c.retries);
        start();
        EXPECT_EQ(log_, c.want);
        EXPECT_EQ(done_.size(), 1u) << "one completion per command";
        EXPECT_EQ(rd32(unit_ + 12) & 0x7F00, 0u);
        TearDown();
    }
}

TEST_F(UnitTransport, AFailingChunkCancelsTheOtherBlockWhoseCompletionStartsTheRecovery) {
    script_ = [](const std::string& what) {
        Reply r;
        if (what == "A in data 1024") r.status = 0xC0000004;
        // The fake cancel only logs, so B still completes through the pump, with this status.
        if (what == "B in data 476") r.status = 0xC000000F;  // cancelled
        return r;
    };
    command(1500, 1, heap(1500));
    start();
    // B's 0xC000000F would have been reported as C0000120, as for a failing wrapper, so C0000185
    // shows that A's earlier status was kept.
    EXPECT_EQ(log_, (Lines{"A out cbw 31", "A in data 1024", "B in data 476", "cancel B"} + kRecovery +
                     Lines{"done C0000185"}))
        << "the recovery reports A's status";
    EXPECT_EQ(fakes_->cancel.calls[0].ecx, node_);
}

TEST_F(UnitTransport, AUnitGoingAwayIsNotConnected) {
    // With this flag set nothing is submitted at all; the completion routine still runs once, so
    // the caller is not left waiting.
    wr32(unit_ + 12, 0x4);
    command(0, 0, 0);
    start();
    EXPECT_EQ(log_, (Lines{"done C000009D"}));
    EXPECT_EQ(fakes_->done.calls[0].args[0], unit_);
}

}  // namespace
