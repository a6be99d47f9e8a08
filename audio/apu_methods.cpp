/*
 * Carries out the method writes that reach the audio processor's voice window. They enter through
 * fe_method, which records the method in the decode registers, and in the ring if it qualifies,
 * then acts on a voice descriptor in guest memory, on the state or on a guest table. Methods that
 * set descriptor fields name no voice: they act on the one last stored in APU_FECV, so that must
 * be set first, as APU_FEAV must be before a voice goes on. Finished buffers are reported through
 * notifier records first and status bits second.
 */
#include <cstdio>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "audio/apu_vp_diag.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// The last 64 recorded methods. g_apu_mn counts the entries ever written, so the newest one is at
// (g_apu_mn - 1) % 64.
apu_method_entry g_apu_mring[64];
std::atomic<uint32_t> g_apu_mn;
const void* g_apu_offra[256];

namespace {

std::atomic<int> s_refused_links;

bool vtrace() {
    return apu_switches().voice_trace;
}
std::atomic<int> s_vtrace_lines;

uint32_t voices(MCPXAPUState* s) {
    return s->regs[APU_VPVADDR].load(std::memory_order_relaxed);
}

void trace_voice(MCPXAPUState* s, const char* what, uint32_t h) {
    // The switch is tested first, so lines are counted against the 4000 limit only while tracing
    // is on.
    if (!vtrace() || s_vtrace_lines.fetch_add(1) >= 4000) return;
    uint32_t v = voices(s);
    fprintf(stderr, "  [APUV] %s %04X ba %08X ebo %u t %lu\n", what, h, voice_get_mask(s, v, h, VD_BASE, 0xFFFFFF),
            voice_get_mask(s, v, h, VD_END, 0xFFFFFF), static_cast<unsigned long>(mk_tick_ms()));
}

// The notifier record i: the processor marks it complete in bytes 14 and 15.
void complete_notifier(MCPXAPUState* s, uint32_t i) {
    // Records are 16 bytes each and start 32 bytes past APU_FENADDR. Record 21 is at 32 + 336 =
    // 368, so bytes 382 and 383 are set.
    uint32_t address = s->regs[APU_FENADDR].load() + 32 + 16 * i;
    stb_phys(s, address + 14, 1);
    stb_phys(s, address + 15, 1);
}

// First counter of an envelope for its start state: delay (1), attack (2)
// or hold (3); other starts keep the counter.
bool start_counter(MCPXAPUState* s, uint32_t h, uint32_t start, uint32_t word0, uint32_t word_a, uint32_t* out) {
    // The field is 12 bits wide and is scaled by 16: 0x100 gives 0x1000, and the largest, 0xFFF,
    // gives 0xFFF0, which still fits the 16-bit counter. On false, out is left unset and the
    // caller must not use it.
    uint32_t v = voices(s);
    switch (start) {
    case 1: *out = voice_get_mask(s, v, h, word0, 0x00FFF000) * 16; return true;
    case 2: *out = 0; return true;
    case 3: *out = voice_get_mask(s, v, h, word_a, 0x00FFF000) * 16; return true;
    default: return false;
    }
}

// Puts a voice in a processing list at the place APU_FEAV names. Bits 16 and 17 choose a list top
// (1 to 3); zero there means the voice goes right after the antecedent in the low 16 bits.
void link_voice(MCPXAPUState* s, uint32_t h) {
    uint32_t v = voices(s);
    uint32_t antecedent = s->regs[APU_FEAV].load();
    uint32_t list = (antecedent >> 16) & 3;
    if (list) {
        // With APU_FEAV at 0x00020000 the list is 2, so row 1 gives register 0x2060. The old top
        // becomes the new voice's successor before the register is overwritten, or the rest of the
        // list would be lost.
        uint32_t top_reg = voice_list_regs[list - 1][0];
        voice_set_mask(s, v, h, VD_NEXT, 0xFFFF, s->regs[top_reg].load() & 0xFFFF);
        s->regs[top_reg].store(h);
        return;
    }
    uint32_t a = antecedent & 0xFFFF;
    if (a == APU_NO_VOICE) {
        // There is no descriptor 0xFFFF; its next field would lie 8 MB past
        // the voice array.
        if (s_refused_links.fetch_add(1) < 20)
            fprintf(stderr, "[APU] voice on %04X after antecedent FFFF: link refused\n", h);
        return;
    }
    // The new voice takes over the antecedent's successor first; swapping these two lines would
    // make the voice point to itself.
    voice_set_mask(s, v, h, VD_NEXT, 0xFFFF, voice_get_mask(s, v, a, VD_NEXT, 0xFFFF));
    voice_set_mask(s, v, a, VD_NEXT, 0xFFFF, h);
}

bool lock_bit(MCPXAPUState* s, uint32_t h) {
    return h < 256 && (s->voice_lock_bits[h >> 5] >> (h & 31)) & 1;
}

// Links the voice, resets its playback state and starts both envelopes. The argument holds the
// voice in bits 0 to 15, the pitch envelope's start in 24 to 27 and the amplitude envelope's in 28
// to 31: 0x22000005 starts voice 5 with both in attack and both counters at 0.
void voice_on(MCPXAPUState* s, uint32_t argument) {
    uint32_t h = argument & 0xFFFF, v = voices(s);
    // A lock that was already held is left to its holder: only a lock taken here is released at
    // the end.
    bool locked_here = !lock_bit(s, h);
    if (locked_here) voice_lock(s, h, true);
    link_voice(s, h);
    voice_set_mask(s, v, h, VD_CUR, 0x00FFFFFF, 0);
    if (h < 256) {
        s->ssl[h].in_use = 0;
        s->ssl[h].index = 0;
        s->fifo[h].played_list = 0;  // the lists start afresh: no old list to report
    }
    uint32_t counter;
    uint32_t amp_start = argument >> 28;
    voice_set_mask(s, v, h, VD_STATE, 0xF0000000, amp_start);
    if (start_counter(s, h, amp_start, VD_ENV0, VD_ENVA, &counter))
        voice_set_mask(s, v, h, VD_COUNTERS, 0x0000FFFF, counter);
    uint32_t pitch_start = (argument >> 24) & 0xF;
    voice_set_mask(s, v, h, VD_STATE, 0x0F000000, pitch_start);
    if (start_counter(s, h, pitch_start, VD_PENV0, VD_PENVA, &counter))
        voice_set_mask(s, v, h, VD_COUNTERS, 0xFFFF0000, counter);
    if (h < 256) s->filters[h] = apu_voice_filter{};
    // The voice becomes active only after its link, position, counters and filter state are set.
    voice_set_mask(s, v, h, VD_STATE, VS_ACTIVE, 1);
    if (locked_here) voice_lock(s, h, false);
}

// Moves both envelopes to state 6, with counters of 16 times their 12-bit release fields. The
// voice stays active here; voice_off is what clears VS_ACTIVE.
void voice_release(MCPXAPUState* s, uint32_t h) {
    uint32_t v = voices(s);
    bool locked_here = !lock_bit(s, h);
    if (locked_here) voice_lock(s, h, true);
    voice_set_mask(s, v, h, VD_COUNTERS, 0x0000FFFF, voice_get_mask(s, v, h, VD_AREL, 0xFFF) * 16);
    voice_set_mask(s, v, h, VD_STATE, 0xF0000000, 6);
    voice_set_mask(s, v, h, VD_COUNTERS, 0xFFFF0000, voice_get_mask(s, v, h, VD_PREL, 0xFFF) * 16);
    voice_set_mask(s, v, h, VD_STATE, 0x0F000000, 6);
    if (locked_here) voice_lock(s, h, false);
}

int s_vol_lines, s_pitch_lines;
int16_t s_pitch_shown[256];
uint32_t s_pio_counts[0x400];
uint64_t s_pio_start;

// Methods per second by kind, every 10 seconds (the state lock is held).
void count_method(uint32_t method) {
    uint64_t now = mk_tick_ms();
    if (!s_pio_start) s_pio_start = now;
    // Only bits 2 to 11 choose the slot, so methods 0x1000 apart share one: 0x1808 is counted and
    // printed as 0808.
    s_pio_counts[(method & 0xFFC) >> 2]++;
    if (now - s_pio_start < 10000) return;
    for (uint32_t i = 0; i < 0x400; i++) {
        // Five calls in the 10 seconds, 0.5 per second, is the least that gets printed.
        if (s_pio_counts[i] >= 5) fprintf(stderr, "  [PIOSTAT] method %04X: %.1f/s\n", i << 2, s_pio_counts[i] / 10.0);
        s_pio_counts[i] = 0;
    }
    s_pio_start = now;
}

void log_method(uint32_t method, uint32_t argument, uint32_t cur) {
    if (apu_switches().pio_stat) count_method(method);
    if (method == 0x360 && apu_switches().volume_log && s_vol_lines < 200000) {
        s_vol_lines++;
        fprintf(stderr, "  [VOLA] %u %u %08X\n", static_cast<uint32_t>(mk_tick_ms()), cur, argument);
    }
    if (method == 0x37C && apu_switches().pitch_log && cur < 256) {
        int16_t pitch = static_cast<int16_t>(argument >> 16);
        // Only changes are logged. The remembered pitch starts at 0, so a voice whose first pitch
        // is 0 prints nothing.
        if (pitch != s_pitch_shown[cur] && s_pitch_lines < 20000) {
            s_pitch_lines++;
            fprintf(stderr, "  [PITCH] voice %u %d -> %d\n", cur, s_pitch_shown[cur], pitch);
            s_pitch_shown[cur] = pitch;
        }
    }
}

// These five methods stay out of the ring, which leaves its 64 slots to the others and makes it
// reach further back.
bool ringed(uint32_t method) {
    return method != 0x2FC && method != 0x360 && method != 0x364 && method != 0x368 && method != 0x8000;
}

}  // namespace

