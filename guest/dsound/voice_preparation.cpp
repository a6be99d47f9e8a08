// Buffer and stream voices made ready after construction: the format and
// miscellaneous bits their kind needs, their 3D objects, a stream's packet
// records, and a buffer's reactions to new data and a new loop region.
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Voice fields.
const uint32_t kManager = 0x08, kFlags = 0x12, kFormat = 0x14, kFormatHigh = 0x16, kMisc = 0x18, kCount = 0x64,
               kSource3d = 0x70, kFilter3d = 0x74, kSettings = 0x78, kOwnSettings = 0x88, kPackets = 0xC8,
               kFreePackets = 0xB8, kPlayPosition = 0x150;
// Manager fields: the speaker geometry (listener) and the reverb object.
const uint32_t kGeometry = 0x58, kReverb = 0xD4;
// Settings fields.
const uint32_t kKindFlags = 0x08, kBlock3d = 0xB4, kPacketCount = 184, kLoopStart = 192, kBlockLevels = 76;
const uint32_t k3d = 0x10, kSubmix = 0x2000, kSubmixKinds = 0x182000, kDeferData = 0x40000;
const uint32_t kSource3dBytes = 220, kFilter3dBytes = 28, kPacketBytes = 48;
const uint32_t kSlotPrepare = 0x10;
const uint16_t kMapped = 0x0100, kLooped = 0x0200;

uint32_t kind(uint32_t settings) { return rd32(settings + kKindFlags); }
bool defers_data(uint32_t voice) { return (kind(rd32(voice + kOwnSettings)) & kDeferData) != 0; }

// A zeroed library block, or 0.
uint32_t allocate(uint32_t tag, uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_0012BB42, return_address, {tag, bytes, 1});
    return g_eax;
}

// The 3D source and filter objects of a 3D voice. 0, or 0x8007000E with the
// object that failed left 0.
uint32_t make_3d_objects(uint32_t voice, uint32_t settings) {
    const uint32_t manager = rd32(voice + kManager), block = rd32(settings + kBlock3d);
    uint32_t source = allocate(kTagObject, kSource3dBytes, 0x0012D1BC);
    if (source != 0) {
        g_ecx = source;
        vavodo_call_args(sub_0012BEB0, 0x0012D1BD, {manager ? manager + kGeometry : 0, settings + kKindFlags, block});
        source = g_eax;
    }
    wr32(voice + kSource3d, source);
    if (source == 0) return kStatusNoMemory;
    uint32_t filter = allocate(kTagObject, kFilter3dBytes, 0x0012D1BE);
    if (filter != 0) {
        g_ecx = filter;
        vavodo_call_args(sub_00131540, 0x0012D1BF, {manager ? manager + kReverb : 0, block + kBlockLevels});
        filter = g_eax;
    }
    wr32(voice + kFilter3d, filter);
    return filter == 0 ? uint32_t{kStatusNoMemory} : 0u;
}

// The preparation with the stream flag; eax its result.
uint32_t prepare(uint32_t voice, uint32_t stream, uint32_t return_address) {
    g_ecx = voice;
    vavodo_call_args(sub_0012D1B9, return_address, {stream});
    return g_eax;
}

}  // namespace

// Preparation (stream flag); ecx voice. eax = 0, the voice's own
// preparation's failure, or 0x8007000E when a 3D object cannot be made.
void sub_0012D1B9() {
    const uint32_t voice = g_ecx, stream = vavodo_arg(0);
    const uint32_t settings = rd32(voice + kSettings), flags = kind(settings);
    if (stream) wr32(voice + kFormat, rd32(voice + kFormat) | 1u << 24);
    if (flags & kSubmix) wr16(voice + kFormatHigh, rd16(voice + kFormatHigh) | 0x043F);
    if (stream) wr32(voice + kMisc, rd32(voice + kMisc) | 1u << 23);
    if (!(flags & kSubmixKinds)) wr32(voice + kFormat, rd32(voice + kFormat) | 0xE000);
    if (flags & kSubmix) {
        wr8(voice + kCount, 1);
    } else {
        vavodo_vcall(voice, kSlotPrepare, 0x0012D1BA);
        if (static_cast<int32_t>(g_eax) < 0) return vavodo_ret(4);
    }
    g_eax = (flags & k3d) ? make_3d_objects(voice, settings) : 0;
    vavodo_ret(4);
}

