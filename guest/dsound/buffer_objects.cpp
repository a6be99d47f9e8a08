// The objects behind the public buffer and stream pointers: the shared voice
// record that joins device, sound voice and settings, the buffer and stream
// around it, and the deleting destructors of these and of the settings
// records.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/object_refs.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// DSoundVoice fields.
const uint32_t kRefs = 4, kDevice = 8, kSoundVoice = 12, kSettings = 16, kLink = 20;
const uint32_t kDeviceVoices = 16;  // the device's list of 3D voices
const uint32_t kSettingsFlags = 0x08, kFlag3d = 0x10;
const uint32_t kStreamVoicePart = 4;

// The DSoundVoice constructor on `voice` with `device`.
void construct_voice(uint32_t voice, uint32_t device, uint32_t return_address) {
    wr32(voice + kRefs, 1);
    wr32(voice, kVtVoice);
    wr32(voice + kLink, voice + kLink);
    wr32(voice + kLink + 4, voice + kLink);
    wr32(voice + kDevice, take_reference(device, return_address));
}

}  // namespace

// DSoundVoice constructor; ecx this, (device). eax = this.
void sub_0012A4D2() {
    const uint32_t voice = g_ecx;
    construct_voice(voice, vavodo_arg(0), 0x0012A4D3);
    g_eax = voice;
    vavodo_ret(4);
}

// Attach (voice, sound voice, settings): both referenced; a 3D voice joins
// the tail of the device's voice list.
void sub_0012A517() {
    const uint32_t voice = vavodo_arg(0), sound_voice = vavodo_arg(1), settings = vavodo_arg(2);
    wr32(voice + kSoundVoice, take_reference(sound_voice, 0x0012A518));
    wr32(voice + kSettings, take_reference(settings, 0x0012A519));
    if (rd32(settings + kSettingsFlags) & kFlag3d) {
        const uint32_t head = rd32(voice + kDevice) + kDeviceVoices, entry = voice + kLink, tail = rd32(head + 4);
        wr32(entry, head);
        wr32(entry + 4, tail);
        wr32(tail, entry);
        wr32(head + 4, entry);
    }
    vavodo_ret(12);
}

// DSoundBuffer constructor; ecx this, (device). eax = this.
void sub_0012A823() {
    const uint32_t buffer = g_ecx;
    construct_voice(buffer, vavodo_arg(0), 0x0012A824);
    wr32(buffer, kVtBuffer);
    g_eax = buffer;
    vavodo_ret(4);
}

// DSoundStream constructor; ecx this, (device). eax = this.
void sub_0012B3FB() {
    const uint32_t stream = g_ecx;
    construct_voice(stream + kStreamVoicePart, vavodo_arg(0), 0x0012B3FC);
    wr32(stream + kStreamVoicePart, kVtStreamVoice);
    wr32(stream, kVtStream);
    g_eax = stream;
    vavodo_ret(4);
}

// Deleting destructors; ecx this, (flags). eax = this.
void sub_0012A371() { delete_with(sub_00128D3C, 0x0012A372); }
void sub_0012A4FC() { delete_with(sub_00128F44, 0x0012A4FD); }
void sub_0012A83B() { delete_with(sub_0012916A, 0x0012A83C); }
void sub_0012B59B() { delete_with(sub_0012B195, 0x0012B59C); }
void sub_0012B809() { delete_with(sub_0012B5B6, 0x0012B80A); }

void sub_0012B728() {
    wr32(g_ecx, kVtStreamSettings);
    delete_with(sub_0012B195, 0x0012B729);
}

// The stream's, entered on its voice part (stream + 4). eax = the stream.
void sub_0012A8D6() {
    const uint32_t voice = g_ecx, flags = vavodo_arg(0), stream = voice - kStreamVoicePart;
    g_ecx = voice;
    vavodo_call(sub_0012962B, 0x0012A8D7);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x0012A8D8, {stream});
    g_eax = stream;
    vavodo_ret(4);
}
