// The effects image object's operations: downloading an image into the
// processor's memory (refused before any copy when its size or its entry
// table does not fit), looking an effect up, reading and writing an
// effect's parameters at once or batched, committing a batch through the
// mailbox, freeing the contents, and the listener commit that feeds the
// reverb effect from the listener's reverb settings.
//
// EffectImage: +8 the processor memory object (its +16 points at the word
// holding M, the mailbox base), +12 an owned block, +0x18/+0x1C the pending
// range (start 0x8000: none), +0x20 the image descriptor (count, then
// 32-byte entries from +8; entry +8 the parameter area).
#include <cstring>

#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kMemory = 0x08, kOwned = 0x0C, kPendingStart = 0x18, kPendingLength = 0x1C, kDescriptor = 0x20;
const uint32_t kNoPending = 0x8000, kEntryBytes = 32, kEntryArea = 8;
const uint32_t kStatusInvalid = 0x88780032;
// The mailbox at M.
const uint32_t kTarget = 0x800, kBase = 0x804, kStart = 0x808, kLength = 0x80C, kCommand = 0x810,
               kHeaderWord = 0x814, kHandedBack = 0x838, kHeaderCopy = 0x83C;
const uint32_t kHeaderWords = 6, kImageHeader = 0x818;
const uint32_t kCommandRange = 2;
const uint32_t kParameterBase = 0x017D0618;
// The processor's memory area for images: memory block 12's size field.
const uint32_t kAreaSize = kMemoryBlocks + 16 * 12 + 8;

uint32_t mailbox(uint32_t image) { return rd32(rd32(rd32(image + kMemory) + 16)); }

// The entry of `index`, or 0 when the index is not below the count.
uint32_t entry_of(uint32_t image, uint32_t index) {
    const uint32_t descriptor = rd32(image + kDescriptor);
    if (index >= rd32(descriptor)) return 0;
    return descriptor + 8 + kEntryBytes * index;
}

// Whether the image's entry table (count n at f = 0x818 + 4(A + C), n
// entries of 32 bytes after 8, then n keys of 8 bytes) lies inside it.
bool table_fits(uint32_t image, uint32_t size) {
    const uint64_t f = 0x818 + 4 * (uint64_t{rd32(image + kBase)} + rd32(image + kLength));
    if (f + 8 > size) return false;
    return f + 40 * uint64_t{rd32(image + static_cast<uint32_t>(f))} + 8 <= size;
}

void copy_bytes(uint32_t to, uint32_t from, uint32_t bytes) {
    if (bytes != 0) std::memmove(vavodo_host(to), vavodo_host(from), bytes);
}

}  // namespace

// Download (image, size, out or 0); ecx = the object. eax = the parse's
// status, or 0x88780032 for an image shorter than its header or longer
// than the processor's area, or whose entry table lies outside it.
void sub_0012C207() {
    const uint32_t object = g_ecx, image = vavodo_arg(0), size = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t area = rd32(kAreaSize);
    if (size < kImageHeader || size > area || !table_fits(image, size)) {
        VAVODO_LOG_ONCE("[DSOUND] effects image of %u bytes refused (header 0x818, area %u bytes, or its entry "
                        "table outside it)\n",
                        size, area);
        g_eax = kStatusInvalid;
        return vavodo_ret(12);
    }
    const uint32_t m = mailbox(object);
    vavodo_fill(m + kTarget, 0, 4 * kHeaderWords);
    for (uint32_t k = 0; k < 4; k++) wr32(m + kTarget + 4 * k, rd32(image + kTarget + 4 * k));
    wr32(m + kHeaderWord, rd32(image + kHeaderWord));
    g_ecx = rd32(object + kMemory);
    vavodo_call_args(sub_00130F63, 0x0012C208, {kImageHeader, image + kImageHeader, size - kImageHeader});
    g_ecx = object;
    vavodo_call_args(sub_0012BF9A, 0x0012C209, {image});
    const uint32_t status = g_eax;
    if (static_cast<int32_t>(status) >= 0) {
        if (out != 0) wr32(out, rd32(m + kHandedBack));
        for (uint32_t k = 0; k < kHeaderWords; k++) wr32(m + kHeaderCopy + 4 * k, rd32(m + kTarget + 4 * k));
    }
    g_eax = status;
    vavodo_ret(12);
}

// Look up (index, out); ecx = the object. eax = 0 with the entry's address
// stored, or 0x88780032.
void sub_0012C10F() {
    const uint32_t entry = entry_of(g_ecx, vavodo_arg(0));
    if (entry != 0) wr32(vavodo_arg(1), entry);
    g_eax = entry != 0 ? 0 : kStatusInvalid;
    vavodo_ret(8);
}

// Read parameters (index, offset, destination, length); ecx = the object.
// The copy runs as the guest's string copy, backwards when the direction
// flag is set.
void sub_0012C349() {
    const uint32_t entry = entry_of(g_ecx, vavodo_arg(0));
    if (entry == 0) {
        g_eax = kStatusInvalid;
        return vavodo_ret(16);
    }
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = rd32(entry + kEntryArea) + vavodo_arg(1);
    g_edi = vavodo_arg(2);
    g_ecx = vavodo_arg(3);
    vavodo_rep_movs(1);
    g_esi = esi;
    g_edi = edi;
    g_eax = 0;
    vavodo_ret(16);
}

