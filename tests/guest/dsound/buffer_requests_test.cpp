// Stop, pause and timed requests of a buffer, its event slots, giving
// hardware voices back, a format change; play and write positions, moving
// the position, and the position notifications against the play cursor.
#include <cstdint>
#include <memory>
#include <vector>

#include "buffer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The buffer fixture with the real stop, the processor's record of hardware voice 0x40
// reporting a cursor, and the kernel's event-set service recording.
class BufferRequests : public BufferStart {
protected:
    BufferRequests() { fake_stop_ = false; }
    void SetUp() override {
        BufferStart::SetUp();
        set_event_ = std::make_unique<SlotFake>(0x0016FFF4, 8);
        set_event_->body([this](const FakeCall& c) {
            signalled.push_back(c.arg(0));
            EXPECT_EQ(c.arg(1), 0u);
        });
    }
    void TearDown() override {
        set_event_.reset();
        BufferStart::TearDown();
    }
    void cursor_at_samples(uint32_t samples) { wr32(records_ + 128 * 0x40 + 0x58, samples); }
    // Notification entries {offset, handle = 0x100 + index}.
    void notifications(const std::vector<uint32_t>& offsets) {
        const uint32_t list = heap(8 * static_cast<uint32_t>(offsets.size()) + 8);
        for (uint32_t i = 0; i < offsets.size(); i++) {
            wr32(list + 8 * i, offsets[i]);
            wr32(list + 8 * i + 4, 0x100 + i);
        }
        wr32(settings_ + 0xD4, list);
        wr32(settings_ + 0xD8, static_cast<uint32_t>(offsets.size()));
    }
    std::vector<uint32_t> signalled;
    std::unique_ptr<SlotFake> set_event_;
};

TEST_F(BufferRequests, StopReleasesOrKeepsThePosition) {
    // Flags 3 on a looping buffer: a one-shot replay, then the release.
    make_buffer(2, 4000, 0x0303);
    wr32(voice_ + 0x14, kFormat | (1u << 25));
    EXPECT_EQ(call(0x0012F66C, 4, {3}), 0u);
    EXPECT_EQ(rd32(voice_ + 0x14) & (1u << 25), 0u);
    EXPECT_EQ(sent(0x3DC), (std::vector<uint32_t>{499, 499}));
    EXPECT_EQ(sent(0x12C).size(), 2u);
    EXPECT_EQ(flags() & 0x0008, 0x0008);

    // Flags 0 while playing at byte 1000: the position is kept, and the next
    // play resumes there through the pre-roll.
    make_buffer(1, 4000, 0x0103);
    cursor_at_samples(250);
    EXPECT_EQ(call(0x0012F66C, 4, {0}), 0u);
    EXPECT_EQ(rd32(voice_ + 0x150), 1000u);
    EXPECT_EQ(sent(0x128).size(), 1u);  // voice-off
    wr16(voice_ + 0x12, 0x0101);        // the processor reported the end
    apu_.log.clear();
    EXPECT_EQ(play(0), 0u);
    EXPECT_EQ(sent(0x3DC), (std::vector<uint32_t>{32, 999}));
    EXPECT_EQ(sent(0x3D8), std::vector<uint32_t>{250});

    // Not started: nothing.
    make_buffer(1, 4000, 0x0101);
    EXPECT_EQ(call(0x0012F66C, 4, {0}), 0u);
    EXPECT_TRUE(methods().empty());
}

