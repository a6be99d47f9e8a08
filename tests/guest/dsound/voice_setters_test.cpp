// The eight voice-level setters and their sixteen locked implementations
// (buffer and stream), each called on its own: what it stores in the settings
// record or, through the real oscillator, envelope and filter routines, in the
// sound voice's shadow words; the programming routine it then calls on the
// sound voice; the library lock around the locked ones; nothing changed once
// the processor is shut down.
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "voice_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

enum class Form { Voice, Buffer, Stream };

// One parameter: its three entries, how to plant its value, what it must
// leave, and the programming routine it calls (0: the routine runs for real).
struct Parameter {
    const char* name;
    uint32_t voice_entry, buffer_entry, stream_entry;
    uint32_t programs;
};

// A DSoundVoice (device, sound voice, settings) for a buffer at buffer_ and
// for a stream at stream_ + 4, both over one sound voice of no hardware
// voices (its routines update only the record) and one settings record.
class VoiceSetters : public VoiceMethods {
protected:
    void SetUp() override {
        VoiceMethods::SetUp();
        make_voice(0, 0x0000);
        wr32(voice_ + 0x18, 0x00010F0F);  // the oscillators' delay bits 14 and 15 clear
        wr32(kShutdownFlag, 0);
        voice_settings_ = heap(0xDC);
        buffer_ = heap(36);
        stream_ = heap(40);
        const uint32_t device = heap(16);
        for (uint32_t record : {buffer_, stream_ + 4}) {
            wr32(record + 8, device);
            wr32(record + 12, voice_);
            wr32(record + 16, voice_settings_);
        }
        wr32(voice_settings_ + 0x18, 0x0BADF00D);  // pitch
        wr32(voice_settings_ + 0x1C, 0xFFFFFC00);  // volume: -1024
        wr32(voice_settings_ + 0x20, 0x123);       // headroom, not the default 600
    }

    uint32_t entry_of(const Parameter& p, Form f) const {
        return f == Form::Voice ? p.voice_entry : f == Form::Buffer ? p.buffer_entry : p.stream_entry;
    }
    uint32_t object_of(Form f) const { return f == Form::Stream ? stream_ : buffer_; }

    // The sound voice's record and the settings record, to compare.
    std::vector<uint8_t> snapshot() const {
        std::vector<uint8_t> bytes(0x90 + 0xDC);
        std::memcpy(bytes.data(), vavodo_host(voice_), 0x90);
        std::memcpy(bytes.data() + 0x90, vavodo_host(voice_settings_), 0xDC);
        return bytes;
    }

    // A list record {count, pairs} of {bin, volume} pairs.
    uint32_t bin_list(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        const uint32_t l = heap(8), p = heap(8 * static_cast<uint32_t>(pairs.size()));
        wr32(l, static_cast<uint32_t>(pairs.size()));
        wr32(l + 4, p);
        for (uint32_t i = 0; i < pairs.size(); i++) {
            wr32(p + 8 * i, pairs[i].first);
            wr32(p + 8 * i + 4, pairs[i].second);
        }
        return l;
    }
    uint32_t words(std::initializer_list<uint32_t> values) {
        const uint32_t at = heap(4 * static_cast<uint32_t>(values.size()));
        uint32_t k = 0;
        for (uint32_t v : values) wr32(at + 4 * k++, v);
        return at;
    }

    uint32_t voice_settings_ = 0, buffer_ = 0, stream_ = 0;
};

const Parameter kPitch = {"pitch", 0x00128F91, 0x001299FF, 0x00129C21, 0x0012E65E};
const Parameter kVolume = {"volume", 0x00128FAA, 0x001299B1, 0x00129C73, 0x0012E5C6};
const Parameter kOscillator = {"oscillator", 0x00128FC6, 0x00129A4D, 0x00129CC5, 0};
const Parameter kEnvelope = {"envelope", 0x00128FD9, 0x00129A9B, 0x00129D17, 0};
const Parameter kFilter = {"filter", 0x00128FEC, 0x00129AE9, 0x00129D69, 0};
const Parameter kHeadroom = {"headroom", 0x00128FFF, 0x00129B37, 0x00129DBB, 0x0012E5C6};
const Parameter kMixBins = {"mix bins", 0x00129022, 0x00129B85, 0x00129E0D, 0x0012E505};
const Parameter kMixBinVolumes = {"mix-bin volumes", 0x0012903F, 0x00129BD3, 0x00129E5F, 0x0012E5C6};

const Form kForms[] = {Form::Voice, Form::Buffer, Form::Stream};
const char* form_name(Form f) { return f == Form::Voice ? "voice" : f == Form::Buffer ? "buffer" : "stream"; }

