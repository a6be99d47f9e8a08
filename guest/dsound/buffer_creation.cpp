// Creating buffers and streams on the device: the object, its settings
// record built from the caller's description, its sound voice prepared, all
// attached to the object's voice record. The caller's pointer is written only
// on success; a failure releases the half-built object, whose destructor
// drops whatever was attached.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "guest/dsound/object_refs.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kDeviceApu = 12;
const uint32_t kBufferBytes = 36, kBufferSettingsBytes = 220, kBufferVoiceBytes = 352;
const uint32_t kStreamBytes = 40, kStreamSettingsBytes = 196, kStreamVoiceBytes = 416;
const uint32_t kVoiceDevice = 8, kOwnSettings = 28, kOwnVoice = 32;  // buffer fields
const uint32_t kStreamVoicePart = 4, kStreamSettings = 32, kStreamVoice = 36;
const uint32_t kSlotRelease = 8, kSlotStreamRelease = 4;

uint32_t allocate_object(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_00128B7F, return_address, {bytes});
    return g_eax;
}

// A settings record as its class is born: one reference, its table.
uint32_t new_settings(uint32_t bytes, uint32_t table, uint32_t return_address) {
    const uint32_t settings = allocate_object(bytes, return_address);
    if (settings != 0) {
        wr32(settings + 4, 1);
        wr32(settings, table);
    }
    return settings;
}

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// The object, constructed on `device` by `constructor`, built by `build`; on
// success `out` gets the object + `public_offset`, else the object is released
// through its slot `release_slot`.
uint32_t create(uint32_t device, uint32_t description, uint32_t out, uint32_t bytes, vavodo_fn constructor,
                vavodo_fn build, uint32_t public_offset, uint32_t release_slot, uint32_t first_return) {
    const uint32_t object = allocate_object(bytes, first_return);
    if (object != 0) {
        g_ecx = object;
        vavodo_call_args(constructor, first_return + 1, {device});
    }
    if (object == 0) return kStatusNoMemory;
    vavodo_call_args(build, first_return + 2, {object, description});
    const uint32_t status = g_eax;
    if (!failed(status)) {
        wr32(out, object + public_offset);
    } else {
        vavodo_push32(object);
        vavodo_vcall(object, release_slot, first_return + 3);
    }
    return status;
}

}  // namespace

// Create a buffer (device, description, out pointer, ignored). eax = status.
void sub_0012B76D() {
    const uint32_t device = vavodo_arg(0), description = vavodo_arg(1), out = vavodo_arg(2);
    locked_entry(0x0012B76E, 0x0012B76F, [&]() -> uint32_t {
        return create(device, description, out, kBufferBytes, sub_0012A823, sub_0012B640, kOwnSettings, kSlotRelease,
                      0x0012B770);
    });
    vavodo_ret(16);
}

// Build a new buffer's parts (buffer, description), under the lock it takes
// itself. eax = status.
void sub_0012B640() {
    const uint32_t buffer = vavodo_arg(0), description = vavodo_arg(1);
    locked_entry(0x0012B641, 0x0012B642, [&]() -> uint32_t {
        const uint32_t settings = new_settings(kBufferSettingsBytes, kVtBufferSettings, 0x0012B643);
        wr32(buffer + kOwnSettings, settings);
        if (settings == 0) return kStatusNoMemory;
        g_ecx = settings;
        vavodo_call_args(sub_0012B5DB, 0x0012B644, {description});
        if (failed(g_eax)) return g_eax;
        uint32_t voice = allocate_object(kBufferVoiceBytes, 0x0012B645);
        if (voice != 0) {
            g_ecx = voice;
            vavodo_call_args(sub_0012F350, 0x0012B646, {rd32(rd32(buffer + kVoiceDevice) + kDeviceApu), settings});
            voice = g_eax;
        }
        wr32(buffer + kOwnVoice, voice);
        if (voice == 0) return kStatusNoMemory;
        g_ecx = voice;
        vavodo_call(sub_0012F7F2, 0x0012B647);
        const uint32_t status = g_eax;
        if (!failed(status)) vavodo_call_args(sub_0012A517, 0x0012B648, {buffer, voice, settings});
        return status;
    });
    vavodo_ret(8);
}

// Create a stream (device, description, out pointer, ignored). eax = status.
void sub_0012B50A() {
    const uint32_t device = vavodo_arg(0), description = vavodo_arg(1), out = vavodo_arg(2);
    locked_entry(0x0012B50B, 0x0012B50C, [&]() -> uint32_t {
        return create(device, description, out, kStreamBytes, sub_0012B3FB, sub_0012B420, 0, kSlotStreamRelease,
                      0x0012B50D);
    });
    vavodo_ret(16);
}

// Build a new stream's parts (stream, description); the caller holds the
// lock. eax = status.
void sub_0012B420() {
    const uint32_t stream = vavodo_arg(0), description = vavodo_arg(1);
    const auto build = [&]() -> uint32_t {
        const uint32_t settings = new_settings(kStreamSettingsBytes, kVtStreamSettings, 0x0012B421);
        wr32(stream + kStreamSettings, settings);
        if (settings == 0) return kStatusNoMemory;
        g_ecx = settings;
        vavodo_call_args(sub_0012B3C2, 0x0012B422, {description});
        if (failed(g_eax)) return g_eax;
        const uint32_t device = rd32(stream + kStreamVoicePart + kVoiceDevice);
        uint32_t voice = allocate_object(kStreamVoiceBytes, 0x0012B423);
        if (voice != 0) {
            g_ecx = voice;
            vavodo_call_args(sub_0012FF6D, 0x0012B424, {rd32(device + kDeviceApu), settings});
            voice = g_eax;
        }
        wr32(stream + kStreamVoice, voice);
        if (voice == 0) return kStatusNoMemory;
        g_ecx = voice;
        vavodo_call(sub_0012FAD7, 0x0012B425);
        const uint32_t status = g_eax;
        if (!failed(status))
            vavodo_call_args(sub_0012A517, 0x0012B426, {stream + kStreamVoicePart, voice, settings});
        return status;
    };
    g_eax = build();
    vavodo_ret(8);
}

// Create a buffer on the one device (description, out pointer), the device
// found or created first; the reference taken on it is dropped again.
void sub_0012BA25() {
    const uint32_t description = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t mark = g_esp, local = vavodo_locals(4, 4);
    wr32(local, 0);
    const uint8_t entered = lock_enter(0x0012BA26);
    vavodo_call_args(sub_0012B971, 0x0012BA27, {local});
    uint32_t status = g_eax;
    if (!failed(status)) {
        vavodo_call_args(sub_0012B76D, 0x0012BA28, {rd32(local), description, out, 0});
        status = g_eax;
    }
    if (const uint32_t device = rd32(local)) release_object(device, 0x0012BA29);
    lock_leave(entered, 0x0012BA2A);
    vavodo_locals_release(mark);
    g_eax = status;
    vavodo_ret(8);
}
