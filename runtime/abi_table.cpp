/*
 * Finds manifest rows by guest address or by host function. Binding keeps the caller's
 * address-sorted array and builds a second array of pointers sorted by function, so both lookups
 * are binary searches. It replaces static state without a lock, so it must not overlap a lookup.
 */
#include "runtime/abi_table.h"

#include <algorithm>
#include <cstdlib>

static const vavodo_abi_row* s_rows;
static size_t s_count;
static const vavodo_abi_row** s_by_fn;  // the rows sorted by host function

void vavodo_abi_bind(const vavodo_abi_row* rows, size_t count) {
    free(s_by_fn);
    s_by_fn = nullptr;
    s_rows = rows;
    s_count = rows ? count : 0;
    if (!s_count) return;
    s_by_fn = static_cast<const vavodo_abi_row**>(malloc(s_count * sizeof *s_by_fn));
    // Address lookups still work then; vavodo_abi_find_fn returns null.
    if (!s_by_fn) return;
    for (size_t i = 0; i < s_count; i++) s_by_fn[i] = &s_rows[i];
    std::sort(s_by_fn, s_by_fn + s_count, [](const vavodo_abi_row* a, const vavodo_abi_row* b) {
        return reinterpret_cast<uintptr_t>(a->fn) < reinterpret_cast<uintptr_t>(b->fn);
    });
}

size_t vavodo_abi_count() {
    return s_count;
}

const vavodo_abi_row* vavodo_abi_find(uint32_t address) {
    const vavodo_abi_row* end = s_rows + s_count;
    const vavodo_abi_row* it = std::lower_bound(s_rows, end, address,
                                                [](const vavodo_abi_row& r, uint32_t a) { return r.address < a; });
    const vavodo_abi_row* found = nullptr;
    // A replaced row is held only until another row of the same address turns up that is not
    // replaced, so the override wins in either order.
    for (; it != end && it->address == address; ++it) {
        if (!found || !it->replaced) found = it;
    }
    return found;
}

const vavodo_abi_row* vavodo_abi_find_fn(vavodo_fn fn) {
    if (!s_by_fn) return nullptr;
    uintptr_t key = reinterpret_cast<uintptr_t>(fn);
    const vavodo_abi_row** end = s_by_fn + s_count;
    const vavodo_abi_row** it = std::lower_bound(
        s_by_fn, end, key, [](const vavodo_abi_row* r, uintptr_t k) { return reinterpret_cast<uintptr_t>(r->fn) < k; });
    return it != end && (*it)->fn == fn ? *it : nullptr;
}
