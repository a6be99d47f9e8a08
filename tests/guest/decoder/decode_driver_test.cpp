// The decode driver: a request in steps of at most 2048 frames with its
// completion words and event, short steps and their re-synchronisation, the
// end of data and codec failures; the re-synchronisation's states against
// the codec's results; interleaved and split output.
#include <gtest/gtest.h>

#include <memory>

#include "codec_bench.h"
#include "guest/decoder/decoder_layout.h"

using namespace vavodo_test;
namespace cp = decoder::container_parser;
namespace ad = decoder::audio_decoder;
namespace ap = decoder::audio_packet;
namespace fd = decoder::frame_decoder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Follows a request from the packet down to the codec, with a different layer faked in each group
// of tests. DecodeDriver links the records the guest code walks through: decoder object to parser,
// parser to codec cell, cell to frame decoder. DriverRequests fakes frame production and
// re-synchronisation and watches how fill divides a packet, while Resync runs the real
// re-synchronisation over faked codec calls. The last test runs the real frame production over a
// faked codec output. The lists of steps and results are used up from the front, so a test fills
// them just before the guest call.
class DecodeDriver : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        parser = heap(cp::kBytes);
        decoder_object = heap(ad::kBytes);
        cell = heap(4);
        frame_decoder = heap(fd::kBytes);
        wr32(cell, frame_decoder);
        wr32(parser + cp::kCodecCell, cell);
        wr32(parser + cp::kFormatChannels, 2);
        wr32(decoder_object + ad::kParser, parser);
        wr32(decoder_object + format_info::kChannels, 2);
    }
    uint32_t packet(uint32_t size, uint32_t event = 0) {
        const uint32_t p = heap(ap::kBytes);
        wr32(p + ap::kBuffer, heap(size + 16));
        wr32(p + ap::kMaxBytes, size);
        wr32(p + ap::kCompletedSize, heap(4));
        wr32(p + ap::kStatus, heap(4));
        // The status starts as a pattern that none of the expected results uses, so a test can
        // tell whether and when it was written.
        wr32(rd32(p + ap::kStatus), 0xEEEEEEEE);
        wr32(p + ap::kEvent, event);
        return p;
    }
    void fill(uint32_t p) { GuestCall(0x0014F9B5).args({decoder_object, p}).pops(8).result(Result::Eax).run(); }
    uint32_t resync() { return GuestCall(0x0015059B).args({parser}).pops(4).result(Result::Eax).run().eax; }
    uint32_t parser = 0, decoder_object = 0, cell = 0, frame_decoder = 0;
};

class DriverRequests : public DecodeDriver {
protected:
    void SetUp() override {
        DecodeDriver::SetUp();
        produce = std::make_unique<FakeFn>(0x00150718, 16);
        sync = std::make_unique<FakeFn>(0x0015059B, 4);
        produce->body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), parser);
            // The second destination is 0: the driver asks for interleaved output.
            EXPECT_EQ(c.arg(2), 0u);
            // A step never gives more than was asked for, and once the list is empty it gives all
            // of it.
            const uint32_t n = steps.empty() ? c.arg(3) : std::min(steps.front(), c.arg(3));
            if (!steps.empty()) steps.erase(steps.begin());
            g_eax = n;
        });
        sync->returns_eax(0);
    }
    void TearDown() override {
        produce.reset();
        sync.reset();
        DecodeDriver::TearDown();
    }
    std::unique_ptr<FakeFn> produce, sync;
    std::vector<uint32_t> steps;  // frames each step gives (then all asked for)
};

