// Stopping a voice, the status refresh and the forced stop: the voice-off
// sequence per number of hardware voices, the stop time, the virtual calls
// and how the stopping state ends.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dsound_fixture.h"
#include "guest/dsound/apu_waits.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// The first address is where the recording virtual table is built and what each voice stores in
// its first dword. The second is a guest counter that goes up by one at each forced stop.
const uint32_t kVoiceVt = 0x00185400, kForcedStops = 0x001346F8;

// A voice of the manager with recording virtual slots (+0x14 service, +0x18
// schedule, +0x1C cancel), a kernel system time that moves on by `tick_`
// at every query, and the pause routine, the engine synchronisation, the
// list removal and the target stop faked.
class VoiceStop : public DSoundTest {
protected:
    // Builds the whole scene in guest memory: the fakes first, then a zeroed manager and settings
    // block, then the voice that points to both. The tests set only the flags, the list index and
    // the hardware voices they need.
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        apu_.rising_free_space = true;
        service_ = std::make_unique<FakeFn>(0, 0);
        schedule_ = std::make_unique<FakeFn>(0, 16);
        cancel_ = std::make_unique<FakeFn>(0, 4);
        // An unusual return value, so that the refresh test can tell that the result of the cancel
        // slot is handed on in eax.
        cancel_->returns_eax(0x77);
        FakeVtable(kVoiceVt).slot(0x14, *service_).slot(0x18, *schedule_).slot(0x1C, *cancel_);
        system_time_ = std::make_unique<SlotFake>(0x0016FFC4, 4);
        // The caller passes the address of a 64-bit time, low dword first. The time is stored
        // before it moves on, so the first query returns the initial value of time_ and the second
        // one that value plus tick_.
        system_time_->body([this](const FakeCall& c) {
            wr32(c.arg(0), static_cast<uint32_t>(time_));
            wr32(c.arg(0) + 4, static_cast<uint32_t>(time_ >> 32));
            time_ += tick_;
        });
        pause_ = std::make_unique<FakeFn>(0x0012DB5A, 4);
        sync_ = std::make_unique<FakeFn>(0x0013264A, 4);
        leave_ = std::make_unique<FakeFn>(0x0012D830, 4);
        // Clears the stopping bit, 0x8000, of the voice in ecx. Without this a forced stop would
        // leave 0x8001 in the flags here, and a stop that waits for the bit would not see it drop.
        leave_->body([](const FakeCall& c) { wr16(c.ecx + 0x12, rd16(c.ecx + 0x12) & 0x7FFF); });
        stop_target_ = std::make_unique<FakeFn>(0x0012F66C, 4);
        manager_ = heap(0x7E0);
        vavodo_fill(manager_, 0, 0x7E0);
        settings_ = heap(0xC0);
        vavodo_fill(settings_, 0, 0xC0);
        voice_ = make_voice(settings_);
        // Starting from 7 rather than 0 shows that the routine adds to the counter and does not
        // just set it to 1.
        wr32(kForcedStops, 7);
    }
    // All fakes go before the base fixture is torn down. The system time fake has a type of its
    // own, so it cannot join the loop over the FakeFn pointers.
    void TearDown() override {
        for (auto* f : {&service_, &schedule_, &cancel_, &pause_, &sync_, &leave_, &stop_target_}) f->reset();
        system_time_.reset();
        DSoundTest::TearDown();
    }
    // Makes a zeroed voice that belongs to the manager. The pairs at +0x44 and +0x5C are circular
    // links that point to themselves, which means an empty list of sources and a voice linked into
    // no target.
    uint32_t make_voice(uint32_t settings) {
        const uint32_t voice = heap(0x90);
        vavodo_fill(voice, 0, 0x90);
        wr32(voice, kVoiceVt);
        wr32(voice + 0x08, manager_);
        wr32(voice + 0x78, settings);
        wr32(voice + 0x44, voice + 0x44);
        wr32(voice + 0x48, voice + 0x44);
        wr32(voice + 0x5C, voice + 0x5C);
        wr32(voice + 0x60, voice + 0x5C);
        return voice;
    }
    // Sets the count at +0x64 and the three hardware voice numbers from +0x0C. Unused entries hold
    // 0xFFFF: a count of 2 gives 0x40, 0x41, 0xFFFF.
    void hardware_voices(uint32_t count) {
        wr8(voice_ + 0x64, static_cast<uint8_t>(count));
        for (uint32_t i = 0; i < 3; i++) wr16(voice_ + 0x0C + 2 * i, static_cast<uint16_t>(i < count ? 0x40 + i : 0xFFFF));
    }
    // Calls the stop routine with the voice in ecx and one stack argument, which the routine pops
    // itself. A wait of 0 returns with the voice still stopping, while 1 returns once the stopping
    // has ended.
    void stop(uint32_t wait) { GuestCall(0x0012E7DC).ecx(voice_).args({wait}).pops(4).run(); }
    // Joins the two dwords of the stop time. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    uint64_t stop_time() const { return rd32(voice_ + 0x80) | uint64_t{rd32(voice_ + 0x84)} << 32; }

    std::unique_ptr<FakeFn> service_, schedule_, cancel_, pause_, sync_, leave_, stop_target_;
    std::unique_ptr<SlotFake> system_time_;
    // The high dword is 1, not 0, so a stop time stored with only its low half would be noticed.
    // With tick_ at 0 the time stands still unless a test changes it.
    uint64_t time_ = 0x0000000123456789, tick_ = 0;
    uint32_t manager_ = 0, settings_ = 0, voice_ = 0;
    ApuRecorder apu_;
};

