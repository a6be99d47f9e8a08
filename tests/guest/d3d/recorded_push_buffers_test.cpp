// Recorded push buffers: creation, begin and end of a recording with the
// minimum-length fill and the overflow status, and the runs (copy form,
// direct jump and call forms with the fix-ups and the jump back, the fence
// after a long run, an overflowed object refused, a run behind an unfinished
// run and a run while recording).
#include <atomic>

#include "../../gpu/gpu_test_util.h"
#include "d3d_fixture.h"
#include "runtime/contiguous_memory.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Calls the guest functions that create, begin, end and run recorded push buffers, and checks
// guest memory, device fields and decoded commands. An object is five words: references and flags,
// data address, time of the last run, recorded length plus 4, and size. Begin saves the ring's put
// and limit and aims them at the object's data; the writers fill it; End stores the length and
// restores the ring. A run then copies the words or jumps to them. The first fixture fakes the
// kick, flush, copy and wait functions, while the second lets the real front end execute the
// result.
constexpr uint32_t kDirtyWord = 0x0012418C;

class RecordedPushBuffers : public D3DTest {
protected:
    // The device comes first because the tests work on its ring. The fakes replace library
    // functions by address, so a test can count the calls, and kicks and waits need no running
    // GPU.
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        set_gpu(kNvBase, kNv);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        flush_ = std::make_unique<FakeFn>(0x00120370, 4);
        copy_ = std::make_unique<FakeFn>(0x00118110, 12);
        // This fake does the work as well as noting the call: destination, source and a count of
        // words. The tests decode the copied commands afterwards, so an empty body would leave
        // them nothing to find.
        copy_->body([](const FakeCall& c) {
            for (uint32_t k = 0; k < c.arg(2); k++) wr32(c.arg(0) + 4 * k, rd32(c.arg(1) + 4 * k));
        });
        copy_->args(3);
        // The GPU reaches whatever time a wait asks for.
        block_ = std::make_unique<FakeFn>(0x0011A8E0, 8);
        block_->args(2);
        // Without this the completed time would stand still, and a run that chooses its form after
        // the wait would still see the earlier run as unfinished.
        block_->body([](const FakeCall& c) { set_done(c.arg(0)); });
    }
    void TearDown() override {
        block_.reset();
        copy_.reset();
        flush_.reset();
        kick_.reset();
        // The list holds objects, not data addresses, so each header must still be readable here.
        // That is why the blocks go back before the base fixture is torn down.
        for (uint32_t object : contiguous_objects_) release_contiguous(rd32(object + 4));
        D3DTest::TearDown();
    }

    uint32_t create(uint32_t size, uint32_t flag) {
        const uint32_t object = GuestCall(0x0011AF30).args({size, flag}).pops(8).result(Result::Eax).run().eax;
        // Objects with a nonzero flag keep their data behind the header and own no contiguous
        // block to release.
        if (object != 0 && flag == 0) contiguous_objects_.push_back(object);
        return object;
    }
    static uint32_t begin(uint32_t object) {
        return GuestCall(0x0011AFC0).args({object}).pops(4).result(Result::Eax).run().eax;
    }
    // Keeps all result registers, because End answers in two: the status in eax and the recorded
    // length in ecx.
    static GuestCallResult end_recording() { return GuestCall(0x0011B030).result(Result::Regs).run(); }
    // The value returned is the time given to this run, which the tests compare with the device's
    // next time. Zero for `fixups` means the words run as recorded.
    static uint32_t run(uint32_t object, uint32_t fixups = 0) {
        return GuestCall(0x0011AD50).args({object, fixups}).pops(8).result(Result::Eax).run().eax;
    }
    // n method/value pairs through the library's pair writer.
    static void write_pairs(uint32_t n, uint32_t first = 0) {
        // The method cycles through eight addresses, 0x0B00 to 0x0B1C, while the value keeps
        // counting: pair 9 goes to 0x0B04 with the value first + 9. Each pair takes 8 bytes, a
        // header and one value.
        for (uint32_t i = 0; i < n; i++)
            GuestCall(0x00114AF0).ecx((1u << 18) | (0x0B00 + 4 * (i % 8))).edx(first + i).result(Result::Eax).run();
    }
    // What write_pairs should decode to. The two formulas must stay the same, or nearly every
    // comparison in this fixture breaks.
    static std::vector<PbCommand> pairs(uint32_t n, uint32_t first = 0) {
        std::vector<PbCommand> v;
        for (uint32_t i = 0; i < n; i++) v.push_back({0x0B00 + 4 * (i % 8), first + i});
        return v;
    }
    static std::vector<PbCommand> no_ops(uint32_t n) { return std::vector<PbCommand>(n, PbCommand{0x100, 0}); }
    // An object recorded with n pairs (n ≥ 132, so no fill).
    uint32_t recorded(uint32_t size, uint32_t flag, uint32_t n, uint32_t first = 0) {
        // 132 pairs are 1056 bytes (0x420), just above the 0x41C bytes that the fill test shows to
        // need no filling. A shorter recording would end in no-ops and its length would not be n *
        // 8.
        const uint32_t object = create(size, flag);
        EXPECT_NE(object, 0u);
        begin(object);
        write_pairs(n, first);
        EXPECT_EQ(end_recording().eax, 0u);
        return object;
    }

    std::unique_ptr<FakeFn> kick_, flush_, copy_, block_;
    std::vector<uint32_t> contiguous_objects_;
};

