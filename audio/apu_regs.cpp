/*
 * Connects the guest's view of the audio processor to the host: register reads and writes, the
 * interrupt line, and access to guest physical memory. An access goes through the published state
 * and is split by offset: the voice window leads to fe_method under the state lock, and the rest
 * to an array of atomic registers, some with side effects on write. Status bits raised elsewhere
 * only mark an interrupt update as pending; apu_update_irq works out the line itself. The voice
 * field helpers at the end read and write descriptors through a small per-thread page cache.
 */
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "kernel/memory_services.h"
#include "kernel/timer_thread.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// The same state as g_apu_state; apu_state_publish sets both together.
MCPXAPUState* g_state;
void* g_apu_state;
std::atomic<uint32_t> g_apu_irq_line;

// One row per voice list. The first column is the list's top, where link_voice inserts new voices.
const uint32_t voice_list_regs[3][3] = {
    {0x2054, 0x2058, 0x205C},
    {0x2060, 0x2064, 0x2068},
    {0x206C, 0x2070, 0x2074},
};

namespace {

int irq_line_hook() {
    return g_apu_irq_line.load(std::memory_order_relaxed) ? 1 : 0;
}

// The host's monotonic time in 100 ns units, split so that c * 10^9 never
// overflows for any counter frequency.
uint32_t time_counter() {
    uint64_t c = mk_perf_counter(), f = mk_perf_frequency();
    if (!f) f = 1;
    // Whole seconds and the rest are converted apart. At 10 MHz, count 25000001 gives 2000000000 +
    // 500000100 ns, or 25000001 units. The 32-bit result wraps about every 429 seconds.
    uint64_t ns = (c / f) * 1000000000ull +
                  static_cast<uint64_t>((static_cast<unsigned __int128>(c % f) * 1000000000ull) / f);
    return static_cast<uint32_t>(ns / 100);
}

void wake_work(MCPXAPUState* s) {
    s->work_signals.fetch_add(1, std::memory_order_relaxed);
    s->work.notify_all();
}

// Ends the pause once either of bits 3 and 4 of SECTL is set and bits 5 to 7 of FECTL are anything
// but 0x80. SECTL=8 with FECTL=0 starts; with FECTL=0x80 it does not. It never pauses again from
// here.
void start_latch(MCPXAPUState* s) {
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    uint32_t sectl = s->regs[APU_SECTL].load(), fectl = s->regs[APU_FECTL].load();
    if ((sectl & 0x18) && (fectl & 0xE0) != 0x80 && s->paused) {
        s->paused = 0;
        fprintf(stderr, "[APU] started by the title (SECTL=%08X FECTL=%08X)\n", sectl, fectl);
    }
}

struct read_tally {
    uint32_t offset, count, last;
};
read_tally s_tally[64];
std::mutex s_tally_lock;
uint32_t s_reads;
std::atomic<int> s_vp_reads_shown;

bool rtrace() {
    return apu_switches().reg_trace;
}

// Which registers the title polls, and how often.
void tally_read(uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> hold(s_tally_lock);
    for (auto& t : s_tally) {
        // Slots fill from the front and are not freed one by one, so an empty slot means the
        // offset has no entry further on. Once all 64 are taken, new offsets are left out but
        // still count in s_reads.
        if (t.count && t.offset != offset) continue;
        t.offset = offset;
        t.count++;
        t.last = value;
        break;
    }
    if (++s_reads % 500) return;
    fprintf(stderr, "  [APURD] %u:", s_reads);
    for (const auto& t : s_tally)
        if (t.count) fprintf(stderr, " %05X x%u=%08X", t.offset, t.count, t.last);
    fprintf(stderr, "\n");
}

bool no_pio_lock() {
    return apu_switches().no_pio_lock;
}

}  // namespace

MCPXAPUState* apu_current_state() {
    return static_cast<MCPXAPUState*>(g_apu_state);
}

MCPXAPUState* apu_state_create(uint8_t* memory_base) {
    auto* s = new (std::nothrow) MCPXAPUState();
    if (!s) return nullptr;
    s->mem_base = memory_base;
    for (const auto& row : voice_list_regs)
        for (uint32_t r : row) s->regs[r].store(APU_NO_VOICE);
    return s;
}

void apu_state_destroy(MCPXAPUState* s) {
    if (!s) return;
    // Withdrawn before it is deleted, so that new register accesses no longer find the freed
    // state.
    if (apu_current_state() == s) apu_state_publish(nullptr);
    delete s;
}

