// Track voices: construction, the forwarded operations over a buffer and a
// stream, status, creation of the DirectSound object, reset, release and
// destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Each test calls one guest routine by address, with the routines it would reach replaced by
// fakes, and then checks the returned eax, the words left in guest memory and the arguments the
// fakes recorded. The voice at kVoice is a plain block in which a test writes the fields its
// routine reads: the reference count at +16, the chain target at +24, the buffer at +28, the
// stream at +32, the channel pairs at +36, the flags at +40 and the lock at +48. Which of buffer
// and stream is set decides where an operation goes. Fakes are built inside the row loops, so
// every row starts with empty call records.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kVoice = 0x00352000, kBuffer = 0x00353000, kStream = 0x00354000, kStreamTable = 0x00354800;
const uint32_t kTarget = 0x00355000, kTargetBuffer = 0x00356000, kRecord = 0x00357000;

class TrackVoices : public RuntimeTest {
protected:
    // The word at kInstance lets guest code find the runtime; the release test relies on it when
    // it expects kRuntime in ecx. The word at runtime + 16 is what the creation calls must receive
    // as their first argument. The stream's first word is its function table, filled by the tests
    // that need it, while the buffer's operations are faked at fixed addresses.
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kRuntime + 16, 0x00358000);
        wr32(kStream, kStreamTable);
        // The target's own buffer: a voice given as output must be translated to this pointer
        // before the library sees it.
        wr32(kTarget + 28, kTargetBuffer);
    }
    // Sets one object and clears the other, so nothing of the previous row's object remains to
    // steer the routine down the wrong branch.
    static void make(bool stream) {
        wr32(kVoice + 28, stream ? 0 : kBuffer);
        wr32(kVoice + 32, stream ? kStream : 0);
    }
};

TEST_F(TrackVoices, ConstructorMakesTheSectionAndOneReference) {
    SlotFake init(0x0016FFA8, 4);
    EXPECT_EQ(GuestCall(0x00136C64).ecx(kVoice).pops(0).result(Result::Eax).run().eax, kVoice);
    ASSERT_EQ(init.calls.size(), 1u);
    // The block initialised here is the one the lock tests expect to be entered and left.
    EXPECT_EQ(init.calls[0].arg(0), kVoice + 48);
    // An empty list points at itself. The voice carries two: its own link at +0, by which it joins
    // another voice's chain, and at +8 the head of the chain of voices that joined it.
    EXPECT_EQ(rd32(kVoice), kVoice);
    EXPECT_EQ(rd32(kVoice + 8), kVoice + 8);
    EXPECT_EQ(rd32(kVoice + 16), 1u);
}

// One operation and what either object's routine must receive for it. With this_call the voice
// travels in ecx, otherwise it is the first of args; each pops value is the bytes the callee
// removes, four per stack argument.
struct Forwarded {
    const char* what;
    uint32_t address;
    bool this_call;
    std::vector<uint32_t> args;
    uint32_t pops;
    uint32_t buffer_fn, buffer_pops;
    std::vector<uint32_t> buffer_args;
    uint32_t stream_fn, stream_pops;
    std::vector<uint32_t> stream_args;
};