TEST_F(RecordedPushBuffers, CreationPlacesTheDataInContiguousMemoryOrAfterTheHeader) {
    const uint32_t contiguous = create(0x3000, 0);
    ASSERT_NE(contiguous, 0u);
    // The low bits hold one reference, the creator's. The form with inline data differs in the top
    // bit.
    EXPECT_EQ(rd32(contiguous), 0x01020001u);
    EXPECT_GE(rd32(contiguous + 4), 0x80000000u);
    EXPECT_EQ(rd32(contiguous + 4) % 4, 0u);
    EXPECT_EQ(rd32(contiguous + 8), 0u);
    EXPECT_EQ(rd32(contiguous + 12), 0u);
    EXPECT_EQ(rd32(contiguous + 16), 0x3000u);

    const uint32_t inline_data = create(0x400, 1);
    ASSERT_NE(inline_data, 0u);
    EXPECT_EQ(rd32(inline_data), 0x81020001u);
    // The five header words take 20 bytes and the data follows at once, so header and data share a
    // single block.
    EXPECT_EQ(rd32(inline_data + 4), inline_data + 20);
    EXPECT_EQ(rd32(inline_data + 8), 0u);
    EXPECT_EQ(rd32(inline_data + 12), 0u);
    EXPECT_EQ(rd32(inline_data + 16), 0x400u);
}

TEST_F(RecordedPushBuffers, CreationWithoutAHeaderReturnsZero) {
    FakeFn heap_alloc(0x000FDDE6, 8);
    heap_alloc.returns_eax(0);
    EXPECT_EQ(create(0x1000, 1), 0u);
    ASSERT_EQ(heap_alloc.calls.size(), 1u);
    EXPECT_EQ(heap_alloc.calls[0].arg(0), 0u) << "the header is not zero-filled by the heap";
    // One request covers both parts: 0x1000 bytes of data and the 20 of the header.
    EXPECT_EQ(heap_alloc.calls[0].arg(1), 0x1000u + 20);
}

TEST_F(RecordedPushBuffers, CreationWithoutCommandMemoryFreesTheHeader) {
    // The heap still gives a header here and the second allocation alone fails. Creation must then
    // return 0 and hand the header back exactly once.
    SlotFake memory(kSlotContiguousAlloc, 20);
    memory.returns_eax(0);
    FakeFn free_block(0x000FDE03, 4);
    free_block.returns_eax(0);
    EXPECT_EQ(create(0x1000, 0), 0u);
    ASSERT_EQ(memory.calls.size(), 1u);
    EXPECT_EQ(memory.calls[0].arg(0), 0x1000u);
    EXPECT_EQ(memory.calls[0].arg(1), 0u);
    EXPECT_EQ(memory.calls[0].arg(2), 0x07FFFFFFu);
    EXPECT_EQ(memory.calls[0].arg(3), 4u);
    EXPECT_EQ(memory.calls[0].arg(4), 0x404u);
    ASSERT_EQ(free_block.calls.size(), 1u) << "the header goes back to the heap";
    EXPECT_NE(free_block.calls[0].arg(0), 0u);
}