// Which way the stop goes, by each bit of its flags alone and each bit of
// the voice flags it tests (held and started; looped with them).
TEST_F(BufferRequests, StopTakesItsWayByEachFlagBit) {
    FakeFn replay(0x0012F553, 4), release(0x0012DA7C, 0), save(0x0012F14C, 8), stop_now(0x0012E7DC, 4),
        stopped(0x0012F466, 0);
    replay.returns_eax(0);
    const struct {
        uint16_t flags;
        uint32_t stop;
        bool replayed, released, stopped;
    } rows[] = {
        {0x0203, 3, true, true, false},   {0x0203, 1, false, true, false}, {0x0203, 2, false, false, true},
        {0x0103, 3, false, true, false},  {0x0201, 3, false, false, false}, {0x0202, 3, false, false, false},
        {0x0203, 0xFFFFFFFC, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags << " stop " << r.stop);
        for (FakeFn* f : {&replay, &release, &save, &stop_now, &stopped}) f->calls.clear();
        make_buffer(1, 4000, r.flags);
        EXPECT_EQ(call(0x0012F66C, 4, {r.stop}), 0u);
        EXPECT_EQ(replay.calls.size(), r.replayed ? 1u : 0u);
        EXPECT_EQ(release.calls.size(), r.released ? 1u : 0u);
        EXPECT_EQ(stop_now.calls.size(), r.stopped ? 1u : 0u);
        EXPECT_EQ(stopped.calls.size(), r.stopped ? 1u : 0u);
    }
    // Stopped outright, the position is saved unless the kind is a submix
    // kind: each of its bits alone, and every other kind bit (but the
    // give-back) without them.
    const struct {
        uint32_t kind;
        bool saved;
    } kinds[] = {{0, true}, {0x2000, false}, {0x80000, false}, {0x100000, false}, {0xFFE3DFFF, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << std::hex << "kind " << k.kind);
        save.calls.clear();
        stop_now.calls.clear();
        make_buffer(1, 4000, 0x0103);
        wr32(settings_ + 0x08, k.kind);
        EXPECT_EQ(call(0x0012F66C, 4, {0}), 0u);
        ASSERT_EQ(save.calls.size(), k.saved ? 1u : 0u);
        if (k.saved) {
            EXPECT_EQ(save.calls[0].args, (std::vector<uint32_t>{voice_ + 0x150, 0}));
        }
        EXPECT_EQ(stop_now.calls.size(), 1u);
    }
}

TEST_F(BufferRequests, PauseModes) {
    pause_->returns_eax(0);
    const struct {
        uint16_t flags;
        uint32_t mode, result;
        int wanted;  // flags handed to the device, -1 none
    } rows[] = {
        {0x0107, 0, 0, 0x0103}, {0x0103, 1, 0, 0x0107}, {0x0107, 2, 0, 0x0143},
        {0x0103, 3, 0x80004005, -1}, {0x0101, 1, 1, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode * 0x10000 + r.flags);
        make_buffer(1, 4000, r.flags);
        const size_t calls = pause_->calls.size();
        EXPECT_EQ(call(0x0012F05E, 4, {r.mode}), r.result);
        EXPECT_EQ(flags(), r.flags);
        ASSERT_EQ(pause_->calls.size() - calls, r.wanted < 0 ? 0u : 1u);
        if (r.wanted >= 0) { EXPECT_EQ(pause_->calls.back().arg(0), static_cast<uint32_t>(r.wanted)); }
    }
}