TEST_F(TrackVoices, OperationsGoToTheBufferOrTheStreamUnderTheVoicesLock) {
    // Play hands this word to the buffer as its fourth argument; the stream's call has no place
    // for it.
    wr32(kVoice + 44, 0x11);
    // Play and pause share one stream routine and differ in its last argument, 0 or 1. Stop turns
    // its own argument into the library's flags: 0 gives 0 for a buffer but 1 for a stream, and 1
    // gives 3 for both. The volume 0xFFFFFDA8 is -600 and must arrive unchanged.
    const Forwarded rows[] = {
        {"play", 0x00136F3A, true, {}, 0, 0x00129FB1, 16, {kBuffer, 0, 0, 0x11}, 0x0012A129, 8, {kStream, 0}},
        {"pause", 0x00136E55, true, {}, 0, 0x00129FF9, 4, {kBuffer}, 0x0012A129, 8, {kStream, 1}},
        {"stop later", 0x00136E93, true, {0}, 4, 0x0012A011, 16, {kBuffer, 0, 0, 0}, 0x0012A12E, 16, {kStream, 0, 0, 1}},
        {"stop now", 0x00136E93, true, {1}, 4, 0x0012A011, 16, {kBuffer, 0, 0, 3}, 0x0012A12E, 16, {kStream, 0, 0, 3}},
        {"volume", 0x00136EF4, true, {0xFFFFFDA8}, 4, 0x00129ED1, 8, {kBuffer, 0xFFFFFDA8}, 0x0012A101, 8,
         {kStream, 0xFFFFFDA8}},
        {"routing", 0x00136F84, false, {kVoice, kRecord}, 8, 0x00129F79, 8, {kBuffer, kRecord}, 0x0012A11F, 8,
         {kStream, kRecord}},
        {"levels", 0x00136FCA, false, {kVoice, kRecord}, 8, 0x00129F95, 8, {kBuffer, kRecord}, 0x0012A124, 8,
         {kStream, kRecord}},
        {"output voice", 0x00136E08, true, {kTarget}, 4, 0x0012ADE2, 8, {kBuffer, kTargetBuffer}, 0x0012AF70, 8,
         {kStream, kTargetBuffer}},
        {"no output voice", 0x00136E08, true, {0}, 4, 0x0012ADE2, 8, {kBuffer, 0}, 0x0012AF70, 8, {kStream, 0}},
    };
    for (const Forwarded& r : rows) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (stream ? " stream" : " buffer"));
            make(stream);
            SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
            // Both objects' routines are faked in each pass, so a call to the wrong one is
            // recorded and counted.
            FakeFn on_buffer(r.buffer_fn, r.buffer_pops), on_stream(r.stream_fn, r.stream_pops);
            // Two different results show whose eax comes back, and that leaving the lock
            // afterwards does not overwrite it.
            on_buffer.returns_eax(0x1234);
            on_stream.returns_eax(0x5678);
            GuestCall call(r.address);
            if (r.this_call) call.ecx(kVoice);
            EXPECT_EQ(call.args(r.args).pops(r.pops).result(Result::Eax).run().eax, stream ? 0x5678u : 0x1234u);
            const FakeFn& used = stream ? on_stream : on_buffer;
            if (r.buffer_fn != r.stream_fn) {
                EXPECT_EQ((stream ? on_buffer : on_stream).calls.size(), 0u);
            }
            ASSERT_EQ(used.calls.size(), 1u);
            EXPECT_EQ(used.calls[0].args, stream ? r.stream_args : r.buffer_args);
            ASSERT_EQ(enter.calls.size(), 1u);
            EXPECT_EQ(enter.calls[0].arg(0), kVoice + 48);
            ASSERT_EQ(leave.calls.size(), 1u);
            EXPECT_EQ(leave.calls[0].arg(0), kVoice + 48);
            // The sequence numbers are comparable between fakes: enter, then the operation, then
            // leave, so the library call happens with the lock held.
            EXPECT_LT(enter.calls[0].seq, used.calls[0].seq);
            EXPECT_LT(used.calls[0].seq, leave.calls[0].seq);
        }
    }
}

// At a raised IRQL the lock holder enters nothing, and nothing is left.
TEST_F(TrackVoices, ARaisedIrqlTakesNoLock) {
    make(false);
    set_irql_byte(2);
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn pause(0x00129FF9, 4);
    GuestCall(0x00136E55).ecx(kVoice).pops(0).result(Result::Eax).run();
    // The operation itself must still reach the buffer; the lock is all that is skipped.
    EXPECT_EQ(pause.calls.size(), 1u);
    EXPECT_EQ(enter.calls.size() + leave.calls.size(), 0u);
}

TEST_F(TrackVoices, StatusTestsTheBuffersBit0AndTheStreamsBit16) {
    struct Row {
        bool stream;
        uint32_t word, playing;
    };
    // The result is the masked status word, not a plain 0 or 1: a stream word of 0xFFFFFFFF gives
    // 0x10000. The words 0xFFFFFFFE for a buffer and 1 for a stream catch a test of the wrong bit.
    const Row rows[] = {{false, 1, 1}, {false, 0xFFFFFFFE, 0}, {false, 0, 0},
                        {true, 1, 0},  {true, 0x10000, 0x10000}, {true, 0xFFFFFFFF, 0x10000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stream << " " << r.word);
        make(r.stream);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        // The stream's status routine has no fixed address here: it is reached through the table
        // in the stream's first word, so the fake is hung into a slot of that table.
        FakeFn buffer_status(0x0012A079, 8), stream_status(0, 8);
        FakeVtable(kStreamTable).slot(12, stream_status);
        // The status comes back through the pointer in the second argument, so the routine has to
        // read it after the call and ignore the eax of this one.
        buffer_status.body([&](const FakeCall& c) { wr32(c.arg(1), r.word); });
        stream_status.body([&](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kStream);
            wr32(c.arg(1), r.word);
        });
        EXPECT_EQ(GuestCall(0x00136DB5).ecx(kVoice).pops(0).result(Result::Eax).run().eax, r.playing);
        const FakeFn& used = r.stream ? stream_status : buffer_status;
        ASSERT_EQ(used.calls.size(), 1u);
        EXPECT_EQ(used.calls[0].arg(0), r.stream ? kStream : kBuffer);
    }
}