// Buffer voice initialisation; ecx voice. eax = status.
void sub_0012F7F2() {
    const uint32_t voice = g_ecx;
    uint32_t status = prepare(voice, 0, 0x0012F7F3);
    if (static_cast<int32_t>(status) >= 0) {
        status = 0;
        if (!defers_data(voice)) {
            g_ecx = voice;
            vavodo_call(sub_0012F505, 0x0012F7F4);
            status = g_eax;
        }
    }
    g_eax = status;
    vavodo_ret();
}

// Stream voice initialisation; ecx voice. eax = status: the packet records
// are allocated and queued as free, then hardware voices are taken unless
// the settings defer it.
void sub_0012FAD7() {
    const uint32_t voice = g_ecx;
    uint32_t status = prepare(voice, 1, 0x0012FAD8);
    if (static_cast<int32_t>(status) < 0) {
        g_eax = status;
        return vavodo_ret();
    }
    const uint32_t count = rd32(rd32(voice + kOwnSettings) + kPacketCount);
    const uint32_t packets = allocate(kTagData, count * kPacketBytes, 0x0012FAD9);
    wr32(voice + kPackets, packets);
    if (packets == 0) {
        g_eax = kStatusNoMemory;
        return vavodo_ret();
    }
    const uint32_t head = voice + kFreePackets;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = packets + kPacketBytes * i, last = rd32(head + 4);
        wr32(record, head);
        wr32(record + 4, last);
        wr32(last, record);
        wr32(head + 4, record);
    }
    status = 0;
    if (!defers_data(voice)) {
        g_ecx = voice;
        vavodo_call(sub_0012E389, 0x0012FADA);
        status = g_eax;
    }
    g_eax = status;
    vavodo_ret();
}

// Buffer data changed; ecx voice, eax the new settings, (non-empty flag).
// New data unmaps the old; no data gives the hardware voices back when the
// settings say so. eax = 0.
void sub_0012F99F() {
    const uint32_t voice = g_ecx, given = g_eax, non_empty = vavodo_arg(0);
    const uint32_t own = rd32(voice + kOwnSettings);
    g_ecx = voice;
    if (non_empty) {
        g_eax = given;
        vavodo_call(sub_0012ED58, 0x0012F9A0);
    } else {
        g_eax = own;
        vavodo_call((kind(own) & kDeferData) ? sub_0012F830 : sub_0012ED58, 0x0012F9A1);
    }
    wr32(voice + kPlayPosition, 0);
    g_eax = 0;
    vavodo_ret(4);
}

// Loop region changed; ecx voice: a mapped buffer gets its base again from
// the loop start, a playing one plays on with the new region.
void sub_0012F603() {
    const uint32_t voice = g_ecx;
    wr32(voice + kPlayPosition, 0);
    const uint32_t own = rd32(voice + kOwnSettings);
    if (rd16(voice + kFlags) & kMapped) {
        g_ecx = voice;
        g_eax = own;
        vavodo_call_args(sub_0012ECE6, 0x0012F604, {rd32(own + kLoopStart)});
    }
    const uint16_t flags = rd16(voice + kFlags);
    if ((flags & 3) == 3) {
        g_ecx = voice;
        vavodo_call_args(sub_0012F553, 0x0012F605, {(flags & kLooped) ? 3u : 2u});
    }
    vavodo_ret();
}

// Data reset; ecx voice. eax = 0.
void sub_0012F816() {
    const uint32_t voice = g_ecx;
    wr32(voice + kPlayPosition, 0);
    if (!defers_data(voice)) {
        g_ecx = voice;
        vavodo_call(sub_0012F505, 0x0012F817);
    }
    g_eax = 0;
    vavodo_ret();
}