TEST_F(VoiceSetters, EachEntryStoresItsParameterAndProgramsTheSoundVoice) {
    // Per parameter: the value the test passes (planted fresh for each entry)
    // and the check of what it left.
    struct Row {
        Parameter p;
        std::function<uint32_t()> value;
        std::function<void()> check;
    };
    const uint32_t s = voice_settings_;
    const Row rows[] = {
        {kPitch, [] { return 0xFFFFF800u; }, [&] { EXPECT_EQ(rd32(s + 0x18), 0xFFFFF800u); }},
        // volume = value - headroom
        {kVolume, [] { return 0xFFFFFE00u; },
         [&] { EXPECT_EQ(static_cast<int32_t>(rd32(s + 0x1C)), -512 - 0x123); }},
        // Oscillator 1: delay into +0x2C bits 16-30, rate into +0x30 bits
        // 22-31, pitch modulation into byte +0x37, +0x18 bit 15 for a delay.
        {kOscillator, [&] { return words({1, 0x8ABC, 0x3C5, 0x1A7, 0x2B8, 0x3C9}); },
         [&] {
             EXPECT_EQ(rd32(voice_ + 0x2C), 0x0ABC0304u);
             EXPECT_EQ(rd32(voice_ + 0x30) >> 22, 0x3C5u);
             EXPECT_EQ(rd8(voice_ + 0x37), 0xA7u);
             EXPECT_EQ(rd32(voice_ + 0x18), 0x00018F0Fu);
         }},
        // Envelope 1: mode into +0x40 bits 28-31, sustain into byte +0x23,
        // decay and hold into +0x20.
        {kEnvelope, [&] { return words({1, 0xA, 0x111, 0x222, 0x333, 0x444, 0x555, 0x66, 0x77, 0x88}); },
         [&] {
             EXPECT_EQ(rd32(voice_ + 0x40) >> 28, 0xAu);
             EXPECT_EQ(rd32(voice_ + 0x20), 0x66333444u);
         }},
        // Filter: coefficients 0 and 1 into +0x38, 2 and 3 into +0x3C.
        {kFilter, [&] { return words({2, 5, 0x1111, 0x2222, 0x3333, 0x4444}); },
         [&] {
             EXPECT_EQ(rd32(voice_ + 0x38), 0x22221111u);
             EXPECT_EQ(rd32(voice_ + 0x3C), 0x44443333u);
             EXPECT_EQ(rd32(voice_ + 0x18), 0x00160F0Fu);  // bits 16-20: resonance << 2 | mode
         }},
        // volume += old headroom - new; headroom = new
        {kHeadroom, [] { return 0x40u; },
         [&] {
             EXPECT_EQ(static_cast<int32_t>(rd32(s + 0x1C)), -1024 + 0x123 - 0x40);
             EXPECT_EQ(rd32(s + 0x20), 0x40u);
         }},
        {kMixBins, [&] { return bin_list({{3, 0x100}, {6, 0x200}}); },
         [&] {
             EXPECT_EQ(rd32(s + 0x24), 2u);
             EXPECT_EQ(rd8(s + 0x28), 3u);
             EXPECT_EQ(rd8(s + 0x29), 6u);
             EXPECT_EQ(rd32(s + 0x30 + 4 * 3), 0x100u);
             EXPECT_EQ(rd32(s + 0x30 + 4 * 6), 0x200u);
         }},
        {kMixBinVolumes, [&] { return bin_list({{4, 0x111}, {9, 0x222}}); },
         [&] {
             EXPECT_EQ(rd32(s + 0x30 + 4 * 4), 0x111u);
             EXPECT_EQ(rd32(s + 0x30 + 4 * 9), 0x222u);
             EXPECT_EQ(rd32(s + 0x24), 0u);  // the bins themselves unchanged
         }},
    };
    // The programming routines have no status of their own: what they leave
    // in eax is not the entry's answer. They run inside the lock. (Fakes
    // live for the whole test: an override outlives its fake.)
    SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
    FakeFn pitch(0x0012E65E, 0), volumes(0x0012E5C6, 0), routing(0x0012E505, 0);
    Form form = Form::Voice;
    for (FakeFn* f : {&pitch, &volumes, &routing}) {
        f->returns_eax(0x80004005).body([&](const FakeCall&) {
            EXPECT_EQ(enter.calls.size(), form == Form::Voice ? 0u : 1u);
            EXPECT_TRUE(leave.calls.empty());
        });
    }
    // A copy of the fresh records, put back before each entry.
    const std::vector<uint8_t> fresh = snapshot();
    for (const Row& row : rows) {
        for (Form each : kForms) {
            form = each;
            const uint32_t entry = entry_of(row.p, form);
            SCOPED_TRACE(std::string(row.p.name) + " through the " + form_name(form) + " entry");
            std::memcpy(vavodo_host(voice_), fresh.data(), 0x90);
            std::memcpy(vavodo_host(voice_settings_), fresh.data() + 0x90, 0xDC);
            for (FakeFn* f : {static_cast<FakeFn*>(&enter), static_cast<FakeFn*>(&leave), &pitch, &volumes, &routing})
                f->calls.clear();
            const uint32_t value = row.value();
            const uint32_t eax =
                GuestCall(entry).args({object_of(form), value}).pops(8).result(Result::Eax).run().eax;
            EXPECT_EQ(eax, 0u);
            row.check();
            for (FakeFn* f : {&pitch, &volumes, &routing}) {
                SCOPED_TRACE(f->address());
                ASSERT_EQ(f->calls.size(), f->address() == row.p.programs ? 1u : 0u);
                if (!f->calls.empty()) {
                    EXPECT_EQ(f->calls[0].ecx, voice_);
                }
            }
            const size_t locks = form == Form::Voice ? 0 : 1;
            ASSERT_EQ(enter.calls.size(), locks);
            ASSERT_EQ(leave.calls.size(), locks);
            if (locks) {
                EXPECT_EQ(enter.calls[0].arg(0), kLibraryLock);
                EXPECT_EQ(leave.calls[0].arg(0), kLibraryLock);
            }
            EXPECT_TRUE(apu_.writes().empty());  // no hardware voice: no method
        }
    }
}

