/*
 * Emulates the register pages of two USB host controllers for code that touches them directly. A
 * trapped access goes to ohci_handle_access, which finds the controller, decodes the host
 * instruction and emulates it with callbacks into ohci_read and ohci_write. Those split 8-byte
 * accesses in two and hand each half to the register routines, where a write may set, clear or
 * command rather than store. The records are shared with the USB thread, hence the atomic
 * operations on status bits and counters. ohci_reset_controllers must run first, since a record
 * with base 0 matches no address.
 */
#include <cstring>

#include "input/ohci_controller.h"
#include "input/usb_trace.h"
#include "platform/system.h"
#include "kernel/memory_services.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_instruction.h"

thread_local int g_ohci_in_isr;
int g_ohci_trace;

namespace {

ohci_controller s_hc[2];
uint32_t s_read_lines, s_write_lines, s_undecoded_lines;

// The offset must be below OHCI_REGISTER_END; there is no check here. The division drops the two
// low bits, so any byte of a register finds its dword.
uint32_t& reg(ohci_controller* hc, uint32_t offset) {
    return hc->regs[offset / 4];
}

// One 32-bit register read, counted; the frame registers follow the read
// count so a driver waiting for the frame to move sees it move.
uint32_t read_register(ohci_controller* hc, uint32_t offset) {
    // Reads past the last register count too, and any read moves both frame values. FmNumber steps
    // once every 8 reads, so reads 8 to 15 give 1. FmRemaining is 977 on the first read and has
    // wrapped to 225 by the 17th.
    uint32_t c = __atomic_add_fetch(&hc->reads, 1, __ATOMIC_RELAXED);
    if (offset >= OHCI_REGISTER_END) return 0;
    uint32_t aligned = offset & ~3u;
    if (aligned == OHCI_FM_REMAINING) return (c * 977) & 0x3FFF;
    if (aligned == OHCI_FM_NUMBER) return (c / 8) & 0xFFFF;
    return __atomic_load_n(&reg(hc, aligned), __ATOMIC_RELAXED);
}

void write_interrupt_status(ohci_controller* hc, uint32_t value) {
    uint32_t& status = reg(hc, OHCI_INT_STATUS);
    // Only the WDH bit can be held back below; other bits in the same write are still cleared.
    uint32_t clear = value;
    if ((value & OHCI_INT_WDH) && (status & OHCI_INT_WDH) && hc->done_pending && !g_ohci_in_isr) {
        // The ISR has not read the done list yet: an early acknowledgement
        // from a driver thread would lose it.
        clear &= ~OHCI_INT_WDH;
        if (hc->kept_logs < 8) {
            hc->kept_logs++;
            mk_dbg("  [OHCI%d] WDH clear from another thread before the ISR read the done list: kept for the ISR "
                   "(%u)\n",
                   hc->number, hc->kept_logs);
        }
    }
    // The old value tells whether this very call took WDH from set to clear. Only then is the done
    // list released, so a repeated acknowledgement does not wipe a newer one.
    uint32_t before = __atomic_fetch_and(&status, ~clear, __ATOMIC_RELAXED);
    if ((clear & OHCI_INT_WDH) && (before & OHCI_INT_WDH)) {
        uint32_t hcca = reg(hc, OHCI_HCCA);
        // Offset 0x84 is the done head in the HCCA. A zero address is used only if the driver
        // really wrote it; otherwise guest address 0 would be overwritten before set-up.
        if (hcca || hc->hcca_written) ohci_phys_wr32(hcca + 0x84, 0);
        reg(hc, OHCI_DONE_HEAD) = 0;
    }
    __atomic_add_fetch(&hc->acks, 1, __ATOMIC_RELAXED);
}

// Written bits are commands, not the new content. With CCS and PPS set (0x101), writing 0x10 gives
// 0x100103: the port is enabled and the reset change flagged, while PRS itself never shows. Change
// bits are cleared first, so a write that both clears PRSC and resets the port ends with PRSC set.
void write_port_status(ohci_controller* hc, uint32_t offset, uint32_t value) {
    uint32_t& port = reg(hc, offset);
    uint32_t cur = port;
    uint32_t next = cur & ~(value & OHCI_PORT_CHANGE_BITS);
    if (value & 0x100) next |= OHCI_PORT_PPS;
    if (value & 0x200) next &= ~OHCI_PORT_PPS;
    if (value & 0x01) next &= ~OHCI_PORT_PES;
    if ((value & 0x02) && (cur & OHCI_PORT_CCS)) next |= OHCI_PORT_PES;
    if (value & OHCI_PORT_PRS) {
        // The reset completes at once.
        if (cur & OHCI_PORT_CCS) next |= OHCI_PORT_PES;
        next |= OHCI_PORT_PRSC;
        __atomic_or_fetch(&reg(hc, OHCI_INT_STATUS), OHCI_INT_RHSC, __ATOMIC_RELAXED);
    }
    port = next;
}

// One write of a whole or part of the register at `offset` (width 1, 2 or 4).
void write_register(ohci_controller* hc, uint32_t offset, uint32_t value, int width) {
    __atomic_add_fetch(&hc->writes, 1, __ATOMIC_RELAXED);
    if (offset >= OHCI_REGISTER_END) return;
    uint32_t aligned = offset & ~3u;
    uint32_t shift = 8 * (offset & 3);
    uint32_t mask = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // Moves a narrow value to its place in the dword: byte 0xAB at offset 0x35 becomes 0xAB00 with
    // mask 0xFF00. The other bytes are zero, which set, clear and command registers take as no
    // action.
    if (width < 4) value = (value & mask) << shift;
    mask = width < 4 ? mask << shift : 0xFFFFFFFFu;
    if (g_ohci_trace && s_write_lines < 600) {
        s_write_lines++;
        mk_dbg("  [OHCI%d] write +0x%02X = %08X\n", hc->number, offset, value);
    }
    uint32_t previous = reg(hc, aligned);
    // Empty writes and plain WDH acknowledgements are left out of the trace record.
    if (!(aligned == OHCI_INT_STATUS && (value == 0 || value == OHCI_INT_WDH)))
        otr_add('W', aligned, value, previous, plat_thread_id(), 0, 0, 0, 0);
    if (aligned == OHCI_HCCA) hc->hcca_written = 1;
    switch (aligned) {
    case OHCI_REVISION:
    case OHCI_FM_REMAINING:
    case OHCI_FM_NUMBER:
        return;
    case OHCI_COMMAND_STATUS:
        __atomic_or_fetch(&reg(hc, aligned), value, __ATOMIC_RELAXED);
        // Bit 0 is a reset that finishes within the write, so a driver polling it finds it clear.
        // Interrupt status and enables are emptied, but list heads and the HCCA address stay.
        if (value & 1) {
            __atomic_and_fetch(&reg(hc, aligned), ~1u, __ATOMIC_RELAXED);
            __atomic_and_fetch(&reg(hc, OHCI_CONTROL), ~0xC0u, __ATOMIC_RELAXED);
            reg(hc, OHCI_INT_STATUS) = 0;
            reg(hc, OHCI_INT_ENABLE) = 0;
        }
        return;
    case OHCI_INT_STATUS:
        write_interrupt_status(hc, value);
        return;
    case OHCI_INT_ENABLE:
        __atomic_or_fetch(&reg(hc, aligned), value, __ATOMIC_RELAXED);
        return;
    // Works on the enable register; nothing is stored under the disable offset itself.
    case OHCI_INT_DISABLE:
        __atomic_and_fetch(&reg(hc, OHCI_INT_ENABLE), ~value, __ATOMIC_RELAXED);
        return;
    case OHCI_RH_DESCRIPTOR_A:
        // The low byte holds the port count and cannot be changed by the guest: after a reset with
        // 2 ports, writing all ones leaves 0xFFFFFF02.
        reg(hc, aligned) = (previous & 0xFF) | (((previous & ~mask) | value) & ~0xFFu);
        return;
    default:
        if (aligned >= OHCI_RH_PORT_STATUS) {
            write_port_status(hc, aligned, value);
            return;
        }
        reg(hc, aligned) = (previous & ~mask) | value;
    }
}

// An address below the base wraps to a large unsigned number and fails the same single comparison
// as one past the page.
ohci_controller* controller_at(uint32_t guest_address) {
    for (ohci_controller& hc : s_hc)
        if (hc.base && guest_address - hc.base < OHCI_PAGE) return &hc;
    return nullptr;
}

struct trap_site {
    ohci_controller* hc;
    uint32_t offset;    // of the faulting address in the page
    uint64_t host;      // the host address the instruction accesses
};

// An instruction may touch more than one address, so each callback's offset is worked out from its
// distance to the first: 4 bytes further on means the next register.
uint32_t site_offset(const trap_site& s, uint64_t address) {
    return s.offset + static_cast<uint32_t>(address - s.host);
}

uint64_t trap_read(void* user, uint64_t address, int size) {
    const trap_site& s = *static_cast<trap_site*>(user);
    return ohci_read(s.hc, site_offset(s, address), size);
}

void trap_write(void* user, uint64_t address, int size, uint64_t value) {
    const trap_site& s = *static_cast<trap_site*>(user);
    ohci_write(s.hc, site_offset(s, address), value, size);
}

}  // namespace