TEST_F(DriverRequests, StepsOfAtMost2048Frames) {
    // A frame is 2 channels x 2 bytes, so 0x4000 bytes are 4096 frames: two steps of 2048, the
    // second 0x2000 bytes into the buffer. The odd byte of 0x4001 is no whole frame and changes
    // nothing.
    for (uint32_t size : {0x4000u, 0x4001u}) {
        produce->calls.clear();
        const uint32_t p = packet(size);
        // With the restart flag clear and each step full, the driver has no reason to
        // re-synchronise.
        wr32(decoder_object + ad::kFlags, 0);
        fill(p);
        ASSERT_EQ(produce->calls.size(), 2u);
        EXPECT_EQ(produce->calls[0].arg(3), 2048u);
        EXPECT_EQ(produce->calls[1].arg(3), 2048u);
        EXPECT_EQ(produce->calls[1].arg(1), rd32(p + ap::kBuffer) + 0x2000);
        EXPECT_EQ(rd32(rd32(p + ap::kCompletedSize)), 0x4000u);
        EXPECT_EQ(rd32(rd32(p + ap::kStatus)), 0u);
        EXPECT_TRUE(sync->calls.empty());
    }
}

TEST_F(DriverRequests, AShortStepResynchronisesInTheSameRequest) {
    const uint32_t p = packet(0x4000);
    // The restart flag causes the first re-synchronisation, before any frames are asked for, and
    // is then cleared. The other bit, 0x40, has to survive that.
    wr32(decoder_object + ad::kFlags, decoder_flags::kRestartDecoding | 0x40);
    steps = {100};
    fill(p);
    EXPECT_EQ(call_order({produce.get(), sync.get()}),
              (std::vector<uint32_t>{0x0015059B, 0x00150718, 0x0015059B, 0x00150718, 0x00150718}));
    EXPECT_EQ(produce->calls[1].arg(3), 2048u);
    // After the short step 4096 - 100 = 3996 frames remain, which makes one full step of 2048 and
    // one of 1948.
    EXPECT_EQ(produce->calls[2].arg(3), 4096u - 100 - 2048);
    EXPECT_EQ(rd32(rd32(p + ap::kCompletedSize)), 0x4000u);
    EXPECT_EQ(rd32(decoder_object + ad::kFlags), 0x40u);
}

TEST_F(DriverRequests, EndOfDataAndCodecFailures) {
    // End of data, 6, ends a request the same way as the failures: the status becomes 0x80004005,
    // and the 100 frames delivered before it still count as 400 bytes.
    for (uint32_t result : {6u, 1u, 18u}) {
        const uint32_t event = 0x0000A123;
        FakeFn set_event(0x000F8D39, 4);
        const uint32_t p = packet(0x4000, event);
        set_event.body([&](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), event);
            EXPECT_EQ(rd32(rd32(p + ap::kCompletedSize)), 400u);  // the size before the event
            EXPECT_EQ(rd32(rd32(p + ap::kStatus)), 0xEEEEEEEEu);  // the status after it
            g_eax = 1;
        });
        wr32(decoder_object + ad::kFlags, 0);
        steps = {100};
        sync->returns_eax(result);
        fill(p);
        EXPECT_EQ(rd32(rd32(p + ap::kStatus)), 0x80004005u);
        EXPECT_EQ(set_event.calls.size(), 1u);
        EXPECT_EQ(rd32(decoder_object + ad::kFlags) & decoder_flags::kRestartDecoding, 0u);
    }
}

TEST_F(DriverRequests, APacketSmallerThanAFrame) {
    // A frame takes 4 bytes, so 3 bytes hold none. The request is complete with size 0 and status
    // 0.
    const uint32_t p = packet(3);
    fill(p);
    EXPECT_TRUE(produce->calls.empty());
    EXPECT_EQ(rd32(rd32(p + ap::kCompletedSize)), 0u);
    EXPECT_EQ(rd32(rd32(p + ap::kStatus)), 0u);
    // Words of 0 are not written.
    const uint32_t bare = heap(ap::kBytes);
    // Size word, status word and event are left at 0, so writing through them would go to address
    // 0. The 8 bytes are 2 frames, enough for a normal request.
    wr32(bare + ap::kMaxBytes, 8);
    wr32(bare + ap::kBuffer, heap(8));
    fill(bare);
}

