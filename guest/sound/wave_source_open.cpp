// A wave source's opening: the header read in one or two steps, checked, the
// prefetch of its streamed entries' start and loop-start blocks, the step that
// completes both, and the drain that waits the prefetch out and frees it.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "guest/sound/wave_source_steps.h"
#include "runtime/guest_strings.h"

using namespace audio_runtime;
namespace ws = wave_source;

namespace {

const uint32_t kFormatBlockBytes = 36;
// The packet size multiplies the block size by up to nine.
const uint32_t kMaxBlockSize = 0xFFFFFFFFu / 9;
const uint32_t kNotificationBytes = 40, kNotificationEvent = 24;

uint32_t state(uint32_t source) { return rd32(source + ws::kState); }
void set_state(uint32_t source, uint32_t bits) { wr32(source + ws::kState, state(source) | bits); }

uint32_t read_into(uint32_t source, uint32_t buffer, uint32_t bytes, uint32_t record, uint32_t return_address) {
    g_ecx = source;
    vavodo_call_args(sub_001372E4, return_address, {buffer, bytes, 0, record});
    return g_eax;
}

// The prefetch buffer of an entry: physical memory for the hardware's own
// format or three channels and more.
uint32_t prefetch_class(uint32_t format) {
    const bool physical = (format & wave_entry::kKindMask) == wave_entry::kKindHardware || ((format >> 2) & 7) >= 3;
    return physical ? alloc_class::kPrefetchPhysical : alloc_class::kPrefetchHeap;
}

bool within(uint64_t offset, uint64_t bytes, uint64_t size) { return offset + bytes <= size; }

// A header is refused when its format block or table lies outside the bytes
// read, its entries do not fit the table, or its block size is of no use.
bool header_sound(uint32_t h, uint32_t size) {
    const uint32_t format_offset = rd32(h + header::kFormatOffset);
    if (!within(format_offset, kFormatBlockBytes, size)) return false;
    const uint32_t format = h + format_offset;
    const uint32_t block = rd32(format + format_block::kBlockSize);
    if (block == 0 || block > kMaxBlockSize) return false;
    const uint32_t table = rd32(h + header::kTableOffset), table_bytes = rd32(h + header::kTableBytes);
    if (!within(table, table_bytes, size)) return false;
    uint64_t stride = rd32(format + format_block::kEntryStride);
    if (stride < wave_entry::kBytes) stride = wave_entry::kBytes;
    return stride * rd32(format + format_block::kEntryCount) <= table_bytes;
}

uint32_t refuse_header(uint32_t source, uint32_t h, uint32_t size) {
    char name[ws::kNameBytes + 1] = "?";
    const uint32_t format_offset = rd32(h + header::kFormatOffset);
    if (within(format_offset, kFormatBlockBytes, size))
        vavodo_guest_cstr(name, sizeof name, h + format_offset + ws::kName);
    VAVODO_LOG_ONCE("[AUDIO] wave file %s: bad header\n", name);
    free_by_class(alloc_class::kHeader, h, 0x00137593);
    wr32(source + ws::kHeader, 0);
    wr32(source + ws::kFormat, 0);
    wr32(source + ws::kEntries, 0);
    return kFail;
}

// The prefetch walk over the complete header.
uint32_t start_prefetch(uint32_t source, uint32_t h) {
    const uint32_t format = h + rd32(h + header::kFormatOffset);
    const uint32_t block = rd32(format + format_block::kBlockSize), count = rd32(format + format_block::kEntryCount);
    const uint32_t data_area = rd32(h + header::kDataOffset);
    uint32_t result = 0;
    bool start = false, loop = false;
    for (uint32_t i = 0; i < count && static_cast<int32_t>(result) >= 0; i++) {
        const uint32_t entry = rd32(source + ws::kEntries) + wave_entry::kBytes * i;
        g_ecx = source;
        vavodo_call_args(sub_0013752B, 0x00137587, {i, 1});
        const uint32_t size = g_eax;
        const uint32_t kind_format = rd32(entry + wave_entry::kFormat);
        if ((kind_format & wave_entry::kKindMask) != wave_entry::kKindDecoded) {
            const uint32_t flags = rd32(entry + wave_entry::kFlags);
            start = (flags & wave_entry::kPrefetchStart) != 0;
            loop = (flags & wave_entry::kPrefetchLoop) != 0;
            if (start && rd32(entry + wave_entry::kLoopStart) == 0) loop = false;
        }
        if (!start && !loop) continue;
        const uint32_t node = alloc_by_class(alloc_class::kPrefetchNode, prefetch::kBytes, 0x00137588);
        if (node == 0) {
            result = kOutOfMemory;
            break;
        }
        wr32(node + prefetch::kEntry, i);
        list_init(node);
        const uint32_t bytes = start && loop ? 2 * size : size;
        const uint32_t buffer = alloc_by_class(prefetch_class(kind_format), bytes, 0x00137589);
        wr32(node + prefetch::kBuffer, buffer);
        if (buffer == 0) result = kOutOfMemory;
        const uint32_t entry_start = rd32(entry + wave_entry::kDataOffset) + data_area;
        wr32(node + prefetch::kFirst + prefetch::kOffset, entry_start);
        if (buffer != 0) {
            if (loop) {
                const uint32_t record = node + (start ? prefetch::kSecond : prefetch::kFirst);
                const uint32_t at = entry_start + rd32(entry + wave_entry::kLoopStart);
                wr32(record + prefetch::kOffset, at / block * block);
                result = read_into(source, buffer, size, record, 0x0013758A);
            }
            if (static_cast<int32_t>(result) >= 0 && start)
                result = read_into(source, buffer + bytes - size, size, node + prefetch::kFirst, 0x0013758B);
        }
        list_append(source + ws::kInFlight, node);
    }
    return result;
}

}  // namespace

