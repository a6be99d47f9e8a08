// The second family of parameter entries: each converts the caller's public
// pointer, a locked wrapper takes the library lock, and a body changes the
// voice: format, frequency, output routing, the 3D parameters (deferred or
// committed at once), the loop region, and the device's deferred commit and
// reverb listener.
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// DSoundVoice fields, and a buffer's own settings and voice.
const uint32_t kSoundVoice = 12, kSettings = 16, kLink = 20, kOwnSettings = 28, kOwnVoice = 32;
const uint32_t kDeviceSettings = 8, kDeviceApu = 12, kDeviceVoices = 16;
// VoiceSettings and BufferSettings fields.
const uint32_t kRate = 0x10, kPitch = 0x18, kOutput = 0xB0, kParams3d = 0xB4, kDataBytes = 0xBC;
const uint32_t kParamsDirty = 120;
// DSoundSettings fields.
const uint32_t kEffectsImage = 0x0C, kReverbListener = 0x74, kReverbListenerWords = 12, kListenerDirty = 0xA4;
const uint32_t kNoEffectsImage = 0xFFFFFFFF, kStatusInvalid = 0x88780032;
const uint32_t kSlotPrepare = 0x10, kStreamVoicePart = 4, kPublicBuffer = 28;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }
bool deferred(uint32_t apply) { return (apply & 1) != 0; }

// The locked wrapper: the object (+ `voice_part`) and the other `count` - 1
// arguments unchanged to `body`; its eax.
void locked_wrapper(vavodo_fn body, uint32_t count, uint32_t voice_part, uint32_t wrapper) {
    uint32_t args[6];
    for (uint32_t k = 0; k < count; k++) args[k] = vavodo_arg(k);
    args[0] += voice_part;
    locked_entry(wrapper + 1, wrapper + 2, [&]() -> uint32_t {
        for (uint32_t k = count; k-- > 0;) vavodo_push32(args[k]);
        vavodo_call(body, wrapper + 3);
        return g_eax;
    });
    vavodo_ret(4 * count);
}

// The public entry: the buffer's or device's pointer converted (0 stays 0).
void entry(uint32_t target, uint32_t count, uint32_t offset, uint32_t entry_address) {
    uint32_t args[6];
    for (uint32_t k = 0; k < count; k++) args[k] = vavodo_arg(k);
    if (args[0] != 0) args[0] -= offset;
    for (uint32_t k = count; k-- > 0;) vavodo_push32(args[k]);
    vavodo_icall(target, entry_address + 1);
    vavodo_ret(4 * count);
}

void commit(uint32_t voice, uint32_t return_address) { vavodo_call_args(sub_0012905C, return_address, {voice}); }

// A 3D setter (voice, the `count` values, apply): the values into the 3D
// record at `offset` on, `flags` into its dirty flags, committed unless
// deferred. A voice without a 3D record (2D) is refused with nothing stored.
void set_3d(uint32_t offset, uint32_t count, uint32_t flags, uint32_t body) {
    const uint32_t voice = vavodo_arg(0), apply = vavodo_arg(count + 1);
    const uint32_t params = rd32(rd32(voice + kSettings) + kParams3d);
    if (params == 0) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true, std::memory_order_relaxed))
            mk_dbg("[DSOUND] a 3D parameter set on a voice without 3D processing; refused\n");
        g_eax = kStatusInvalid;
        return vavodo_ret(4 * (count + 2));
    }
    for (uint32_t k = 0; k < count; k++) wr32(params + offset + 4 * k, vavodo_arg(1 + k));
    wr32(params + kParamsDirty, rd32(params + kParamsDirty) | flags);
    if (!deferred(apply)) commit(voice, body + 1);
    g_eax = 0;
    vavodo_ret(4 * (count + 2));
}

}  // namespace

// 3D bodies (voice, values..., apply). eax = 0, or 0x88780032 for a voice
// without a 3D record.
void sub_0012A612() { set_3d(28, 2, 0x10, 0x0012A612); }  // cone angles
void sub_0012A655() { set_3d(36, 3, 0x18, 0x0012A655); }  // cone orientation
void sub_0012A6A7() { set_3d(48, 1, 0x10, 0x0012A6A7); }  // cone outside volume
void sub_0012A6DA() { set_3d(56, 1, 0x04, 0x0012A6DA); }  // maximum distance
void sub_0012A70D() { set_3d(52, 1, 0x04, 0x0012A70D); }  // minimum distance
void sub_0012A740() { set_3d(60, 1, 0x00, 0x0012A740); }  // mode
void sub_0012A766() { set_3d(64, 1, 0xE0, 0x0012A766); }  // distance factor
void sub_0012A799() { set_3d(72, 1, 0x80, 0x0012A799); }  // doppler factor
void sub_0012A7CC() { set_3d(68, 1, 0x04, 0x0012A7CC); }  // rolloff factor

