// Setting a voice's format and a stream's output routing through every way
// in: the body on the voice, the buffer and stream wrappers under the lock,
// the buffer's public entry and the stream entries that jump to their
// wrappers. The format body asks for default mix bins only when the format
// gave none, stops at a failed prepare or routing, and answers the last
// status it met.
#include <cstdint>
#include <string>

#include "dsound_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// A buffer (voice record at +0, public pointer +28) and a stream (voice
// record at +4) over one sound voice and one settings record; the sound
// voice's prepare slot, the settings' format routine and the programming
// routines are recording fakes.
class VoiceFormatEntries : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        wr32(kShutdownFlag, 0);
        settings_ = heap(0xDC);
        sound_voice_ = heap(0x90);
        buffer_ = heap(36);
        stream_ = heap(40);
        for (uint32_t record : {buffer_, stream_ + 4}) {
            wr32(record + 12, sound_voice_);
            wr32(record + 16, settings_);
        }
        wr32(buffer_ + 28, settings_);
        vtable_.slot(0x10, prepare_);
        wr32(sound_voice_, kVtable);
    }

    static constexpr uint32_t kVtable = 0x00173E00;
    uint32_t settings_ = 0, sound_voice_ = 0, buffer_ = 0, stream_ = 0;
    FakeFn prepare_{0, 0};
    FakeVtable vtable_{kVtable};
};

TEST_F(VoiceFormatEntries, EveryEntrySetsTheFormatOnItsVoice) {
    FakeFn format(0x0012A408, 8), bins(0x00128E8F, 4), routing(0x0012E505, 0), pitch(0x0012E65E, 0);
    SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
    const uint32_t wave = 0x00A0B0C0;
    const struct {
        const char* name;
        uint32_t entry, object;
        bool locked;
    } entries[] = {
        {"the body", 0x0012A556, buffer_, false},
        {"the buffer wrapper", 0x0012A8F5, buffer_, true},
        {"the stream wrapper", 0x0012ACEE, stream_, true},
        {"the buffer's public entry", 0x0012ADAA, buffer_ + 28, true},
        {"the stream's entry", 0x0012AF6B, stream_, true},
    };
    // (the format routine's answer: bins from a channel mask, the prepare,
    // routing and pitch statuses, the entry's answer, whether the default
    // bins, the routing and the pitch follow). Each status stops the body
    // from the first negative one on (0x80000000) and not before
    // (0x7FFFFFFF); the last one run is the answer.
    const struct {
        uint32_t from_mask, prepared, routed, pitched, status;
        bool default_bins, routing, pitch;
    } outcomes[] = {
        {0, 0, 0, 0, 0, true, true, true},
        {1, 0, 0, 0, 0, false, true, true},
        {0, 0x8007000E, 0, 0, 0x8007000E, true, false, false},
        {0, 0x80000000, 0, 0, 0x80000000, true, false, false},
        {0, 0x7FFFFFFF, 0, 0x00000005, 0x00000005, true, true, true},
        {0, 0, 0x88780032, 0x00000005, 0x88780032, true, true, false},
        {0, 0, 0x80000000, 0x00000005, 0x80000000, true, true, false},
        {0, 0, 0x7FFFFFFF, 0x00000005, 0x00000005, true, true, true},
        {1, 0, 0x00000003, 0x80004005, 0x80004005, false, true, true},
    };
    for (const auto& e : entries) {
        for (const auto& o : outcomes) {
            SCOPED_TRACE(std::string(e.name) + ", format answer " + std::to_string(o.from_mask) + ", prepare " +
                         std::to_string(o.prepared) + ", routing " + std::to_string(o.routed) + ", pitch " +
                         std::to_string(o.pitched));
            for (FakeFn* f : {&format, &bins, &routing, &pitch, &prepare_, static_cast<FakeFn*>(&enter),
                              static_cast<FakeFn*>(&leave)})
                f->calls.clear();
            format.returns_eax(o.from_mask);
            prepare_.returns_eax(o.prepared);
            routing.returns_eax(o.routed);
            pitch.returns_eax(o.pitched);
            EXPECT_EQ(GuestCall(e.entry).args({e.object, wave}).pops(8).result(Result::Eax).run().eax, o.status);
            ASSERT_EQ(format.calls.size(), 1u);
            EXPECT_EQ(format.calls[0].ecx, settings_);
            EXPECT_EQ(format.calls[0].arg(0), wave);
            EXPECT_EQ(format.calls[0].arg(1), 1u);  // channel-mask bins allowed
            ASSERT_EQ(bins.calls.size(), o.default_bins ? 1u : 0u);
            if (o.default_bins) {
                EXPECT_EQ(bins.calls[0].ecx, settings_);
                EXPECT_EQ(bins.calls[0].arg(0), 0u);
            }
            ASSERT_EQ(prepare_.calls.size(), 1u);
            EXPECT_EQ(prepare_.calls[0].ecx, sound_voice_);
            ASSERT_EQ(routing.calls.size(), o.routing ? 1u : 0u);
            ASSERT_EQ(pitch.calls.size(), o.pitch ? 1u : 0u);
            if (o.routing) { EXPECT_EQ(routing.calls[0].ecx, sound_voice_); }
            if (o.pitch) {
                EXPECT_EQ(pitch.calls[0].ecx, sound_voice_);
                EXPECT_LT(routing.calls[0].seq, pitch.calls[0].seq);
            }
            EXPECT_EQ(enter.calls.size(), e.locked ? 1u : 0u);
            EXPECT_EQ(leave.calls.size(), e.locked ? 1u : 0u);
        }
    }
    // Shut down: the locked ways in answer 0x80004005 and reach nothing.
    wr32(kShutdownFlag, 1);
    format.calls.clear();
    for (uint32_t entry : {0x0012A8F5u, 0x0012ACEEu, 0x0012AF6Bu}) {
        SCOPED_TRACE(entry);
        const uint32_t object = entry == 0x0012A8F5 ? buffer_ : stream_;
        EXPECT_EQ(GuestCall(entry).args({object, wave}).pops(8).result(Result::Eax).run().eax, kStatusFail);
    }
    EXPECT_TRUE(format.calls.empty());
}

