/*
 * Switches the access of guest page 0, and lets a scoped object open the page through the same
 * function.
 */
#include "support/page_zero.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/memory.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

bool trap_page_zero(bool trap) {
    const size_t kGuestPage = 0x1000;
    if (plat_page_size() > kGuestPage) {
        static bool s_said;
        if (!s_said) fprintf(stderr, "host pages of %zu bytes: guest page 0 is not trapped\n", plat_page_size());
        s_said = true;
        return false;
    }
    uint8_t* page = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
    if (!plat_protect(page, kGuestPage, trap ? PLAT_PROT_NONE : PLAT_PROT_RW)) {
        ADD_FAILURE() << "could not change the access of guest page 0 (error " << plat_last_error() << ")";
        return false;
    }
    return true;
}

PageZeroMapped::PageZeroMapped() {
    trap_page_zero(false);
}

PageZeroMapped::~PageZeroMapped() {
    // Traps the page whatever its access was before, so these objects must not nest: the inner
    // one's end would close the page for the outer.
    trap_page_zero(true);
}

}  // namespace vavodo_test