// Set the format (voice, wave format). eax = the voice's preparation failure,
// the routing's failure, or the pitch programming's status.
void sub_0012A556() {
    const uint32_t voice = vavodo_arg(0), wave = vavodo_arg(1);
    const uint32_t settings = rd32(voice + kSettings), sound_voice = rd32(voice + kSoundVoice);
    g_ecx = settings;
    vavodo_call_args(sub_0012A408, 0x0012A557, {wave, 1});
    if (g_eax == 0) {
        g_ecx = settings;
        vavodo_call_args(sub_00128E8F, 0x0012A558, {0});
    }
    vavodo_vcall(sound_voice, kSlotPrepare, 0x0012A559);
    if (failed(g_eax)) return vavodo_ret(8);
    g_ecx = sound_voice;
    vavodo_call(sub_0012E505, 0x0012A55A);
    if (failed(g_eax)) return vavodo_ret(8);
    g_ecx = sound_voice;
    vavodo_call(sub_0012E65E, 0x0012A55B);
    vavodo_ret(8);
}

// Set the frequency (voice, Hz; 0 for the format's own rate). eax = the
// pitch programming's status.
void sub_0012A59A() {
    const uint32_t voice = vavodo_arg(0), settings = rd32(voice + kSettings);
    uint32_t frequency = vavodo_arg(1);
    if (frequency == 0) frequency = rd32(settings + kRate);
    vavodo_call_args(sub_00128CA8, 0x0012A59B, {frequency});
    const uint32_t pitch = g_eax;
    wr32(settings + kPitch, pitch);
    g_ecx = rd32(voice + kSoundVoice);
    g_eax = voice;
    g_edx = pitch;
    vavodo_call(sub_0012E65E, 0x0012A59C);
    vavodo_ret(8);
}

// Route the output (voice, output buffer's public pointer or 0). eax = 0.
void sub_0012A5BE() {
    const uint32_t voice = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t output = out ? out - kPublicBuffer : 0;
    const uint32_t settings = rd32(voice + kSettings), sound_voice = rd32(voice + kSoundVoice);
    if (output != rd32(settings + kOutput)) {
        if (const uint32_t old = rd32(settings + kOutput)) {
            g_ecx = sound_voice;
            g_eax = old;
            vavodo_call(sub_0012E164, 0x0012A5BF);
        }
        g_ecx = settings;
        vavodo_call_args(sub_0012A48B, 0x0012A5C0, {output});
        if (output != 0) {
            g_ecx = sound_voice;
            vavodo_call(sub_0012E9E3, 0x0012A5C1);
        }
    }
    g_eax = 0;
    vavodo_ret(8);
}

// Set the loop region (buffer, start, length; 0 to the end of the data),
// under the lock. A region reaching beyond the data is refused, the sum
// taken without wrapping. eax = 0, 0x88780032 or 0x80004005.
void sub_0012A856() {
    const uint32_t buffer = vavodo_arg(0), start = vavodo_arg(1);
    uint32_t length = vavodo_arg(2);
    locked_entry(0x0012A857, 0x0012A858, [&]() -> uint32_t {
        const uint32_t settings = rd32(buffer + kOwnSettings), limit = rd32(settings + kDataBytes);
        if (start > limit || uint64_t{start} + length > limit) return kStatusInvalid;
        if (length == 0) length = limit - start;
        g_ecx = settings;
        vavodo_call_args(sub_0012A7FF, 0x0012A859, {start, length});
        g_ecx = rd32(buffer + kOwnVoice);
        vavodo_call(sub_0012F603, 0x0012A85A);
        return 0;
    });
    vavodo_ret(12);
}

// Commit the deferred 3D settings (device): the listener, then every 3D
// voice; the listener bits it handled are cleared. eax = 0 or 0x80004005.
void sub_0012A38C() {
    const uint32_t device = vavodo_arg(0);
    locked_entry(0x0012A38D, 0x0012A38E, [&]() -> uint32_t {
        g_ecx = rd32(device + kDeviceApu);
        vavodo_call(sub_0012C7DC, 0x0012A38F);
        const uint32_t mask = g_eax, head = device + kDeviceVoices;
        for (uint32_t e = rd32(head); e != head; e = rd32(e)) commit(e - kLink, 0x0012A390);
        const uint32_t dirty = rd32(device + kDeviceSettings) + kListenerDirty;
        wr32(dirty, rd32(dirty) & ~mask);
        return 0;
    });
    vavodo_ret(4);
}