TEST_F(VoiceFormatEntries, TheStreamRoutesItsOwnVoice) {
    FakeFn detach(0x0012E164, 0), attach(0x0012E9E3, 0), output(0x0012A48B, 4);
    SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
    const uint32_t old_target = heap(36), new_target = heap(36);
    for (uint32_t entry : {0x0012AD40u, 0x0012AF70u}) {
        SCOPED_TRACE(entry);
        for (FakeFn* f : {&detach, &attach, &output, static_cast<FakeFn*>(&enter), static_cast<FakeFn*>(&leave)})
            f->calls.clear();
        wr32(settings_ + 0xB0, old_target);
        EXPECT_EQ(GuestCall(entry).args({stream_, new_target + 28}).pops(8).result(Result::Eax).run().eax, 0u);
        ASSERT_EQ(detach.calls.size(), 1u);
        EXPECT_EQ(detach.calls[0].ecx, sound_voice_);
        EXPECT_EQ(detach.calls[0].eax, old_target);
        ASSERT_EQ(output.calls.size(), 1u);
        EXPECT_EQ(output.calls[0].ecx, settings_);
        EXPECT_EQ(output.calls[0].arg(0), new_target);
        ASSERT_EQ(attach.calls.size(), 1u);
        EXPECT_EQ(attach.calls[0].ecx, sound_voice_);
        EXPECT_EQ(enter.calls.size(), 1u);
        EXPECT_EQ(leave.calls.size(), 1u);
        // Already routed there: nothing more.
        wr32(settings_ + 0xB0, new_target);
        EXPECT_EQ(GuestCall(entry).args({stream_, new_target + 28}).pops(8).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(output.calls.size(), 1u);
    }
    wr32(kShutdownFlag, 1);
    wr32(settings_ + 0xB0, old_target);
    EXPECT_EQ(GuestCall(0x0012AF70).args({stream_, new_target + 28}).pops(8).result(Result::Eax).run().eax,
              kStatusFail);
    EXPECT_EQ(output.calls.size(), 1u);
}

}  // namespace
