// The settings records of buffers and streams: built from the caller's
// description (format, mix bins from the list or the channel mask, headroom,
// the 3D record), the output routed into another buffer, a buffer's sample
// data and its regions, and their destructor bodies.
#include <cstring>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/object_refs.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// VoiceSettings fields.
const uint32_t kFlags = 0x08, kFormat = 0x0C, kRate = 0x10, kPitch = 0x18, kVolume = 0x1C, kHeadroom = 0x20,
               kBinCount = 0x24, kBins = 0x28, kOutput = 0xB0, kParams3d = 0xB4;
// BufferSettings fields.
const uint32_t kData = 0xB8, kDataBytes = 0xBC, kRegionStart = 0xC0, kRegionLength = 0xC4, kLoopStart = 0xC8,
               kLoopLength = 0xCC, kInputBin = 0xD0;
// StreamSettings fields.
const uint32_t kMaxPackets = 0xB8, kCallback = 0xBC, kContext = 0xC0;
// The DSoundBuffer's settings, behind its voice record.
const uint32_t kOwnSettings = 28;

const uint32_t kFlag3d = 0x10, kNoHeadroom = 0x00182010, kFixedFormat = 0x00182000, kBinFromDescription = 0x180000,
               kEffectsInput = 0x2000, kCallerData = 0x80000000;
const uint32_t kDefaultHeadroom = 600, kEffectsInputBin = 31, kMaxBins = 8;

// The 3D record: the default 3D block, the default reverb-source block, the
// dirty flags (every parameter).
const uint32_t k3dRecordBytes = 124, k3dBlock = 0x00133888, k3dBlockBytes = 76, kReverbBlock = 0x00133860,
               kReverbBlockBytes = 36, kDirty = 120, kAllDirty = 0x1FF;
const uint32_t kFixedWaveFormat = 0x001339E4;

void copy_guest(uint32_t to, uint32_t from, uint32_t n) { std::memmove(vavodo_host(to), vavodo_host(from), n); }

uint32_t allocate(uint32_t bytes, uint32_t zero, uint32_t return_address) {
    vavodo_call_args(sub_0012BB42, return_address, {kTagData, bytes, zero});
    return g_eax;
}

// The loop region of 0x0012A7FF: a region (start, length) with the loop
// region at its beginning over the same length.
void set_region(uint32_t settings, uint32_t start, uint32_t length) {
    wr32(settings + kLoopStart, 0);
    wr32(settings + kRegionStart, start);
    wr32(settings + kRegionLength, length);
    wr32(settings + kLoopLength, length);
}

}  // namespace

// Common settings; ecx settings, (flags, wave format, mix-bin list). eax = 0,
// or 0x8007000E without memory for the 3D record.
void sub_0012B1CD() {
    const uint32_t settings = g_ecx, flags = vavodo_arg(0), wave = vavodo_arg(1), bins = vavodo_arg(2);
    uint32_t result = 0;
    wr32(settings + kFlags, flags);
    const uint32_t headroom = (flags & kNoHeadroom) ? 0 : kDefaultHeadroom;
    wr32(settings + kHeadroom, headroom);
    g_ecx = settings;
    vavodo_call_args(sub_0012A408, 0x0012B1CE, {wave, bins == 0 ? 1u : 0u});
    if (g_eax == 0) {
        g_ecx = settings;
        vavodo_call_args(sub_00128E8F, 0x0012B1CF, {bins});
    }
    wr32(settings + kVolume, 0u - headroom);
    if (flags & kFlag3d) {
        const uint32_t record = allocate(k3dRecordBytes, 1, 0x0012B1D0);
        wr32(settings + kParams3d, record);
        if (record == 0) {
            result = kStatusNoMemory;
        } else {
            copy_guest(record, k3dBlock, k3dBlockBytes);
            copy_guest(record + k3dBlockBytes, kReverbBlock, kReverbBlockBytes);
            wr32(record + kDirty, kAllDirty);
        }
    }
    g_eax = result;
    vavodo_ret(12);
}

// Format; ecx settings, (wave format, allow channel-mask bins). eax = 1 when
// the mix bins came from the channel mask of an extensible format.
void sub_0012A408() {
    const uint32_t settings = g_ecx, wave = vavodo_arg(0), allow = vavodo_arg(1);
    vavodo_call_args(sub_0012BD04, 0x0012A409, {settings + kFormat, wave});
    uint32_t mask = g_eax, result = 0;
    if (mask != 0 && !(rd32(settings + kFlags) & kFlag3d) && allow != 0) {
        const uint32_t mark = g_esp, list = vavodo_locals(8 + 8 * kMaxBins, 4), pairs = list + 8;
        uint32_t n = 0;
        for (; mask != 0 && n < kMaxBins; n++) {
            const uint32_t bin = static_cast<uint32_t>(__builtin_ctz(mask));
            wr32(pairs + 8 * n, bin);
            wr32(pairs + 8 * n + 4, 0);
            mask &= mask - 1;
        }
        wr32(list, n);
        wr32(list + 4, pairs);
        g_ecx = settings;
        vavodo_call_args(sub_00128E8F, 0x0012A40A, {list});
        vavodo_locals_release(mark);
        result = 1;
    }
    vavodo_call_args(sub_00128CA8, 0x0012A40B, {rd32(settings + kRate)});
    wr32(settings + kPitch, g_eax);
    g_eax = result;
    vavodo_ret(8);
}