// Makes a state the one guest accesses use, or withdraws it with null. The line is lowered so that
// an old interrupt does not carry over.
void apu_state_publish(MCPXAPUState* s) {
    g_apu_state = s;
    g_state = s;
    g_apu_irq_line.store(0);
    xbox_apu_irq_line_hook = s ? irq_line_hook : nullptr;
}

void apu_update_irq(MCPXAPUState* s) {
    uint32_t enable = s->regs[APU_IEN].load();
    uint32_t status = s->regs[APU_ISTS].load();
    // Bit 0 of IEN is the master enable and bit 0 of ISTS the summary, which is left out of the
    // test. IEN=0x41 with ISTS=0x60 raises the line and makes ISTS 0x61; IEN=0x40 does not.
    bool line = (enable & 1) && (status & enable & ~1u);
    if (line)
        s->regs[APU_ISTS].fetch_or(1);
    else
        s->regs[APU_ISTS].fetch_and(~1u);
    g_apu_irq_line.store(line ? 1 : 0);
}

void apu_raise_status(MCPXAPUState* s, uint32_t bits) {
    s->regs[APU_ISTS].fetch_or(bits);
    // Set after the status bits, so whoever sees the flag also finds the bits it stands for.
    s->irq_update_pending.store(1);
}

uint32_t xbox_apu_r32(uint32_t address) {
    MCPXAPUState* s = apu_current_state();
    return s ? mcpx_apu_mmio_read(s, address - APU_BASE, 4) : 0;
}

void xbox_apu_w32(uint32_t address, uint32_t value) {
    MCPXAPUState* s = apu_current_state();
    if (s) mcpx_apu_mmio_write(s, address - APU_BASE, value, 4);
}

uint32_t mcpx_apu_mmio_read(MCPXAPUState* s, uint32_t offset, int) {
    if (!s) return 0;
    if (offset >= APU_VP_BASE && offset < APU_VP_END) return mcpx_apu_vp_read(offset - APU_VP_BASE);
    if (offset < APU_REG_SLOTS) return mcpx_apu_read(s, offset);
    return 0;
}

void mcpx_apu_mmio_write(MCPXAPUState* s, uint32_t offset, uint32_t value, int) {
    if (!s) return;
    if (offset >= APU_VP_BASE && offset < APU_VP_END)
        mcpx_apu_vp_write(s, offset - APU_VP_BASE, value);
    else if (offset < APU_REG_SLOTS)
        mcpx_apu_write(s, offset, value);
}

// The array is indexed by the byte offset itself, not by a quarter of it. XGSCNT is computed on
// each read and ignores what was stored.
uint32_t mcpx_apu_read(MCPXAPUState* s, uint32_t offset) {
    uint32_t value = 0;
    if (offset == APU_XGSCNT)
        value = time_counter();
    else if (offset < APU_REG_SLOTS)
        value = s->regs[offset].load(std::memory_order_relaxed);
    if (rtrace()) tally_read(offset, value);
    return value;
}

void mcpx_apu_write(MCPXAPUState* s, uint32_t offset, uint32_t value) {
    if (offset >= APU_REG_SLOTS) return;
    switch (offset) {
    case APU_ISTS:
        // Writing a one clears that status bit.
        s->regs[APU_ISTS].fetch_and(~value);
        // While FECTL has any of bits 5 to 7 set, bit 4 comes back right after being cleared. The
        // line is updated last so that it takes this into account.
        if (s->regs[APU_FECTL].load() & 0xE0) s->regs[APU_ISTS].fetch_or(0x10);
        apu_update_irq(s);
        wake_work(s);
        return;
    case APU_IEN:
        // Enabling while status bits are pending must raise the line now.
        s->regs[APU_IEN].store(value);
        apu_update_irq(s);
        return;
    case APU_FECTL:
    case APU_SECTL:
        // Stored first, because start_latch reads both registers back from the array.
        s->regs[offset].store(value);
        start_latch(s);
        wake_work(s);
        return;
    case APU_FEMEMDATA:
        // The value goes to the guest address in FEMEMADDR, which must therefore be written before
        // it.
        stl_le_phys(s, s->regs[APU_FEMEMADDR].load(), value);
        break;
    default:
        break;
    }
    s->regs[offset].store(value, std::memory_order_relaxed);
}

