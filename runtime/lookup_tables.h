// Memory for the large lookup tables (the flat dispatch table, the render
// ring, the software vertex caches): zeroed, committed as it is touched. In
// builds with VAVODO_GUARD_PAGES (the test builds) a no-access page follows
// the table's last byte, so an index one past the end faults instead of
// reading the zeroed rest of the last page.
#pragma once
#include <cstdint>

// Null when the memory cannot be had.
void* lookup_table_alloc(uint64_t bytes);
// `bytes` as given to lookup_table_alloc.
void lookup_table_free(void* table, uint64_t bytes);
// Whether this build places the guard page.
bool lookup_table_guarded();