// Open: ecx the source, stack (16-byte description, or 0 to continue); eax an
// HRESULT. The first call starts the 2048-byte header read; a continuation
// reads the rest of a longer header, or checks the complete one and starts the
// prefetch.
void sub_00137586() {
    const uint32_t self = g_ecx, description = vavodo_arg(0);
    uint32_t result = 0;
    if ((state(self) & ws::kLoaded) == 0 && rd32(self + ws::kSecondRead) == 0) {
        for (uint32_t i = 0; i < ws::kDescriptionBytes; i += 4) wr32(self + ws::kFile + i, rd32(description + i));
        const uint32_t h = alloc_by_class(alloc_class::kHeader, header::kFirstRead, 0x0013758C);
        wr32(self + ws::kHeader, h);
        result = h == 0 ? kOutOfMemory
                        : read_into(self, h, header::kFirstRead, self + ws::kOverlapped, 0x0013758D);
        g_eax = result;
        vavodo_ret(4);
        return;
    }
    const uint32_t h = rd32(self + ws::kHeader);
    if (h == 0) {
        g_eax = kFail;
        vavodo_ret(4);
        return;
    }
    const uint32_t second = rd32(self + ws::kSecondRead);
    const uint32_t size = second != 0 ? second : header::kFirstRead;
    if (second == 0) {
        const uint32_t format_offset = rd32(h + header::kFormatOffset);
        uint32_t block = 0;
        if (within(format_offset, kFormatBlockBytes, size)) block = rd32(h + format_offset + format_block::kBlockSize);
        const uint64_t end = uint64_t{rd32(h + header::kTableOffset)} + rd32(h + header::kTableBytes);
        if (block == 0 || block > kMaxBlockSize || end > 0xFFFFFFFFu - block) {
            g_eax = refuse_header(self, h, size);
            vavodo_ret(4);
            return;
        }
        wr32(self + ws::kFormat, h + format_offset);
        const uint32_t need = static_cast<uint32_t>((end + block - 1) / block * block);
        if (need > header::kFirstRead) {
            free_by_class(alloc_class::kHeader, h, 0x0013758E);
            const uint32_t whole = alloc_by_class(alloc_class::kHeader, need, 0x0013758F);
            wr32(self + ws::kHeader, whole);
            wr32(self + ws::kFormat, 0);
            if (whole == 0) {
                g_eax = kOutOfMemory;
                vavodo_ret(4);
                return;
            }
            wr32(self + ws::kOverlapped + prefetch::kOffset, 0);
            result = read_into(self, whole, need, self + ws::kOverlapped, 0x00137590);
            wr32(self + ws::kState, state(self) & ~uint32_t{ws::kLoaded});
            wr32(self + ws::kSecondRead, need);
            g_eax = result;
            vavodo_ret(4);
            return;
        }
    }
    if (!header_sound(h, size)) {
        g_eax = refuse_header(self, h, size);
        vavodo_ret(4);
        return;
    }
    wr32(self + ws::kFormat, h + rd32(h + header::kFormatOffset));
    wr32(self + ws::kEntries, h + rd32(h + header::kTableOffset));
    g_eax = start_prefetch(self, h);
    vavodo_ret(4);
}

