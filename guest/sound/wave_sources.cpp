// Wave sources: construction, the entry and format queries, packet sizes, the
// buffers given the in-memory data, the attached sounds, the notification
// record, the prefetch nodes and destruction.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "guest/sound/wave_source_steps.h"

using namespace audio_runtime;
namespace ws = wave_source;

namespace {

const uint32_t kAttachBytes = 12, kAttachSound = 8;
const uint32_t kFormatRecordBytes = 20;
const uint32_t kStopMode = 3;

}  // namespace

// Construct: ecx 124 bytes; eax the source, holding one reference on the runtime.
void sub_00137204() {
    const uint32_t self = g_ecx;
    for (const uint32_t head : {ws::kPrefetched, ws::kInFlight, ws::kAttached, ws::kLink}) list_init(self + head);
    wr32(self + ws::kReferences, 1);
    vavodo_call_args(sub_00134DA9, 0x00137205, {rd32(kInstance)});
    g_eax = self;
    vavodo_ret();
}

// The entry and its format: ecx the source, stack (entry index, 20-byte format
// record or 0); eax the entry, 0 for an index past the header's entries.
void sub_0013740F() {
    const uint32_t self = g_ecx, i = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t entry = entry_of(self, i);
    if (entry != 0 && record != 0) {
        const uint32_t format = rd32(entry + wave_entry::kFormat);
        const uint32_t channels = (format >> 2) & 7, rate = (format >> 5) & 0x03FFFFFF;
        if ((format & wave_entry::kKindMask) == wave_entry::kKindHardware) {
            vavodo_call_args(sub_00128CF8, 0x00137410, {channels, rate, record});
        } else {
            vavodo_call_args(sub_00128CF3, 0x00137411, {channels, rate, (format & 0x80000000u) ? 16u : 8u, record});
        }
    }
    g_eax = entry;
    vavodo_ret(8);
}

// Packet size: ecx the source, stack (entry index, which: 0 the stream
// packet, else the preload); eax the bytes of that many milliseconds rounded
// up to the read granule (the block size, three blocks for six channels, nine
// for format tag 105). 0 for an entry that is not there.
void sub_0013752B() {
    const uint32_t self = g_ecx, i = vavodo_arg(0), which = vavodo_arg(1);
    const uint32_t mark = g_esp, record = vavodo_locals(kFormatRecordBytes, 4);
    g_ecx = self;
    vavodo_call_args(sub_0013740F, 0x0013752C, {i, record});
    uint32_t bytes = 0;
    if (g_eax != 0) {
        uint32_t granule = rd32(rd32(self + ws::kFormat) + format_block::kBlockSize);
        if (rd16(record + 2) == 6) {
            granule *= 3;
        } else if (rd16(record) == 105) {
            granule *= 9;
        }
        const uint32_t ms = rd32(self + (which != 0 ? ws::kPreloadMs : ws::kPacketMs));
        const uint32_t n = ms * rd32(record + 8) / 1000;
        const uint32_t top = granule + n - 1;
        bytes = top - vavodo_rem32u(top, granule, 0x0013752D);
    }
    vavodo_locals_release(mark);
    g_eax = bytes;
    vavodo_ret(8);
}

// Data-area offset: ecx the source, stack (relative); past the base offset
// when relative is 0.
void sub_00137396() {
    const uint32_t self = g_ecx, relative = vavodo_arg(0);
    g_eax = rd32(rd32(self + ws::kHeader) + header::kDataOffset) + (relative == 0 ? rd32(self + ws::kBaseOffset) : 0);
    vavodo_ret(4);
}

// The prefetch node of an entry: ecx the source, stack (entry index); one in
// flight first, then one completed; 0 when none.
void sub_001372AF() {
    const uint32_t self = g_ecx, i = vavodo_arg(0);
    uint32_t found = 0;
    for (const uint32_t list : {ws::kInFlight, ws::kPrefetched}) {
        const uint32_t head = self + list;
        for (uint32_t l = rd32(head + link::kNext); l != head && found == 0; l = rd32(l + link::kNext))
            if (rd32(l + prefetch::kEntry) == i) found = l;
        if (found != 0) break;
    }
    g_eax = found;
    vavodo_ret(4);
}

// Give a buffer the in-memory data area: ecx the source, stack (buffer); eax
// the library's result.
void sub_00137271() {
    const uint32_t self = g_ecx, buffer = vavodo_arg(0), h = rd32(self + ws::kHeader);
    vavodo_call_args(sub_0012B4EA, 0x00137272, {buffer, h + rd32(h + header::kDataOffset), rd32(h + header::kDataLength)});
    vavodo_ret(4);
}