TEST_F(BufferRequests, RequestsAtADueTime) {
    uint32_t queued = 1;
    schedule_->body([&queued](const FakeCall&) { g_eax = queued; });
    const struct {
        uint32_t routine, kind;
    } rows[] = {{0x0012F8D5, 3}, {0x0012F90E, 4}, {0x0012F0D1, 5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        make_buffer(1, 4000, 0x0101);
        queued = 1;
        const size_t scheduled = schedule_->calls.size();
        EXPECT_EQ(call(r.routine, 12, {0x1000, 0x01, 1}), 0u);
        ASSERT_EQ(schedule_->calls.size(), scheduled + 1);
        EXPECT_EQ(schedule_->calls.back().args, (std::vector<uint32_t>{r.kind, 0x1000, 0x01, 1}));
        EXPECT_TRUE(methods().empty());
    }
    // Delivered: the play happens then.
    make_buffer(1, 4000, 0x0101);
    call(0x0012F9D0, 8, {3, 1});
    EXPECT_EQ(sent(0x124).size(), 1u);
    EXPECT_EQ(flags() & 0x0200, 0x0200);
    // A time of 0, or one already past, plays at once.
    for (uint32_t low : {0u, 5u}) {
        make_buffer(1, 4000, 0x0101);
        queued = 0;
        const size_t scheduled = schedule_->calls.size();
        EXPECT_EQ(call(0x0012F8D5, 12, {low, 0, 0}), 0u);
        EXPECT_EQ(schedule_->calls.size() - scheduled, low ? 1u : 0u);
        EXPECT_EQ(sent(0x124).size(), 1u);
    }
}

TEST_F(BufferRequests, EventSlots) {
    FakeFn queue(0x0012CDFE, 4), unqueue(0x0012CC21, 4);
    queue.returns_eax(1);
    make_buffer(1, 4000);
    EXPECT_EQ(call(0x0012F307, 16, {4, 0x11, 0x22, 0x33}), 1u);
    const uint32_t slot = voice_ + 0x90 + 32 * 4;
    EXPECT_EQ(rd32(slot + 0x18), 0x11u);
    EXPECT_EQ(rd32(slot + 0x1C), 0x22u);
    EXPECT_EQ(rd32(slot + 0x14), 0x33u);
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].ecx, manager_);
    EXPECT_EQ(queue.calls[0].arg(0), slot);
    GuestCall(0x0012F336).ecx(voice_).args({2}).pops(4).result(Result::None).run();
    ASSERT_EQ(unqueue.calls.size(), 1u);
    EXPECT_EQ(unqueue.calls[0].arg(0), voice_ + 0x90 + 64);

    // The dispatcher: each kind to its routine, others to none.
    const struct {
        uint32_t kind, routine, pops;
        bool parameter;
    } rows[] = {{0, 0x0012DB00, 0, false}, {1, 0x0012F947, 0, false}, {2, 0x0012F466, 0, false},
                {3, 0x0012F553, 4, true},  {4, 0x0012F66C, 4, true},  {5, 0x0012F05E, 4, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        FakeFn target(r.routine, r.pops);
        GuestCall(0x0012F9D0).ecx(voice_).args({r.kind, 0x77}).pops(8).result(Result::None).run();
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_EQ(target.calls[0].ecx, voice_);
        if (r.parameter) { EXPECT_EQ(target.calls[0].arg(0), 0x77u); }
    }
    GuestCall(0x0012F9D0).ecx(voice_).args({6, 0}).pops(8).result(Result::None).run();
}

TEST_F(BufferRequests, GivingHardwareVoicesBack) {
    FakeFn free_voices(0x0012D3CC, 0);
    const struct {
        const char* name;
        uint16_t flags;
        bool gives_back, cancels_kind1;
        uint16_t flags_after;
    } rows[] = {
        {"stopped", 0x0101, true, true, 0x0001},
        {"started again", 0x0103, false, false, 0x0103},
        {"stopping", 0x8101, false, false, 0x8101},
        {"no hardware voices", 0x0000, false, true, 0x0000},
        // Given back, held and persist stay (mapped is cleared by the
        // unmapping); every other flag goes.
        {"every flag but started and stopping", 0x7FFD, true, true, 0x0011},
        {"held alone of the kept flags", 0x7EED, true, true, 0x0001},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        make_buffer(1, 4000, r.flags);
        for (uint32_t k = 0; k < 6; k++) wr32(voice_ + 0x90 + 32 * k + 8, k < 3 ? 5 : 0);
        const size_t frees = free_voices.calls.size(), cancels = cancel_->calls.size();
        call(0x0012F947, 0);
        EXPECT_EQ(free_voices.calls.size() - frees, r.gives_back ? 1u : 0u);
        std::vector<uint32_t> kinds;
        for (size_t i = cancels; i < cancel_->calls.size(); i++) kinds.push_back(cancel_->calls[i].arg(0));
        if (r.gives_back) {
            EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 1, 2}));  // the immediate kinds
            EXPECT_EQ(flags() & 0x0100, 0);                       // unmapped
        } else {
            EXPECT_EQ(kinds, r.cancels_kind1 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        }
        EXPECT_EQ(flags(), r.flags_after);
    }
    // Given back straight after a stop that left every flag but stopping
    // (the stop and its wait faked): started goes too.
    FakeFn stop(0x0012F66C, 4), wait(0x0012E6F0, 0);
    make_buffer(1, 4000, 0x7FFF);
    call(0x0012F830, 0);
    EXPECT_EQ(flags(), 0x0011);
}

