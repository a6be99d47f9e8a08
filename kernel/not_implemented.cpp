// The answer of a kernel call that has no service: not implemented, said once an ordinal.
#include <atomic>

#include "kernel/bridge.h"
#include "kernel/bridge_table.h"
#include "kernel/kernel_binding.h"

static std::atomic<uint8_t> s_reported[KERNEL_EXPORT_COUNT + 1];

void kernel_not_implemented(const char* tag) {
    uint32_t slot = g_kernel_dispatch_slot;
    uint32_t ordinal = slot < KERNEL_SLOT_COUNT ? g_slot_ordinals[slot] : 0;
    const kernel_export* e = kernel_export_for(ordinal);
    if (!e) ordinal = 0;
    if (!s_reported[ordinal].exchange(1, std::memory_order_relaxed))
        xbox_log(XBOX_LOG_WARN, tag, "%s is not implemented (ordinal %u): answering 0x%08X", e ? e->name : "?", ordinal,
                 XSTATUS_NOT_IMPLEMENTED);
    g_eax = XSTATUS_NOT_IMPLEMENTED;
}
