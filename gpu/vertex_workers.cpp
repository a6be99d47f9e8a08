// The processor transform road: the per-draw slot table that transforms each
// guest vertex once, the triangle index list, and the vertex workers that
// share large draws in chunks of 64 vertices.
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "gpu/nv2a_diag.h"
#include "gpu/sw3d.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "runtime/env.h"
#include "runtime/lookup_tables.h"
#include "runtime/runtime_threads.h"
#include "runtime/service_threads.h"

uint32_t g_gen;
uint32_t* g_vidx;
uint8_t* g_vok;
uint32_t* g_idx;
uint32_t g_nidx;
float* g_verts;
uint32_t g_verts_cap;
uint32_t g_vx_last_shared;

namespace {

struct slot_entry {
    uint32_t index, slot;
};
slot_entry* g_slot;
uint32_t* g_slot_gen;
uint32_t g_vidx_cap, g_idx_cap;

constexpr int kMaxWorkers = 8;
int g_vx_n = -1;  // -1: not decided
int g_vx_started;
hs_object* g_vx_wake[kMaxWorkers];
std::atomic<int> g_vx_sleeping[kMaxWorkers];
uint32_t g_vx_seen0[kMaxWorkers];
runtime_thread g_vx_thread[kMaxWorkers];
// Set when the runtime stops the workers (shutdown, a test's layout ending);
// the next transform starts them again.
std::atomic<bool> g_vx_quit;
// Dispatch word: a generation in the high bits and, in the low 4, the number
// of workers that take part in it (a worker that notices a dispatch late
// still sees whether it was asked).
std::atomic<uint32_t> g_vx_gen;
constexpr uint32_t kGenStep = 16, kGenCount = 15;
static_assert(kMaxWorkers <= static_cast<int>(kGenCount), "the worker count fits the dispatch word");
// The draw being shared: its vertex count in the high half, the next chunk of
// 64 in the low half. Set (release) after the draw's inputs are written, so a
// worker that takes a chunk of it sees them; a worker that comes late from an
// earlier draw finds that draw's chunks all taken, or takes one of this one.
std::atomic<uint64_t> g_vx_cursor;
// Chunks of the draw done: the caller waits for these, not for the workers,
// so a worker that is not running at the time costs nothing.
std::atomic<uint32_t> g_vx_done;
uint64_t g_vx_pin_mask;
// The fetch plan of the draw being transformed: written before the workers
// are given the draw, read only while they work on it.
fetch_plan g_vx_plan;

bool slot_tables() {
    if (g_slot) return true;
    g_slot = static_cast<slot_entry*>(lookup_table_alloc(65536 * sizeof(slot_entry)));
    g_slot_gen = static_cast<uint32_t*>(lookup_table_alloc(65536 * sizeof(uint32_t)));
    if (!g_slot || !g_slot_gen) {
        lookup_table_free(g_slot, 65536 * sizeof(slot_entry));
        lookup_table_free(g_slot_gen, 65536 * sizeof(uint32_t));
        g_slot = nullptr;
        g_slot_gen = nullptr;
        return false;
    }
    return true;
}

template <class T>
bool grow(T** p, uint32_t* cap, uint32_t first) {
    uint32_t n = *cap ? *cap * 2 : first;
    if (n <= *cap) return false;
    T* q = static_cast<T*>(realloc(*p, size_t{n} * sizeof(T)));
    if (!q) return false;
    *p = q;
    *cap = n;
    return true;
}

void transform_one(uint32_t slot) {
    float* out = g_verts + size_t{slot} * 32;
    sw_vert v;
    if (!sw3d_transform_planned(g_vx_plan, g_vidx[slot], &v)) {
        g_vok[slot] = 0;
        memset(out, 0, 128);
        return;
    }
    g_vok[slot] = 1;
    if (v.f[3] == 0.0f) v.f[3] = 1e-30f;
    memcpy(out, v.f, 13 * 4);
    out[13] = out[14] = out[15] = 0.0f;
    memcpy(out + 16, v.f + 13, 16 * 4);
}

void gpu_vx_work() {
    for (;;) {
        const uint64_t cursor = g_vx_cursor.fetch_add(1, std::memory_order_acquire);
        const uint32_t total = static_cast<uint32_t>(cursor >> 32);
        const uint64_t first = uint64_t{static_cast<uint32_t>(cursor)} * 64;
        if (first >= total) return;
        const uint32_t end = first + 64 < total ? static_cast<uint32_t>(first + 64) : total;
        for (uint32_t i = static_cast<uint32_t>(first); i < end; i++) transform_one(i);
        g_vx_done.fetch_add(1, std::memory_order_release);
    }
}

void gpu_vx_request_stop(void* arg) {
    g_vx_quit.store(true, std::memory_order_release);
    if (hs_object* wake = g_vx_wake[reinterpret_cast<intptr_t>(arg)]) hs_event_set(wake);
}

void gpu_vx_thread(void* arg) {
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    if (std::popcount(g_vx_pin_mask) > 1) plat_set_thread_affinity(g_vx_pin_mask);
    uint32_t seen = g_vx_seen0[i];  // the generation when the thread was made
    for (;;) {
        uint32_t now = seen;
        for (int spin = 0; spin < 19999; spin++) {
            now = g_vx_gen.load(std::memory_order_acquire);
            if (now != seen) break;
            hs_cpu_pause();
        }
        if (now == seen) {
            if (g_vx_quit.load(std::memory_order_acquire)) return;  // only between dispatches
            g_vx_sleeping[i].store(1, std::memory_order_seq_cst);
            if (g_vx_gen.load(std::memory_order_seq_cst) == seen) hs_wait(g_vx_wake[i], 20, false);
            g_vx_sleeping[i].store(0, std::memory_order_relaxed);
            continue;
        }
        seen = now;
        if (i >= static_cast<int>(now & kGenCount)) continue;  // left out of this dispatch
        gpu_vx_work();
    }
}

void start_threads(int n) {
    for (; g_vx_started < n; g_vx_started++) {
        int i = g_vx_started;
        g_vx_wake[i] = hs_event_create(false, false);
        if (!g_vx_wake[i]) break;
        g_vx_seen0[i] = g_vx_gen.load(std::memory_order_relaxed);
        if (!runtime_thread_start(g_vx_thread[i], "vertex worker", gpu_vx_thread,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(i)), gpu_vx_request_stop)) {
            hs_close(g_vx_wake[i]);
            g_vx_wake[i] = nullptr;
            break;
        }
        hs_thread_set_priority(g_vx_thread[i].host, 1);
    }
}

