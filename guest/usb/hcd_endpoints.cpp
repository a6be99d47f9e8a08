// Endpoint records: taken from the descriptor pool's free list.
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

// eax a free EndpointRecord, or 0 when the pool has none.
void sub_0016D1EF() {
    const uint32_t endpoint = rd32(kFreeEndpoints);
    if (endpoint != 0) wr32(kFreeEndpoints, rd32(endpoint + kEpLink));
    g_eax = endpoint;
    vavodo_ret();
}