uint32_t ohci_phys_va(uint32_t physical) {
    if (physical <= 0x3FFFFFFu && !xbox_PhysIsIdentity(physical)) return physical + XBOX_CONTIG_VA;
    return physical;
}

// The end is computed in 64 bits so that an address near 4 GB cannot wrap and pass. Four bytes at
// 0x83FFFFFC just fit the contiguous window. Nothing passes before memory is mapped.
bool ohci_phys_ok(uint32_t va, uint32_t n) {
    uint64_t mapped = xbox_GetMappedSize();
    if (!mapped || n == 0) return false;
    uint64_t end = static_cast<uint64_t>(va) + n;
    if (va >= XBOX_CONTIG_VA && end <= static_cast<uint64_t>(XBOX_CONTIG_VA) + 0x4000000u) return true;
    return end <= mapped;
}

uint32_t ohci_phys_rd32(uint32_t physical) {
    uint32_t va = ohci_phys_va(physical);
    return ohci_phys_ok(va, 4) ? rd32(va) : 0;
}

void ohci_phys_wr32(uint32_t physical, uint32_t value) {
    uint32_t va = ohci_phys_va(physical);
    if (ohci_phys_ok(va, 4)) wr32(va, value);
}

// Only the lowest bit is used, so no number can index outside the array.
ohci_controller* ohci_hc(int number) {
    return &s_hc[number & 1];
}

