// The engine's start-up, run once by the sound interface's set-up: track
// descriptions rebased, debug settings, the DirectSound object, the effects
// image, the audio-stream context, 48 channel buffers, the decibel constants
// and their debug values, work memory, the speaker mode and the frame timer.
// And the enable that replays the requests queued while it was disabled.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

// Brings the sound engine from raw image data to a running state, then separately lets queued
// requests through. The set-up entry passes the fixed engine object in ecx to the register-level
// wrapper, which hands it to start_up and returns the outcome in al. The steps in start_up run in
// a fixed order and share that object, and the device, effects, stream-context and channel-buffer
// steps each end the run with 0 when they fail. The enable entry works on the same object,
// draining its ramp queue before its music queue.
constexpr uint32_t kStartText = 0x17D614, kStartedText = 0x17D5F0;
constexpr uint32_t kDeviceFailedText = 0x17D548, kContextFailedText = 0x17D500, kBufferFailedText = 0x17D3D8;
constexpr uint32_t kEffectsImage = 0x17D068;
constexpr uint32_t kSettingNames[3] = {0x17D5CC, 0x17D5B0, 0x17D58C};
// Matched by index with kSettingNames. The first byte lies inside the engine object, the other two
// are separate globals.
constexpr uint32_t kSettingBytes[3] = {kEngine + engine::kVerbose, 0x6B2D18, 0x6B2D19};
constexpr uint32_t kContextParameters = 0x0010;
constexpr uint32_t kSecondOffset = 0x6B2D1C;
constexpr uint32_t kWholeSecondsName = 0x17D438, kWholeScaledName = 0x17D424;

// The seven published values: name, variable, kind, block {min, max, step}.
struct Published {
    // The kind picks the range in use: 2 takes low, high and step as floats, any other value takes
    // the integer trio.
    uint32_t name, variable, kind;
    float low, high, step;
    int32_t ilow, ihigh, istep;
};
constexpr Published kPublished[7] = {
    {0x17D4DC, kDecibelScale, 2, 1.0f, 10000.0f, 1.0f, 0, 0, 0},
    {0x17D4C8, kSecondOffset, 1, 0, 0, 0, 0, 6400, 1},
    {0x17D4B4, kGroupOffset, 1, 0, 0, 0, 0, 6400, 1},
    {0x17D498, kStreamGroup0Factor, 2, 0.0f, 1.0f, 0.1f, 0, 0, 0},
    {0x17D480, kLevelOffset, 1, 0, 0, 0, 0, 6400, 1},
    {0x17D468, 0x1D7DAC, 1, 0, 0, 0, 0, 25, 1},
    {0x17D44C, 0x1D7DB8, 1, 0, 0, 0, 0, 25, 1},
};

// Turns absolute addresses into offsets from the description's own base. With base 0x1000, a mark
// of 0x1800 becomes 0x800. The unsigned test leaves values below the base as they are, so the
// subtraction can't wrap.
void rebase_descriptions() {
    for (uint32_t i = 0; i < kTrackDescriptionCount; i++) {
        const uint32_t e = rd32(kTrackDescriptions + 4 * i);
        const uint32_t base = rd32(e);
        if (rd32(e + description::kLoop) >= base) wr32(e + description::kLoop, rd32(e + description::kLoop) - base);
        for (uint32_t k = 0; k < rd32(e + description::kMarkCount); k++) {
            const uint32_t mark = rd32(e + description::kMarks) + 4 * k;
            if (rd32(mark) >= base) wr32(mark, rd32(mark) - base);
        }
    }
}

// Looks the name up twice: the first call only tests for a null result, the second supplies the
// pointer to read. It uses two return addresses, ra and ra + 1, which is why the caller advances
// by 2 per setting.
uint8_t setting(uint32_t name, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3AF0, ra, {name});
    if (g_eax == 0) return 0;
    vavodo_call_cdecl(sub_000E3AF0, ra + 1, {name});
    return rd32(g_eax) != 0 ? 1 : 0;
}

void print(uint32_t text, uint32_t ra) { vavodo_call_cdecl(sub_000E3CA0, ra, {text}); }

