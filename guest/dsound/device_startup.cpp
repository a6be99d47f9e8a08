// The one device: found or created on first use, started (settings, audio
// manager, four internal looping buffers that keep mix bins 0 to 30 fed), its
// settings record, and its own release, which lets the device die once only
// its internal buffers still hold it.
#include <cstring>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "guest/dsound/object_refs.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Device fields: settings, audio manager, the four internal buffers' public
// pointers.
const uint32_t kSettings = 8, kApu = 12, kBinBuffers = 24, kBinBufferCount = 4;
const uint32_t kDeviceBytes = 40, kSettingsBytes = 168, kManagerBytes = 2016;
const uint32_t kPublicOffset = 8;

// DSoundSettings fields and the image data it starts from.
const uint32_t kSpeakerConfig = 8, kHeadrooms = 0x14, kListener = 0x34, kReverbListener = 0x74;
const uint32_t kDefaultListener = 0x00133820, kListenerBytes = 64, kDefaultReverbListener = 0x001337C0,
               kReverbListenerBytes = 48, kSpeakerOverride = 0x001340E0;
const uint32_t kHeadroomBins = 31;

// The internal buffers: their format and 64 bytes of data, eight bins each.
const uint32_t kInternalFormat = 0x00133A48, kInternalData = 0x00133A08, kInternalDataBytes = 64;
const uint32_t kBinsPerBuffer = 8, kLastBin = 31;
const uint32_t kPlayLooping = 1;
// The count at which only the device's own reference and its internal
// buffers' remain.
const uint32_t kOnlyInternalHolders = 5;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

uint32_t allocate_object(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_00128B7F, return_address, {bytes});
    return g_eax;
}

uint32_t bin_buffer(uint32_t device, uint32_t k) { return device + kBinBuffers + 4 * k; }

// Internal buffer k over bins 8k .. 8k + 7 (bin 31 left out), given its data
// and played looping. The description and its list live on the guest stack.
uint32_t start_internal_buffer(uint32_t device, uint32_t k) {
    const uint32_t mark = g_esp, description = vavodo_locals(24 + 8 + 8 * kBinsPerBuffer, 4);
    const uint32_t list = description + 24, pairs = list + 8, first = kBinsPerBuffer * k;
    for (uint32_t i = 0; i < kBinsPerBuffer; i++) {
        wr32(pairs + 8 * i, first + i);
        wr32(pairs + 8 * i + 4, 0);
    }
    wr32(list, rd32(pairs + 8 * (kBinsPerBuffer - 1)) == kLastBin ? kBinsPerBuffer - 1 : kBinsPerBuffer);
    wr32(list + 4, pairs);
    const uint32_t words[] = {24, 0, 0, kInternalFormat, list, 0};
    for (uint32_t w = 0; w < 6; w++) wr32(description + 4 * w, words[w]);
    const uint32_t slot = bin_buffer(device, k);
    vavodo_call_args(sub_0012B76D, 0x0012B849, {device, description, slot, 0});
    uint32_t status = g_eax;
    if (!failed(status)) {
        vavodo_call_args(sub_0012B4EA, 0x0012B84A, {rd32(slot), kInternalData, kInternalDataBytes});
        status = g_eax;
    }
    if (!failed(status)) {
        vavodo_call_args(sub_00129FB1, 0x0012B84B, {rd32(slot), 0, 0, kPlayLooping});
        status = g_eax;
    }
    vavodo_locals_release(mark);
    return status;
}

// Until internal buffer k stops playing (or its status fails).
void wait_stopped(uint32_t device, uint32_t k) {
    const uint32_t mark = g_esp, status_word = vavodo_locals(4, 4);
    for (;;) {
        vavodo_call_args(sub_00128E39, 0x0012AFE6, {device});
        wr32(status_word, 0);
        vavodo_call_args(sub_0012A079, 0x0012AFE7, {rd32(bin_buffer(device, k)), status_word});
        if (failed(g_eax) || !(rd32(status_word) & 1)) break;
    }
    vavodo_locals_release(mark);
}

}  // namespace

// Create or find the device (ignored, out pointer, ignored): the public
// pointer (device + 8, or 0) through the out pointer. eax = status. No
// shutdown test here.
void sub_0012B9DE() {
    const uint32_t out = vavodo_arg(1);
    const uint32_t mark = g_esp, local = vavodo_locals(4, 4);
    wr32(local, 0);
    const uint8_t entered = lock_enter(0x0012B9DF);
    vavodo_call_args(sub_0012B971, 0x0012B9E0, {local});
    const uint32_t status = g_eax;
    if (!failed(status)) wr32(out, rd32(local) ? rd32(local) + kPublicOffset : 0);
    lock_leave(entered, 0x0012B9E1);
    vavodo_locals_release(mark);
    g_eax = status;
    vavodo_ret(12);
}