TEST_F(RecordedPushBuffers, BeginRedirectsTheWritersAndEndRestoresTheRing) {
    const uint32_t object = create(0x2000, 0);
    const uint32_t data = rd32(object + 4);
    // Read before Begin overwrites both fields; End has to bring back these very values.
    const uint32_t ring_put = put(), ring_limit = field(kLimit);
    // A flag that is already set shows that Begin adds to the word, giving 0x104, and that End
    // takes away its own bit and leaves 0x100.
    set_field(kStateFlags, 0x100);
    wr32(kDirtyWord, 0x80000000);

    EXPECT_EQ(begin(object), 0x104u);
    ASSERT_EQ(flush_->calls.size(), 1u);
    EXPECT_EQ(flush_->calls[0].ecx, kDevice);
    EXPECT_EQ(flush_->calls[0].arg(0), 0u);
    EXPECT_EQ(field(kRecordingBuffer), object);
    EXPECT_EQ(field(kRecordOverflow), 0u);
    // The recording holds a reference of its own, counted in steps of 0x80000 apart from the
    // game's count in the low bits.
    EXPECT_EQ(rd32(object), 0x01020001u + 0x80000);
    EXPECT_EQ(field(kSavedPut), ring_put);
    EXPECT_EQ(field(kSavedLimit), ring_limit);
    EXPECT_EQ(put(), data);
    // The limit sits 516 bytes before the end of the data, so a 0x2000 byte object offers 7676
    // bytes before the writers reach it.
    EXPECT_EQ(field(kLimit), data + 0x2000 - 516);

    write_pairs(200);
    EXPECT_EQ(put(), data + 1600);
    const GuestCallResult r = end_recording();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 1600u) << "the recorded length";
    EXPECT_EQ(flush_->calls.size(), 2u);
    // 200 pairs are 1600 bytes, and the stored length is 1604. The extra word is the place behind
    // the commands where a direct run writes its jump back.
    EXPECT_EQ(rd32(object + 12), 1600u + 4);
    EXPECT_EQ(put(), ring_put);
    EXPECT_EQ(field(kLimit), ring_limit);
    EXPECT_EQ(field(kStateFlags), 0x100u);
    EXPECT_EQ(rd32(object), 0x01020001u) << "the internal reference dropped";
    // End sets the bits 0x7F7F and keeps the top bit the test had put there, so the word is added
    // to and not replaced.
    EXPECT_EQ(rd32(kDirtyWord), 0x80007F7Fu);
    EXPECT_EQ(decode_pushbuffer(data, data + 1600), pairs(200));
}