// Write parameters (index, offset, source, length, flags); ecx = the
// object. Flag bit 0 batches: the pending range widens instead of the
// area being written.
void sub_0012C2A0() {
    const uint32_t object = g_ecx, entry = entry_of(object, vavodo_arg(0));
    const uint32_t offset = vavodo_arg(1), source = vavodo_arg(2), flags = vavodo_arg(4);
    uint32_t length = vavodo_arg(3);
    if (entry == 0) {
        g_eax = kStatusInvalid;
        return vavodo_ret(20);
    }
    const uint32_t area = rd32(entry + kEntryArea) + offset;
    const uint32_t d = area + 4 * rd32(mailbox(object) + kBase) + kParameterBase;
    g_ecx = rd32(object + kMemory);
    vavodo_call_args(sub_00130F63, 0x0012C2A1, {d, source, length});
    if (flags & 1) {
        const uint32_t start = rd32(object + kPendingStart), pending = rd32(object + kPendingLength);
        if (start != kNoPending && start + pending < d)
            length += d - (start + pending);
        else if (start != kNoPending && d + length < start)
            length = start - d;
        wr32(object + kPendingLength, pending + length);
        wr32(object + kPendingStart, d < start ? d : start);
    } else {
        copy_bytes(area, source, length);
    }
    g_eax = 0;
    vavodo_ret(20);
}

// Commit (start, length; 0 and 0 for the pending range); ecx = the object.
// Command 2 with the range goes to the mailbox once it is idle.
void sub_0012C136() {
    const uint32_t object = g_ecx;
    uint32_t start = vavodo_arg(0), length = vavodo_arg(1);
    if (length == 0) {
        start = rd32(object + kPendingStart);
        length = rd32(object + kPendingLength);
        if (start == kNoPending || length == 0) return vavodo_ret(8);
    }
    const uint32_t m = mailbox(object);
    wait_mailbox(m + kCommand, rd32(m + kCommand));
    wr32(m + kTarget, start / 4 - rd32(m + kBase) - 518);
    wr32(m + kStart, start);
    wr32(m + kLength, length / 4);
    wr32(m + kCommand, kCommandRange);
    wr32(object + kPendingStart, kNoPending);
    wr32(object + kPendingLength, 0);
    vavodo_ret(8);
}

// Forwards to the memory object's operation with this object (or this + 4)
// as the third argument.
void sub_0012C19B() {
    const uint32_t object = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1);
    g_ecx = rd32(object + kMemory);
    vavodo_call_args(sub_00130F11, 0x0012C19C, {a, b, object});
    vavodo_ret(8);
}
void sub_0012C1AF() {
    const uint32_t object = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1);
    g_ecx = rd32(object + kMemory);
    vavodo_call_args(sub_00130F11, 0x0012C1B0, {a, b, object + 4});
    vavodo_ret(8);
}

// Free the contents; ecx = the object. eax = the last free's, or 0.
void sub_0012C1C6() {
    const uint32_t object = g_ecx;
    g_eax = 0;
    if (const uint32_t memory = rd32(object + kMemory)) {
        g_ecx = memory;
        vavodo_call(sub_00130E30, 0x0012C1C7);
        vavodo_call_args(sub_0012BBAA, 0x0012C1C8, {memory});
        wr32(object + kMemory, 0);
    }
    for (const uint32_t field : {kOwned, kDescriptor}) {
        if (const uint32_t block = rd32(object + field)) {
            vavodo_call_args(sub_0012BBAA, 0x0012C1C9, {block});
            wr32(object + field, 0);
        }
    }
    vavodo_ret();
}

// Move an entry to the tail of a list (head, entry). eax = the entry.
void sub_0012C383() {
    const uint32_t head = vavodo_arg(0), entry = vavodo_arg(1);
    const uint32_t next = rd32(entry), prev = rd32(entry + 4);
    wr32(prev, next);
    wr32(next + 4, prev);
    const uint32_t tail = rd32(head + 4);
    wr32(entry, head);
    wr32(entry + 4, tail);
    wr32(tail, entry);
    wr32(head + 4, entry);
    g_eax = entry;
    vavodo_ret(8);
}

// The listener commit; ecx = the manager. The speaker geometry follows the
// listener; changed reverb settings become the reverb effect's parameters
// when an effects image places one. eax = the settings' dirty flags.
void sub_0012C7DC() {
    const uint32_t manager = g_ecx, settings = rd32(manager + 0x0C), flags = rd32(settings + 0xA4);
    const uint32_t reverb = manager + 0xD4, index = rd32(settings + 0x0C);
    g_ecx = manager + 0x58;
    vavodo_call_args(sub_0012BDD3, 0x0012C7DD, {flags});
    if ((flags & 0x200) != 0 && index != 0xFFFFFFFF) {
        const uint32_t image = rd32(manager + 0x14);
        g_ecx = image;
        vavodo_call_args(sub_0012C349, 0x0012C7DE, {index, 0, reverb + 4, 280});
        if (static_cast<int32_t>(g_eax) >= 0) {
            if (rd32(0x001340EC) != 0) {
                g_ecx = reverb;
                vavodo_call(sub_0013144A, 0x0012C7DF);
            }
            g_ecx = reverb;
            vavodo_call(sub_00131936, 0x0012C7E0);
            g_ecx = image;
            vavodo_call_args(sub_0012C2A0, 0x0012C7E1, {index, 16, reverb + 20, 4, 1});
            g_ecx = image;
            vavodo_call_args(sub_0012C2A0, 0x0012C7E2, {index, 280, reverb + 284, 264, 1});
            g_ecx = image;
            vavodo_call_args(sub_0012C136, 0x0012C7E3, {0, 0});
        }
    }
    g_eax = flags;
    vavodo_ret();
}