TEST_F(TrackVoices, ReferencesAndChains) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    wr32(kTarget + 16, 4);
    // Adding a reference returns the new count, 4 + 1 = 5.
    EXPECT_EQ(GuestCall(0x00136C89).args({kTarget}).pops(4).result(Result::Eax).run().eax, 5u);
    empty_lists({kTarget + 8, kVoice});
    GuestCall(0x00136D8D).ecx(kTarget).args({kVoice}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(kVoice + 24), kTarget);
    // Joining the chain takes a reference on the target, 5 + 1 = 6, which the voice gives back
    // when it leaves.
    EXPECT_EQ(rd32(kTarget + 16), 6u);
    // With a single member, the head points at the voice's link and the link points back at the
    // head.
    EXPECT_EQ(rd32(kTarget + 8), kVoice);
    EXPECT_EQ(rd32(kVoice), kTarget + 8);
}

TEST_F(TrackVoices, CreatingTheDirectSoundObject) {
    struct Row {
        uint32_t flags, pairs;
        bool stream, format;
        uint32_t desc_flags, routing;
    };
    // In these rows 0x40000000 asks for a stream and 0x20000000 leaves the format out. For buffers
    // the descriptor flags add up: 0x2 gives 0x10, 0x20000000 gives 0x2000 and a routing table,
    // and 0x20000002 gives 0x2010 with the same table.
    const Row rows[] = {
        {0x1, 3, false, true, 0, 0},           {0x2, 1, false, true, 0x10, 0},
        {0x20000000, 2, false, false, 0x2000, 0x001338D4}, {0x20000002, 2, false, false, 0x2010, 0x001338D4},
        {0x40000001, 3, true, true, 0x20000000, 0},        {0x60000000, 0, true, false, 0x20000000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        wr32(kVoice + 40, r.flags);
        FakeFn format(0x00128CF3, 16), make_buffer(0x0012B824, 16), make_stream(0x0012B749, 16);
        uint32_t record = 0;
        // Nothing is filled in; the address is kept so that the descriptor can be shown to point
        // at the very record that was passed to the format routine.
        format.body([&](const FakeCall& c) { record = c.arg(3); });
        // The descriptor is read while the creation call runs, because the caller need not keep it
        // intact afterwards. The stream's layout starts with the flags, the buffer's with its size
        // of 24 bytes.
        auto check = [&](const FakeCall& c) {
            const uint32_t d = c.arg(1);
            EXPECT_EQ(c.arg(0), 0x00358000u);
            EXPECT_EQ(c.arg(3), 0u);
            if (r.stream) {
                EXPECT_EQ(c.arg(2), kVoice + 32);
                EXPECT_EQ(rd32(d), r.desc_flags);
                EXPECT_EQ(rd32(d + 4), 5u);
                EXPECT_EQ(rd32(d + 8), r.format ? record : 0u);
                for (uint32_t i : {12u, 16u, 20u}) EXPECT_EQ(rd32(d + i), 0u);
            } else {
                EXPECT_EQ(c.arg(2), kVoice + 28);
                EXPECT_EQ(rd32(d), 24u);
                EXPECT_EQ(rd32(d + 4), r.desc_flags);
                EXPECT_EQ(rd32(d + 8), 0u);
                EXPECT_EQ(rd32(d + 12), r.format ? record : 0u);
                EXPECT_EQ(rd32(d + 16), r.routing);
                EXPECT_EQ(rd32(d + 20), 0u);
            }
            // The result varies with the row, for instance 0x88780003 for three pairs, so the
            // caller's eax can only match if it is passed through.
            g_eax = 0x88780000 + r.pairs;
        };
        make_buffer.body(check);
        make_stream.body(check);
        EXPECT_EQ(GuestCall(0x00136CB8).ecx(kVoice).args({r.pairs}).pops(4).result(Result::Eax).run().eax,
                  0x88780000 + r.pairs);
        // The pair count is stored even though the creation result, read as an HRESULT, is a
        // failure.
        EXPECT_EQ(rd32(kVoice + 36), r.pairs);
        ASSERT_EQ(format.calls.size(), r.format ? 1u : 0u);
        if (r.format) {
            // A pair is two channels: three pairs ask for 6 channels at 48000 Hz and 16 bits.
            EXPECT_EQ(format.calls[0].args, (std::vector<uint32_t>{2 * r.pairs, 48000, 16, record}));
        }
        EXPECT_EQ(make_buffer.calls.size(), r.stream ? 0u : 1u);
        EXPECT_EQ(make_stream.calls.size(), r.stream ? 1u : 0u);
    }
}

TEST_F(TrackVoices, ResetForReuse) {
    struct Row {
        const char* what;
        uint32_t pairs, flags;
        bool buffer, stream;
        uint32_t result;
    };
    // Without channel pairs the reset succeeds and touches nothing, even with a buffer present.
    // With pairs but no object it returns 0x8007000E, the out of memory HRESULT.
    const Row rows[] = {{"no channel pairs", 0, 0, true, false, 0},
                        {"no object", 1, 0, false, false, 0x8007000E},
                        {"stream", 1, 0x40000001, false, true, 0},
                        {"mix target", 1, 2, true, false, 0},
                        {"buffer", 1, 1, true, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        wr32(kVoice + 36, r.pairs);
        wr32(kVoice + 40, r.flags);
        wr32(kVoice + 28, r.buffer ? kBuffer : 0);
        wr32(kVoice + 32, r.stream ? kStream : 0);
        // The first two fakes stand at the voice's own output and volume routines, so the reset is
        // checked by its calls to them and their library calls do not run.
        FakeFn output(0x00136E08, 4), volume(0x00136EF4, 4), levels(0x0012A115, 8), stream_stop(0x0012A129, 8),
            routing(0x00129F79, 8), clear(0x00129F41, 8);
        // The record handed over must be zero in all six words, 24 bytes.
        auto zeros = [](const FakeCall& c) {
            for (uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(rd32(c.arg(1) + i), 0u);
        };
        levels.body(zeros);
        clear.body(zeros);
        EXPECT_EQ(GuestCall(0x0013705F).ecx(kVoice).pops(0).result(Result::Eax).run().eax, r.result);
        const bool acts = r.pairs != 0 && (r.buffer || r.stream);
        EXPECT_EQ(output.calls.size(), acts ? 1u : 0u);
        EXPECT_EQ(volume.calls.size(), acts ? 1u : 0u);
        if (acts) {
            EXPECT_EQ(output.calls[0].ecx, kVoice);
            EXPECT_EQ(output.calls[0].arg(0), 0u);
            EXPECT_EQ(volume.calls[0].arg(0), 0u);
        }
        EXPECT_EQ(levels.calls.size(), acts && r.stream ? 1u : 0u);
        ASSERT_EQ(stream_stop.calls.size(), acts && r.stream ? 1u : 0u);
        if (!stream_stop.calls.empty()) {
            EXPECT_EQ(stream_stop.calls[0].args, (std::vector<uint32_t>{kStream, 3}));
        }
        // Only the voice with flag 2 gets its routing back, from the same table address that
        // creation uses for the 0x20000000 buffers.
        ASSERT_EQ(routing.calls.size(), acts && r.flags == 2 ? 1u : 0u);
        if (!routing.calls.empty()) {
            EXPECT_EQ(routing.calls[0].args, (std::vector<uint32_t>{kBuffer, 0x001338D4}));
        }
        EXPECT_EQ(clear.calls.size(), acts && r.flags == 1 ? 1u : 0u);
    }
}

TEST_F(TrackVoices, DestructionReleasesTheObject) {
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        make(stream);
        // A nonzero count makes the clearing below visible.
        wr32(kVoice + 36, 2);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        FakeFn release_buffer(0x00128C92, 4), release_stream(0, 4), free_block(0x001371E1, 8);
        FakeVtable(kStreamTable).slot(4, release_stream);
        release_buffer.returns_eax(0x77);
        release_stream.returns_eax(0x66);
        // The destructor returns the voice's address, not the 0x77 or 0x66 of the object's
        // release. Its argument of 1 asks for the memory to be freed as well.
        EXPECT_EQ(GuestCall(0x00137042).ecx(kVoice).args({1}).pops(4).result(Result::Eax).run().eax, kVoice);
        const FakeFn& used = stream ? release_stream : release_buffer;
        ASSERT_EQ(used.calls.size(), 1u);
        EXPECT_EQ(used.calls[0].arg(0), stream ? kStream : kBuffer);
        // The freeing is faked, so the block stays in place and its fields can still be read.
        EXPECT_EQ(rd32(kVoice + 28), 0u);
        EXPECT_EQ(rd32(kVoice + 32), 0u);
        EXPECT_EQ(rd32(kVoice + 36), 0u);
        EXPECT_EQ(rd32(kVoice), 0x40000004u);
        ASSERT_EQ(free_block.calls.size(), 1u);
        EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x40000004, kVoice}));
        EXPECT_EQ(leave.calls.size(), 1u);
    }
    make(false);
    FakeFn release_buffer(0x00128C92, 4), free_block(0x001371E1, 8);
    release_buffer.returns_eax(0x77);
    EXPECT_EQ(GuestCall(0x00137010).ecx(kVoice).pops(0).result(Result::Eax).run().eax, 0x77u);
    // Every bit but bit 0 is set, and the memory is not freed: bit 0 alone decides.
    GuestCall(0x00137042).ecx(kVoice).args({0xFFFFFFFE}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(free_block.calls.size(), 0u);
}