TEST_F(RecordedPushBuffers, ShortRecordingsAreFilledOncePerRecording) {
    // Recorded bytes: pairs, plus one three-word command (12 bytes).
    const struct {
        uint32_t recorded_pairs;
        bool triple;
        // Bytes recorded in the four rows: 0, 1048 (0x418), 1040 + 12 = 1052 (0x41C) and 1600. The
        // second and third rows lie on either side of the point where filling stops.
        uint32_t fill;
    } cases[] = {{0, false, 132}, {0x418 / 8, false, 1}, {0x410 / 8, true, 0}, {200, false, 0}};
    for (const auto& c : cases) {
        const uint32_t b = c.recorded_pairs * 8 + (c.triple ? 12 : 0);
        SCOPED_TRACE(b);
        const uint32_t object = create(0x2000, 1), data = rd32(object + 4);
        begin(object);
        write_pairs(c.recorded_pairs);
        std::vector<PbCommand> expected = pairs(c.recorded_pairs);
        if (c.triple) {
            const uint32_t at = put();
            // Written by hand, since the pair writer moves in steps of 8 bytes and could not reach
            // 0x41C. One header with a count of 2 and two values make 12 bytes, and put has to be
            // moved along by the same amount.
            wr32(at, (2u << 18) | 0x0C00);
            wr32(at + 4, 0xA1);
            wr32(at + 8, 0xA2);
            set_field(kPut, at + 12);
            expected.push_back({0x0C00, 0xA1});
            expected.push_back({0x0C04, 0xA2});
        }
        const uint32_t length_word = heap(4);
        // Calls the fill directly, before End, so that its effect can be seen alone. It stores the
        // resulting length through the pointer it is given.
        GuestCall(0x0011B0C0).args({length_word}).pops(4).run();
        // The fill is one header and `fill` zero words: 4 + 4 * 132 = 532 bytes for an empty
        // recording, 8 bytes for the one of 1048.
        const uint32_t filled = c.fill ? 4 + 4 * c.fill : 0;
        EXPECT_EQ(rd32(length_word), b + filled);
        EXPECT_EQ(put(), data + b + filled);
        const auto fill = no_ops(c.fill);
        expected.insert(expected.end(), fill.begin(), fill.end());
        EXPECT_EQ(decode_pushbuffer(data, put()), expected);
        // A second call in the same recording fills nothing more; End
        // reports the length without a second fill and clears the mark.
        GuestCall(0x0011B0C0).args({length_word}).pops(4).run();
        EXPECT_EQ(put(), data + b + filled);
        const GuestCallResult r = end_recording();
        EXPECT_EQ(r.ecx, b + filled);
        EXPECT_EQ(rd32(object + 12), b + filled + 4);
        // Both bits must be gone: 4, which Begin sets, and 0x80. A mark left behind would keep the
        // next recording from being filled.
        EXPECT_EQ(field(kStateFlags) & 0x84, 0u);
    }
    // A new recording of the same object is filled again.
    const uint32_t object = create(0x2000, 1);
    begin(object);
    // Nothing is recorded, so the length is the fill alone, 532 bytes. The second round gives 532
    // again and not 1064, because Begin starts over at the front of the data.
    EXPECT_EQ(end_recording().ecx, 4u + 4 * 132);
    begin(object);
    EXPECT_EQ(end_recording().ecx, 4u + 4 * 132);
}

TEST_F(RecordedPushBuffers, EndReleasesAnObjectWhoseLastReferenceWentDuringTheRecording) {
    // Standing in for the destroy function, this fake notes the call and leaves the object's
    // memory alone.
    FakeFn destroy(0x00118ED0, 4);
    const uint32_t object = create(0x2000, 1);
    begin(object);
    // Takes the low count to zero while the recording's own reference of 0x80000 is still held.
    // The object therefore lives until End drops that reference, and only then is it destroyed.
    wr32(object, rd32(object) - 1);  // the game released its reference meanwhile
    write_pairs(140);
    EXPECT_EQ(end_recording().eax, 0u);
    ASSERT_EQ(destroy.calls.size(), 1u);
    EXPECT_EQ(destroy.calls[0].arg(0), object);
    const uint32_t kept = recorded(0x2000, 1, 140);
    EXPECT_EQ(destroy.calls.size(), 1u) << "an object still referenced stays";
    EXPECT_EQ(rd32(kept), 0x81020001u);
}

TEST_F(RecordedPushBuffers, AnOverflowedRecordingIsReportedAndNeverRun) {
    const uint32_t object = create(0x1000, 0), data = rd32(object + 4);
    begin(object);
    // Cleared first, so that any bit End set would show. A good recording would leave 0x7F7F here.
    wr32(kDirtyWord, 0);
    write_pairs(600, 0x1000);  // 4800 bytes into 4096 less the slack
    EXPECT_GT(field(kRecordOverflow), 0u);
    const GuestCallResult r = end_recording();
    EXPECT_EQ(r.eax, 0x88760829u);
    EXPECT_EQ(rd32(kDirtyWord), 0u) << "no state re-marked for a lost recording";
    // The stored length less its extra word is larger than the object's size, which marks the
    // recording as too long after the device's overflow field is out of use.
    EXPECT_GT(rd32(object + 12) - 4, rd32(object + 16));
    EXPECT_EQ(put(), field(kSavedPut));

    const uint32_t at = put(), next = field(kNextTime), call_bytes = field(kCallBytes);
    // Everything a run could change is noted beforehand: put, the next time, the byte count and
    // the last word of the data.
    const uint32_t last_word = rd32(data + 0x1000 - 4);
    EXPECT_EQ(run(object), next);
    EXPECT_EQ(put(), at) << "nothing written";
    // The object gets no run time, so a later wait would not look for a run that never happened.
    EXPECT_EQ(rd32(object + 8), 0u);
    EXPECT_EQ(field(kCallBytes), call_bytes);
    EXPECT_EQ(rd32(data + 0x1000 - 4), last_word);
    EXPECT_TRUE(copy_->calls.empty());

    // A never-recorded object is refused the same way.
    const uint32_t fresh = create(0x1000, 1);
    // Its length word is still 0 from creation. The refused run returns the next time like any
    // other, so the return value does not tell the caller that nothing ran.
    EXPECT_EQ(run(fresh), next);
    EXPECT_EQ(put(), at);
    EXPECT_TRUE(copy_->calls.empty());
}