TEST_F(BufferRequests, FormatChange) {
    FakeFn free_voices(0x0012D3CC, 0), recalculate(0x0012D2B9, 0);
    recalculate.returns_eax(0);
    const struct {
        uint8_t channels;
        bool gives_back;
    } rows[] = {{4, false}, {3, false}, {6, true}, {2, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.channels);
        make_buffer(2, 4000, 0x0101);
        wr8(settings_ + 0x0E, r.channels);
        const size_t frees = free_voices.calls.size();
        EXPECT_EQ(call(0x0012F87D, 0), 0u);
        EXPECT_EQ(free_voices.calls.size() - frees, r.gives_back ? 1u : 0u);
    }
    recalculate.returns_eax(0x88780032);
    make_buffer(2, 4000, 0x0101);
    EXPECT_EQ(call(0x0012F87D, 0), 0x88780032u);
}

TEST_F(BufferRequests, EndNotifier) {
    FakeFn stop_voice(0x0012E7DC, 4);
    for (uint32_t kind : {0u, 0x40000u}) {
        make_buffer(1, 4000, 0x0103);
        wr32(settings_ + 0x08, kind);
        const uint32_t status = rd32(voice_ + 0x68) + 16 * 3 + 15;
        const size_t stops = stop_voice.calls.size(), schedules = schedule_->calls.size();
        wr8(status, 0x80);
        call(0x0012F225, 0);
        EXPECT_EQ(stop_voice.calls.size(), stops);
        wr8(status, 1);
        call(0x0012F225, 0);
        EXPECT_EQ(rd8(status), 0x80);
        ASSERT_EQ(stop_voice.calls.size(), stops + 1);
        EXPECT_EQ(stop_voice.calls.back().arg(0), 1u);
        EXPECT_EQ(schedule_->calls.size() - schedules, kind ? 1u : 0u);
    }
}

TEST_F(BufferRequests, PlayAndWritePositions) {
    const uint32_t out = heap(8);
    const struct {
        const char* name;
        uint16_t flags, tag;
        uint32_t block, size, samples, play, write;
    } rows[] = {
        {"stopped", 0x0101, 1, 4, 4000, 250, 4000, 4000},
        {"16-bit stereo", 0x0103, 1, 4, 4000, 250, 1000, 1128},
        {"wrapping the size", 0x0103, 1, 4, 1100, 250, 1000, 28},
        {"block format", 0x0103, 0x69, 36, 7200, 128, 72, 108},
        {"inside the loop", 0x0303, 1, 4, 4000, 250, 1000, 1028},
        // The loop [900, 1100) at its ends, whole frames on either side.
        {"a frame before the loop", 0x0303, 1, 4, 4000, 224, 896, 1024},
        {"the loop's first frame", 0x0303, 1, 4, 4000, 225, 900, 928},
        {"the loop's last frame", 0x0303, 1, 4, 4000, 274, 1096, 924},
        {"the frame after the loop", 0x0303, 1, 4, 4000, 275, 1100, 1228},
        // The cursor is 24 bits: bit 23 counts, bit 24 does not.
        {"cursor bit 23", 0x0103, 1, 4, 4000, 0x800000, 0x2000000, 2560},
        {"cursor bit 24", 0x0103, 1, 4, 4000, 0x1000000 | 250, 1000, 1128},
        {"every cursor bit", 0x0103, 1, 4, 4000, 0xFFFFFFFF, 0x3FFFFFC, 988},
        {"every bit above the cursor", 0x0103, 1, 4, 4000, 0xFF000000 | 250, 1000, 1128},
        // Started takes held and started both: each alone, and every other
        // flag without one of them.
        {"started without held", 0x0102, 1, 4, 4000, 250, 4000, 4000},
        {"every flag but held", 0xFFFE, 1, 4, 4000, 250, 4000, 4000},
        {"every flag but started", 0xFFFD, 1, 4, 4000, 250, 4000, 4000},
        // Looped is bit 9 alone: its neighbours, and every flag but it.
        {"looped's neighbours", 0x0503, 1, 4, 4000, 250, 1000, 1128},
        {"every flag but looped", 0xFDFF, 1, 4, 4000, 250, 1000, 1128},
        {"every flag", 0xFFFF, 1, 4, 4000, 250, 1000, 1028},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        make_buffer(1, r.size, r.flags);
        wr16(settings_ + 0x0C, r.tag);
        wr32(settings_ + 0x14, r.block);
        wr32(settings_ + 0xC8, 900);
        wr32(settings_ + 0xCC, 200);
        wr32(voice_ + 0x150, 4000);
        cursor_at_samples(r.samples);
        EXPECT_EQ(call(0x0012F14C, 8, {out, out + 4}), 0u);
        EXPECT_EQ(rd32(out), r.play);
        EXPECT_EQ(rd32(out + 4), r.write);
    }
    // Not yet taken up by the processor (state bit 20): no cursor. Its
    // neighbours, and every other bit, leave the cursor read.
    const struct {
        uint32_t state, play;
    } states[] = {{1u << 20, 0}, {(1u << 19) | (1u << 21), 1000}, {~(1u << 20), 1000}, {0xFFFFFFFF, 0}};
    for (const auto& st : states) {
        SCOPED_TRACE(testing::Message() << std::hex << "state " << st.state);
        make_buffer(1, 4000, 0x0103);
        cursor_at_samples(250);
        wr32(records_ + 128 * 0x40 + 0x54, st.state);
        EXPECT_EQ(call(0x0012E25A, 0), st.play);
    }
    wr32(records_ + 128 * 0x40 + 0x54, 0);
}

