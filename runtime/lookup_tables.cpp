/*
 * Hands out lazily committed table memory and, when kGuarded is set, places the table's end
 * against a no-access page. Freeing works out the start of the allocation from the size alone, so
 * both functions must round it alike.
 */
#include "runtime/lookup_tables.h"

#include "platform/memory.h"

namespace {

#ifdef VAVODO_GUARD_PAGES
constexpr bool kGuarded = true;
#else
constexpr bool kGuarded = false;
#endif

// The table's bytes rounded up to whole pages.
uint64_t pages_for(uint64_t bytes) {
    uint64_t page = plat_page_size();
    // With 4096-byte pages, 5000 bytes become 8192, and a guarded table then starts 3192 bytes
    // into its allocation.
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* lookup_table_alloc(uint64_t bytes) {
    if (!kGuarded) return plat_alloc_lazy(bytes);
    uint64_t body = pages_for(bytes);
    auto* base = static_cast<uint8_t*>(plat_alloc_lazy(body + plat_page_size()));
    if (!base) return nullptr;
    if (!plat_protect(base + body, plat_page_size(), PLAT_PROT_NONE)) {
        plat_free_lazy(base, body + plat_page_size());
        return nullptr;
    }
    // The table ends where the guard page begins.
    return base + (body - bytes);
}

void lookup_table_free(void* table, uint64_t bytes) {
    if (!table) return;
    if (!kGuarded) {
        plat_free_lazy(table, bytes);
        return;
    }
    uint64_t body = pages_for(bytes);
    plat_free_lazy(static_cast<uint8_t*>(table) - (body - bytes), body + plat_page_size());
}

bool lookup_table_guarded() {
    return kGuarded;
}