TEST_F(RecordedPushBuffers, TheCopyFormInsertsTheRecordedWords) {
    const uint32_t object = recorded(0x2000, 1, 150, 0x500);
    const uint32_t at = put(), next = field(kNextTime);
    run(object);
    ASSERT_EQ(copy_->calls.size(), 1u);
    EXPECT_EQ(copy_->calls[0].arg(0), at);
    EXPECT_EQ(copy_->calls[0].arg(1), object + 20);
    // 150 pairs are 300 words. The copy counts words while put moves by 1200 bytes, and the extra
    // word for the jump back is not copied.
    EXPECT_EQ(copy_->calls[0].arg(2), 300u);
    EXPECT_EQ(put(), at + rd32(object + 12) - 4);
    EXPECT_EQ(decode_pushbuffer(at, put()), pairs(150, 0x500));
    EXPECT_EQ(field(kNextTime), next);
    EXPECT_EQ(rd32(object + 8), 0u) << "a copy leaves no use of the object behind";
}

TEST_F(RecordedPushBuffers, TheDirectFormJumpsOrCallsAndAppliesTheFixups) {
    const struct {
        const char* name;
        bool run_time_passed;
    } cases[] = {{"jump: the previous run is done", true}, {"call: a run may still execute", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t object = recorded(0x2000, 0, 140, 0x100);
        const uint32_t data = rd32(object + 4), len = rd32(object + 12) - 4;
        ASSERT_EQ(len, 140u * 8);
        // A fix-up object whose list replaces the value of pair 3.
        const uint32_t fixups = heap(20), list = heap(32);
        wr32(fixups + 4, list - 8);
        wr32(fixups + 12, 8);
        // One entry: 4 bytes to replace, at offset 3 * 8 + 4 = 28, which skips three pairs and the
        // header of the fourth, then the new value. 0xFFFFFFFF ends the list.
        wr32(list, 4);
        wr32(list + 4, 3 * 8 + 4);
        wr32(list + 8, 0xF1F1F1F1);
        wr32(list + 12, 0xFFFFFFFF);

        const uint32_t next = field(kNextTime);
        set_done(next - 2);
        // The GPU has completed next - 2. A last run at that time is done and allows the plain
        // jump; one at next - 1 may still be executing and calls for the other form.
        set_field(kRunTime, c.run_time_passed ? next - 2 : next - 1);
        set_field(kCallBytes, 0x40);
        set_field(kCallBytesDone, 0x10);
        // A marker value: the jump form must overwrite it from the CPU, and the call form must
        // leave it alone.
        wr32(kCallReturnRegister, 0x1234);
        const uint32_t q = put();

        EXPECT_EQ(run(object, fixups), next);
        // The jump form writes one word into the ring, so commands resume at q + 4. The call form
        // writes two pairs before its jump, 16 + 4 bytes, so they resume at q + 20.
        const uint32_t back = c.run_time_passed ? q + 4 : q + 20;
        EXPECT_EQ(put(), back);
        // A jump is the physical address with 1 in its low bits. It lands in the word behind the
        // recorded commands, the one that the stored length leaves room for.
        EXPECT_EQ(rd32(data + len), (back & 0x0FFFFFFF) + 1) << "the jump back";
        std::vector<PbCommand> expected;
        // The first pair carries the return address, the second the length: 1120 << 5 is 0x8C00,
        // and with 0xA it reads 0x8C0A. The GPU meets them in stream order, after the run that may
        // still be executing.
        if (!c.run_time_passed) expected = {{0x1D8C, (q + 20) & 0x0FFFFFFF}, {0x100, (len << 5) | 0xA}};
        auto body = pairs(140, 0x100);
        body[3].data = 0xF1F1F1F1;
        expected.insert(expected.end(), body.begin(), body.end());
        const PbDecode decoded = decode_pushbuffer_full(q, put());
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.commands, expected);
        ASSERT_FALSE(decoded.jumps.empty());
        EXPECT_EQ(decoded.jumps.front(), data);
        if (c.run_time_passed) {
            EXPECT_EQ(rd32(kCallReturnRegister), back & 0x0FFFFFFF);
            // The CPU counts the bytes as done at once: 0x10 + 0x460 = 0x470. In the call form
            // both values stay as they were, since the work is left to the commands in the stream.
            EXPECT_EQ(field(kCallBytesDone), 0x10 + len);
        } else {
            EXPECT_EQ(rd32(kCallReturnRegister), 0x1234u);
            EXPECT_EQ(field(kCallBytesDone), 0x10u);
        }
        // The object, the fix-up object and the device all take the time of this run, so that
        // later calls can tell when it has finished.
        EXPECT_EQ(rd32(object + 8), next);
        EXPECT_EQ(rd32(fixups + 8), next);
        EXPECT_EQ(field(kRunTime), next);
        EXPECT_EQ(field(kCallBytes), 0x40 + len);
        EXPECT_EQ(field(kNextTime), next) << "a short run writes no fence";
        EXPECT_TRUE(block_->calls.empty());
    }
}