// After a stop: the same number of workers again, fresh.
void restart_if_stopped() {
    if (!g_vx_quit.load(std::memory_order_acquire)) return;
    int n = 0;
    while (n < g_vx_started && runtime_thread_stop(g_vx_thread[n])) {
        hs_close(g_vx_wake[n]);
        g_vx_wake[n] = nullptr;
        n++;
    }
    if (n < g_vx_started) {
        // One did not stop; it keeps its slot, so no dispatch waits for it.
        g_vx_n = 0;
        return;
    }
    g_vx_started = 0;
    g_vx_quit.store(false, std::memory_order_release);
    start_threads(n);
    if (g_vx_n > g_vx_started) g_vx_n = g_vx_started;
}

void decide_workers() {
    if (g_vx_n >= 0) return;
    uint64_t process = 0, system = 0;
    int n = 0;
    if (plat_process_affinity(&process, &system)) {
        g_vx_pin_mask = process & ~xbox_MainThreadMask(process);
        int p = std::popcount(g_vx_pin_mask);
        n = p == 0 ? 0 : p <= 2 ? 1 : p == 3 ? 2 : p == 4 ? 3 : 4;
        if (const char* e = vavodo_cgetenv("VAVODO_VTX_THREADS")) {
            n = atoi(e);
            n = n < 0 ? 0 : n > kMaxWorkers ? kMaxWorkers : n;
        }
    }
    start_threads(n);
    g_vx_n = g_vx_started;
    mk_dbg("  [GPU3D] %d vertex transform thread(s) besides the caller\n", g_vx_n);
}

}  // namespace

void gpu_slots_begin_draw() {
    if (++g_gen == 0) g_gen = 1;
    g_nidx = 0;
}

