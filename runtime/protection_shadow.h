// Per-page record of how each 4 KB page of the guest window is mapped. The
// host has no way to ask for a page's protection, yet the kernel's memory
// services must report the old protection when they change it; so every
// mapping and protection change of the window is noted here.
#pragma once
#include <cstdint>

#include "platform/memory.h"

enum { XBOX_PROT_UNMAPPED = -1 };

// Changes the protection of the guest pages that hold [address, address + size)
// (widened to whole host pages) and records it. Fails, changing nothing, when
// any of those pages is not mapped or the range leaves the 4 GB window.
int xbox_protect_range(uint32_t address, uint64_t size, plat_prot prot);
// The protection of the page holding `address`, or XBOX_PROT_UNMAPPED.
int xbox_query_protect(uint32_t address);
// Records a mapping (prot) or an unmapping (XBOX_PROT_UNMAPPED) made elsewhere.
void xbox_protect_note(uint64_t address, uint64_t size, int prot);
// 1 when no page of the range is mapped and the range lies inside the window.
int xbox_range_unmapped(uint64_t address, uint64_t size);
// Forgets every page (the window is gone).
void xbox_protect_reset();
