// The playing sound's update, the tracks' service, the activation of an
// event, a copy run now and the follow-up event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

const uint32_t kRuntime = 0x00350000, kTable = 0x00350800, kBank = 0x00351000, kData = 0x00352000;
const uint32_t kSound = 0x00353000, kTracks = 0x00354000, kRecord = kData + 48 + 16, kVoice = 0x00355000;
const uint32_t kEvents = 0x00356000, kCopies = 0x00357000, kNext = 0x00358000;

uint32_t track(uint32_t i) { return kTracks + 88 * i; }
uint32_t event(uint32_t n) { return kEvents + 0x40 * n; }

class SoundUpdate : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(0x00139F74, kRuntime);
        for (uint32_t k = 0; k < 288; k += 4) wr32(kRuntime + k, 0);
        wr32(kRuntime, kTable);
        empty_lists({kRuntime + 0x5C, kRuntime + 0x54});
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        for (uint32_t k = 0; k < 0x400; k += 4) wr32(kData + k, 0);
        wr16(kData + 28, 1);
        for (uint32_t k = 0; k < 60; k += 4) wr32(kSound + k, 0);
        wr32(kSound, kBank);
        wr32(kSound + 4, kRecord);
        wr32(kSound + 48, kTracks);
        wr32(kSound + 36, 1);
        audio_runtime::list_init(kSound + 24);
        wr8(kRecord + 8, 2);
        wr8(kRecord + 9, 4);
        for (uint32_t k = 0; k < 2 * 88; k += 4) wr32(kTracks + k, 0);
        for (uint32_t i = 0; i < 2; i++) empty_lists({track(i) + 12});
        for (uint32_t k = 0; k < 0x400; k += 4) wr32(kEvents + k, 0);
    }
};

// A stopping sound releases every track (cancelling only started ones); all
// released: off the playing list, the sound queued behind started, state 8,
// the finished notification, the mix target released, and a sound released
// when finished destroyed.
TEST_F(SoundUpdate, AFinishedSoundGivesEverythingUp) {
    FakeFn cancel(0x001381DB, 12), level(0x00136EF4, 4), reset(0x00138E24, 4), release(0x00138FB8, 4),
        queued(0x00135211, 4), start(0x00139B93, 0), state(0x00138E8B, 8), notify(0x00138F14, 8),
        target(0x001370E2, 4), skip(0x00136BFC, 4), service(0x001396EE, 4);
    wr16(kSound + 46, 7);
    wr32(kSound + 40, 0x01);
    wr32(kSound + 52, 0x00359000);
    wr32(kSound + 56, 0x0035A000);
    wr32(0x0035A000 + 300, 2);
    list_append(kRuntime + 0x5C, kSound + 24);
    wr8(track(0) + 25, 3);
    wr32(track(0) + 4, kVoice);
    wr16(track(1), 0x40);  // released already
    uint32_t refs = 1;
    release.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), kSound);
        g_eax = --refs;
    });
    wr32(kSound + 36, 1);
    refs = 3;  // the creator's, the list's and the update's own
    queued.returns_eax(kNext);
    GuestCall(0x00139BF9).ecx(kSound).pops(0).result(Result::None).run();
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].ecx, kRuntime);
    EXPECT_EQ(cancel.calls[0].args, (std::vector<uint32_t>{track(0), 0, 0}));
    ASSERT_EQ(level.calls.size(), 1u);
    EXPECT_EQ(level.calls[0].ecx, kVoice);
    EXPECT_EQ(level.calls[0].arg(0), static_cast<uint32_t>(-4000));
    ASSERT_EQ(reset.calls.size(), 1u);
    EXPECT_EQ(reset.calls[0].arg(0), track(0));
    EXPECT_EQ(service.calls.size(), 0u);
    EXPECT_EQ(rd32(kSound + 24), kSound + 24) << "off the playing list";
    EXPECT_EQ(rd32(kSound + 36), 2u) << "the update's reference added";
    ASSERT_EQ(queued.calls.size(), 1u);
    EXPECT_EQ(queued.calls[0].ecx, kRuntime);
    EXPECT_EQ(queued.calls[0].arg(0), 4u);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].ecx, kNext);
    EXPECT_EQ(state.calls[0].args, (std::vector<uint32_t>{8, 0}));
    EXPECT_EQ(notify.calls[0].args, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(target.calls[0].arg(0), 0x00359000u);
    EXPECT_EQ(release.calls.size(), 3u) << "the list's, the update's and, left with one, the creator's";
    EXPECT_EQ(rd32(kSound + 40) & 1, 0u);
    ASSERT_EQ(skip.calls.size(), 1u);
    EXPECT_EQ(skip.calls[0].arg(0), 0x0035A000u);
}