void publish(const Published& p, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t block = vavodo_locals(24, 4);
    // The block starts with the variable's address, then minimum, maximum and step. A float block
    // ends there at 16 bytes; an integer block has two more zero dwords, making 24.
    wr32(block, p.variable);
    uint32_t bytes = 16;
    if (p.kind == 2) {
        wrf(block + 4, p.low);
        wrf(block + 8, p.high);
        wrf(block + 12, p.step);
    } else {
        wr32(block + 4, static_cast<uint32_t>(p.ilow));
        wr32(block + 8, static_cast<uint32_t>(p.ihigh));
        wr32(block + 12, static_cast<uint32_t>(p.istep));
        wr32(block + 16, 0);
        wr32(block + 20, 0);
        bytes = 24;
    }
    vavodo_call_cdecl(sub_000E4870, ra, {p.name, p.kind, block, bytes});
    vavodo_locals_release(mark);
}

// The 48 channel buffers from one format and descriptor; false at the first failure.
bool make_buffers(uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t format = vavodo_locals(20, 4), descriptor = vavodo_locals(24, 4);
    // A PCM wave format: tag 1, mono, 44100 samples a second, 16 bits. The derived fields must
    // agree with these: 2 bytes per sample frame, and 44100 * 2 = 88200 bytes a second.
    wr16(format, 1);
    wr16(format + 2, 1);
    wr32(format + 4, 44100);
    wr32(format + 8, 88200);
    wr16(format + 12, 2);
    wr16(format + 14, 16);
    wr16(format + 16, 0);
    for (uint32_t k = 0; k < 24; k += 4) wr32(descriptor + k, 0);
    wr32(descriptor + 12, format);
    bool ok = true;
    for (uint32_t n = 0; n < pool::kChannelCount && ok; n++) {
        vavodo_call_args(sub_0012BA25, ra, {descriptor, rd32(stack_entry(n)) + channel::kBuffer});
        // The result is an HRESULT, so a set sign bit means failure. Clearing ok ends the loop
        // before the next channel is tried.
        ok = static_cast<int32_t>(g_eax) >= 0;
    }
    vavodo_locals_release(mark);
    return ok;
}

uint8_t start_up(uint32_t self) {
    rebase_descriptions();
    for (uint32_t k = 0; k < 3; k++) wr8(kSettingBytes[k], setting(kSettingNames[k], 0x000EDED1 + 2 * k));
    vavodo_call_args(sub_0012B9DE, 0x000EDED7, {0, self + engine::kDirectSound, 0});
    if (static_cast<int32_t>(g_eax) < 0) {
        print(kDeviceFailedText, 0x000EDED8);
        return 0;
    }
    vavodo_call_args(sub_000F9CE1, 0x000EDED9, {kEffectsImage});
    if (g_eax == 0) return 0;
    {
        const uint32_t mark = g_esp;
        const uint32_t location = vavodo_locals(8, 4), result = vavodo_locals(4, 4);
        wr32(location, 0);
        wr32(location + 4, 1);
        vavodo_call_args(sub_0012A16F, 0x000EDEDA, {kEffectsImage, location, 1, result});
        vavodo_locals_release(mark);
        // The status is still read from g_eax after the stack release, so nothing that changes
        // g_eax may come between the call and this test.
        if (static_cast<int32_t>(g_eax) < 0) return 0;
    }
    vavodo_call_args(sub_000F9CFC, 0x000EDEDB, {kEffectsImage});
    const uint32_t parameters = self + kContextParameters;
    const uint32_t values[4] = {48, 0, 16, 96};
    for (uint32_t k = 0; k < 4; k++) wr32(parameters + 4 * k, 0);
    for (uint32_t k = 0; k < 4; k++) wr32(parameters + 4 * k, values[k]);
    vavodo_call_args(sub_00135E3E, 0x000EDEDC, {parameters, self + engine::kStreamContext});
    if (static_cast<int32_t>(g_eax) < 0) {
        print(kContextFailedText, 0x000EDEDD);
        return 0;
    }
    g_ecx = self + engine::kPool;
    vavodo_call(sub_000ED8F0, 0x000EDEDE);
    if (!make_buffers(0x000EDEDF)) {
        print(kBufferFailedText, 0x000EDEE0);
        return 0;
    }
    // Starting values for five of the seven published variables, each within its published range.
    // The two at 0x1D7DAC and 0x1D7DB8 are not set here.
    wrf(kDecibelScale, 2000.0f);
    wr32(kSecondOffset, 300);
    wr32(kGroupOffset, 530);
    wrf(kStreamGroup0Factor, 1.0f);
    wr32(kLevelOffset, 650);
    // Uses return addresses 0x000EDEE1 to 0x000EDEE7, so the next call continues at 0x000EDEE8.
    // Adding a published value means renumbering the calls after it.
    for (uint32_t k = 0; k < 7; k++) publish(kPublished[k], 0x000EDEE1 + k);
    vavodo_call_cdecl(sub_000E6CE0, 0x000EDEE8, {0x1000});
    wr32(self + engine::kIdListBlock, g_eax);
    vavodo_call_cdecl(sub_000E6CE0, 0x000EDEE9, {0x2C00});
    wr32(self + engine::kSoundBankBlock, g_eax);
    vavodo_call_cdecl(sub_000E6D30, 0x000EDEEA, {0x271000, 16});
    wr32(self + engine::kWorkBlock, g_eax);
    // A missing block is logged but doesn't stop start-up, so a result of 1 doesn't prove that all
    // three pointers are non-null.
    if (!rd32(self + engine::kIdListBlock) || !rd32(self + engine::kSoundBankBlock) || !rd32(self + engine::kWorkBlock))
        VAVODO_LOG_ONCE("[SOUND] engine work memory not allocated\n");
    vavodo_call(sub_000FA6A5, 0x000EDEEB);
    // A result of 1 stores mode 0, while 0 and 2 store mode 1. Anything above 2 leaves the current
    // mode unchanged.
    if (g_eax <= 2) wr32(kSpeakerMode, g_eax == 1 ? 0 : 1);
    vavodo_call_args(sub_000F8F50, 0x000EDEEC, {self + engine::kFrequency});
    vavodo_call_args(sub_000F8F3F, 0x000EDEED, {self + engine::kLastCounter});
    vavodo_call_cdecl(sub_000E51B0, 0x000EDEEE, {9, kWholeSecondsName, 2, self + engine::kWholeSeconds});
    vavodo_call_cdecl(sub_000E51B0, 0x000EDEEF, {9, kWholeScaledName, 2, self + engine::kWholeScaled});
    return 1;
}

}  // namespace