TEST_F(DriverRequests, ACodecThatNeverGivesFramesEndsTheRequest) {
    // The faked re-synchronisation keeps answering 0, so neither fake reports an end. The driver
    // has to give up by itself, or fill would not return.
    produce->body([](const FakeCall&) { g_eax = 0; });
    const uint32_t p = packet(0x4000);
    fill(p);
    EXPECT_EQ(rd32(rd32(p + ap::kStatus)), 0x80004005u);
    EXPECT_EQ(rd32(rd32(p + ap::kCompletedSize)), 0u);
}

class Resync : public DecodeDriver {
protected:
    void SetUp() override {
        DecodeDriver::SetUp();
        f_ = std::make_unique<Fakes>();
        f_->start.body([this](const FakeCall&) { g_eax = next(start_results); });
        f_->step.body([this](const FakeCall& c) {
            EXPECT_NE(c.arg(1), 0u);
            g_eax = next(step_results);
        });
        f_->reset.returns_eax(0);
        f_->cell_reset.returns_eax(0);
        f_->machine.body([this](const FakeCall&) {
            // The state machine takes the parser in esi instead of on the stack, and this fake
            // leaves state 6, in which a frame is begun.
            EXPECT_EQ(g_esi, parser);
            wr32(parser + cp::kParseState, 6);
            g_eax = 0;
        });
        // The next packet lies before the last one, so a starved codec is waiting for data and not
        // at the end.
        wr32(parser + cp::kNextPacketPos, 100);
        wr32(parser + cp::kLastPacketPos, 200);
    }
    void TearDown() override {
        f_.reset();
        DecodeDriver::TearDown();
    }
    static uint32_t next(std::vector<uint32_t>& v) {
        // An exhausted list answers 0, which counts as success, so a case has to list its results
        // only up to the last one that matters.
        if (v.empty()) return 0;
        const uint32_t r = v.front();
        v.erase(v.begin());
        return r;
    }
    void state(uint32_t s, uint8_t hold, uint8_t primed, uint8_t begun) {
        wr32(parser + cp::kParseState, s);
        wr8(parser + cp::kSyncHold, hold);
        wr8(parser + cp::kCodecPrimed, primed);
        wr8(parser + cp::kFrameBegun, begun);
    }
    struct Fakes {
        FakeFn start{0x00152540, 4}, step{0x0015271A, 8}, reset{0x0015250C, 4}, cell_reset{0x001521C8, 4},
            machine{0x0014FF72, 0};
    };
    std::unique_ptr<Fakes> f_;
    std::vector<uint32_t> start_results, step_results;
};

