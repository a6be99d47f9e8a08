// Notifier ranges {entries, count}: 16-byte entries whose byte +15 is the
// status (0x80 armed, 1 when the processor signals the event).
#include "runtime/vavodo.h"

namespace {
const uint32_t kStatus = 15, kEntryBytes = 16;
const uint8_t kArmed = 0x80, kSignalled = 1;
}  // namespace

// Arm every entry of the range; ecx = the range.
void sub_0012D17C() {
    const uint32_t range = g_ecx;
    const uint32_t entries = rd32(range), count = rd32(range + 4);
    for (uint32_t i = 0; i < count; i++) wr8(entries + kEntryBytes * i + kStatus, kArmed);
    vavodo_ret();
}

// Whether entry n was signalled (n); ecx = the range. eax = 1 or 0.
void sub_0012ECAF() {
    const uint32_t range = g_ecx, n = vavodo_arg(0);
    g_eax = rd8(rd32(range) + kEntryBytes * n + kStatus) == kSignalled ? 1 : 0;
    vavodo_ret(4);
}