uint32_t mcpx_apu_vp_read(uint32_t offset) {
    // This offset reads as a constant 0x80, whatever the state; the others read as 0.
    if (offset == 0x10) return 0x80;
    if (rtrace() && s_vp_reads_shown.fetch_add(1) < 50) fprintf(stderr, "  [APUVPRD] %05X\n", offset);
    return 0;
}

void mcpx_apu_vp_write(MCPXAPUState* s, uint32_t offset, uint32_t value) {
    if (no_pio_lock()) {
        fe_method(s, offset, value);
        return;
    }
    // Held for the whole method, so a voice is not seen half changed by others that take the lock.
    // voice_lock takes it again inside.
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    fe_method(s, offset, value);
}

// --- guest physical memory -------------------------------------------------

namespace {

struct page_cache {
    const uint8_t* mem_base = nullptr;
    uint32_t page = ~0u;
    uint8_t* host = nullptr;
};
// Two pages: the voice fetch alternates between the scatter-gather table and
// the sample page.
thread_local page_cache t_page[2];

}  // namespace

void apu_read_tally_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_tally_lock);
    for (auto& t : s_tally) t = {};
    s_reads = 0;
    s_vp_reads_shown.store(0);
}

void apu_phys_cache_reset() {
    t_page[0] = page_cache{};
    t_page[1] = page_cache{};
}

// Turns a guest physical address into a host pointer. Addresses wrap at 64 MB: 0x04001234 becomes
// page 1, offset 0x234. Only the first byte's page is looked up, so the pointer is good up to the
// end of that page.
uint8_t* apu_phys_host(MCPXAPUState* s, uint32_t address) {
    address &= 0x3FFFFFFu;
    uint32_t page = address >> 12;
    if (t_page[0].mem_base != s->mem_base || t_page[0].page != page) {
        if (t_page[1].mem_base == s->mem_base && t_page[1].page == page) {
            // The page just used moves to the front, so a miss always replaces the older of the
            // two.
            std::swap(t_page[0], t_page[1]);
        } else {
            uint32_t guest = page << 12;
            if (!xbox_PhysIsIdentity(guest)) guest += 0x80000000u;
            t_page[1] = t_page[0];
            t_page[0].mem_base = s->mem_base;
            t_page[0].page = page;
            t_page[0].host = s->mem_base + guest;
        }
    }
    return t_page[0].host + (address & 0xFFF);
}

uint32_t ldl_le_phys(MCPXAPUState* s, uint32_t address) {
    uint32_t v;
    memcpy(&v, apu_phys_host(s, address), 4);
    return v;
}

void stl_le_phys(MCPXAPUState* s, uint32_t address, uint32_t value) {
    memcpy(apu_phys_host(s, address), &value, 4);
}

uint8_t ldub_phys(MCPXAPUState* s, uint32_t address) {
    return *apu_phys_host(s, address);
}

uint16_t lduw_le_phys(MCPXAPUState* s, uint32_t address) {
    uint16_t v;
    memcpy(&v, apu_phys_host(s, address), 2);
    return v;
}

void stb_phys(MCPXAPUState* s, uint32_t address, uint8_t value) {
    *apu_phys_host(s, address) = value;
}

uint32_t voice_get_mask(MCPXAPUState* s, uint32_t voices, uint32_t handle, uint32_t offset, uint32_t mask) {
    uint32_t word = ldl_le_phys(s, voices + (handle & 0xFFFF) * APU_VOICE_BYTES + offset);
    // The field is shifted down to bit 0: mask 0x00FFF000 on 0x12345678 gives 0x345. An empty mask
    // is handled apart because __builtin_ctz(0) is undefined.
    return mask ? (word & mask) >> __builtin_ctz(mask) : 0;
}

void voice_set_mask(MCPXAPUState* s, uint32_t voices, uint32_t handle, uint32_t offset, uint32_t mask,
                    uint32_t value) {
    if (!mask) return;
    uint32_t address = voices + (handle & 0xFFFF) * APU_VOICE_BYTES + offset;
    uint32_t word = ldl_le_phys(s, address);
    // Keeps the bits outside the mask and drops value bits that do not fit: mask 0xF0000000 with
    // value 6 turns 0x12345678 into 0x62345678. The read and the write are separate steps, so
    // callers need the state lock against other writers of the same word.
    word = (word & ~mask) | ((value << __builtin_ctz(mask)) & mask);
    stl_le_phys(s, address, word);
}