TEST_F(TrackVoices, ReleaseByCountAndList) {
    struct Row {
        const char* what;
        uint32_t count, flags;
        bool chained;
        uint32_t result;
        bool stopped, pooled, destroyed;
    };
    // The result is the count left. For an ordinary voice a count of 1 means it is stopped and
    // goes back to the pool; one with 0x20000000 is left alone at 1 and handed to the pool routine
    // only at 0. A chained voice loses two references, the caller's and the chain's, so 2 becomes
    // 0 and it is destroyed.
    const Row rows[] = {
        {"still referenced", 3, 1, false, 2, false, false, false},
        {"back to the pool", 2, 1, false, 1, true, true, false},
        {"a fixed voice stays", 2, 0x20000000, false, 1, false, false, false},
        {"chained: leaves the chain and goes", 2, 1, true, 0, false, false, true},
        {"last of a fixed voice", 1, 0x20000000, false, 0, false, true, true},
        {"last", 1, 1, false, 0, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        empty_lists({kVoice, kTarget + 8});
        wr32(kVoice + 16, r.count);
        wr32(kVoice + 40, r.flags);
        wr32(kVoice + 24, 0);
        // Three references keep the target out of the way: leaving the chain takes it to 2, still
        // above the count of 1 at which an ordinary voice is stopped and pooled.
        wr32(kTarget + 16, 3);
        wr32(kTarget + 40, 1);
        if (r.chained) {
            list_append(kTarget + 8, kVoice);
            wr32(kVoice + 24, kTarget);
        }
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        FakeFn stop(0x00136E93, 4), give_back(0x00134FFE, 4), destroy(0x00137042, 4);
        EXPECT_EQ(GuestCall(0x001370E2).args({kVoice}).pops(4).result(Result::Eax).run().eax, r.result);
        // Destruction is faked, so the count can be read even in the rows that reach 0.
        EXPECT_EQ(rd32(kVoice + 16), r.result);
        ASSERT_EQ(stop.calls.size(), r.stopped ? 1u : 0u);
        if (r.stopped) {
            EXPECT_EQ(stop.calls[0].ecx, kVoice);
            EXPECT_EQ(stop.calls[0].arg(0), 0u);
        }
        ASSERT_EQ(give_back.calls.size(), r.pooled ? 1u : 0u);
        if (r.pooled) {
            EXPECT_EQ(give_back.calls[0].ecx, kRuntime);
            EXPECT_EQ(give_back.calls[0].arg(0), kVoice);
        }
        ASSERT_EQ(destroy.calls.size(), r.destroyed ? 1u : 0u);
        if (r.destroyed) {
            EXPECT_EQ(destroy.calls[0].ecx, kVoice);
            EXPECT_EQ(destroy.calls[0].arg(0), 1u);
        }
        EXPECT_EQ(rd32(kTarget + 16), r.chained ? 2u : 3u);
        EXPECT_EQ(rd32(kTarget + 8), kTarget + 8);
        EXPECT_EQ(rd32(kVoice + 24), 0u);
        // Each enter needs its leave on every path; the chained row takes the lock three times,
        // the others once.
        EXPECT_EQ(enter.calls.size(), leave.calls.size());
        EXPECT_EQ(enter.calls.size(), r.chained ? 3u : 1u);
    }
}

}  // namespace
