/*
 * Lets guest writes to the AC97 page through one at a time and clears the channel reset bits right
 * after each. A write faults on the read-only page; the handler opens the page and sets the trap
 * flag, the instruction runs again, and the single-step fault that follows clears the bits and
 * closes the page. Arming only installs the handler; protecting the page is left to the caller.
 */
#include "runtime/ac97_trap.h"

#include <atomic>

#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "runtime/write_watch.h"

// Control byte of bus-master channel i: 0xFEC0010B + 0x10 * i; bit 1 is the reset.
static const uint32_t kChannelControl = XBOX_AC97_VA + 0x10B;
static const uint8_t kResetBit = 0x02;

static plat_fault_registration* s_registration;
static std::atomic<uint8_t*> s_trap_lo;
static uint64_t s_trap_size;

int ac97_write_veh(plat_fault* f) {
    // A step this thread started is finished even when the trap went away meanwhile.
    uint8_t* lo = s_trap_lo.load(std::memory_order_acquire);
    if (f->kind == PLAT_FAULT_SINGLE_STEP && s_ac97_stepping) {
        s_ac97_stepping = 0;
        f->eflags &= ~PLAT_EFLAGS_TF;
        // Disarmed in between: only the trap flag needed clearing, and the page is not closed
        // again.
        if (!lo) return PLAT_FAULT_CONTINUE_EXECUTION;
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t at = kChannelControl + 0x10 * i;
            wr8(at, rd8(at) & static_cast<uint8_t>(~kResetBit));
        }
        plat_protect(lo, s_trap_size, PLAT_PROT_READ);
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    // Reads, and faults outside the trapped range, go on to the next handler.
    if (lo && f->kind == PLAT_FAULT_ACCESS && f->is_write && f->fault_address >= reinterpret_cast<uint64_t>(lo) &&
        f->fault_address - reinterpret_cast<uint64_t>(lo) < s_trap_size) {
        if (!plat_protect(lo, s_trap_size, PLAT_PROT_RW)) return PLAT_FAULT_CONTINUE_SEARCH;
        s_ac97_stepping = 1;
        f->eflags |= PLAT_EFLAGS_TF;
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

int xbox_ac97_trap_arm() {
    if (s_registration || !g_memory_base) return 0;
    uint8_t* lo;
    trap_page_bounds(XBOX_AC97_VA, &lo, &s_trap_size);
    // Published before the handler goes in, which needs the range from its first fault on.
    s_trap_lo.store(lo, std::memory_order_release);
    s_registration = plat_fault_add_first(ac97_write_veh);
    if (!s_registration) {
        s_trap_lo.store(nullptr, std::memory_order_release);
        return 0;
    }
    return 1;
}

void xbox_ac97_trap_disarm() {
    if (s_registration) {
        plat_fault_remove(s_registration);
        s_registration = nullptr;
    }
    // Write access is given back only where the page is still read-only.
    if (s_trap_lo.load() && xbox_query_protect(XBOX_AC97_VA) == PLAT_PROT_READ)
        xbox_protect_range(XBOX_AC97_VA, 0x1000, PLAT_PROT_RW);
    s_trap_lo.store(nullptr, std::memory_order_release);
}
