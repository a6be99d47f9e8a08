/*
 * Turns the VAVODO_APU_* settings into one process-wide struct, so that later queries cost an
 * atomic load instead of lookups and parsing. The getter fills the struct under a mutex and then
 * raises a flag. The test reset only lowers that flag, which makes the next query parse everything
 * again into the same object.
 */
#include "audio/apu_switches.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "runtime/env.h"

namespace {

apu_switch_set s_switches;
std::atomic<bool> s_read;
std::mutex s_read_lock;

// Presence alone counts, so a setting of "0" still turns such a switch on.
bool on(const char* value) {
    return value != nullptr;
}

void read_dsp_ack(apu_switch_set& w) {
    const char* v = mk_getenv("VAVODO_APU_DSP_ACK");
    if (!v) return;
    char text[256];
    snprintf(text, sizeof text, "%s", v);
    char* p = text;
    while (*p && w.dsp_ack_n < 8) {
        char* end;
        unsigned long a = strtoul(p, &end, 0);
        if (end == p) break;
        // Zero entries take no slot: "0x10,0,0x20" gives two addresses, 0x10 and 0x20.
        if (a) w.dsp_ack[w.dsp_ack_n++] = static_cast<uint32_t>(a);
        p = end;
        while (*p == ',' || *p == ' ') p++;
    }
    if (w.dsp_ack_n)
        fprintf(stderr, "[APU] DSP doorbell ack: %d address(es), first 0x%08X\n", w.dsp_ack_n, w.dsp_ack[0]);
}

apu_switch_set read_switches() {
    apu_switch_set w{};
    w.reg_trace = on(mk_getenv("VAVODO_APU_RTRACE"));
    w.no_pio_lock = on(mk_getenv("VAVODO_APU_NOPIOLOCK"));
    w.trap_trace = on(mk_getenv("VAVODO_APU_TRACE"));
    w.trap_sites = on(mk_getenv("VAVODO_APU_SITES"));
    w.voice_trace = on(mk_getenv("VAVODO_APU_VTRACE"));
    w.volume_log = on(mk_getenv("VAVODO_APU_VOLLOG"));
    w.pitch_log = on(mk_getenv("VAVODO_APU_PITCHLOG"));
    w.pio_stat = on(mk_getenv("VAVODO_APU_PIOSTAT"));
    w.no_ramp = on(mk_getenv("VAVODO_APU_NORAMP"));
    w.hold_skip = on(mk_getenv("VAVODO_APU_HOLDSKIP"));
    const char* mix = mk_getenv("VAVODO_APU_MIXDOWN_ALL");
    // Unset and empty both mean on; text without a leading number parses as 0 and means off.
    w.mixdown_all = !mix || !*mix || atoi(mix) != 0;
    const char* stream = mk_getenv("VAVODO_APU_STREAMTEST");
    w.stream_factor = stream ? static_cast<float>(atof(stream)) : 1.0f;
    read_dsp_ack(w);
    return w;
}

}  // namespace

const apu_switch_set& apu_switches() {
    // Register traps, the voice processor and the output thread all ask; the
    // first reads under the lock, the rest see the flag.
    if (!s_read.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(s_read_lock);
        if (!s_read.load(std::memory_order_relaxed)) {
            s_switches = read_switches();
            // Stored last, so a thread that sees true through the acquire load also sees the whole
            // struct.
            s_read.store(true, std::memory_order_release);
        }
    }
    return s_switches;
}

void apu_switches_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_read_lock);
    s_read.store(false, std::memory_order_release);
}
