// The library's reference-counted objects: AddRef and Release, the destructor
// chains of the device, the voice base, buffers and streams (each level
// stores its own virtual table first), the base deleting destructor, and the
// small shared routines (unlink, object allocation, lowest set bit).
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Releases the object in the field at `field` through its slot 2 and clears
// the field; a field holding 0 is skipped.
void release_field(uint32_t field, uint32_t return_address) {
    const uint32_t object = rd32(field);
    if (object == 0) return;
    vavodo_push32(object);
    vavodo_vcall(object, 8, return_address);
    wr32(field, 0);
}

// A list entry {forward, backward} taken out of its list and left pointing
// at itself; an entry that already points at itself is left alone.
void unlink_entry(uint32_t entry) {
    const uint32_t forward = rd32(entry);
    if (forward == entry) return;
    const uint32_t backward = rd32(entry + 4);
    wr32(forward + 4, backward);
    wr32(backward, forward);
    wr32(entry, entry);
    wr32(entry + 4, entry);
}

}  // namespace

// AddRef (object): a plain read-modify-write; eax = the new count.
void sub_00128BD3() {
    const uint32_t object = vavodo_arg(0);
    const uint32_t count = rd32(object + 4) + 1;
    wr32(object + 4, count);
    g_eax = count;
    vavodo_ret(4);
}

// Release (object): a count of 0 stays 0 and calls nothing; the last
// reference calls the deleting destructor (slot 0) with flags 1.
void sub_00128BE0() {
    const uint32_t object = vavodo_arg(0);
    const uint32_t count = rd32(object + 4);
    if (count == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(object + 4, count - 1);
    if (count - 1 == 0) {
        vavodo_push32(1);
        vavodo_vcall(object, 0, 0x00128BE1);
        g_eax = 0;
    } else {
        g_eax = count - 1;
    }
    vavodo_ret(4);
}

// Base deleting destructor; ecx object, (flags): bit 0 frees the block.
void sub_00129995() {
    const uint32_t object = g_ecx, flags = vavodo_arg(0);
    wr32(object, kVtBase);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x00129996, {object});
    g_eax = object;
    vavodo_ret(4);
}

// Device constructor; ecx = the 40-byte block: count 2, the device pointer
// set, an empty voice list. eax = the device, ecx = its list head.
void sub_00128D1F() {
    const uint32_t device = g_ecx;
    wr32(device, kVtDevice);
    wr32(device + 4, 2);
    wr32(kDevicePointer, device);
    wr32(device + 16, device + 16);
    wr32(device + 20, device + 16);
    g_eax = device;
    g_ecx = device + 16;
    vavodo_ret();
}

// Device destructor; ecx = device. The device pointer is cleared whatever it
// held; then the audio manager and the settings are released.
void sub_00128D3C() {
    const uint32_t device = g_ecx;
    wr32(device, kVtDevice);
    wr32(kDevicePointer, 0);
    release_field(device + 12, 0x00128D3D);
    release_field(device + 8, 0x00128D3E);
    wr32(device, kVtBase);
    vavodo_ret();
}

// Voice-base destructor; ecx = the DSoundVoice: unlink, then release the
// hardware voice, the settings and the device in that order.
void sub_00128F44() {
    const uint32_t voice = g_ecx;
    wr32(voice, kVtVoice);
    unlink_entry(voice + 20);
    release_field(voice + 12, 0x00128F45);
    release_field(voice + 16, 0x00128F46);
    release_field(voice + 8, 0x00128F47);
    wr32(voice, kVtBase);
    vavodo_ret();
}

// Buffer destructor; ecx = the DSoundBuffer: its own references, then the
// voice base.
void sub_0012916A() {
    const uint32_t buffer = g_ecx;
    wr32(buffer, kVtBuffer);
    release_field(buffer + 32, 0x0012916B);
    release_field(buffer + 28, 0x0012916C);
    g_ecx = buffer;
    vavodo_ijump(0x00128F44);
}

// Stream destructor, entered with the stream's voice part (stream + 4). A
// stream pointer of 0 (so a voice pointer of 4) continues into the base with 0.
void sub_0012962B() {
    const uint32_t voice = g_ecx;
    wr32(voice - 4, kVtStream);
    wr32(voice, kVtStreamVoice);
    release_field(voice + 32, 0x0012962C);
    release_field(voice + 28, 0x0012962D);
    g_ecx = voice == 4 ? 0 : voice;
    vavodo_ijump(0x00128F44);
}

// Stream adjustors: a reference on the voice part acts on the stream.
void sub_00129981() {
    vavodo_set_arg(0, vavodo_arg(0) - 4);
    vavodo_ijump(0x0012966C);
}

void sub_0012998B() {
    vavodo_set_arg(0, vavodo_arg(0) - 4);
    vavodo_ijump(0x001296B3);
}

// Unlink (entry); eax = the entry.
void sub_00128B60() {
    const uint32_t entry = vavodo_arg(0);
    unlink_entry(entry);
    g_eax = entry;
    vavodo_ret(4);
}

// Object allocation, cdecl (size): a zeroed "DSob" block or 0.
void sub_00128B7F() {
    vavodo_call_args(sub_0012BB42, 0x00128B80, {kTagObject, vavodo_arg(0), 1});
    vavodo_ret();
}

// Lowest set bit of ecx; eax unchanged when ecx is 0.
void sub_00128C03() {
    g_eax = vavodo_bsf(g_ecx, g_eax);
    vavodo_ret();
}