TEST_F(VoiceStop, APlayingVoiceInAListGetsVoiceOffOnEveryHardwareVoice) {
    for (uint32_t voices = 1; voices <= 3; voices++) {
        for (uint32_t wait : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << voices << " hardware voices, wait " << wait);
            hardware_voices(voices);
            wr16(voice_ + 0x12, 0x0257);  // held, playing, paused, stream, looped
            // The stop must drop the high bits here: 0x02801234 becomes 0x00001234, both in the
            // voice and in the value written for the first hardware voice.
            wr32(voice_ + 0x14, 0x02801234);
            wr8(voice_ + 0x65, static_cast<uint8_t>(voices - 1));  // lists 0 to 2, the last one included
            apu_.log.clear();
            apu_.free_space_reads = 0;
            schedule_->calls.clear();
            pause_->calls.clear();
            cancel_->calls.clear();
            // With the wait, the stop ends when the voice-end path clears the
            // stopping bit: here the next system time query does it.
            system_time_->calls.clear();
            // Replaces the body from SetUp, so the time no longer moves and the stop time can be
            // compared with time_ itself. The query for the stop time writes straight to voice
            // +0x80 and must not clear the bit; a query to any other address counts as the
            // refresh.
            system_time_->body([this, wait](const FakeCall& c) {
                wr32(c.arg(0), static_cast<uint32_t>(time_));
                wr32(c.arg(0) + 4, static_cast<uint32_t>(time_ >> 32));
                if (wait && c.arg(0) != voice_ + 0x80) wr16(voice_ + 0x12, rd16(voice_ + 0x12) & 0x7FFF);
            });
            stop(wait);
            ASSERT_EQ(pause_->calls.size(), 1u);
            EXPECT_EQ(pause_->calls[0].arg(0), 0x0217u);  // only the grouped pause dropped
            Writes expected;
            // Three writes per hardware voice, in this order: its number, the control value, then
            // its number again. Hardware voices after the first carry 0x400000 in the control
            // value, so the second one gets 0x00401234.
            for (uint32_t i = 0; i < voices; i++) {
                expected.emplace_back(0xFE8202F8, 0x40 + i);
                expected.emplace_back(0xFE820304, 0x00001234u + (i > 0 ? 0x400000 : 0));
                expected.emplace_back(0xFE820128, 0x40 + i);
            }
            EXPECT_EQ(apu_.writes(), expected);
            // Four bytes for each write: three hardware voices make nine writes and need 36 bytes.
            EXPECT_EQ(apu_.last_free_space(), 4 * 3 * voices);
            // Every logged access has to happen at IRQL 2, and the level must be back at 0 when
            // the stop returns.
            for (const auto& a : apu_.log) EXPECT_EQ(a.irql, 2) << std::hex << a.address;
            EXPECT_EQ(irql(), 0);
            // Of 0x0257 only 0x0011 survives. Without the wait the stopping bit is still set on
            // return, which gives 0x8011.
            EXPECT_EQ(rd16(voice_ + 0x12), wait ? 0x0011 : 0x8011);
            EXPECT_EQ(rd32(voice_ + 0x14), 0x00001234u);
            EXPECT_EQ(stop_time(), time_);
            EXPECT_EQ(rd32(manager_ + 0x324), 0u);
            ASSERT_EQ(schedule_->calls.size(), wait ? 0u : 1u);
            if (!wait) {
                EXPECT_EQ(schedule_->calls[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
                EXPECT_EQ(schedule_->calls[0].ecx, voice_);
            }
            // The refresh that finds the stop done cancels the status poll.
            EXPECT_EQ(cancel_->calls.size(), wait ? 1u : 0u);
        }
    }
}

// Voice-off needs the held and playing bits and a list index from 0 to 2. Two hardware voices are
// set up throughout, so an empty log cannot come from having none to write for.
TEST_F(VoiceStop, VoicesNotPlayingOrInNoListWriteNoMethods) {
    const struct {
        const char* name;
        uint16_t flags;
        uint8_t list;
        uint16_t flags_after;
        // A stop time is taken only for a voice that was held and playing. The cancel call is
        // expected where the stop finds neither a playing held voice nor the stopping bit.
        bool cancels, stop_time;
    } cases[] = {
        {"playing in no list", 0x0003, 0xFF, 0x0001, false, true},
        {"playing, list index 3: past the three lists", 0x0003, 3, 0x0001, false, true},
        {"held, not playing", 0x0001, 1, 0x0001, true, false},
        {"idle", 0x0000, 0xFF, 0x0000, true, false},
        {"already stopping", 0x8001, 1, 0x8001, false, false},
        {"the playing bit without the held one", 0x0002, 1, 0x0002, true, false},
        {"every flag but held and stopping", 0x7FFE, 1, 0x7FFE, true, false},
        {"stopping with every flag but held", 0xFFFE, 1, 0xFFFE, false, false},
        // The stop keeps held, persist and mapped (0x0111) alone.
        {"playing in no list with every flag", 0xFFFF, 0xFF, 0x0111, false, true},
        {"playing in no list with every flag but persist and mapped", 0xFEEF, 0xFF, 0x0001, false, true},
    };
    hardware_voices(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr16(voice_ + 0x12, c.flags);
        wr8(voice_ + 0x65, c.list);
        // Cleared for each case, so that a value other than 0 afterwards proves that this stop
        // wrote it.
        wr32(voice_ + 0x80, 0);
        wr32(voice_ + 0x84, 0);
        apu_.log.clear();
        cancel_->calls.clear();
        stop(0);
        EXPECT_TRUE(apu_.writes().empty());
        EXPECT_EQ(rd16(voice_ + 0x12), c.flags_after);
        // The cancel slot takes an event kind and pops it: kind 0 is pushed.
        ASSERT_EQ(cancel_->calls.size(), c.cancels ? 1u : 0u);
        if (c.cancels) { EXPECT_EQ(cancel_->calls[0].args, (std::vector<uint32_t>{0})); }
        EXPECT_EQ(stop_time() != 0, c.stop_time);
    }
}

// The target is reached from the settings at +0xB0 through the output block at +32. It is stopped
// only when none of its sources still plays, and the voice being stopped no longer counts as one.
TEST_F(VoiceStop, AStoppedSubmixTargetWithoutPlayingSourcesIsStoppedToo) {
    const uint32_t target_settings = heap(0xC0), output = heap(0x40);
    vavodo_fill(target_settings, 0, 0xC0);
    const uint32_t target = make_voice(target_settings), other = make_voice(settings_);
    wr32(output + 32, target);
    wr32(settings_ + 0xB0, output);
    hardware_voices(1);
    const struct {
        const char* name;
        uint16_t other_flags;
        bool stops_target;
    } cases[] = {{"no other source playing", 0x0001, true}, {"another source playing", 0x0003, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target's sources: this voice, then the other.
        wr32(target + 0x44, voice_ + 0x5C);
        wr32(voice_ + 0x5C, other + 0x5C);
        wr32(other + 0x5C, target + 0x44);
        wr16(other + 0x12, c.other_flags);
        // The previous case has cleared the playing bit, so it is set again before each stop.
        wr16(voice_ + 0x12, 0x0003);
        wr8(voice_ + 0x65, 0);
        stop_target_->calls.clear();
        stop(0);
        ASSERT_EQ(stop_target_->calls.size(), c.stops_target ? 1u : 0u);
        if (c.stops_target) { EXPECT_EQ(stop_target_->calls[0].ecx, target); }
    }
}

// The bound is the stop time plus 5000000 units of 100 ns, and it is inclusive. In the carry case
// 0x1FFFFFFF0 + 5000000 is 0x2004C4B30, so comparing or adding the low dwords alone would give a
// wrong answer.
TEST_F(VoiceStop, TheRefreshForcesTheStopHalfASecondAfterTheStopTime) {
    const struct {
        const char* name;
        uint16_t flags;
        uint64_t stop, now;
        bool forced, cancels;
    } cases[] = {
        {"not stopping: the status poll is cancelled", 0x0003, 0, 0, false, true},
        {"stopping without hardware voices", 0x8000, 0, 0, false, true},
        {"stopping, just before", 0x8001, 1000, 1000 + 4999999, false, false},
        {"stopping, at half a second", 0x8001, 1000, 1000 + 5000000, true, false},
        {"a stop time whose bound carries into the high word", 0x8001, 0x1FFFFFFF0, 0x1FFFFFFF0 + 5000000, true,
         false},
        {"the same, one unit early", 0x8001, 0x1FFFFFFF0, 0x1FFFFFFF0 + 4999999, false, false},
    };
    // The count stays 1 in every case, so for flags 0x8000 it is the missing held bit that leads
    // to the cancel.
    hardware_voices(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr16(voice_ + 0x12, c.flags);
        wr32(voice_ + 0x80, static_cast<uint32_t>(c.stop));
        wr32(voice_ + 0x84, static_cast<uint32_t>(c.stop >> 32));
        time_ = c.now;
        cancel_->calls.clear();
        service_->calls.clear();
        // The counter is never reset between cases, so only its difference is compared.
        const uint32_t forced_before = rd32(kForcedStops);
        const GuestCallResult r = GuestCall(0x0012DB00).ecx(voice_).result(Result::Eax).run();
        EXPECT_EQ(rd32(kForcedStops) - forced_before, c.forced ? 1u : 0u);
        EXPECT_EQ(service_->calls.size(), c.forced ? 1u : 0u);
        ASSERT_EQ(cancel_->calls.size(), c.cancels ? 1u : 0u);
        if (c.cancels) {
            EXPECT_EQ(cancel_->calls[0].args, (std::vector<uint32_t>{0}));
            EXPECT_EQ(r.eax, 0x77u);
        }
    }
}

// The engine is first asked with 1. Only a nonzero answer brings a second request, with 0, and
// there is no third although the fake gives the same answer again. The counter and the service
// slot are due even for a voice that is not stopping, but the list removal is not.
TEST_F(VoiceStop, ForcedStopSynchronisesTheEngineAndEndsTheStopping) {
    const struct {
        const char* name;
        uint16_t flags;
        uint32_t synced;
        std::vector<uint32_t> sync_requests;
        bool leaves;
    } cases[] = {
        {"stopping, engine in step", 0x8001, 0, {1}, true},
        {"stopping, engine answered", 0x8001, 0xFFFFFFFF, {1, 0}, true},
        {"not stopping", 0x0001, 0, {1}, false},
    };
    hardware_voices(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr16(voice_ + 0x12, c.flags);
        sync_->calls.clear();
        leave_->calls.clear();
        service_->calls.clear();
        sync_->returns_eax(c.synced);
        const uint32_t before = rd32(kForcedStops);
        GuestCall(0x0012DA17).ecx(voice_).run();
        EXPECT_EQ(rd32(kForcedStops), before + 1);
        std::vector<uint32_t> requests;
        for (const FakeCall& call : sync_->calls) {
            requests.push_back(call.arg(0));
            // The synchronisation runs on an object inside the manager, at +8, not on the voice.
            EXPECT_EQ(call.ecx, manager_ + 8);
        }
        EXPECT_EQ(requests, c.sync_requests);
        ASSERT_EQ(leave_->calls.size(), c.leaves ? 1u : 0u);
        if (c.leaves) { EXPECT_EQ(leave_->calls[0].args, (std::vector<uint32_t>{0})); }
        EXPECT_EQ(rd16(voice_ + 0x12), c.flags & 0x7FFF);
        EXPECT_EQ(service_->calls.size(), 1u);
        EXPECT_EQ(irql(), 0);
    }
}

TEST_F(VoiceStop, AWaitingStopEndsWithTheForcedStopAfterHalfASecond) {
    hardware_voices(2);
    wr16(voice_ + 0x12, 0x0003);
    wr8(voice_ + 0x65, 2);
    // Time has to move here, because nothing but the forced stop ends this wait. With T as the
    // stop time, the refreshes see T + 1000000 up to T + 4000000 and then T + 5000000, which
    // reaches the bound.
    tick_ = 1000000;  // 0.1 s per system time query
    stop(1);
    EXPECT_EQ(rd16(voice_ + 0x12), 0x0001);
    // One more than the 7 from SetUp: the stop was forced exactly once.
    EXPECT_EQ(rd32(kForcedStops), 8u);
    EXPECT_EQ(leave_->calls.size(), 1u);
    // The stop time, then four refreshes under the bound and the fifth at it.
    EXPECT_EQ(system_time_->calls.size(), 6u);
}

}  // namespace