TEST_F(Resync, CodecResults) {
    // A case gives the starting fields, the codec's results in call order, then the expected
    // result, fields and call counts. State 6 calls start unless a frame is begun or hold is 1; a
    // primed codec or hold 2 calls it even for a begun frame. State 7 calls step: 4 or 0x80040001
    // goes back to 6 with the codec primed, 0x80040004 stays at 7 with hold 1, and 5 becomes
    // result 6. A begin that is starved stays at 6 with hold 2.
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t hold, primed, begun;
        std::vector<uint32_t> starts, steps;
        uint32_t result, state_after;
        uint8_t hold_after, primed_after;
        size_t start_calls, step_calls;
    } cases[] = {
        {"begun goes to input", 6, 0, 0, 1, {}, {0}, 0, 7, 0, 0, 0, 1},
        {"fresh begin", 6, 0, 0, 0, {0}, {0}, 0, 7, 0, 0, 1, 1},
        {"break then input", 6, 0, 0, 0, {0x80040001}, {0}, 0, 7, 0, 0, 1, 1},
        {"begin starved, packets left", 6, 0, 0, 0, {0x80040004}, {}, 0, 6, 2, 0, 1, 0},
        {"begin failed", 6, 0, 0, 0, {0x80004005}, {}, 1, 6, 0, 0, 1, 0},
        {"hold 1 at 6", 6, 1, 0, 0, {}, {0}, 0, 6, 0, 0, 0, 1},
        {"primed, hold 2", 6, 2, 1, 1, {0}, {0}, 0, 7, 0, 1, 1, 1},
        {"primed", 6, 0, 1, 1, {0}, {0}, 0, 7, 0, 0, 1, 1},
        {"hold 2", 6, 2, 0, 1, {0}, {0}, 0, 7, 0, 0, 1, 1},
        {"frames used up", 7, 0, 0, 1, {}, {4}, 0, 6, 0, 1, 0, 1},
        {"break in input", 7, 0, 0, 1, {}, {0x80040001}, 0, 6, 0, 1, 0, 1},
        {"input starved", 7, 0, 0, 1, {}, {0x80040004}, 0, 7, 1, 0, 0, 1},
        {"result 5", 7, 0, 0, 1, {}, {5}, 6, 7, 0, 0, 0, 1},
        {"result 3", 7, 0, 0, 1, {}, {3}, 0, 6, 0, 0, 0, 1},
        {"failure", 7, 0, 0, 1, {}, {0x80001234}, 0, 6, 0, 0, 0, 1},
        // Reset, the next payload, then the begin clears the primed flag and starts a frame.
        {"pending output", 7, 0, 0, 1, {0}, {0x80040002, 0}, 0, 7, 0, 0, 1, 2},
        {"machine first", 3, 0, 0, 1, {}, {0}, 0, 7, 0, 0, 0, 1},
    };
    for (Case& k : cases) {
        // The fakes live as long as the test, so without this the call counts would add up over
        // the cases.
        for (FakeFn* f : {&f_->start, &f_->step, &f_->reset, &f_->cell_reset, &f_->machine}) f->calls.clear();
        state(k.state, k.hold, k.primed, k.begun);
        start_results = k.starts;
        step_results = k.steps;
        EXPECT_EQ(resync(), k.result) << k.what;
        EXPECT_EQ(rd32(parser + cp::kParseState), k.state_after) << k.what;
        EXPECT_EQ(rd8(parser + cp::kSyncHold), k.hold_after) << k.what;
        EXPECT_EQ(rd8(parser + cp::kCodecPrimed), k.primed_after) << k.what;
        EXPECT_EQ(f_->start.calls.size(), k.start_calls) << k.what;
        EXPECT_EQ(f_->step.calls.size(), k.step_calls) << k.what;
        // Once start was called the frame counts as begun, whatever start returned; the starved
        // and the failed begin show it.
        if (k.start_calls) { EXPECT_EQ(rd8(parser + cp::kFrameBegun), 1u) << k.what; }
        // Pending output, 0x80040002, resets the codec and runs the machine. The machine leaves
        // state 6, which is why that case expects a start and a second step.
        const bool pending = k.steps.size() > 0 && k.steps[0] == 0x80040002;
        EXPECT_EQ(f_->reset.calls.size(), pending ? 1u : 0u) << k.what;
        EXPECT_EQ(f_->machine.calls.size(), pending || k.state == 3 ? 1u : 0u) << k.what;
    }
}