TEST_F(BufferRequests, SetPosition) {
    // Stopped: kept for the next play.
    make_buffer(1, 4000, 0x0101);
    EXPECT_EQ(call(0x0012F6FC, 4, {1200}), 0u);
    EXPECT_EQ(rd32(voice_ + 0x150), 1200u);
    EXPECT_TRUE(methods().empty());

    // A looping buffer beyond its loop end turns one-shot first.
    make_buffer(1, 4000, 0x0303);
    wr32(voice_ + 0x14, kFormat | (1u << 25));
    wr32(settings_ + 0xC8, 400);
    wr32(settings_ + 0xCC, 400);
    EXPECT_EQ(call(0x0012F6FC, 4, {2000}), 0u);
    EXPECT_EQ(rd32(voice_ + 0x14) & (1u << 25), 0u);
    EXPECT_EQ(sent(0x3D8), std::vector<uint32_t>{500});
    EXPECT_EQ(flags() & 0x0200, 0);

    // Inside the loop: only the offset.
    make_buffer(1, 4000, 0x0303);
    wr32(settings_ + 0xC8, 400);
    wr32(settings_ + 0xCC, 400);
    EXPECT_EQ(call(0x0012F6FC, 4, {600}), 0u);
    const Writes expected = {{0x2F8, 0x40}, {0x2FC, 1}, {0x3D8, 150}, {0x2FC, 0}};
    EXPECT_EQ(methods(), expected);

    // Beyond the loop end the replay needs looped, held and started: each
    // missing alone, and every flag.
    const struct {
        uint16_t flags;
        bool kept, replayed;
    } rows[] = {
        {0x0301, true, false}, {0x0302, true, false}, {0x0103, false, false},
        {0xFDFF, false, false}, {0xFFFF, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags " << r.flags);
        make_buffer(1, 4000, r.flags);
        wr32(voice_ + 0x14, kFormat | (1u << 25));
        wr32(voice_ + 0x150, 0);
        wr32(settings_ + 0xC8, 400);
        wr32(settings_ + 0xCC, 400);
        EXPECT_EQ(call(0x0012F6FC, 4, {2000}), 0u);
        EXPECT_EQ(rd32(voice_ + 0x150), r.kept ? 2000u : 0u);
        EXPECT_EQ(rd32(voice_ + 0x14) & (1u << 25), r.replayed ? 0u : 1u << 25);
        EXPECT_EQ(sent(0x3D8), r.kept ? std::vector<uint32_t>{} : std::vector<uint32_t>{500});
    }
}

TEST_F(BufferRequests, NotificationsPassedByTheCursor) {
    // {100, 200, stop}: the cursor moves from 150 to 250.
    make_buffer(1, 4000, 0x0103);
    notifications({100, 200, 0xFFFFFFFF});
    wr32(voice_ + 0x154, 150);
    wr32(voice_ + 0x158, 1);
    cursor_at_samples(250 / 4 + 0);  // 248 bytes: past 200
    call(0x0012F466, 0);
    EXPECT_EQ(signalled, std::vector<uint32_t>{0x101});
    EXPECT_EQ(rd32(voice_ + 0x154), 248u);
    EXPECT_EQ(rd32(voice_ + 0x158), 2u);
    // No movement: nothing.
    call(0x0012F466, 0);
    EXPECT_EQ(signalled.size(), 1u);
    // Stopped: the stop entry, and the notification event is cancelled.
    wr16(voice_ + 0x12, 0x0101);
    wr32(voice_ + 0x150, 248);
    call(0x0012F466, 0);
    EXPECT_EQ(signalled, (std::vector<uint32_t>{0x101, 0x102}));
    ASSERT_FALSE(cancel_->calls.empty());
    EXPECT_EQ(cancel_->calls.back().arg(0), 2u);

    // The wrap: up to the end signalled, below the start skipped, below the
    // new position signalled.
    signalled.clear();
    make_buffer(1, 4000, 0x0303);
    wr32(voice_ + 0x14, kFormat | (1u << 25));
    wr32(settings_ + 0xC8, 100);
    wr32(settings_ + 0xCC, 900);
    notifications({50, 300, 850, 950, 0xFFFFFFFF, 0xFFFFFFFF});
    wr32(voice_ + 0x154, 800);
    wr32(voice_ + 0x158, 2);
    cursor_at_samples(100);  // 400 bytes
    call(0x0012F466, 0);
    EXPECT_EQ(signalled, (std::vector<uint32_t>{0x102, 0x103, 0x101}));
    EXPECT_EQ(rd32(voice_ + 0x158), 2u);

    // The stop entries alone, from the last back.
    signalled.clear();
    call(0x0012F2CD, 0);
    EXPECT_EQ(signalled, (std::vector<uint32_t>{0x105, 0x104}));
}

// The loop bit of the format (bit 25) alone decides the wrap's range: with
// its neighbours or every other bit the range is the whole play length, so
// the entries below the loop start are signalled too.
TEST_F(BufferRequests, TheWrapTakesTheLoopByTheFormatsLoopBitAlone) {
    const struct {
        uint32_t format;
        std::vector<uint32_t> signalled;
    } rows[] = {
        {kFormat | (1u << 25), {0x102, 0x103, 0x101}},
        {kFormat | (1u << 24) | (1u << 26), {0x102, 0x103, 0x100, 0x101}},
        {~(1u << 25), {0x102, 0x103, 0x100, 0x101}},
        {0xFFFFFFFF, {0x102, 0x103, 0x101}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "format " << r.format);
        signalled.clear();
        make_buffer(1, 4000, 0x0303);
        wr32(voice_ + 0x14, r.format);
        wr32(settings_ + 0xC8, 100);
        wr32(settings_ + 0xCC, 900);
        notifications({50, 300, 850, 950, 0xFFFFFFFF});
        wr32(voice_ + 0x154, 800);
        wr32(voice_ + 0x158, 2);
        cursor_at_samples(100);  // 400 bytes
        call(0x0012F466, 0);
        EXPECT_EQ(signalled, r.signalled);
    }
}

// A buffer that is neither started nor stopping signals its stop entries:
// started and stopping each alone keep it from that, every other flag
// does not.
TEST_F(BufferRequests, TheStopEntriesWaitForStartedAndStoppingBothClear) {
    const struct {
        uint16_t flags;
        bool stopped;
    } rows[] = {{0x0101, true}, {0x0103, false}, {0x8101, false}, {0x7FFD, true}, {0xFFFF, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags " << r.flags);
        signalled.clear();
        make_buffer(1, 4000, r.flags);
        notifications({100, 200, 0xFFFFFFFF});
        wr32(voice_ + 0x150, 248);  // the position of a buffer not started
        cursor_at_samples(62);      // 248 bytes
        wr32(voice_ + 0x154, 248);  // nothing passed
        wr32(voice_ + 0x158, 2);
        cancel_->calls.clear();
        call(0x0012F466, 0);
        EXPECT_EQ(signalled, r.stopped ? std::vector<uint32_t>{0x102} : std::vector<uint32_t>{});
        EXPECT_EQ(!cancel_->calls.empty(), r.stopped);
    }
}

}  // namespace