void apu_piostat_count(uint32_t method) {
    if (apu_switches().pio_stat) count_method(method);
}

// Sets or clears the voice's lock bit and wakes whoever waits on the work signal. Voice 37 is bit
// 5 of word 1. The mutex is recursive because voice_on and voice_release get here from a method
// that may already hold it. Voices from 256 up have no bit, but the signal is still sent.
void voice_lock(MCPXAPUState* s, uint32_t h, bool on) {
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    if (h < 256) {
        if (on)
            s->voice_lock_bits[h >> 5] |= 1u << (h & 31);
        else
            s->voice_lock_bits[h >> 5] &= ~(1u << (h & 31));
    }
    s->work_signals.fetch_add(1, std::memory_order_relaxed);
    s->work.notify_all();
}

void voice_off(MCPXAPUState* s, uint32_t h) {
    h &= 0xFFFF;
    uint32_t v = voices(s);
    if (vtrace() && s_vtrace_lines.fetch_add(1) < 4000) fprintf(stderr, "  [APUV] voice_off %04X\n", h);
    voice_set_mask(s, v, h, VD_STATE, VS_ACTIVE, 0);
    // A list that ended in the queue is done: its frames go with the voice.
    if (h < 256) apu_report_played_list(s, h);
    // Each voice owns four consecutive records. With format bit 24 set, the list in use picks
    // between the first two: voice 5 on list 1 completes record 21, otherwise record 20.
    uint32_t i = 4 * h;
    if (voice_get_mask(s, v, h, VD_FMT, 1u << 24) && h < 256) i += static_cast<uint32_t>(s->ssl[h].in_use & 1);
    // The record is written before the status bits are raised, so whoever reacts to the status
    // finds it complete.
    complete_notifier(s, i);
    apu_raise_status(s, 0x60);
    if (h < 256) g_apu_offra[h] = __builtin_return_address(0);
}