TEST_F(RecordedPushBuffers, ALongRunWritesAFence) {
    const struct {
        uint32_t pairs;
        // 1024 pairs are exactly 8192 bytes and get no fence; one pair more, 8200 bytes, gets one.
        bool fence;
    } cases[] = {{0x2000 / 8, false}, {0x2000 / 8 + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        const uint32_t object = recorded(0x4000, 0, c.pairs);
        const uint32_t next = field(kNextTime), q = put();
        set_done(next - 2);
        // Marks the previous run as done, so the jump form is used and no call commands appear
        // among the expected ones.
        set_field(kRunTime, next - 2);
        // Recording may have kicked already; from here the list holds what the run itself causes.
        kick_->calls.clear();
        EXPECT_EQ(run(object), next);
        std::vector<PbCommand> expected = pairs(c.pairs);
        if (c.fence) {
            // The fence stamps the same time that the run returned, followed by two zero writes to
            // 0x1D90. The next time then moves on by 2.
            const std::vector<PbCommand> fence = {{0x1D70, next}, {0x1D90, 0}, {0x1D90, 0}};
            expected.insert(expected.end(), fence.begin(), fence.end());
        }
        EXPECT_EQ(decode_pushbuffer(q, put()), expected);
        EXPECT_EQ(field(kNextTime), c.fence ? next + 2 : next);
        EXPECT_EQ(kick_->calls.size(), c.fence ? 1u : 0u);
        EXPECT_EQ(field(kRunTime), next);
    }
}

TEST_F(RecordedPushBuffers, ARunBehindAnUnfinishedRunWaitsThenJumps) {
    const uint32_t object = recorded(0x2000, 0, 140);
    const uint32_t data = rd32(object + 4);
    set_field(kNextTime, 21);
    wr32(object + 8, 17);  // its last run
    set_field(kRunTime, 17);
    // The object last ran at 17 and the GPU has reached 15. The new run would overwrite the jump
    // back at the end of the data while the earlier run still needs it, so it has to wait for 17.
    set_done(15);
    const uint32_t q = put();
    EXPECT_EQ(run(object), 21u);
    ASSERT_EQ(block_->calls.size(), 1u);
    EXPECT_EQ(block_->calls[0].arg(0), 17u);
    EXPECT_EQ(block_->calls[0].ra, 0x0011AD54u);
    // The fake wait sets the completed time to 17, which is also the device's last run time. The
    // choice of form comes after that and finds the run done, so one word is enough.
    EXPECT_EQ(put(), q + 4) << "the jump: the previous run is done after the wait";
    const PbDecode decoded = decode_pushbuffer_full(q, put());
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.commands, pairs(140)) << "no software method for the GPU";
    // The jump back now leads to the new place in the ring and no longer to where the earlier run
    // returned.
    EXPECT_EQ(rd32(data + rd32(object + 12) - 4), ((q + 4) & 0x0FFFFFFF) + 1);
    EXPECT_EQ(rd32(object + 8), 21u);
}