TEST_F(Resync, EndOfDataAndMissingCodec) {
    // 201 lies past the start of the last packet, so a starved codec has nothing left to wait for.
    // Both states then give 6 where CodecResults expects 0.
    wr32(parser + cp::kNextPacketPos, 201);
    state(6, 0, 0, 0);
    start_results = {0x80040004};
    EXPECT_EQ(resync(), 6u);
    state(7, 0, 0, 1);
    step_results = {0x80040004};
    EXPECT_EQ(resync(), 6u);
    // The failure's reset goes through the cell.
    step_results = {0x80001234};
    // With packets left again, a step's failure is not passed on: the codec is reset and the
    // result is 0.
    wr32(parser + cp::kNextPacketPos, 100);
    EXPECT_EQ(resync(), 0u);
    ASSERT_EQ(f_->cell_reset.calls.size(), 1u);
    // The reset receives the address of the cell and not the frame decoder stored in it.
    EXPECT_EQ(f_->cell_reset.calls[0].arg(0), cell);
    // A state machine result ends it.
    f_->machine.body([](const FakeCall&) { g_eax = 18; });
    state(3, 0, 0, 0);
    // The machine's code is returned unchanged, unlike a failed begin, which is turned into 1.
    EXPECT_EQ(resync(), 18u);
    EXPECT_EQ(GuestCall(0x0015059B).args({0}).pops(4).result(Result::Eax).run().eax, 2u);
    // No cell at all is refused with 2, like a null parser. A cell that exists but is empty gets
    // as far as the begin, whose failure then comes out as 1.
    wr32(parser + cp::kCodecCell, 0);
    EXPECT_EQ(resync(), 2u);
    // An empty cell: the codec calls count as 0x80070057.
    wr32(parser + cp::kCodecCell, heap(4));
    state(6, 0, 0, 0);
    EXPECT_EQ(resync(), 1u);
}

TEST_F(DecodeDriver, InterleavedAndSplitOutput) {
    FakeFn pcm(0x001528B2, 16);
    uint32_t give = 3;
    pcm.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), frame_decoder);
        // Interleaved samples 0x100, 0x101 and so on: even values belong to channel 0, odd ones to
        // channel 1. The word at argument 1 carries the frames asked for on entry and the frames
        // given on return.
        for (uint32_t i = 0; i < 2 * give; i++) wr16(c.arg(2) + 2 * i, static_cast<uint16_t>(0x100 + i));
        wr16(c.arg(1), static_cast<uint16_t>(give));
        g_eax = 0;
    });
    const uint32_t dest = heap(64), dest2 = heap(64);
    auto produce = [&](uint32_t d1, uint32_t d2, uint32_t n) {
        return GuestCall(0x00150718).args({parser, d1, d2, n}).pops(16).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(produce(dest, 0, 10), 3u);
    EXPECT_EQ(rd16(pcm.calls[0].arg(1) - 0), 3u);
    // 10 frames x 2 channels x 2 bytes = 40.
    EXPECT_EQ(pcm.calls[0].arg(3), 40u);
    // Two bytes after the first destination is where channel 1 lies in interleaved output anyway,
    // so nothing is moved.
    EXPECT_EQ(produce(dest, dest + 2, 10), 3u);
    EXPECT_EQ(rd16(dest + 2), 0x101u);
    // The count adds up over the calls, 3 + 3 so far, and goes by the frames given and not by the
    // 10 asked for.
    EXPECT_EQ(rd32(parser + cp::kFramesOut), 6u);
    // Split: channel 0 compacted in place, channel 1 to the second destination.
    EXPECT_EQ(produce(dest, dest2, 10), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rd16(dest + 2 * i), 0x100u + 2 * i);
        EXPECT_EQ(rd16(dest2 + 2 * i), 0x101u + 2 * i);
    }
    EXPECT_EQ(rd32(parser + cp::kFramesOut), 9u);
    // The split asks for half the frames.
    EXPECT_EQ(pcm.calls.size(), 3u);
    // One channel is always interleaved.
    wr32(parser + cp::kFormatChannels, 1);
    pcm.body([&](const FakeCall& c) {
        EXPECT_EQ(rd16(c.arg(1)), 10u);
        wr16(c.arg(1), 4);
        g_eax = 0x80040004;  // a failure still counts what the count word says
    });
    EXPECT_EQ(produce(dest, dest2, 10), 4u);
    // No destination, an empty cell and a null parser all give 0. The function returns a frame
    // count and not a code, so its caller cannot tell these from a codec that had nothing to give.
    EXPECT_EQ(produce(0, 0, 10), 0u);
    wr32(cell, 0);
    EXPECT_EQ(produce(dest, 0, 10), 0u);
    EXPECT_EQ(GuestCall(0x00150718).args({0, dest, 0, 10}).pops(16).result(Result::Eax).run().eax, 0u);
}

}  // namespace