void apu_complete_notifier(MCPXAPUState* s, uint32_t index) {
    complete_notifier(s, index);
}

// Reports a list that was played to its end, once. played_list is the list number plus one, with 0
// for nothing to report: voice 5 with played_list 2 completes record 21. The caller must pass a
// voice below 256, as voice_off checks.
void apu_report_played_list(MCPXAPUState* s, uint32_t v) {
    apu_fifo& fifo = s->fifo[v];
    if (fifo.played_list == 0) return;
    complete_notifier(s, 4 * v + static_cast<uint32_t>(fifo.played_list - 1));
    fifo.played_list = 0;
    apu_raise_status(s, 0x60);
}

void fe_method(MCPXAPUState* s, uint32_t method, uint32_t argument) {
    s->regs[APU_FEDECMETH].store(method);
    s->regs[APU_FEDECPARAM].store(argument);
    // The current voice is read before the method runs, so a change through 0x2F8 counts from the
    // next method on.
    uint32_t cur = s->regs[APU_FECV].load() & 0xFFFF;
    if (ringed(method)) {
        uint32_t n = g_apu_mn.fetch_add(1);
        g_apu_mring[n % 64] = apu_method_entry{s->frame_counter, method, argument, cur};
    }
    log_method(method, argument, cur);
    uint32_t v = voices(s);
    auto store = [&](uint32_t word, uint32_t mask, uint32_t value) { voice_set_mask(s, v, cur, word, mask, value); };
    switch (method) {
    case 0x120: s->regs[APU_FEAV].store(argument); return;
    case 0x124:
        voice_on(s, argument);
        trace_voice(s, "ON", argument & 0xFFFF);
        return;
    case 0x128:
        trace_voice(s, "OFF", argument & 0xFFFF);
        voice_off(s, argument & 0xFFFF);
        return;
    case 0x12C:
        voice_release(s, argument & 0xFFFF);
        trace_voice(s, "REL", argument & 0xFFFF);
        return;
    case 0x140:
        // Bit 18 is the new pause state: 0x00040007 pauses voice 7 and 0x00000007 resumes it.
        voice_set_mask(s, v, argument & 0xFFFF, VD_STATE, VS_PAUSED, (argument >> 18) & 1);
        trace_voice(s, "PAUSE", argument & 0xFFFF);
        return;
    case 0x160: return;  // HRTF entry: no effect on sound
    case 0x190: s->stream_list = argument; return;
    case 0x280: s->hrtf_headroom = argument & 7; return;
    case 0x2C0:
        for (int i = 0; i < 4; i++) s->hrtf_bins[i] = (argument >> (8 * i)) & 0x1F;
        return;
    case 0x2F8: s->regs[APU_FECV].store(argument); return;
    case 0x2FC: voice_lock(s, cur, argument & 1); return;
    case 0x300: case 0x304: case 0x308: case 0x30C: case 0x310: case 0x314: case 0x318:
        // The method number gives the descriptor offset directly: 0x304 writes the word at offset
        // 4.
        store(method - 0x300, 0xFFFFFFFF, argument);
        return;
    case 0x31C: store(VD_HRTF, 0xFFFF, argument & 0xFFFF); return;
    case 0x320:
    case 0x35C:
        if (cur < 256) {
            int list = method == 0x35C;
            // The top 24 bits are the list's base and the low 8 its count: 0x00012310 means base
            // 0x123 with 16 entries.
            s->ssl[cur].base[list] = argument >> 8;
            s->ssl[cur].count[list] = argument & 0xFF;
            // A list set again was taken back (a flush): its old frames are
            // not reported against what it holds now.
            if (s->fifo[cur].played_list == list + 1) s->fifo[cur].played_list = 0;
        }
        return;
    case 0x360: case 0x364: case 0x368: case 0x36C: case 0x374: case 0x378:
        store(method - 0x300, 0xFFFFFFFF, argument);
        return;
    // Only the upper half is written, because the lower half of the same word is the voice's link
    // to the next one in its list.
    case 0x37C: store(VD_NEXT, 0xFFFF0000, argument >> 16); return;
    case 0x3A0: store(VD_BASE, 0x00FFFFFF, argument); return;
    case 0x3A4: store(VD_LOOP, 0x00FFFFFF, argument); return;
    case 0x3D8: store(VD_CUR, 0x00FFFFFF, argument); return;
    case 0x3DC: store(VD_END, 0x00FFFFFF, argument); return;
    case 0x804: s->in_sg = argument; return;
    // Replaces the first word of the 8-byte entry chosen earlier by 0x804. The low 12 bits are
    // dropped, leaving a page address.
    case 0x808: stl_le_phys(s, s->regs[APU_VPSGEADDR].load() + 8 * s->in_sg, argument & ~0xFFFu); return;
    case 0x1800: s->out_sg = argument; return;
    case 0x1808: stl_le_phys(s, s->regs[APU_VPSGEADDR].load() + 8 * s->out_sg, argument & ~0xFFFu); return;
    case 0x8000:
        if (s->regs[APU_FETFORCE1].load() & 0x8000) {
            s->regs[APU_FECTL].fetch_or(0xFE0);
            s->irq_update_pending.store(1);
        }
        return;
    default: break;
    }
    if (method >= 0x200 && method <= 0x27C) {
        // One value per method word: 0x200 sets entry 0 and 0x27C entry 31.
        s->submix_headroom[((method - 0x200) / 4) & 31] = argument & 7;
    } else if (method >= 0x600 && method <= 0x803) {
        // The offset counts from the entry chosen by 0x190: with stream_list 2, method 0x60C
        // writes 16 + 12 = 28 bytes past APU_VPSSLADDR.
        stl_le_phys(s, s->regs[APU_VPSSLADDR].load() + 8 * s->stream_list + (method - 0x600), argument);
    }
}