TEST_F(VoiceSetters, ShutDownTheLockedOnesChangeNothing) {
    wr32(kShutdownFlag, 1);
    const uint32_t osc = words({0, 0x7FFF, 0x3FF, 0xFF, 0xFF, 0xFF});
    const uint32_t env = words({0, 0xF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFF, 0xFF, 0xFF});
    const uint32_t filter = words({1, 7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    const uint32_t bins = bin_list({{1, 0x10}}), volumes = bin_list({{2, 0x20}});
    const struct {
        Parameter p;
        uint32_t value;
    } rows[] = {{kPitch, 0x55}, {kVolume, 0x66},     {kOscillator, osc}, {kEnvelope, env},
                {kFilter, filter}, {kHeadroom, 0x77}, {kMixBins, bins},   {kMixBinVolumes, volumes}};
    const std::vector<uint8_t> before = snapshot();
    FakeFn pitch(0x0012E65E, 0), volume(0x0012E5C6, 0), routing(0x0012E505, 0), bins_copy(0x00128E8F, 4);
    SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
    for (const auto& row : rows) {
        for (Form form : {Form::Buffer, Form::Stream}) {
            SCOPED_TRACE(std::string(row.p.name) + " through the " + form_name(form) + " entry");
            enter.calls.clear();
            leave.calls.clear();
            const uint32_t eax = GuestCall(entry_of(row.p, form))
                                     .args({object_of(form), row.value})
                                     .pops(8)
                                     .result(Result::Eax)
                                     .run()
                                     .eax;
            EXPECT_EQ(eax, kStatusFail);
            EXPECT_EQ(enter.calls.size(), 1u);
            EXPECT_EQ(leave.calls.size(), 1u);
            EXPECT_TRUE(snapshot() == before);
        }
    }
    EXPECT_EQ(pitch.calls.size() + volume.calls.size() + routing.calls.size() + bins_copy.calls.size(), 0u);
    EXPECT_TRUE(apu_.writes().empty());
}

// At raised IRQL the lock is not taken (nor left), and the body still runs.
TEST_F(VoiceSetters, AtDispatchLevelTheBodyRunsWithoutTheLock) {
    FakeFn pitch(0x0012E65E, 0);
    xbox_KfRaiseIrql(2);
    SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
    for (Form form : {Form::Buffer, Form::Stream}) {
        SCOPED_TRACE(form_name(form));
        wr32(voice_settings_ + 0x18, 0);
        EXPECT_EQ(GuestCall(entry_of(kPitch, form)).args({object_of(form), 0x99}).pops(8).result(Result::Eax).run().eax,
                  0u);
        EXPECT_EQ(rd32(voice_settings_ + 0x18), 0x99u);
    }
    EXPECT_EQ(pitch.calls.size(), 2u);
    EXPECT_TRUE(enter.calls.empty());
    EXPECT_TRUE(leave.calls.empty());
    reset_irql();
}

}  // namespace