// Output; ecx settings, (DSoundBuffer or 0): the voice then feeds that
// buffer's input bin alone.
void sub_0012A48B() {
    const uint32_t settings = g_ecx, output = vavodo_arg(0);
    if (const uint32_t old = rd32(settings + kOutput)) {
        wr32(settings + kBinCount, rd32(settings + kBinCount) - 1);
        release_object(old, 0x0012A48C);
        wr32(settings + kOutput, 0);
    }
    wr32(settings + kOutput, take_reference(output, 0x0012A48D));
    if (output != 0) {
        wr32(settings + kBinCount, 1);
        wr8(settings + kBins, static_cast<uint8_t>(rd32(rd32(output + kOwnSettings) + kInputBin)));
    }
    vavodo_ret(4);
}

// Buffer settings; ecx settings, (buffer description). eax = status.
void sub_0012B5DB() {
    const uint32_t settings = g_ecx, description = vavodo_arg(0);
    const uint32_t flags = rd32(description + 4);
    const uint32_t wave = (flags & kFixedFormat) ? kFixedWaveFormat : rd32(description + 12);
    g_ecx = settings;
    vavodo_call_args(sub_0012B1CD, 0x0012B5DC, {flags, wave, rd32(description + 16)});
    if (static_cast<int32_t>(g_eax) < 0) return vavodo_ret(4);
    if (flags & kBinFromDescription)
        wr32(settings + kInputBin, rd32(description + 20));
    else if (flags & kEffectsInput)
        wr32(settings + kInputBin, kEffectsInputBin);
    g_eax = 0;
    if (const uint32_t bytes = rd32(description + 8)) {
        g_ecx = settings;
        vavodo_call_args(sub_0012B288, 0x0012B5DD, {0, bytes});
    }
    vavodo_ret(4);
}

// Sample data; ecx settings, (address or 0 for owned memory, bytes). eax = 0,
// or 0x8007000E when owned memory cannot be had. The regions then cover the
// whole data.
void sub_0012B288() {
    const uint32_t settings = g_ecx, address = vavodo_arg(0), bytes = vavodo_arg(1);
    uint32_t result = 0;
    if (!(rd32(settings + kFlags) & kCallerData)) {
        if (const uint32_t owned = rd32(settings + kData)) vavodo_call_args(sub_0012BBAA, 0x0012B289, {owned});
    }
    wr32(settings + kData, 0);
    wr32(settings + kDataBytes, bytes);
    if (bytes != 0) {
        if (address == 0) {
            wr32(settings + kFlags, rd32(settings + kFlags) & ~kCallerData);
            const uint32_t block = allocate(bytes, 0, 0x0012B28A);
            wr32(settings + kData, block);
            if (block == 0) result = kStatusNoMemory;
        } else {
            wr32(settings + kFlags, rd32(settings + kFlags) | kCallerData);
            wr32(settings + kData, address);
        }
    }
    set_region(settings, 0, rd32(settings + kDataBytes));
    g_eax = result;
    vavodo_ret(8);
}

// Region; ecx settings, (start, length). eax = length.
void sub_0012A7FF() {
    const uint32_t length = vavodo_arg(1);
    set_region(g_ecx, vavodo_arg(0), length);
    g_eax = length;
    vavodo_ret(8);
}

// Stream settings; ecx settings, (stream description). eax = status.
void sub_0012B3C2() {
    const uint32_t settings = g_ecx, description = vavodo_arg(0);
    g_ecx = settings;
    vavodo_call_args(sub_0012B1CD, 0x0012B3C3, {rd32(description), rd32(description + 8), rd32(description + 20)});
    if (static_cast<int32_t>(g_eax) >= 0) {
        wr32(settings + kMaxPackets, rd32(description + 4));
        wr32(settings + kCallback, rd32(description + 12));
        wr32(settings + kContext, rd32(description + 16));
    }
    vavodo_ret(4);
}

// VoiceSettings destructor body; ecx settings.
void sub_0012B195() {
    const uint32_t settings = g_ecx;
    wr32(settings, kVtVoiceSettings);
    if (rd32(settings + kOutput) != 0) {
        g_ecx = settings;
        vavodo_call_args(sub_0012A48B, 0x0012B196, {0});
    }
    if (const uint32_t record = rd32(settings + kParams3d)) {
        vavodo_call_args(sub_0012BBAA, 0x0012B197, {record});
        wr32(settings + kParams3d, 0);
    }
    wr32(settings, kVtBase);
    vavodo_ret();
}

// BufferSettings destructor body; ecx settings: owned data freed, the
// notification positions dropped, then the common body.
void sub_0012B5B6() {
    const uint32_t settings = g_ecx;
    wr32(settings, kVtBufferSettings);
    g_ecx = settings;
    vavodo_call_args(sub_0012B288, 0x0012B5B7, {0, 0});
    g_ecx = settings;
    vavodo_call_args(sub_00129095, 0x0012B5B8, {0, 0});
    g_ecx = settings;
    vavodo_call(sub_0012B195, 0x0012B5B9);
    vavodo_ret();
}
