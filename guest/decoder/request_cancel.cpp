// Cancellation of a file's outstanding requests: the kernel's request list is
// walked at DISPATCH_LEVEL and the matching requests are completed as
// cancelled there, before the cancel returns (its local list lives in its
// frame, so no later DPC may read it).
#include "guest/decoder/decoder_calls.h"

namespace {

const uint32_t kSlotReferenceByHandle = 0x0017006C, kSlotDereference = 0x00170064,
               kSlotRaiseToDispatch = 0x00170088, kSlotLowerIrql = 0x00170084, kSlotCompleteRequest = 0x001700F0;
// Import slots of the kernel's request data object and the file object type.
const uint32_t kSlotRequestData = 0x00170170, kSlotFileType = 0x00170174;
// The request list head inside the data object; an entry's fields around it.
const uint32_t kListHead = 40, kEntryFileObject = 36, kEntryFlagsBack = 55, kEntryStatusBack = 16,
               kEntryRequestBack = 60;
const uint32_t kStatusCancelled = 0xC0000120;

}  // namespace

// (handle): eax 1, or 0 with the thread's last error set; pops 4.
void sub_00107747() {
    const uint32_t handle = vavodo_arg(0);
    const uint32_t mark = g_esp, file_object = vavodo_locals(4, 4), local = vavodo_locals(8, 4);
    const uint32_t status =
        vavodo_kernel_call(kSlotReferenceByHandle, 0x00107748, {handle, rd32(kSlotFileType), file_object});
    if (static_cast<int32_t>(status) < 0) {
        vavodo_call_args(sub_000FA027, 0x00107749, {status});
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t file = rd32(file_object);
    wr32(local, local);
    wr32(local + 4, local);
    const uint32_t previous = vavodo_kernel_call(kSlotRaiseToDispatch, 0x0010774A, {}) & 0xFF;
    const uint32_t head = rd32(kSlotRequestData) + kListHead;
    for (uint32_t entry = rd32(head); entry != head;) {
        const uint32_t next = rd32(entry);
        if (rd32(entry + kEntryFileObject) == file && (rd8(entry - kEntryFlagsBack) & 0x10) == 0) {
            const uint32_t prev = rd32(entry + 4);
            wr32(prev, next);
            wr32(next + 4, prev);
            const uint32_t tail = rd32(local + 4);
            wr32(entry, local);
            wr32(entry + 4, tail);
            wr32(tail, entry);
            wr32(local + 4, entry);
        }
        entry = next;
    }
    if (rd32(local) != local) vavodo_call_args(sub_00107720, 0x0010774B, {0, local, 0, 0});
    g_ecx = previous;
    vavodo_kernel_call(kSlotLowerIrql, 0x0010774C, {});
    g_ecx = file;
    vavodo_kernel_call(kSlotDereference, 0x0010774D, {});
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(4);
}

// (DPC record, list head, two unread words): nothing; pops 16. Each request
// of the list is completed as cancelled, its successor read first.
void sub_00107720() {
    const uint32_t head = vavodo_arg(1);
    for (uint32_t entry = rd32(head); entry != head;) {
        const uint32_t next = rd32(entry);
        wr32(entry - kEntryStatusBack, kStatusCancelled);
        g_ecx = entry - kEntryRequestBack;
        g_edx = 0;
        vavodo_kernel_call(kSlotCompleteRequest, 0x00107721, {});
        entry = next;
    }
    vavodo_ret(16);
}