uint32_t gpu_vertex_slot(uint32_t index, uint32_t* count) {
    if (!slot_tables()) return 0xFFFFFFFFu;
    const uint32_t e = index & 0xFFFF;
    if (g_slot_gen[e] == g_gen && g_slot[e].index == index) return g_slot[e].slot;
    if (*count >= g_vidx_cap) {
        uint32_t cap = g_vidx_cap, cap2 = g_vidx_cap;
        if (!grow(&g_vidx, &cap, 4096) || !grow(&g_vok, &cap2, 4096)) {
            // Keep the two arrays' capacity in step: the smaller one counts.
            g_vidx_cap = cap < cap2 ? cap : cap2;
            return 0xFFFFFFFFu;
        }
        g_vidx_cap = cap;
    }
    const uint32_t slot = (*count)++;
    g_vidx[slot] = index;
    g_slot[e] = {index, slot};
    g_slot_gen[e] = g_gen;
    return slot;
}

void gpu_prim(const uint32_t* indices, uint32_t n, uint32_t* count) {
    uint32_t s[3];
    for (uint32_t k = 0; k < n; k++) {
        s[k] = gpu_vertex_slot(indices[k], count);
        if (s[k] == 0xFFFFFFFFu) return;
    }
    if (g_nidx + n > g_idx_cap && !grow(&g_idx, &g_idx_cap, 16384)) return;
    for (uint32_t k = 0; k < n; k++) g_idx[g_nidx + k] = s[k];
    g_nidx += n;
}

void gpu_tri(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t* count) {
    const uint32_t in[3] = {i0, i1, i2};
    gpu_prim(in, 3, count);
}

void gpu_transform_all(uint32_t count) {
    if (count > g_verts_cap) {
        uint32_t cap = g_verts_cap ? g_verts_cap : 4096;
        while (cap < count && cap < 0x40000000u) cap *= 2;
        float* p = static_cast<float*>(realloc(g_verts, size_t{cap} * 128));
        if (p) {
            g_verts = p;
            g_verts_cap = cap;
        } else {
            count = g_verts_cap;
        }
    }
    s_3d.vertices_transformed += count;
    fetch_plan_build(&g_vx_plan, g_vidx, count);
    decide_workers();
    restart_if_stopped();
    vp_settings_prime();
    const bool prog = s_3d.exec_mode == 2;
    const bool shareable = !prog || (!vavodo_cgetenv("VAVODO_VP_SLOW") && !s_vpd_cwrite);
    g_vx_last_shared = 0;
    if (count >= 128 && g_vx_n > 0 && shareable) {
        const uint32_t chunks = (count + 63) / 64;
        g_vx_done.store(0, std::memory_order_relaxed);
        g_vx_cursor.store(uint64_t{count} << 32, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const uint32_t gen = g_vx_gen.load(std::memory_order_relaxed);
        g_vx_gen.store(((gen & ~kGenCount) + kGenStep) | static_cast<uint32_t>(g_vx_n), std::memory_order_seq_cst);
        for (int i = 0; i < g_vx_n; i++)
            if (g_vx_sleeping[i].load(std::memory_order_seq_cst)) hs_event_set(g_vx_wake[i]);
        gpu_vx_work();
        while (g_vx_done.load(std::memory_order_acquire) < chunks) hs_cpu_pause();
        g_vx_last_shared = count;
        return;
    }
    for (uint32_t i = 0; i < count; i++) transform_one(i);
}

void gpu_drop_failed_primitives(uint32_t per) {
    uint32_t k = 0;
    for (uint32_t t = 0; t + per <= g_nidx; t += per) {
        bool ok = true;
        for (uint32_t v = 0; v < per; v++) ok = ok && g_vok[g_idx[t + v]];
        if (ok) {
            for (uint32_t v = 0; v < per; v++) g_idx[k + v] = g_idx[t + v];
            k += per;
        } else {
            g_nv2a_badtri.fetch_add(1, std::memory_order_relaxed);
        }
    }
    g_nidx = k;
}

void gpu_vx_set_workers_for_tests(int n) {
    if (g_vx_n < 0) decide_workers();
    restart_if_stopped();
    n = n < 0 ? 0 : n > kMaxWorkers ? kMaxWorkers : n;
    start_threads(n);
    g_vx_n = n < g_vx_started ? n : g_vx_started;
}