// A port count outside 1 to 4 becomes 2. Counters and log limits are wiped with the registers, and
// status words of ports beyond the count stay 0.
void ohci_reset_controllers(int ports) {
    if (ports < 1 || ports > 4) ports = 2;
    for (int i = 0; i < 2; i++) {
        ohci_controller& hc = s_hc[i];
        memset(&hc, 0, sizeof hc);
        hc.base = i ? OHCI_BASE1 : OHCI_BASE0;
        hc.number = i;
        reg(&hc, OHCI_REVISION) = 0x10;
        reg(&hc, OHCI_FM_INTERVAL) = 0x27782EDF;
        reg(&hc, OHCI_PERIODIC_START) = 0x3E67;
        reg(&hc, OHCI_LS_THRESHOLD) = 0x628;
        // NoPowerSwitching: the ports are always powered.
        reg(&hc, OHCI_RH_DESCRIPTOR_A) = static_cast<uint32_t>(ports) | 0x200;
        for (int p = 0; p < ports; p++) reg(&hc, OHCI_RH_PORT_STATUS + 4 * p) = OHCI_PORT_PPS;
    }
}

uint64_t ohci_read(ohci_controller* hc, uint32_t offset, int width) {
    uint64_t value;
    if (width == 8) {
        // The low half is read first, and the pair counts as two reads, so the frame values move
        // between the halves.
        uint64_t low = read_register(hc, offset);
        value = low | static_cast<uint64_t>(read_register(hc, offset + 4)) << 32;
    } else {
        value = read_register(hc, offset);
        // From a register holding 0x11223344, a byte read at offset 1 gives 0x33. A 2-byte read at
        // offset 3 does not reach into the next register and gives 0x11.
        if (width == 1) value = (value >> (8 * (offset & 3))) & 0xFF;
        else if (width == 2) value = (value >> (8 * (offset & 3))) & 0xFFFF;
    }
    if (g_ohci_trace && s_read_lines < 600) {
        s_read_lines++;
        mk_dbg("  [OHCI%d] read  +0x%02X = %08X\n", hc->number, offset, static_cast<uint32_t>(value));
    }
    return value;
}

void ohci_write(ohci_controller* hc, uint32_t offset, uint64_t value, int width) {
    if (width == 8) {
        // Both registers the store covers, low dword first.
        write_register(hc, offset, static_cast<uint32_t>(value), 4);
        write_register(hc, offset + 4, static_cast<uint32_t>(value >> 32), 4);
        return;
    }
    // Widths other than 1, 2 and 8 are handled as a full dword.
    write_register(hc, offset, static_cast<uint32_t>(value), width == 1 || width == 2 ? width : 4);
}

int ohci_handle_access(plat_fault* context, uint32_t guest_address) {
    ohci_controller* hc = controller_at(guest_address);
    if (!hc) return 0;
    const uint8_t* code = reinterpret_cast<const uint8_t*>(context->rip);
    host_insn insn;
    // 15 bytes is the longest x86 instruction. On failure the context has not been changed, so the
    // caller still has the original fault.
    if (!host_insn_decode(code, 15, &insn)) {
        __atomic_add_fetch(&hc->undecoded, 1, __ATOMIC_RELAXED);
        if (__atomic_fetch_add(&s_undecoded_lines, 1, __ATOMIC_RELAXED) < 20)
            mk_dbg("  [OHCI%d] undecoded access at +0x%03X: %02X %02X %02X %02X %02X %02X\n", hc->number,
                   guest_address - hc->base, code[0], code[1], code[2], code[3], code[4], code[5]);
        return 0;
    }
    // Lives on the stack, so the callbacks may use it only during the emulate call.
    trap_site site{hc, guest_address - hc->base, host_insn_address(insn, *context)};
    host_insn_emulate(context, insn, host_mem_ops{trap_read, trap_write, &site});
    return 1;
}

void ohci_reset_for_tests() {
    // The bases go to 0 as well, so no address matches until ohci_reset_controllers runs again.
    // g_ohci_in_isr below is cleared for the calling thread only.
    memset(s_hc, 0, sizeof s_hc);
    s_read_lines = s_write_lines = s_undecoded_lines = 0;
    g_ohci_trace = 0;
    g_ohci_in_isr = 0;
}
