// Host virtual memory: one reserved span that holds the guest window, shared
// mappings placed at fixed addresses inside it (RAM and its mirrors, the
// contiguous window and its tiled alias), plain committed regions, and the
// protection changes the traps need.
#pragma once
#include <cstddef>
#include <cstdint>

enum plat_prot {
    PLAT_PROT_NONE = 0,
    PLAT_PROT_READ = 1,
    PLAT_PROT_RW = 3,
};

struct plat_shm;  // a shareable memory object (page-file mapping / memfd)

// Reserves `size` bytes of address space with no access. Returns the base, or
// null. Everything placed later with the *_fixed calls lies inside it.
uint8_t* plat_span_reserve(uint64_t size);
void plat_span_release(uint8_t* base, uint64_t size);

plat_shm* plat_shm_create(uint64_t size);
void plat_shm_close(plat_shm* shm);
// Maps `size` bytes of `shm` from `offset` at `addr` (inside the span), read/write.
bool plat_shm_map_fixed(plat_shm* shm, uint64_t offset, uint8_t* addr, uint64_t size);

// Zeroes `size` bytes of `shm` from `offset`, in every view of it. Pages that
// were never touched cost nothing: the memory is given back, not written.
bool plat_shm_zero(plat_shm* shm, uint64_t offset, uint64_t size);

// Commits zeroed read/write memory at `addr` (inside the span).
bool plat_commit_fixed(uint8_t* addr, uint64_t size);
// Returns a mapped or committed range to reserved, no-access address space.
void plat_unmap_fixed(uint8_t* addr, uint64_t size);

bool plat_protect(uint8_t* addr, uint64_t size, plat_prot prot);

// Large zero-filled allocation whose pages cost memory only when touched.
void* plat_alloc_lazy(uint64_t size);
void plat_free_lazy(void* p, uint64_t size);

size_t plat_page_size();
// The host's error number of the last failed call above (for log lines).
unsigned long plat_last_error();