TEST_F(RecordedPushBuffers, ARunWhileRecordingCopiesTheCommandsIntoTheRecording) {
    const uint32_t inner = recorded(0x2000, 0, 140, 0x300);
    const uint32_t outer = create(0x4000, 0), outer_data = rd32(outer + 4);
    // Noted before recording starts: a run inside a recording is not sent to the GPU yet, so none
    // of these may move.
    const uint32_t next = field(kNextTime), run_time = field(kRunTime), call_bytes = field(kCallBytes);
    begin(outer);
    write_pairs(2, 0x900);
    // The inner object has its own contiguous data and would normally be jumped to. While
    // recording, its words are copied in instead, so the outer object can be run on its own later.
    run(inner);
    write_pairs(2, 0x901);
    EXPECT_EQ(end_recording().eax, 0u);
    std::vector<PbCommand> expected = pairs(2, 0x900);
    // The tail starts at 0x901 and the head at 0x900, so commands in the wrong order or missing
    // would not compare equal.
    const auto body = pairs(140, 0x300), tail = pairs(2, 0x901);
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    const PbDecode decoded = decode_pushbuffer_full(outer_data, outer_data + rd32(outer + 12) - 4);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.commands, expected);
    EXPECT_TRUE(decoded.jumps.empty()) << "no jump out of the recording";
    EXPECT_EQ(field(kNextTime), next);
    EXPECT_EQ(field(kRunTime), run_time);
    EXPECT_EQ(field(kCallBytes), call_bytes);
}


// Through the real front end: the same object run twice in a row while the
// render thread is held back. The second run finds the first one
// unfinished, waits for it and jumps again, so the walk executes the
// object's commands twice and every stamp lands in order.
class RecordedPushBuffersFrontEnd : public D3DTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        // The walk takes a get register of 0 for a fresh start: a ring at
        // physical 0 (the window's first page, which a long program run's
        // allocator hands out again) would not be walked.
        first_page_reserved_ = xbox_ContiguousReserveRange(0x80000000, 4096) != 0;
        // Comes after the page is reserved, so the ring cannot be placed there; the next line
        // makes sure of it.
        create_device();
        ASSERT_NE(start() & 0x0FFFFFFF, 0u);
        flush_ = std::make_unique<FakeFn>(0x00120370, 4);
        if (GetParam())
            gpu_test::fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        else
            gpu_test::fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
        // DMA object 8 in instance memory based at the notifier block, bound
        // as the semaphore object, so fences land in the completion word.
        const uint32_t block = field(kDoneTimeAddress);
        wr32(0xFD002210u, 0);
        wr32(0xFD700000u, 8);
        wr32(0xFD700004u, 0x0100);
        wr32(0xFD701000u, 0);
        wr32(0xFD701008u, block & 0x0FFFFFFF);
        // Get and put start out equal, which means an empty ring: the walk has nothing to do until
        // the first kick moves put.
        wr32(NV2A_GET_REG, start() & 0x0FFFFFFF);
        wr32(NV2A_PUT_REG, start() & 0x0FFFFFFF);
        // These two commands go into the ring ahead of any run, so the semaphore is bound before
        // the first fence needs it.
        for (const uint32_t* p : {kBindSemaphore, kSemaphoreOffset})
            GuestCall(0x00114AF0).ecx(p[0]).edx(p[1]).result(Result::Eax).run();
    }
    void TearDown() override {
        gpu_test::fresh({});  // the render thread stops first
        // Both hooks are cleared after the thread has stopped, since it could otherwise still be
        // calling them.
        g_pb_consumer_delay_for_tests = nullptr;
        g_nv2a_exec_probe = nullptr;
        gpu_test::executed().clear();
        for (const char* name : {"VAVODO_PB_EXEC", "VAVODO_PB_NO_RAW", "VAVODO_GPU_SYNC", "VAVODO_NO_FPS_LOG"})
            mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        flush_.reset();
        // The walk reads commands from this memory, so it is released after the render thread is
        // gone.
        if (object_data_ != 0) release_contiguous(object_data_);
        D3DTest::TearDown();
        // Freed last, when the ring no longer exists, and only if this fixture got the
        // reservation.
        if (first_page_reserved_) xbox_ContiguousFree(0x80000000);
    }
    // A header with a count of 1 and its value: method 0x1A4 gets the object number 8, method
    // 0x1D6C the offset 0.
    static constexpr uint32_t kBindSemaphore[2] = {0x000401A4, 8}, kSemaphoreOffset[2] = {0x00041D6C, 0};
    std::unique_ptr<FakeFn> flush_;
    uint32_t object_data_ = 0;
    bool first_page_reserved_ = false;
};