// Set the reverb listener (device, block, apply). eax = 0, or 0x88780032
// without an effects image.
void sub_0012B09B() {
    const uint32_t device = vavodo_arg(0), block = vavodo_arg(1), apply = vavodo_arg(2);
    locked_entry(0x0012B09C, 0x0012B09D, [&]() -> uint32_t {
        const uint32_t settings = rd32(device + kDeviceSettings);
        if (rd32(settings + kEffectsImage) == kNoEffectsImage) return kStatusInvalid;
        for (uint32_t k = 0; k < kReverbListenerWords; k++)
            wr32(settings + kReverbListener + 4 * k, rd32(block + 4 * k));
        wr8(settings + kListenerDirty + 1, rd8(settings + kListenerDirty + 1) | 3);
        if (!deferred(apply)) vavodo_call_args(sub_0012A38C, 0x0012B09E, {device});
        return 0;
    });
    vavodo_ret(12);
}

// Locked wrappers (object, arguments...).
void sub_0012A8F5() { locked_wrapper(sub_0012A556, 2, 0, 0x0012A8F5); }
void sub_0012A943() { locked_wrapper(sub_0012A59A, 2, 0, 0x0012A943); }
void sub_0012A991() { locked_wrapper(sub_0012A5BE, 2, 0, 0x0012A991); }
void sub_0012A9DF() { locked_wrapper(sub_0012A612, 4, 0, 0x0012A9DF); }
void sub_0012AA35() { locked_wrapper(sub_0012A655, 5, 0, 0x0012AA35); }
void sub_0012AA9C() { locked_wrapper(sub_0012A6A7, 3, 0, 0x0012AA9C); }
void sub_0012AAEE() { locked_wrapper(sub_0012A6DA, 3, 0, 0x0012AAEE); }
void sub_0012AB44() { locked_wrapper(sub_0012A70D, 3, 0, 0x0012AB44); }
void sub_0012AB9A() { locked_wrapper(sub_0012A740, 3, 0, 0x0012AB9A); }
void sub_0012ABEC() { locked_wrapper(sub_0012A766, 3, 0, 0x0012ABEC); }
void sub_0012AC42() { locked_wrapper(sub_0012A799, 3, 0, 0x0012AC42); }
void sub_0012AC98() { locked_wrapper(sub_0012A7CC, 3, 0, 0x0012AC98); }
void sub_0012ACEE() { locked_wrapper(sub_0012A556, 2, kStreamVoicePart, 0x0012ACEE); }
void sub_0012AD40() { locked_wrapper(sub_0012A5BE, 2, kStreamVoicePart, 0x0012AD40); }

// Public entries: device pointer - 8, buffer pointer - 28.
void sub_0012AD92() { entry(0x0012A38C, 1, 8, 0x0012AD92); }
void sub_0012ADAA() { entry(0x0012A8F5, 2, 28, 0x0012ADAA); }
void sub_0012ADC6() { entry(0x0012A943, 2, 28, 0x0012ADC6); }
void sub_0012ADE2() { entry(0x0012A991, 2, 28, 0x0012ADE2); }
void sub_0012ADFE() { entry(0x0012A9DF, 4, 28, 0x0012ADFE); }
void sub_0012AE22() { entry(0x0012AA35, 5, 28, 0x0012AE22); }
void sub_0012AE57() { entry(0x0012AA9C, 3, 28, 0x0012AE57); }
void sub_0012AE77() { entry(0x0012AAEE, 3, 28, 0x0012AE77); }
void sub_0012AE9B() { entry(0x0012AB44, 3, 28, 0x0012AE9B); }
void sub_0012AEBF() { entry(0x0012AB9A, 3, 28, 0x0012AEBF); }
void sub_0012AEDF() { entry(0x0012ABEC, 3, 28, 0x0012AEDF); }
void sub_0012AF03() { entry(0x0012AC42, 3, 28, 0x0012AF03); }
void sub_0012AF27() { entry(0x0012AC98, 3, 28, 0x0012AF27); }
void sub_0012AF4B() { entry(0x0012A856, 3, 28, 0x0012AF4B); }
void sub_0012B4CA() { entry(0x0012B09B, 3, 8, 0x0012B4CA); }
// The stream entries jump to their wrappers with the caller's stack.
void sub_0012AF6B() { vavodo_ijump(0x0012ACEE); }
void sub_0012AF70() { vavodo_ijump(0x0012AD40); }