// Step: ecx the source. While the header read is in flight, ask whether it is
// done and continue the open when it is (eax its result, else 0); a source
// without a header buffer has nothing in flight and is finished. Then the
// completed prefetch reads move over, the last with the loaded notification.
void sub_00137813() {
    const uint32_t self = g_ecx;
    uint32_t result = 0;
    if ((state(self) & ws::kLoaded) == 0) {
        if (rd32(self + ws::kHeader) == 0) {
            set_state(self, ws::kLoaded);
            result = kFail;
        } else {
            const uint32_t mark = g_esp, transferred = vavodo_locals(4, 4);
            vavodo_call_args(sub_000FA03E, 0x00137814, {rd32(self + ws::kFile), self + ws::kOverlapped, transferred, 0});
            vavodo_locals_release(mark);
            if (g_eax != 0) {
                set_state(self, ws::kLoaded);
                g_ecx = self;
                vavodo_call_args(sub_00137586, 0x00137815, {0});
                result = g_eax;
            }
        }
    } else if ((state(self) & ws::kPrefetchDone) == 0 && source_streamed(self)) {
        each_on(self + ws::kInFlight, 0, [&](uint32_t node) {
            if (rd32(node + prefetch::kFirst + prefetch::kStatus) == prefetch::kPending) return;
            list_unlink(node);
            list_append(self + ws::kPrefetched, node);
        });
        if (list_empty(self + ws::kInFlight)) {
            set_state(self, ws::kPrefetchDone);
            const uint32_t mask = rd32(self + ws::kNotifyMask);
            if (mask & (1u << ws::kLoadedKind)) {
                const uint32_t mark = g_esp, local = vavodo_locals(kNotificationBytes, 4);
                for (uint32_t i = 0; i < kNotificationBytes; i += 4)
                    wr32(local + i, i < ws::kNotifyBytes ? rd32(self + ws::kNotifyRecord + i) : 0);
                wr32(local + kNotificationEvent, 0);
                g_ecx = rd32(kInstance);
                vavodo_call_args(sub_001354F1, 0x00137816, {local, mask});
                vavodo_locals_release(mark);
            }
        }
    }
    g_eax = result;
    vavodo_ret();
}

// Drain: ecx the source. Every read in flight waited out (both records), then
// every prefetch buffer and node freed; the nodes stay on the completed list.
void sub_0013747F() {
    const uint32_t self = g_ecx;
    each_on(self + ws::kInFlight, 0, [&](uint32_t node) {
        list_unlink(node);
        for (const uint32_t record : {prefetch::kFirst, prefetch::kSecond}) {
            // The system library completes the read on another thread: an atomic read each turn.
            while (atomic_add32(node + record + prefetch::kStatus, 0) == prefetch::kPending) {
            }
        }
        list_append(self + ws::kPrefetched, node);
    });
    each_on(self + ws::kPrefetched, 0, [&](uint32_t node) {
        g_ecx = self;
        vavodo_call_args(sub_0013740F, 0x00137480, {rd32(node + prefetch::kEntry), 0});
        const uint32_t entry = g_eax;
        const uint32_t format = entry != 0 ? rd32(entry + wave_entry::kFormat) : 0;
        free_by_class(prefetch_class(format), rd32(node + prefetch::kBuffer), 0x00137481);
        free_by_class(alloc_class::kPrefetchNode, node, 0x00137482);
    });
    vavodo_ret();
}
