// The host controller driver's descriptor pool: transfer descriptor records
// taken and given back, control and bulk reservations against their
// counters, isochronous blocks, the descriptor count of a request, and the
// 32-bit frame number. Callers hold DISPATCH_LEVEL, which is what serialises
// the free lists.
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

// (record): eax the record; pops 4.
void sub_0016E6A3() {
    const uint32_t record = vavodo_arg(0);
    wr32(record + kTdNextTd, 0xFFFFFFFF);
    wr8(record + kTdOwnerTag, 0xFF);
    wr32(record + kTdLink, rd32(kFreeDescriptors));
    wr32(kFreeDescriptors, record);
    g_eax = record;
    vavodo_ret(4);
}

// (owner tag): eax the record or 0; pops 4.
void sub_0016F96F() {
    const uint8_t tag = static_cast<uint8_t>(vavodo_arg(0));
    const uint32_t record = rd32(kFreeDescriptors);
    if (record != 0) {
        wr32(kFreeDescriptors, rd32(record + kTdLink));
        wr32(record, rd32(record) & ~0x10000u);  // a general descriptor, not an isochronous one
        wr8(record + kTdOwnerTag, tag);
    }
    g_eax = record;
    vavodo_ret(4);
}

namespace {

void reserve(uint32_t available) {
    const uint16_t count = static_cast<uint16_t>(vavodo_arg(0));
    const uint16_t left = rd16(available);
    if (left >= count) {
        wr16(available, static_cast<uint16_t>(left - count));
        g_eax = 1;
    } else {
        g_eax = 0;
    }
    vavodo_ret(4);
}

}  // namespace

// (count): eax 1 reserved, 0 not enough control descriptors; pops 4.
void sub_0016F98F() { reserve(kControlAvailable); }

// (count): eax 1 reserved, 0 not enough bulk descriptors; pops 4.
void sub_0016F9AE() { reserve(kBulkAvailable); }

// eax a free isochronous endpoint block or 0.
void sub_0016F313() {
    const uint32_t block = rd32(kFreeIsochronousBlocks);
    if (block != 0) wr32(kFreeIsochronousBlocks, rd32(block));
    g_eax = block;
    vavodo_ret();
}

// ecx request, edx endpoint: eax the descriptors the request needs (a
// control transfer adds its setup, status and setup-bytes records).
void sub_0016F9CD() {
    const uint32_t request = g_ecx, endpoint = g_edx;
    const uint32_t length = rd32(request + 20);
    const uint32_t packet = rd16(endpoint + 2) & 0x7FF;
    uint32_t count = 0;
    if (length != 0) {
        count = vavodo_div32u(length, packet, 0x0016F9CD);
        if (vavodo_rem32u(length, packet, 0x0016F9CD) != 0) count++;
    }
    if (rd8(endpoint + 17) == 0) count += 3;
    g_eax = count;
    vavodo_ret();
}

// ecx HostControllerRecord: eax the frame number, counting on across a wrap
// of the HCCA's 16 bits before the overflow interrupt is handled.
void sub_0016EBC5() {
    const uint32_t high = rd32(g_ecx + 0x418);
    const uint32_t hcca = rd32(g_ecx + 8);
    // The controller writes the frame number from its own thread.
    const uint32_t frame = __atomic_load_n(gptr<uint16_t>(hcca + 0x80), __ATOMIC_RELAXED);
    g_eax = (high | (frame & 0x7FFF)) + ((high ^ frame) & 0x8000);
    vavodo_ret();
}