// Tracks still busy are serviced; set-up and finished sounds are left alone;
// a paused sound releases nothing.
TEST_F(SoundUpdate, BusyTracksAreServiced) {
    FakeFn playing(0x00136DB5, 0), service(0x001396EE, 4), reset(0x00138E24, 4), more(0x00138AF0, 4),
        pending(0x0013524D, 4);
    playing.returns_eax(1);
    wr32(track(0) + 4, kVoice);
    wr32(track(1) + 4, kVoice);
    for (uint16_t st : {1, 8}) {
        wr16(kSound + 46, st);
        GuestCall(0x00139BF9).ecx(kSound).pops(0).result(Result::None).run();
    }
    EXPECT_EQ(service.calls.size() + playing.calls.size(), 0u);
    for (uint16_t st : {2, 6}) {
        wr16(kSound + 46, st);
        GuestCall(0x00139BF9).ecx(kSound).pops(0).result(Result::None).run();
    }
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].arg(0), 170000u);
    EXPECT_EQ(playing.calls.size(), 2u) << "paused: not even asked";
    EXPECT_EQ(reset.calls.size(), 0u);
    // Voice silent, nothing queued, events exhausted, the stream drained.
    playing.returns_eax(0);
    more.returns_eax(0);
    pending.returns_eax(0);
    wr16(kSound + 46, 2);
    wr32(track(1) + 56, 0x0035B000);
    FakeFn level(0x00136EF4, 4), release(0x00138FB8, 4), queued(0x00135211, 4), state(0x00138E8B, 8),
        notify(0x00138F14, 8);
    queued.returns_eax(0);
    release.returns_eax(1);
    GuestCall(0x00139BF9).ecx(kSound).pops(0).result(Result::None).run();
    EXPECT_EQ(reset.calls.size(), 2u);
    ASSERT_EQ(pending.calls.size(), 1u);
    EXPECT_EQ(pending.calls[0].arg(0), 0x0035B000u);
    EXPECT_EQ(state.calls.size(), 1u);
}

// The service: the first update of a listed track activates at once; a burst
// inside 17 ms in one service; an empty pool stops the feeding.
TEST_F(SoundUpdate, TheServiceActivatesEventsAhead) {
    FakeFn pump(0x00139643, 4), take(0x001353DC, 0), activate(0x001389BE, 4);
    pump.returns_eax(0);
    SlotFake time(0x0016FFC4, 4);
    time.body([](const FakeCall& c) {
        wr32(c.arg(0), 1000000);
        wr32(c.arg(0) + 4, 0);
    });
    wr8(kRecord + 8, 1);
    // Four events: two lengths of payload.
    wr32(kData + 0x200, 0x300u << 8 | 4);
    wr32(track(0) + 48, kData + 0x200);
    wr8(kData + 0x300 + 4, 4);
    wr8(kData + 0x300 + 12 + 4, 0);
    wr8(kData + 0x300 + 20 + 4, 8);
    uint32_t next_event = 0;
    take.body([&](const FakeCall&) { g_eax = event(next_event++); });
    const int64_t dues[] = {1100000, 1170000, 1170001, 900};
    uint32_t activated = 0;
    activate.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kSound);
        const uint32_t ev = c.arg(0);
        EXPECT_EQ(rd32(ev + 12), track(0));
        wr32(ev + 24, static_cast<uint32_t>(dues[activated]));
        wr32(ev + 28, 0);
        activated++;
        g_eax = 0;
    });
    EXPECT_EQ(GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(activated, 3u) << "up to the first due beyond now + 17 ms";
    EXPECT_EQ(rd32(event(0) + 16), kData + 0x300);
    EXPECT_EQ(rd32(event(1) + 16), kData + 0x300 + 12);
    EXPECT_EQ(rd32(event(2) + 16), kData + 0x300 + 20);
    EXPECT_EQ(rd8(track(0) + 25), 3u);
    EXPECT_EQ(rd16(track(0) + 20), 36u);
    EXPECT_EQ(rd32(track(0) + 40), 1170001u) << "the due time of the last one activated";
    ASSERT_EQ(pump.calls.size(), 1u);
    EXPECT_EQ(pump.calls[0].arg(0), track(0));
    // An empty pool: 0x8007000E, nothing advanced.
    take.body([](const FakeCall&) { g_eax = 0; });
    wr32(track(0) + 40, 0);
    EXPECT_EQ(GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run().eax, 0x8007000Eu);
    EXPECT_EQ(rd8(track(0) + 25), 3u);
    // A started track (flag bits 0-2) is only pumped: the pump's result.
    wr16(track(0), 0x04);
    pump.returns_eax(0x31);
    EXPECT_EQ(GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run().eax, 0x31u);
    EXPECT_EQ(pump.calls.size(), 3u);
}