// Find the device, or create and start it (out pointer): a referenced device.
// eax = 0, 0x8007000E or the start-up status.
void sub_0012B971() {
    const uint32_t out = vavodo_arg(0);
    if (const uint32_t device = rd32(kDevicePointer)) {
        take_reference(device, 0x0012B972);
        wr32(out, device);
        g_eax = 0;
        return vavodo_ret(4);
    }
    const uint32_t memory = allocate_object(kDeviceBytes, 0x0012B973);
    if (memory == 0) {
        g_eax = kStatusNoMemory;
        return vavodo_ret(4);
    }
    g_ecx = memory;
    vavodo_call(sub_00128D1F, 0x0012B974);
    const uint32_t device = g_eax;
    vavodo_call_args(sub_0012B848, 0x0012B975, {device});
    const uint32_t status = g_eax;
    if (!failed(status))
        wr32(out, device);
    else
        release_object(device, 0x0012B976);
    g_eax = status;
    vavodo_ret(4);
}

// Start a new device (device). eax = status.
void sub_0012B848() {
    const uint32_t device = vavodo_arg(0);
    const auto start = [&]() -> uint32_t {
        uint32_t settings = allocate_object(kSettingsBytes, 0x0012B84C);
        if (settings != 0) {
            g_ecx = settings;
            vavodo_call(sub_0012AF75, 0x0012B84D);
            settings = g_eax;
        }
        wr32(device + kSettings, settings);
        if (settings == 0) return kStatusNoMemory;
        uint32_t manager = allocate_object(kManagerBytes, 0x0012B84E);
        if (manager != 0) {
            g_ecx = manager;
            vavodo_call_args(sub_0012C3F7, 0x0012B84F, {settings});
            manager = g_eax;
        }
        wr32(device + kApu, manager);
        if (manager == 0) return kStatusNoMemory;
        g_ecx = manager;
        vavodo_call(sub_0012CE51, 0x0012B850);
        uint32_t status = g_eax;
        for (uint32_t k = 0; k < kBinBufferCount && !failed(status); k++) status = start_internal_buffer(device, k);
        return status;
    };
    g_eax = start();
    vavodo_ret(4);
}

// DSoundSettings constructor; ecx = 168 bytes. eax = this.
void sub_0012AF75() {
    const uint32_t settings = g_ecx;
    wr32(settings + 4, 1);
    wr32(settings, kVtBase);
    std::memmove(vavodo_host(settings + kListener), vavodo_host(kDefaultListener), kListenerBytes);
    std::memmove(vavodo_host(settings + kReverbListener), vavodo_host(kDefaultReverbListener), kReverbListenerBytes);
    uint32_t speakers = rd32(kSpeakerOverride);
    if (speakers > 0x0003FFFF || (speakers & 0xFFFF) > 2) {
        vavodo_call(sub_000FA6A5, 0x0012AF76);
        speakers = g_eax;
    }
    wr32(settings + kSpeakerConfig, speakers);
    vavodo_fill(settings + kHeadrooms, 1, kHeadroomBins);
    wr8(settings + kHeadrooms + kHeadroomBins, 0);
    g_ecx = settings;
    vavodo_call_args(sub_00128CFD, 0x0012AF77, {0});
    g_eax = settings;
    vavodo_ret();
}

// The device's release (device): when only its internal buffers still hold
// it, they are stopped, waited for and released, and the device's own
// reference is dropped. eax = the count left, or 0x80004005 at shutdown.
void sub_0012AFE5() {
    const uint32_t device = vavodo_arg(0);
    locked_entry(0x0012AFE8, 0x0012AFE9, [&]() -> uint32_t {
        vavodo_call_args(sub_00128BE0, 0x0012AFEA, {device});
        uint32_t count = g_eax;
        if (count == kOnlyInternalHolders) {
            for (uint32_t k = 0; k < kBinBufferCount; k++)
                vavodo_call_args(sub_00129FF9, 0x0012AFEB, {rd32(bin_buffer(device, k))});
            for (uint32_t k = 0; k < kBinBufferCount; k++) {
                wait_stopped(device, k);
                if (const uint32_t buffer = rd32(bin_buffer(device, k))) {
                    vavodo_call_args(sub_00128C92, 0x0012AFEC, {buffer});
                    wr32(bin_buffer(device, k), 0);
                }
            }
            vavodo_call_args(sub_00128BE0, 0x0012AFED, {device});
            count = g_eax;
        }
        return count;
    });
    vavodo_ret(4);
}