// Load an entry into a buffer: ecx the source, stack (buffer, entry); the data
// area given, then the entry's bytes selected in it.
void sub_0013728A() {
    const uint32_t self = g_ecx, buffer = vavodo_arg(0), entry = vavodo_arg(1);
    g_ecx = self;
    vavodo_call_args(sub_00137271, 0x0013728B, {buffer});
    if (static_cast<int32_t>(g_eax) >= 0)
        vavodo_call_args(sub_0012AF4B, 0x0013728C,
                         {buffer, rd32(entry + wave_entry::kDataOffset), rd32(entry + wave_entry::kDataLength)});
    vavodo_ret(8);
}

// Attach a sound: ecx the source, stack (sound); eax the node (the sound holds
// a reference), 0 without memory.
void sub_001373AC() {
    const uint32_t self = g_ecx, sound = vavodo_arg(0);
    const uint32_t node = alloc_by_class(alloc_class::kSmall, kAttachBytes, 0x001373AD);
    if (node != 0) {
        wr32(self + ws::kReferences, rd32(self + ws::kReferences) + 1);
        wr32(node + kAttachSound, sound);
        list_append(self + ws::kAttached, node);
    }
    g_eax = node;
    vavodo_ret(4);
}

// Detach a sound: ecx the source, stack (sound); its node freed and its
// reference given back. A sound never attached changes nothing.
void sub_0013797D() {
    const uint32_t self = g_ecx, sound = vavodo_arg(0), head = self + ws::kAttached;
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext)) {
        if (rd32(l + kAttachSound) != sound) continue;
        list_unlink(l);
        free_by_class(alloc_class::kSmall, l, 0x0013797E);
        vavodo_call_args(sub_00137965, 0x0013797F, {self});
        break;
    }
    vavodo_ret(4);
}

// Stop the attached sounds: ecx the source.
void sub_001373F1() {
    each_on(g_ecx + ws::kAttached, 0, [](uint32_t node) {
        g_ecx = rd32(node + kAttachSound);
        vavodo_call_args(sub_00139E53, 0x001373F2, {kStopMode});
    });
    vavodo_ret();
}

// Set (flag) or clear the notification record of a kind: ecx the source,
// stack (24-byte record, flag). A clear leaves the stored record.
void sub_0013723C() {
    const uint32_t self = g_ecx, record = vavodo_arg(0), set = vavodo_arg(1);
    const uint32_t bit = 1u << (rd8(record) & 31);
    const uint32_t mask = rd32(self + ws::kNotifyMask);
    if (set != 0) {
        wr32(self + ws::kNotifyMask, mask | bit);
        for (uint32_t i = 0; i < ws::kNotifyBytes; i += 4) wr32(self + ws::kNotifyRecord + i, rd32(record + i));
    } else {
        wr32(self + ws::kNotifyMask, mask & ~bit);
    }
    vavodo_ret(8);
}

// Destructor body: ecx the source. The runtime reference given back, a kept
// voice released, a header read in flight waited out; a streamed source's
// prefetch drained and its header freed (an in-memory source keeps its header
// buffer). A source that never had a format block has neither.
void sub_001378DB() {
    const uint32_t self = g_ecx;
    vavodo_call_args(sub_00135E0F, 0x001378DC, {rd32(kInstance)});
    if (const uint32_t voice = rd32(self + ws::kCachedVoice)) {
        vavodo_call_args(sub_0012B4EA, 0x001378DD, {rd32(voice + track_voice::kBuffer), 0, 0});
        vavodo_call_args(sub_001370E2, 0x001378DE, {voice});
    }
    step_until_loaded(self, 0x001378DF);
    if (source_streamed(self)) {
        g_ecx = self;
        vavodo_call(sub_0013747F, 0x001378E0);
        free_by_class(alloc_class::kHeader, rd32(self + ws::kHeader), 0x001378E1);
    }
    wr32(self, alloc_class::kWaveSource);
    vavodo_ret();
}

// Deleting destructor: ecx the source, stack (flags); eax the source.
void sub_00137948() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_001378DB, 0x00137949);
    if (flags & 1) free_by_class(rd32(self), self, 0x0013794A);
    g_eax = self;
    vavodo_ret(4);
}

// Release: stack (source); eax the count left, the source deleted at 0.
void sub_00137965() {
    g_eax = release_counted(vavodo_arg(0), sub_00137948, 0x00137966);
    vavodo_ret(4);
}