// Without a track table the service runs the record's own play event once,
// on track 0, and stops there.
TEST_F(SoundUpdate, ATrackWithoutAListPlaysItsOwnEventOnce) {
    FakeFn pump(0x00139643, 4), own(0x0013879D, 4), copy(0x001390F4, 8);
    copy.returns_eax(0x22);
    EXPECT_EQ(GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run().eax, 0x22u);
    EXPECT_EQ(pump.calls.size(), 1u) << "the walk ends at the first track";
    ASSERT_EQ(copy.calls.size(), 1u);
    EXPECT_EQ(copy.calls[0].arg(0), own.calls[0].arg(0));
    EXPECT_EQ(copy.calls[0].arg(1), 0u);
    EXPECT_EQ(rd8(track(0) + 25), 1u);
    GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(copy.calls.size(), 1u);
}

// Activation: loop begins save the place; a first play event sets the time
// base; a follow-up on a track without a voice fails; a failed scheduling
// finishes the event.
TEST_F(SoundUpdate, Activation) {
    FakeFn offset(0x00137C85, 0), clock(0x00137B19, 4), due(0x00137BBF, 12), finish(0x00137C2C, 4),
        schedule(0, 8);
    FakeVtable(kTable).slot(0, schedule);
    const uint32_t e = kData + 0x300, ev = event(0);
    wr32(ev + 12, track(0));
    wr32(ev + 16, e);
    auto activate = [&] {
        audio_runtime::list_init(ev);
        return GuestCall(0x001389BE).ecx(kSound).args({ev}).pops(4).result(Result::Eax).run().eax;
    };
    wr8(e, 0);
    wr8(e + 5, 1);
    wr8(track(0) + 25, 1);
    schedule.returns_eax(0);
    EXPECT_EQ(activate(), 0u);
    EXPECT_EQ(offset.calls.size(), 1u);
    ASSERT_EQ(clock.calls.size(), 1u);
    EXPECT_EQ(clock.calls[0].arg(0), track(0) + 32);
    EXPECT_EQ(due.calls[0].args, (std::vector<uint32_t>{track(0), ev, 1}));
    EXPECT_EQ(rd32(track(0) + 12), ev) << "on the track's list";
    EXPECT_EQ(schedule.calls[0].args, (std::vector<uint32_t>{kRuntime, ev}));
    // Not the first event: no time base.
    wr8(track(0) + 25, 2);
    audio_runtime::list_init(track(0) + 12);
    activate();
    EXPECT_EQ(clock.calls.size(), 1u);
    // Loop begin.
    wr8(e, 12);
    wr16(e + 6, 5);
    wr16(track(0) + 20, 0x30);
    audio_runtime::list_init(track(0) + 12);
    activate();
    EXPECT_EQ(rd16(track(0)) & 0x10, 0x10u);
    EXPECT_EQ(rd16(track(0) + 76), 5u);
    EXPECT_EQ(rd8(track(0) + 24), 2u);
    EXPECT_EQ(rd16(track(0) + 22), 0x30u);
    // Loop end marks the track.
    wr8(e, 13);
    audio_runtime::list_init(track(0) + 12);
    activate();
    EXPECT_EQ(rd16(track(0)) & 0x02, 0x02u);
    // A follow-up without a voice.
    wr8(e, 6);
    EXPECT_EQ(activate(), 0x80004005u);
    EXPECT_EQ(finish.calls.size(), 1u);
    // A failed scheduling finishes the event.
    wr8(e, 2);
    schedule.returns_eax(0x8007000E);
    audio_runtime::list_init(track(0) + 12);
    EXPECT_EQ(activate(), 0x8007000Eu);
    EXPECT_EQ(finish.calls.size(), 2u);
}