// The sound interface's start of the engine, between two debug texts.
void sub_000EEBD0() {
    print(kStartText, 0x000EEBD1);
    g_ecx = kEngine;
    vavodo_call(sub_000EDED0, 0x000EEBD2);
    print(kStartedText, 0x000EEBD3);
    vavodo_ret();
}

// Start-up: al = 1 on success; a failing step keeps what was made before it.
void sub_000EDED0() {
    // esi is a callee-saved register, so the caller must get it back unchanged.
    const uint32_t esi = g_esi;
    vavodo_set_al(start_up(g_ecx));
    g_esi = esi;
    vavodo_ret();
}

// Enable: direct from now on, then the queued ramps and music requests
// replayed in order, both queues emptied.
void sub_000EC940() {
    const uint32_t self = g_ecx;
    // Set before the replay, so the calls below already run with the direct flag up.
    wr8(self + engine::kDirect, 1);
    // The count is read again on each pass, so a record added by a replayed call would be handled
    // too before the count is cleared.
    for (uint32_t k = 0; k < rd32(self + engine::kRampQueueCount); k++) {
        const uint32_t r = self + engine::kRampQueue + engine::kRampRecordBytes * k;
        // The record's dwords aren't passed in storage order: the one at +12 goes second, ahead of
        // those at +0, +4 and +8.
        vavodo_call_cdecl(sub_000EA3D0, 0x000EC941, {0, rd32(r + 12), rd32(r), rd32(r + 4), rd32(r + 8)});
    }
    wr32(self + engine::kRampQueueCount, 0);
    for (uint32_t k = 0; k < rd32(self + engine::kMusicQueueCount); k++) {
        const uint32_t r = self + engine::kMusicQueue + engine::kMusicRecordBytes * k;
        // ecx is loaded again for each record because the previous call may have changed it.
        g_ecx = self;
        vavodo_call_args(sub_000EBF10, 0x000EC942,
                         {rd8(r), rd32(r + 4), r + 8, rd32(r + 0x108), rd8(r + 0x10C), rd8(r + 0x10D), 0, 0, 0, 0});
    }
    wr32(self + engine::kMusicQueueCount, 0);
    vavodo_ret();
}
