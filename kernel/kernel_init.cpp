// Kernel start-up and shutdown: the log, the level switch and the report of
// which imports have a host service.
#include <cstdlib>

#include "kernel/bridge_table.h"
#include "kernel/kernel_binding.h"
#include "kernel/kernel_log.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Opens the log first so that the lines after it reach the file, applies the level switch, then
// walks the imports and counts those whose export entry carries KX_H. It binds nothing; it reads
// the executable's thunk table, so the table's address must be set beforehand for the report to
// cover it. Shutdown writes a last line and closes the log.
static const uint16_t s_kernel_version[4] = {1, 0, 5849, 1};

// The ordinal at report position i: the executable's table while it lasts,
// then the built-in import list.
static uint32_t report_ordinal(uint32_t i, const uint32_t* builtin, uint32_t builtin_count) {
    // The top bit is import marking and is masked off: 0x800000BB becomes ordinal 187. Past the
    // table's count the built-in list continues at the same position i, not from its start.
    if (g_thunk_table_base && i < g_thunk_table_count) return rd32(g_thunk_table_base + 4u * i) & 0x7FFFFFFFu;
    return i < builtin_count ? builtin[i] : 0;
}

void xbox_kernel_init() {
    xbox_log_open("xbox_kernel.log");
    if (const char* v = mk_getenv("XBOX_LOG_LEVEL")) {
        // Text that is not a number reads as 0, which leaves errors alone in the log.
        long level = strtol(v, nullptr, 10);
        g_log_level = level < 0 ? 0 : (level > 4 ? 4 : static_cast<int>(level));
    }
    xbox_log(XBOX_LOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer initializing ===");
    xbox_log(XBOX_LOG_INFO, "THUNK", "Kernel version: %u.%u.%u.%u (emulated)", s_kernel_version[0],
             s_kernel_version[1], s_kernel_version[2], s_kernel_version[3]);

    uint32_t builtin[KERNEL_EXPORT_COUNT];
    uint32_t builtin_count = 0;
    for (const kernel_export& e : g_kernel_exports)
        if (e.flags & KX_G) builtin[builtin_count++] = e.ordinal;

    uint32_t resolved = 0, unresolved = 0;
    for (uint32_t i = 0; i < KERNEL_EXPORT_COUNT; i++) {
        // A zero word ends the executable's table, and the built-in list is then not consulted for
        // the rest.
        if (g_thunk_table_base && i < g_thunk_table_count && rd32(g_thunk_table_base + 4u * i) == 0) break;
        uint32_t ordinal = report_ordinal(i, builtin, builtin_count);
        const kernel_export* e = kernel_export_for(ordinal);
        if (e && (e->flags & KX_H)) {
            resolved++;
        } else {
            unresolved++;
            xbox_log(XBOX_LOG_ERROR, "THUNK", "Unresolved kernel ordinal %u", ordinal);
        }
    }
    xbox_log(XBOX_LOG_INFO, "THUNK", "Thunk table: %u/%u resolved, %u unresolved", resolved,
             static_cast<unsigned>(KERNEL_EXPORT_COUNT), unresolved);
    if (unresolved)
        xbox_log(XBOX_LOG_WARN, "THUNK", "WARNING: %u kernel imports are unresolved - game may crash!", unresolved);
    xbox_log(XBOX_LOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer ready ===");
}

void xbox_kernel_shutdown() {
    // Written before the close, as afterwards it would go to standard error.
    xbox_log(XBOX_LOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer shutting down ===");
    xbox_log_close();
}
