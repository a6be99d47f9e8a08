/*
 * Carries out in software a host instruction that faulted on the APU register window. The hook
 * hands the fault to a fake if one is set, else to the emulator, which reads the bytes at rip,
 * tries the general decoder and falls back to string_op. Both get trap_read and trap_write for
 * memory, which turn an access into a register call or a plain copy according to its address. The
 * fault context is updated in place, and the result says whether the instruction was handled.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "platform/faults.h"
#include "platform/program_image.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/host_instruction.h"

namespace {

constexpr uint32_t kWindowBytes = 0x80000;

struct trap_target {
    MCPXAPUState* state;
    uint64_t guest0;  // host address of guest 0
};

// The window offset of a host pointer, or -1 when it is plain host memory.
int64_t window_offset(const trap_target& t, uint64_t host) {
    if (host < t.guest0) return -1;
    uint32_t guest = static_cast<uint32_t>(host - t.guest0);
    if (guest < APU_BASE || guest - APU_BASE >= kWindowBytes) return -1;
    // Masking gives the offset only while APU_BASE is a multiple of the window size.
    return guest & (kWindowBytes - 1);
}

uint64_t mask_of(int size) {
    // A shift by 64 is undefined, so 8 bytes is a case of its own; size 2 gives 0xFFFF.
    return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
}

uint64_t trap_read(void* user, uint64_t address, int size) {
    auto* t = static_cast<trap_target*>(user);
    int64_t offset = window_offset(*t, address);
    if (offset >= 0) return mcpx_apu_mmio_read(t->state, static_cast<uint32_t>(offset), size);
    uint64_t v = 0;
    memcpy(&v, reinterpret_cast<const void*>(address), static_cast<size_t>(size));
    return v;
}

void trap_write(void* user, uint64_t address, int size, uint64_t value) {
    auto* t = static_cast<trap_target*>(user);
    int64_t offset = window_offset(*t, address);
    if (offset >= 0) {
        mcpx_apu_mmio_write(t->state, static_cast<uint32_t>(offset), static_cast<uint32_t>(value), size);
        return;
    }
    memcpy(reinterpret_cast<void*>(address), &value, static_cast<size_t>(size));
}

// movs and stos, with or without a repeat prefix: each element goes to the
// register file or to host memory by where its pointer lies.
bool string_op(plat_fault* f, const uint8_t* code, const host_mem_ops& ops) {
    size_t i = 0;
    bool p66 = false, rep = false;
    uint8_t rex = 0;
    // Stops at 14 so that code[i] stays inside the 15-byte buffer even when it is full of
    // prefixes. A prefix not listed here, such as 0x67, ends the loop and is then refused as an
    // opcode.
    for (; i < 14; i++) {
        uint8_t b = code[i];
        if (b == 0x66)
            p66 = true;
        else if (b == 0xF2 || b == 0xF3)
            rep = true;
        else if ((b & 0xF0) == 0x40)
            rex = b;
        else
            break;
    }
    uint8_t op = code[i];
    if (op != 0xA4 && op != 0xA5 && op != 0xAA && op != 0xAB) return false;
    // REX.W wins over 0x66: F3 48 A5 moves 8-byte elements, and rip advances by 3.
    int size = (op & 1) ? ((rex & 8) ? 8 : p66 ? 2 : 4) : 1;
    bool movs = op < 0xA8;
    // Bit 10 of the flags is the direction flag; when set, the pointers walk down.
    int64_t step = (f->eflags & 0x400) ? -size : size;
    // RCX may be 0 under a repeat prefix: nothing is moved, yet rip still passes the instruction.
    uint64_t count = rep ? f->regs[PLAT_RCX] : 1;
    for (uint64_t n = 0; n < count; n++) {
        uint64_t value = movs ? ops.read(ops.user, f->regs[PLAT_RSI], size) : f->regs[PLAT_RAX];
        ops.write(ops.user, f->regs[PLAT_RDI], size, value & mask_of(size));
        if (movs) f->regs[PLAT_RSI] += static_cast<uint64_t>(step);
        f->regs[PLAT_RDI] += static_cast<uint64_t>(step);
    }
    if (rep) f->regs[PLAT_RCX] = 0;
    f->rip += i + 1;
    return true;
}

std::atomic<int> s_decode_failures, s_traced;

bool trace_on() {
    return apu_switches().trap_trace;
}

bool sites_on() {
    return apu_switches().trap_sites;
}

struct site {
    uint64_t rip;
    uint32_t count, offset;
};
site s_sites[256];
std::mutex s_sites_lock;
uint64_t s_sites_start;

// The busiest trapping instructions, every 10 seconds.
void count_site(uint64_t rip, uint32_t offset) {
    std::lock_guard<std::mutex> hold(s_sites_lock);
    uint64_t now = mk_tick_ms();
    if (!s_sites_start) s_sites_start = now;
    for (auto& e : s_sites) {
        // Used slots stay packed at the front, so the first empty one proves that the rip is new.
        // With all 256 taken, a further site goes uncounted until the table is cleared.
        if (e.count && e.rip != rip) continue;
        e.rip = rip;
        e.count++;
        e.offset = offset;
        break;
    }
    // No timer drives the report: the first access after 10 seconds prints it, so the interval can
    // be longer.
    if (now - s_sites_start < 10000) return;
    uint32_t total = 0;
    for (const auto& e : s_sites) total += e.count;
    fprintf(stderr, "  [APUSITES] %u trapped accesses in %lu ms; top sites:\n", total,
            static_cast<unsigned long>(now - s_sites_start));
    std::sort(std::begin(s_sites), std::end(s_sites), [](const site& a, const site& b) { return a.count > b.count; });
    uint64_t base = plat_program_image_info().base;
    for (int i = 0; i < 12 && s_sites[i].count; i++)
        fprintf(stderr, "  [APUSITES]   %7u exe+0x%llX off %05X\n", s_sites[i].count,
                static_cast<unsigned long long>(s_sites[i].rip - base), s_sites[i].offset);
    for (auto& e : s_sites) e = site{};
    s_sites_start = now;
}

}  // namespace

bool apu_mmio_emulate(MCPXAPUState* state, plat_fault* f, uint64_t host_address, uint32_t guest_address,
                      int is_write) {
    if (!state) return false;
    uint32_t offset = guest_address - APU_BASE;
    // The fault names one address in both forms; the difference is where guest 0 is mapped, which
    // lets the callbacks place the other pointer of a movs too.
    trap_target target{state, host_address - guest_address};
    host_mem_ops ops{trap_read, trap_write, &target};
    // Counted before emulation, because string_op moves rip on.
    if (sites_on()) count_site(f->rip, offset);
    uint8_t code[15] = {};
    plat_read_memory(f->rip, code, sizeof code);
    host_insn insn;
    bool handled = false;
    if (host_insn_decode(code, sizeof code, &insn)) {
        host_insn_emulate(f, insn, ops);
        handled = true;
    } else {
        // string_op refuses before it changes the context, so the rip printed below is still that
        // of the failed instruction.
        handled = string_op(f, code, ops);
    }
    // The value shown is a fresh 4-byte read made after emulation, whatever the size of the
    // access.
    if (trace_on() && s_traced.fetch_add(1) < 400)
        fprintf(stderr, "  [APUMMIO] %s 0x%05X = %08X%s\n", is_write ? "write" : "read ", offset,
                mcpx_apu_mmio_read(state, offset, 4), handled ? "" : "  (decode failed)");
    if (!handled && s_decode_failures.fetch_add(1) < 20) {
        fprintf(stderr, "[APU] MMIO decode fail at RIP=%p offset=0x%X: %02X %02X %02X %02X %02X %02X\n",
                reinterpret_cast<void*>(f->rip), offset, code[0], code[1], code[2], code[3], code[4], code[5]);
        fflush(stderr);
    }
    return handled;
}

bool (*g_apu_mmio_fake)(plat_fault*, uint64_t, uint32_t, int);

bool apu_hook_handle_mmio(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write) {
    if (g_apu_mmio_fake) return g_apu_mmio_fake(context, host_address, guest_address, is_write);
    return apu_mmio_emulate(apu_current_state(), context, host_address, guest_address, is_write);
}