// A copy on every track or one; the follow-up built from the entry's record.
TEST_F(SoundUpdate, CopiesAndTheFollowUp) {
    FakeFn take(0x001353DC, 0), copy_block(0x0013547A, 0), give_back(0x00135444, 4), activate(0x001389BE, 4),
        state(0x00138E8B, 8);
    uint32_t n = 0;
    take.body([&](const FakeCall&) { g_eax = event(n); });
    copy_block.body([&](const FakeCall&) { g_eax = kCopies + 0x60 * n++; });
    activate.returns_eax(0x80004005);
    const uint32_t e = kData + 0x300;
    for (uint32_t k = 0; k < 76; k++) wr8(e + k, static_cast<uint8_t>(k + 2));
    EXPECT_EQ(GuestCall(0x001390F4).ecx(kSound).args({e, 0xFFFFFFFF}).pops(8).result(Result::Eax).run().eax,
              0x80004005u);
    ASSERT_EQ(activate.calls.size(), 2u) << "a failing activation does not stop the loop";
    EXPECT_EQ(rd32(event(0) + 12), track(0));
    EXPECT_EQ(rd32(event(1) + 12), track(1));
    EXPECT_EQ(rd32(event(1) + 16), kCopies + 0x60);
    EXPECT_EQ(rd8(kCopies + 5), 7u | 1u);
    EXPECT_EQ(rd8(kCopies + 75), 77u);
    n = 0;
    EXPECT_EQ(GuestCall(0x001390F4).ecx(kSound).args({e, 1}).pops(8).result(Result::Eax).run().eax, 0x80004005u);
    EXPECT_EQ(rd32(event(0) + 12), track(1));
    copy_block.body([](const FakeCall&) { g_eax = 0; });
    EXPECT_EQ(GuestCall(0x001390F4).ecx(kSound).args({e, 0xFFFFFFFF}).pops(8).result(Result::Eax).run().eax,
              0x8007000Eu);
    EXPECT_EQ(give_back.calls.size(), 1u);
    take.body([](const FakeCall&) { g_eax = 0; });
    EXPECT_EQ(GuestCall(0x001390F4).ecx(kSound).args({e, 0xFFFFFFFF}).pops(8).result(Result::Eax).run().eax,
              0x8007000Eu);

    // The follow-up: record 2 of the table at +12, its first or second half.
    FakeFn on_all(0x001390F4, 8);
    wr32(kData + 12, 0x380);
    wr16(kData + 48 + 12, 2);
    for (uint32_t k = 0; k < 16; k += 4) wr32(kData + 0x380 + 32 + k, 0xA0A0A0A0u + k);
    std::vector<uint32_t> payload;
    on_all.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(1), 0xFFFFFFFFu);
        const uint32_t ev = c.arg(0);
        EXPECT_EQ(rd8(ev), 6u);
        EXPECT_EQ(rd8(ev + 4), 8u);
        EXPECT_EQ(rd8(ev + 5), 1u);
        payload = {rd32(ev + 8), rd32(ev + 12)};
    });
    for (uint32_t flags : {0x20u, 0x60u}) {
        SCOPED_TRACE(flags);
        wr32(kSound + 40, flags);
        GuestCall(0x00139410).ecx(kSound).pops(0).result(Result::None).run();
        const uint32_t base = flags & 0x40 ? 8 : 0;
        EXPECT_EQ(payload, (std::vector<uint32_t>{0xA0A0A0A0u + base, 0xA0A0A0A4u + base}));
        EXPECT_EQ(rd32(kSound + 40), flags & 0x40 ? 0x40u : 0x20u);
        EXPECT_EQ(state.calls.back().args, (std::vector<uint32_t>{3, 0}));
        EXPECT_LT(state.calls.back().seq, on_all.calls.back().seq);
    }
}

// The update's last step, an entry nothing names a way into.
class SoundUpdateDeathTest : public SoundUpdate {};

TEST_F(SoundUpdateDeathTest, TheUpdatesEpilogueIsUnreached) { expect_unreached({0x00139DC1}); }

}  // namespace