TEST_P(RecordedPushBuffersFrontEnd, ARunBehindTheRenderThreadWaitsAndJumpsAgain) {
    const uint32_t object = GuestCall(0x0011AF30).args({0x2000, 0}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(object, 0u);
    object_data_ = rd32(object + 4);
    GuestCall(0x0011AFC0).args({object}).pops(4).result(Result::Eax).run();
    // All values go to one method and count from 0 to 139, so the executed list shows any word
    // that is lost, repeated or out of order. 140 pairs are enough to avoid the fill.
    for (uint32_t i = 0; i < 140; i++)
        GuestCall(0x00114AF0).ecx((1u << 18) | 0x0B04).edx(i).result(Result::Eax).run();
    ASSERT_EQ(GuestCall(0x0011B030).result(Result::Regs).run().eax, 0u);

    // Static, because the hook's lambda captures nothing, and atomic, because the render thread
    // may be the one counting while the test resets it.
    static std::atomic<uint32_t> seen;
    seen = 0;
    g_pb_consumer_delay_for_tests = [] {
        // Only the first four calls sleep: long enough to hold the walk back when the second run
        // begins, without slowing the rest.
        if (seen.fetch_add(1) < 4) hs_sleep(2, false);
    };
    const auto run = [&] { return GuestCall(0x0011AD50).args({object, 0}).pops(8).result(Result::Eax).run().eax; };
    const auto fence = [] { return GuestCall(0x0011A830).args({0}).pops(4).result(Result::Eax).run().eax; };
    EXPECT_EQ(run(), 5u);
    // The fence carries the same time as the run, 5, and moves the next time to 7, which the
    // second run then returns.
    EXPECT_EQ(fence(), 5u);  // kicks: the walk goes into the object
    EXPECT_EQ(run(), 7u);
    // Checked in Ring mode alone, where the render thread can lag behind the calls.
    if (!GetParam()) {
        EXPECT_TRUE(called(0x0011AD54, 0x0011A8E0)) << "the second run waited for the first";
    }
    EXPECT_EQ(fence(), 7u);
    GuestCall(0x0011ABF0).run();
    ASSERT_TRUE(gpu_test::drained());

    uint32_t values = 0, next = 0, runs = 0;
    bool in_order = true;
    std::vector<uint32_t> stamps;
    for (const gpu_test::Call& c : gpu_test::executed()) {
        if (std::get<1>(c) == 0x1D70) stamps.push_back(std::get<2>(c));
        if (std::get<1>(c) != 0x0B04) continue;
        in_order = in_order && std::get<2>(c) == next;
        values++;
        // Back to 0 after the value 139, so a second complete pass counts as another run and
        // in_order keeps holding across the border.
        if (++next == 140) {
            next = 0;
            runs++;
        }
    }
    EXPECT_EQ(values, 280u);
    EXPECT_EQ(runs, 2u);
    EXPECT_TRUE(in_order);
    ASSERT_GE(stamps.size(), 2u);
    // The two fences stamp in the order they were written, 5 behind the first pass and 7 behind
    // the second.
    EXPECT_EQ(stamps[0], 5u);
    EXPECT_EQ(stamps[1], 7u);
    // Each fence moves the next time on by 2, so once everything is drained the completion word is
    // 2 behind it.
    EXPECT_EQ(done(), field(kNextTime) - 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordedPushBuffersFrontEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
